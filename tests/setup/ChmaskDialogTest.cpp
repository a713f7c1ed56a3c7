// The channel-mask dialog: the buttons shown for a channel count and mask, their rows, the
// select-all button, and the mask handed back by "Ok" and kept by "Cancel".
#include "TestRunner.h"
#include "setup/chmaskDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {
// Channel buttons are told apart from the Ok, Cancel and select-all buttons only by having an
// "index" property. Sorting by that property makes the list position equal the channel number,
// whatever order findChildren returns them in.
QList<QPushButton*> channelButtons(chmaskDialog& dialog)
{
    QList<QPushButton*> buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->property("index").isValid())
            buttons.append(button);
    }
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->property("index").toInt() < b->property("index").toInt();
    });
    return buttons;
}

QPushButton* button(chmaskDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// The number of channel buttons in each of the rows lay_0 .. lay_7.
QList<int> rowSizes(chmaskDialog& dialog)
{
    QList<int> sizes;
    // Counts the items in each of the eight row layouts, found by the names lay_0 to lay_7.
    for (int r = 0; r < 8; ++r)
        sizes << dialog.findChild<QHBoxLayout*>(QStringLiteral("lay_%1").arg(r))->count();
    return sizes;
}

// Rebuilds a mask from the buttons: each checked button sets the bit at its index. The 1 is
// shifted as a quint64 so index 63 reaches the top bit; for example, checked buttons 0 and 2 give
// 5.
quint64 checkedMask(const QList<QPushButton*>& buttons)
{
    quint64 mask = 0;
    for (QPushButton* b : buttons) {
        if (b->isChecked())
            mask |= quint64(1) << b->property("index").toInt();
    }
    return mask;
}
} // namespace

class ChmaskDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void formTexts()
    {
        chmaskDialog dialog(nullptr, 8, 0);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Self Trigger Mask Setup"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(),
                 QStringLiteral("Select channels to build the mask"));
        QCOMPARE(button(dialog, "pushButton_ok")->text(), QStringLiteral("Ok"));
        QCOMPARE(button(dialog, "pushButton_cancel")->text(), QStringLiteral("Cancel"));
        QVERIFY(button(dialog, "pushButton_all")->isCheckable());
    }

    // Each row gives the channel count, the mask passed in, the expected number of buttons in each
    // of the eight rows, the mask Ok should hand back (only bits below the channel count survive),
    // and whether select-all starts checked.
    void buttonsFollowChannelsAndMask_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<quint64>("okMask");
        QTest::addColumn<bool>("allChecked");
        const QList<int> none{0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("4 channels, mask 5") << 4 << quint64(5) << QList<int>{4, 0, 0, 0, 0, 0, 0, 0} << quint64(5)
                                            << false;
        QTest::newRow("8 channels, every bit") << 8 << quint64(0xFF) << QList<int>{8, 0, 0, 0, 0, 0, 0, 0}
                                               << quint64(0xFF) << true;
        // 0x1'8001 has bits 0, 15 and 16 set. With 16 channels, bit 16 has no button, so Ok
        // returns 0x8001.
        QTest::newRow("16 channels, bits above the board cleared")
            << 16 << quint64(0x1'8001) << QList<int>{8, 8, 0, 0, 0, 0, 0, 0} << quint64(0x8001) << false;
        QTest::newRow("32 channels, channel 31") << 32 << quint64(0x8000'0000) << QList<int>{8, 8, 8, 8, 0, 0, 0, 0}
                                                 << quint64(0x8000'0000) << false;
        QTest::newRow("64 channels, the top bit and bit 0")
            << 64 << quint64(0x8000'0000'0000'0001) << QList<int>{8, 8, 8, 8, 8, 8, 8, 8}
            << quint64(0x8000'0000'0000'0001) << false;
        QTest::newRow("64 channels, every bit") << 64 << ~quint64(0) << QList<int>{8, 8, 8, 8, 8, 8, 8, 8}
                                                << ~quint64(0) << true;
        // Rows fill eight buttons at a time, so channels 8 to 11 form a second row of four. 0x800
        // is bit 11, the last channel.
        QTest::newRow("12 channels: the last four take a row") << 12 << quint64(0x800) << QList<int>{8, 4, 0, 0, 0, 0, 0, 0}
                                                               << quint64(0x800) << false;
        // Zero channels make no buttons and leave every row empty. Ok then yields 0, although 3
        // was passed in.
        QTest::newRow("no channels") << 0 << quint64(3) << none << quint64(0) << false;
    }

    void buttonsFollowChannelsAndMask()
    {
        QFETCH(int, channels);
        QFETCH(quint64, mask);
        QFETCH(QList<int>, rows);
        QFETCH(quint64, okMask);
        QFETCH(bool, allChecked);

        // For every case, each button is labelled with its channel number, is checkable, takes no
        // focus, is at most 17 by 17, and has the grey and green style. The checked buttons must
        // equal okMask and the rows must match. Select-all is checked and labelled "Deselect All"
        // only when every channel is set.
        chmaskDialog dialog(nullptr, channels, mask);
        const QList<QPushButton*> buttons = channelButtons(dialog);
        QCOMPARE(buttons.size(), channels);
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->text(), QString::number(i));
            QVERIFY(buttons[i]->isCheckable());
            QCOMPARE(buttons[i]->focusPolicy(), Qt::NoFocus);
            QCOMPARE(buttons[i]->maximumSize(), QSize(17, 17));
            QCOMPARE(buttons[i]->styleSheet(),
                     QStringLiteral("QPushButton{ background-color:rgb(156, 156, 156); }\t"
                                    "QPushButton:checked{ background-color:rgb(49, 255, 159); }"));
        }
        QCOMPARE(checkedMask(buttons), okMask);
        QCOMPARE(rowSizes(dialog), rows);
        QCOMPARE(button(dialog, "pushButton_all")->isChecked(), allChecked);
        QCOMPARE(button(dialog, "pushButton_all")->text(),
                 allChecked ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));

        // The mask field keeps the constructor's value until Ok recomputes it from the checked
        // buttons. That is why the 16-channel case still reads 0x1'8001 here.
        QCOMPARE(dialog.mask, mask);  // the initial mask until "Ok"
        button(dialog, "pushButton_ok")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.mask, okMask);
    }

    // Each click toggles a button. From mask 0, channels 0, 9, 40 and 63 give exactly those four
    // bits, the top bit included.
    void okGivesTheClickedChannels()
    {
        chmaskDialog dialog(nullptr, 64, 0);
        const QList<QPushButton*> buttons = channelButtons(dialog);
        for (int channel : {0, 9, 40, 63})
            buttons[channel]->click();
        button(dialog, "pushButton_ok")->click();
        QCOMPARE(dialog.mask, (quint64(1) << 0) | (quint64(1) << 9) | (quint64(1) << 40) | (quint64(1) << 63));
    }

    // With a full 64-bit mask, select-all starts checked. One click unchecks it, relabels it
    // "Select All" and clears every channel. With 8 channels and only bit 4 set, one click checks
    // all eight (0xFF): channel 4 stays checked rather than toggling off.
    void selectAllTogglesEveryChannel()
    {
        chmaskDialog dialog(nullptr, 64, ~quint64(0));
        QPushButton* all = button(dialog, "pushButton_all");
        all->click();
        QVERIFY(!all->isChecked());
        QCOMPARE(all->text(), QStringLiteral("Select All"));
        QCOMPARE(checkedMask(channelButtons(dialog)), quint64(0));
        button(dialog, "pushButton_ok")->click();
        QCOMPARE(dialog.mask, quint64(0));

        chmaskDialog eight(nullptr, 8, 0x10);
        button(eight, "pushButton_all")->click();
        QCOMPARE(button(eight, "pushButton_all")->text(), QStringLiteral("Deselect All"));
        QCOMPARE(checkedMask(channelButtons(eight)), quint64(0xFF));
    }

    // Select-all's state comes from the mask at construction; single channel clicks never update
    // it. Checking channel 7 on 0x7F makes all eight checked, yet select-all stays unchecked.
    // Unchecking channel 3 of a full mask leaves it checked.
    void singleChannelsNeverChangeTheAllButton()
    {
        chmaskDialog dialog(nullptr, 8, 0x7F);
        channelButtons(dialog)[7]->click();
        QVERIFY(!button(dialog, "pushButton_all")->isChecked());
        QCOMPARE(button(dialog, "pushButton_all")->text(), QStringLiteral("Select All"));

        chmaskDialog full(nullptr, 8, 0xFF);
        channelButtons(full)[3]->click();
        QVERIFY(button(full, "pushButton_all")->isChecked());
        QCOMPARE(button(full, "pushButton_all")->text(), QStringLiteral("Deselect All"));
    }

    // A channel click and a select-all click change only the buttons. Cancel, pressed from inside
    // exec through a zero-delay timer, rejects the dialog and leaves mask at 0x0F0F.
    void cancelKeepsTheInitialMask()
    {
        chmaskDialog dialog(nullptr, 16, 0x0F0F);
        channelButtons(dialog)[4]->click();
        button(dialog, "pushButton_all")->click();
        QTimer::singleShot(0, button(dialog, "pushButton_cancel"), &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(dialog.mask, quint64(0x0F0F));
    }

    // Starting from 0x3, clicking channel 1 unchecks it, so Ok from inside exec accepts the dialog
    // with mask 0x1.
    void execAcceptsOnOk()
    {
        chmaskDialog dialog(nullptr, 8, 0x3);
        QTimer::singleShot(0, &dialog, [&dialog] {
            channelButtons(dialog)[1]->click();
            button(dialog, "pushButton_ok")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.mask, quint64(0x1));
    }
};

OSTREL2_TEST_CLASS(ChmaskDialogTest)

#include "ChmaskDialogTest.moc"
