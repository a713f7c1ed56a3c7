// About: the About box with the program's name, version, rights, licence and the libraries it uses.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class About;
}

class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

private:
    std::unique_ptr<Ui::About> ui;
};
