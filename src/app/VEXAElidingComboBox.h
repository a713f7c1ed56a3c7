// VEXAElidingComboBox: a combo box of names that may be longer than the room it gets. Its box shows
// the current name cut short with "…" when it does not fit, and the whole name as its tool tip; its
// list is as wide as the longest name, and each entry's tool tip is the whole name too.
#pragma once

#include <QComboBox>

class VEXAElidingComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VEXAElidingComboBox(QWidget* parent = nullptr);

    // The text the box shows for its current entry in the room it has now.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void nameEntries();
    QRect textRect() const;
};
