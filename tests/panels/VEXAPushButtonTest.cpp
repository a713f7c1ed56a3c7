// The channel push button keeps the index it was made with and never takes the keyboard focus.
#include "TestRunner.h"
#include "panels/VEXAPushButton.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

class VEXAPushButtonTest : public QObject
{
    Q_OBJECT

private slots:
    // The index given to the constructor must still be what getIndex returns after the button has
    // been made checkable, given a label and checked.
    void indexSurvivesTextAndCheckedChanges()
    {
        VEXAPushButton button(nullptr, 17);
        button.setCheckable(true);
        button.setText(QStringLiteral("CH 17"));
        button.setChecked(true);
        QCOMPARE(button.getIndex(), 17);
    }

    // A channel button must never take the keyboard focus: a mouse click leaves the focus on the
    // first edit field, and Tab from that field skips the button and lands on the second field.
    void clickAndTabLeaveTheFocusOnTheEditField()
    {
        QWidget panel;
        auto* layout = new QVBoxLayout(&panel);
        auto* edit = new QLineEdit(&panel);
        auto* button = new VEXAPushButton(&panel, 3);
        auto* second = new QLineEdit(&panel);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(second);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The window is activated and the focus checked with QTRY_VERIFY because focus only takes
        // effect in an active window, and activation can arrive after the expose event.
        panel.activateWindow();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(edit->hasFocus());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);

        // With Qt::NoFocus the button is left out of the tab chain, so Tab goes straight from edit
        // to second.
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!button->hasFocus());
        QVERIFY(second->hasFocus());
    }
};

OSTREL2_TEST_CLASS(VEXAPushButtonTest)

#include "VEXAPushButtonTest.moc"
