// The INI layout: keys with "/", board prefixes, COMMON and COMMON1 groups and DEVICES entries
// written through the settings class and read back, value texts, names and type codes; board names
// as messages show them; the control and format characters that no name, key, value or prefix may
// hold, and the other characters drawn as nothing, which names and prefixes may not hold either.
#include "config/ConfigurationFormat.h"

#include "ConfigTestSupport.h"
#include "HidingCharacters.h"
#include "TestRunner.h"
#include "config/DefaultParameters.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ConfigurationFormat;

// Each test function works on its own temporary directory, which init replaces before every test,
// so a file written by one test never shows up in another.
class ConfigurationFormatTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function; replacing the unique_ptr destroys the previous
    // QTemporaryDir, which removes that directory with its file.
    void init();

    void parameterPathKeysUseSubKeysInTheFile();
    void valueTextsRoundTrip_data();
    void valueTextsRoundTrip();
    void commonGroupsRoundTrip_data();
    void commonGroupsRoundTrip();
    void commonGroupsOfOneKindLeaveTheOtherAlone();
    void disabledKeysAreSkippedWhenRead();
    void deviceEntriesRoundTrip();
    void connectionTypeCodes_data();
    void connectionTypeCodes();
    void extensionIsAppendedOnlyWhenMissing_data();
    void extensionIsAppendedOnlyWhenMissing();
    void liveConfigPathIsUnderHome();
    void charactersAreCountedAsSeen_data();
    void charactersAreCountedAsSeen();
    void longBoardNamesAreShownByTheirEndsInWholeCharacters_data();
    void longBoardNamesAreShownByTheirEndsInWholeCharacters();
    void controlCharactersAreFoundByWholeCharacters_data();
    void controlCharactersAreFoundByWholeCharacters();

private:
    // Every test writes and rereads this one file name, so a test sees only what it wrote itself.
    QString filePath() const { return dir->filePath("config.oconf"); }
    std::unique_ptr<QTemporaryDir> dir;
};

void ConfigurationFormatTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// The writer runs in an inner scope because QSettings writes its file when destroyed, and the raw
// bytes must be on disk before they are read.
void ConfigurationFormatTest::parameterPathKeysUseSubKeysInTheFile()
{
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        // Here a leading "/" is dropped and the other slashes become INI subkeys, which QSettings
        // writes with backslashes, as the byte checks below expect.
        writeMap(settings, channelGroup(QStringLiteral("kel2.10.0.0.7"), 0), {{"/par/DCOffset", "40"}});
        writeMap(settings, channelGroup(kCommonPrefix, 0), {{"/ch/0/par/DCOffset", "50"}});
    }
    const QByteArray text = configtest::readBytes(filePath());
    // The exact text pins the layout: the group header built from the board prefix and "_CH0",
    // then the key line.
    QVERIFY2(text.contains("[kel2.10.0.0.7_CH0]\npar\\DCOffset=40\n"), text.constData());
    QVERIFY2(text.contains("[COMMON_CH0]\nch\\0\\par\\DCOffset=50\n"), text.constData());

    QSettings reread(filePath(), QSettings::IniFormat);
    QCOMPARE(readMap(reread, "kel2.10.0.0.7_CH0"), (ParameterMap{{"/par/DCOffset", "40"}}));
    QCOMPARE(readMap(reread, "COMMON_CH0"), (ParameterMap{{"/ch/0/par/DCOffset", "50"}}));
    // keyToPath reverses the file form: "par\DCOffset" gets its slashes and its leading "/" back.
    QCOMPARE(keyToPath(QStringLiteral("par\\DCOffset")), QStringLiteral("/par/DCOffset"));
}

// Each row holds text an INI writer treats specially: list and key separators, outer blanks, the
// "@" that QSettings uses for typed values, quotes, backslashes, "#", non-ASCII text and the empty
// string.
void ConfigurationFormatTest::valueTextsRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("pipe") << "SWTrg|ITLA";
    QTest::newRow("comma") << "a,b";
    QTest::newRow("semicolon") << "x;y";
    QTest::newRow("equals") << "a=b";
    QTest::newRow("leading and trailing blank") << " 1.5 ";
    QTest::newRow("at sign") << "@Invalid()";
    QTest::newRow("quote and backslash") << "C:\\data\\\"run\"";
    QTest::newRow("hash") << "#1";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xc2\xb5s");
    QTest::newRow("empty") << "";
}

void ConfigurationFormatTest::valueTextsRoundTrip()
{
    QFETCH(QString, value);
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        // The group "B1_GLOBAL_SETTINGS" read back below comes from globalGroup("B1").
        writeMap(settings, globalGroup("B1"), {{"/par/Value", value}});
    }
    QSettings reread(filePath(), QSettings::IniFormat);
    // The value is compared as text, so blanks, the empty string and the "@" form must all come
    // back unchanged rather than as another type.
    QCOMPARE(readMap(reread, "B1_GLOBAL_SETTINGS").value("/par/Value"), value);
}

// The kind picks the generation; the prefix and group word name its sections; writtenGroups is how
// many group sections must exist: 4 "_VGA" for the second generation, 32 "_GROUP" for the first.
void ConfigurationFormatTest::commonGroupsRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("groupWord");
    QTest::addColumn<int>("writtenGroups");
    QTest::newRow("second generation") << kSecondGeneration << "COMMON" << "_VGA" << 4;
    QTest::newRow("first generation") << kFirstGeneration << "COMMON1" << "_GROUP" << 32;
}

void ConfigurationFormatTest::commonGroupsRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    QFETCH(QString, groupWord);
    QFETCH(int, writtenGroups);

    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;
    // The default maps of the chosen generation supply the global, channel and group parameters to
    // write.
    if (kind == kSecondGeneration)
        DefaultParameters::fillSecondGeneration(global, channels, groups);
    else
        DefaultParameters::fillFirstGeneration(global, channels, groups);
    // Every group map holds something, so that groups beyond the written ones would show.
    for (int n = 0; n < groups.size(); ++n)
        groups[n].insert(QStringLiteral("/x/%1/par/Probe").arg(n), "1");
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        // All three kinds of map are written in one call; the checks below show that only the
        // first writtenGroups group maps reach the file.
        writeCommonGroups(settings, kind, global, channels, groups);
    }

    QSettings reread(filePath(), QSettings::IniFormat);
    QCOMPARE(readMap(reread, prefix + "_GLOBAL_SETTINGS"), global);
    // 64 channel sections are expected; channels.at(n) relies on the defaults holding at least 64
    // channel maps.
    for (int n = 0; n < 64; ++n)
        QCOMPARE(readMap(reread, prefix + "_CH" + QString::number(n)), channels.at(n));
    for (int n = 0; n < writtenGroups; ++n)
        QCOMPARE(readMap(reread, prefix + groupWord + QString::number(n)), groups.at(n));
    // The first group past the written ones must be absent even though its map holds the Probe
    // key.
    QVERIFY(!reread.childGroups().contains(prefix + groupWord + QString::number(writtenGroups)));
    // Sections are one global plus 64 channels plus the groups: 1 + 64 + 4 = 69 for the second
    // generation, 1 + 64 + 32 = 97 for the first.
    QCOMPARE(reread.childGroups().size(), 1 + 64 + writtenGroups);
}

// All writes and reads go through one QSettings object, so nothing depends on the file being
// flushed.
void ConfigurationFormatTest::commonGroupsOfOneKindLeaveTheOtherAlone()
{
    QSettings settings(filePath(), QSettings::IniFormat);
    writeMap(settings, globalGroup(kCommonPrefix), {{"/par/Kept", "1"}});
    writeCommonGroups(settings, kFirstGeneration, {{"/par/RecLen", "8000"}}, {}, {});
    // Kind 7 is neither generation and adds no section, as the count of two sections below shows.
    writeCommonGroups(settings, 7, {{"/par/Nothing", "1"}}, {}, {});
    // Writing the second generation adds to the existing COMMON_GLOBAL_SETTINGS keys; "/par/Kept"
    // survives.
    writeCommonGroups(settings, kSecondGeneration, {{"/par/RecordLengthS", "1000"}}, {}, {});
    QCOMPARE(readMap(settings, "COMMON_GLOBAL_SETTINGS"),
             (ParameterMap{{"/par/Kept", "1"}, {"/par/RecordLengthS", "1000"}}));
    QCOMPARE(readMap(settings, "COMMON1_GLOBAL_SETTINGS"), (ParameterMap{{"/par/RecLen", "8000"}}));
    // Only the two global sections exist, because the empty channel and group vectors write no
    // channel or group sections.
    QCOMPARE(settings.childGroups().size(), 2);
}

// The "%23" line is percent-escaped, so QSettings decodes it to a key starting with "#"; that key
// must be skipped just like the literal "#" line.
void ConfigurationFormatTest::disabledKeysAreSkippedWhenRead()
{
    // As a user edits a saved file by hand: "#" in front of a key disables it.
    QVERIFY(configtest::writeBytes(filePath(), "[COMMON_CH7]\n"
                                               "ch\\7\\par\\DCOffset=30\n"
                                               "#ch\\7\\par\\X=1\n"
                                               "%23ch\\7\\par\\Y=2\n"));
    QSettings settings(filePath(), QSettings::IniFormat);
    // Only the enabled key comes back, turned into its slash path.
    QCOMPARE(readMap(settings, "COMMON_CH7"), (ParameterMap{{"/ch/7/par/DCOffset", "30"}}));
}

// Slots 0 and 10 show that device numbers need not be consecutive.
void ConfigurationFormatTest::deviceEntriesRoundTrip()
{
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        writeDeviceEntry(settings, 0, "kel2://10.0.0.7", "ETHERNET", "10.0.0.7");
        writeDeviceEntry(settings, 10, "kel1://usb:0", "USB1", "0");
    }
    const QByteArray text = configtest::readBytes(filePath());
    // Within DEVICES the keys of one device appear in the order ARG, NAME, TYPE, one line each.
    QVERIFY2(text.contains("[DEVICES]\nDEV_0_ARG=10.0.0.7\nDEV_0_NAME=kel2://10.0.0.7\nDEV_0_TYPE=ETHERNET\n"),
             text.constData());
    QSettings reread(filePath(), QSettings::IniFormat);
    // The device key helpers give keys relative to the DEVICES group, so the group must be entered
    // first.
    reread.beginGroup(kDevicesGroup);
    QCOMPARE(reread.value(deviceNameKey(10)).toString(), QStringLiteral("kel1://usb:0"));
    QCOMPARE(reread.value(deviceTypeKey(10)).toString(), QStringLiteral("USB1"));
    QCOMPARE(reread.value(deviceArgumentKey(10)).toString(), QStringLiteral("0"));
    // Two devices with three keys each give the six keys.
    QCOMPARE(reread.allKeys().size(), 6);
}

// ETHERNET and USB map to 0 and 1; the other types map to 100 through 104.
void ConfigurationFormatTest::connectionTypeCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("ETHERNET") << "ETHERNET" << 0;
    QTest::newRow("USB") << "USB" << 1;
    QTest::newRow("USB1") << "USB1" << 100;
    QTest::newRow("USBU8302") << "USBU8302" << 101;
    QTest::newRow("USBR8201") << "USBR8201" << 102;
    QTest::newRow("OPTILINK") << "OPTILINK" << 103;
    QTest::newRow("ETHERNETR8201") << "ETHERNETR8201" << 104;
}

void ConfigurationFormatTest::connectionTypeCodes()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(connectionTypeCode(text), code);
    QCOMPARE(connectionTypeText(code), text);
    // Matching is case-sensitive: "ethernet" is not recognized and gives -1.
    QCOMPARE(connectionTypeCode(text.toLower()), -1);
    // A code with no text, here from 1000 to 1104, gives an empty string.
    QCOMPARE(connectionTypeText(code + 1000), QString());
}

// The count is in code points, not bytes or UTF-16 units: the four-byte character plus "x" is
// three units but counts as 2, and a lone surrogate counts as 1.
void ConfigurationFormatTest::charactersAreCountedAsSeen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("ASCII") << "B1" << 2;
    QTest::newRow("two UTF-8 bytes") << "\u00e4\u00e4" << 2;
    QTest::newRow("three UTF-8 bytes") << "\u20ac" << 1;
    QTest::newRow("four UTF-8 bytes (two UTF-16 units)") << QString::fromUtf8("\xF0\x9F\x98\x80x") << 2;
    QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) << 1;
}

void ConfigurationFormatTest::charactersAreCountedAsSeen()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(characterCount(text), count);
}

// A name of up to 64 characters is shown whole, however many UTF-16 units they take; a longer one
// keeps its first and last 32 characters around "…", never half of a character beyond the BMP.
void ConfigurationFormatTest::longBoardNamesAreShownByTheirEndsInWholeCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units
    const QString rocket = QString::fromUtf8("\xF0\x9F\x9A\x80");
    const QString ellipsis(QChar(0x2026));
    // Exactly 64 characters is still short enough to be shown whole.
    QTest::newRow("64 one-byte characters") << QString(64, QLatin1Char('b')) << QString(64, QLatin1Char('b'));
    // These 64 characters take 128 UTF-16 units yet still pass as 64.
    QTest::newRow("64 four-byte characters") << grin.repeated(64) << grin.repeated(64);
    // With 65 characters the middle one, the 33rd "a", is dropped for the ellipsis.
    QTest::newRow("65 one-byte characters")
        << QString(33, QLatin1Char('a')) + QString(32, QLatin1Char('z'))
        << QString(32, QLatin1Char('a')) + ellipsis + QString(32, QLatin1Char('z'));
    // The 32nd character from each end is a four-byte one; by UTF-16 units the cut would halve it.
    const QString url = QStringLiteral("kel2://usb:") + QString(20, QLatin1Char('a')) + grin + rocket.repeated(40)
                        + grin + QString(31, QLatin1Char('z'));
    // The name is 11 + 20 + 1 + 40 + 1 + 31 = 104 characters; its first 32 end with the grin and
    // its last 32 start with the other grin, so every rocket is cut.
    QTest::newRow("four-byte characters at the cut")
        << url << QStringLiteral("kel2://usb:") + QString(20, QLatin1Char('a')) + grin + ellipsis + grin
                      + QString(31, QLatin1Char('z'));
    // 100 rockets are 200 UTF-16 units; the shown form keeps 32 whole ones on each side.
    QTest::newRow("four-byte characters only")
        << rocket.repeated(100) << rocket.repeated(32) + ellipsis + rocket.repeated(32);
}

void ConfigurationFormatTest::longBoardNamesAreShownByTheirEndsInWholeCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(shownBoardName(name), shown);
    // A cut through a surrogate pair would leave a lone surrogate, which this check rejects.
    QVERIFY(shownBoardName(name).isValidUtf16());
}

void ConfigurationFormatTest::extensionIsAppendedOnlyWhenMissing_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    QTest::newRow("plain") << "setup" << "setup.oconf";
    QTest::newRow("extension present") << "setup.oconf" << "setup.oconf";
    // A name that holds ".oconf" before another suffix is kept as chosen.
    QTest::newRow("extension inside") << "setup.oconf.bak" << "setup.oconf.bak";
    // The check is case-sensitive, so ".OCONF" does not count and ".oconf" is still appended.
    QTest::newRow("other letter case") << "setup.OCONF" << "setup.OCONF.oconf";
}

void ConfigurationFormatTest::extensionIsAppendedOnlyWhenMissing()
{
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(withConfigExtension(chosen), used);
}

void ConfigurationFormatTest::liveConfigPathIsUnderHome()
{
    const QByteArray home = qgetenv("HOME");
    // HOME points at the temporary directory only for the call and is restored before the
    // comparison, so a failing QCOMPARE, which returns at once, cannot leave it changed.
    qputenv("HOME", dir->path().toLocal8Bit());
    const QString path = defaultLiveConfigPath();
    qputenv("HOME", home);
    // The live file sits in an "Ostrel2" folder under HOME.
    QCOMPARE(path, dir->path() + "/Ostrel2/Ostrel2_Config.oconf");
}

// What the program writes and users type passes (letters outside ASCII, a tab where allowed, a
// character beyond the BMP, a no-break space); a control character, DEL, a C1 control or a format
// character is found where it begins, in UTF-16 units, also after or as a surrogate pair, and named
// by its whole code. The rule for names and prefixes finds the characters drawn as nothing too (the
// line separator, a Hangul filler, a variation selector), which a value may hold.
void ConfigurationFormatTest::controlCharactersAreFoundByWholeCharacters_data()
{
    // nameRule picks firstHiddenCharacter over firstControlCharacter; index is the expected UTF-16
    // position, or -1 when nothing is found; name is the expected description.
    QTest::addColumn<bool>("nameRule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tabsRefused");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Every case is added once per rule, with "name, " or "value, " in front so that row names
    // stay unique.
    for (const bool nameRule : {false, true}) {
        // Returning the QTestData reference lets each row's remaining columns be streamed after
        // nameRule.
        const auto row = [nameRule](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(nameRule ? "name" : "value", what)))
                   << nameRule;
        };
        row("letters outside ASCII") << "Gr\u00f6\u00dfe 5 \u00b5s" << true << -1 << "";
        row("beyond the BMP") << grin + "x" << true << -1 << "";
        row("no-break space") << "a\u00a0b" << true << -1 << "";
        row("Hangul letter") << "\u1100\u1161" << true << -1 << "";
        row("tab allowed") << "a\tb" << false << -1 << "";
        // The same text as the row above is refused only because tabsRefused is set, and the tab
        // is found at index 1.
        row("tab refused") << "a\tb" << true << 1 << "the control character <U+0009>";
        row("NUL") << QStringLiteral("ab") + QChar(0) << false << 2 << "the control character <U+0000>";
        row("DEL") << "ab\x7f" << false << 2 << "the control character <U+007F>";
        row("last C1 control") << "ab\u009f" << false << 2 << "the control character <U+009F>";
        // The grin takes units 0 and 1, so the tag starts at unit 2, and it is named by its whole
        // code rather than by a surrogate.
        row("tag after a pair") << grin + "\U000E0001" << false << 2 << "the control character <U+E0001>";
        // Only the name rule refuses a variation selector; under the value rule the text passes.
        row("selector after a pair") << grin + "\U000E0100" << false << (nameRule ? 2 : -1)
                                     << (nameRule ? "the invisible character <U+E0100>" : "");
        row("Khmer inherent vowel") << "ab\u17b4" << false << (nameRule ? 2 : -1)
                                    << (nameRule ? "the invisible character <U+17B4>" : "");
        row("a code point kept for a format character") << "ab\ufff0" << false << (nameRule ? 2 : -1)
                                                          << (nameRule ? "the invisible character <U+FFF0>" : "");
        // Each listed character sits at index 2 in "ab…c"; the name rule always finds it, and the
        // value rule finds it only when valueMayHoldIt is false.
        for (const HidingCharacter& hiding : kHidingCharacters) {
            const bool found = nameRule || !hiding.valueMayHoldIt;
            row(hiding.name) << "ab" + hiding.text() + "c" << false << (found ? 2 : -1)
                             << (found ? hiding.named() : QString());
        }
    }
}

void ConfigurationFormatTest::controlCharactersAreFoundByWholeCharacters()
{
    QFETCH(bool, nameRule);
    QFETCH(QString, text);
    QFETCH(bool, tabsRefused);
    QFETCH(int, index);
    QFETCH(QString, name);
    const Tabs tabs = tabsRefused ? Tabs::Refused : Tabs::Allowed;
    const int found = nameRule ? firstHiddenCharacter(text, tabs) : firstControlCharacter(text, tabs);
    QCOMPARE(found, index);
    if (found != -1)
        QCOMPARE(controlCharacterName(characterAt(text, found)), name);
}

OSTREL2_TEST_CLASS(ConfigurationFormatTest)
#include "ConfigurationFormatTest.moc"
