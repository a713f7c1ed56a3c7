// Ostrel2: connecting a board. The connection dialog, opening a board by connection type and
// argument (URL, firmware check, naming, the board object, its reset and common configuration,
// announcing it), the last-connection marker and reconnecting from it, and the user's disconnect.
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "PlainText.h"
#include "openDialog.h"
#include "acquisition/OutputFileName.h"
#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "config/RegularFile.h"
#include "config/manualControllerPanel.h"
#include "device/NodraCall.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <memory>

namespace {
const QString kOpenDeviceTitle = QStringLiteral("Open Device");
const QString kFirstGenerationScheme = QStringLiteral("kel1");
constexpr int kFirstGenerationCodes = 100; // type codes from here on open first-generation boards
constexpr qint64 kNoDevice = -1;

// A handle that a failed open left behind is closed; the result does not matter any more.
void closeHandle(quint64 handle)
{
    if (handle != 0)
        nodraClose(handle);
}

// The texts of an open that failed (any result but 0 and -14).
QString openFailureText(const QString& typeWord, const QString& argument, VEXA_Nodra_ErrorCode code,
                        const QString& detail)
{
    const QString head = QStringLiteral("Cannot open the device\n at ") + argument;
    // The code ends its own sentence: the advice that follows starts on a line of its own.
    const QString codeText = QStringLiteral(" Error code %1.\n").arg(code);
    if (typeWord == QLatin1String("ETHERNET"))
        return head + codeText
               + QStringLiteral("Check that the device is powered on with the link cable connected and that the whole "
                                "ethernet chain (SFP+ Ethernet card + Fiber cable + FSP+ transceiver) is 1Gb or 10Gb "
                                "compliant depending on the firmware type.\n")
               + detail;
    if (code == NODRA_MISSING_LIBRARY)
        return head + QStringLiteral(". VEXA_Kel1 library could not be found. Please install the library and try again.");
    return head + codeText + QStringLiteral("Check that the device is powered on with the link cable connected.\n")
           + detail;
}

QString duplicateNameText(const QString& name)
{
    return QStringLiteral("A device with Name: ") + name + QStringLiteral(" is already connected\n");
}

// The refusal of a name that differs from a connected board's only where group names write "." for
// ":" and "/".
QString sharedGroupsText(const QString& name, const QString& connected)
{
    using ConfigurationFormat::shownBoardName;
    return QStringLiteral("The device ") + shownBoardName(name)
           + QStringLiteral(" cannot be connected beside the connected device ") + shownBoardName(connected)
           + QStringLiteral(": ") + ConfigurationFormat::sharedGroupsReason(deviceGroupPrefix(name))
           + QStringLiteral(".");
}

// A refused name as a refusal shows it: characters that cannot be seen by their code (<U+00A0>).
QString shownName(const QString& name)
{
    return ConfigurationEncoding::visibleExcerpt(name, name.size());
}

// The refusal of a text that holds half of a surrogate pair, the text named by what it is ("The
// device name", "The connection parameter").
QString brokenCharacterText(const QString& what, const QString& text)
{
    return what + QStringLiteral(" \"") + shownName(text)
           + QStringLiteral("\" cannot be used: it holds a broken character (an unpaired UTF-16 surrogate).");
}

// Library text (a model name, a serial number) made fit for a board name, so that the saved
// configuration of the board loads again: a character that cannot be seen, or a surrogate without
// its other half, is left out, as it showed nothing; a blank or a path separator becomes "_"; a run
// of dots becomes one dot.
QString nameablePart(const QString& text)
{
    QString part;
    for (int i = 0; i < text.size();) {
        const uint c = ConfigurationFormat::characterAt(text, i);
        const int units = QChar::requiresSurrogates(c) ? 2 : 1;
        const bool hidden = QChar::isSurrogate(c) || ConfigurationFormat::isHiddenCharacter(c);
        const bool repeatedDot = c == '.' && part.endsWith(QLatin1Char('.'));
        if (!hidden && (QChar::isSpace(c) || c == '/' || c == '\\'))
            part += QLatin1Char('_');
        else if (!hidden && !repeatedDot)
            part += text.midRef(i, units);
        i += units;
    }
    return part;
}

// The first count characters of a text without broken surrogates, a pair counted once.
QString firstCharacters(const QString& text, int count)
{
    int units = 0;
    for (int n = 0; n < count && units < text.size(); ++n)
        units += QChar::requiresSurrogates(ConfigurationFormat::characterAt(text, units)) ? 2 : 1;
    return text.left(units);
}

// "kel1-" + model + "-" + serial, each made fit for a name and, when the whole would be longer
// than a name may be, the model cut short first: the serial number tells boards apart.
QString modelAndSerialName(const QString& model, const QString& serial)
{
    const QString head = kFirstGenerationScheme + QLatin1Char('-');
    const int room = ConfigurationFormat::kMaxBoardNameLength - head.size() - 1;
    const QString serialPart = firstCharacters(nameablePart(serial), room);
    const QString modelPart =
        firstCharacters(nameablePart(model), room - ConfigurationFormat::characterCount(serialPart));
    return head + modelPart + QLatin1Char('-') + serialPart;
}

} // namespace

void Ostrel2::connect2Device()
{
    openDialog dialog(this);
    dialog.setModal(true);
    dialog.exec();
}

QString Ostrel2::deviceUrl(int typeCode, const QString& argument)
{
    switch (typeCode) {
    case 0:
        return QStringLiteral("kel2://") + argument;
    case 1:
        return QStringLiteral("kel2://usb:") + argument;
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
        return QStringLiteral("kel1://") + argument;
    default:
        return QString();
    }
}

QString Ostrel2::givenNameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("A device name cannot consist of blanks only.");
    // The name names the board's configuration groups, whose length a loaded file is checked for.
    const int characters = ConfigurationFormat::characterCount(name);
    if (characters > ConfigurationFormat::kMaxBoardNameLength)
        return QStringLiteral("A device name can be at most %1 characters long; this one has %2.")
            .arg(ConfigurationFormat::kMaxBoardNameLength)
            .arg(characters);
    if (!name.isValidUtf16())
        return brokenCharacterText(QStringLiteral("The device name"), name);
    for (const QString& reserved : {QStringLiteral("ALL"), QStringLiteral("COMMON"), QStringLiteral("COMMON1")}) {
        if (name.compare(reserved, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The name ") + name
                   + QStringLiteral(" is reserved for the settings of all devices and cannot name one device.");
    }
    const bool unsafeCharacter = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSpace();
    });
    const bool hiddenCharacter = ConfigurationFormat::firstHiddenCharacter(name) != -1;
    if (unsafeCharacter || hiddenCharacter || name.contains(QLatin1String("..")))
        return QStringLiteral("The device name \"") + shownName(name)
               + QStringLiteral("\" cannot be used: a name must not contain blanks, control or invisible "
                                "characters, path separators or \"..\", since it names configuration groups, "
                                "script lines and output files.");
    if (OutputFileName::cleanBoardName(name).isEmpty())
        return QStringLiteral("The device name \"") + name
               + QStringLiteral("\" cannot be used: data file names leave the colons of a name out, and nothing "
                                "else of this one would be left to tell its files apart.");
    return QString();
}

QString Ostrel2::connectionArgumentProblem(const QString& argument)
{
    const int characters = ConfigurationFormat::characterCount(argument);
    if (characters > ConfigurationFormat::kMaxConnectionArgumentLength)
        return QStringLiteral("The connection parameter can be at most %1 characters long; this one has %2.")
            .arg(ConfigurationFormat::kMaxConnectionArgumentLength)
            .arg(characters);
    if (!argument.isValidUtf16())
        return brokenCharacterText(QStringLiteral("The connection parameter"), argument);
    const int hidden = ConfigurationFormat::firstHiddenCharacter(argument);
    if (hidden != -1)
        return QStringLiteral("The connection parameter holds ")
               + ConfigurationFormat::controlCharacterName(ConfigurationFormat::characterAt(argument, hidden))
               + QStringLiteral(".");
    return QString();
}

QString Ostrel2::lastConnectionPath()
{
    return QDir::homePath() + QStringLiteral("/.cOInfo");
}

qint64 Ostrel2::openDevice(int typeCode, QString argument, QString name, bool record, const BoardLoad* load,
                           GivenWrites* written)
{
    if (refuseGivenName(name))
        return kNoDevice;
    if (argument.isEmpty()) {
        refuseConnection(kOpenDeviceTitle, QStringLiteral("Cannot open the device! Connection parameter is missing!"));
        return kNoDevice;
    }
    const QString argumentProblem = connectionArgumentProblem(argument);
    if (!argumentProblem.isEmpty()) {
        refuseConnection(kOpenDeviceTitle, QStringLiteral("Cannot open the device! ") + argumentProblem);
        return kNoDevice;
    }

    const QString typeWord = ConfigurationFormat::connectionTypeText(typeCode);
    const QString url = deviceUrl(typeCode, argument);
    quint64 handle = 0;
    if (!openHandle(url, typeWord, argument, handle))
        return kNoDevice;
    treeLoadAbort = false;

    QString fwType;
    QString boardName;
    if (!acceptFirmware(handle, fwType) || !nameBoard(handle, url, name, boardName)
        || refuseConnectedBoard(handle, typeCode, url)) {
        closeHandle(handle);
        return kNoDevice;
    }

    deviceManagerState = 0;
    manualControllerPane->setEnabled(true);
    ++openDeviceCount;
    offlineMode = false;
    if (record)
        rewriteDeviceEntries(boardName, typeWord, argument);

    VEXADevice* board = buildConfiguredDevice(typeCode, typeWord, argument, boardName, handle, fwType, load, written);
    if (!board) {
        --openDeviceCount;
        // The board is not listed: its entries must not make a save list it.
        if (record)
            rewriteDeviceEntries();
        closeHandle(handle);
        return kNoDevice;
    }
    forgetGroupsLeftByAnotherBoard(*board);
    listDevice(board);
    // A board connected again starts afresh: a failure it had before has had its box.
    endFailureBoxClaim(boardName);
    ++nextDeviceKeyIndex;
    if (fwType.contains(QLatin1String("Open"), Qt::CaseInsensitive))
        QMessageBox::information(this, QStringLiteral("Configure device"),
                                 QStringLiteral("Custom wave channel enabled by default for Open Scope firmware.\n "
                                                "The standard wave channel can be re-enabled in the device advanced "
                                                "settings."));

    writeLastConnection(typeCode, argument);
    // The boxes above and below run event loops, during which a health check may remove the board.
    if (record && !defaultConfigCheck->isChecked() && devices.contains(board)) {
        try {
            offerLastDeviceConfig(board->GetSerialNumber(), board);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    if (!devices.contains(board))
        return kNoDevice;
    if (nextDeviceKeyIndex == 1)
        enterWorkingState();
    addConfigureEntry(boardName);
    manualControllerPane->addDevice(boardName, handle);
    logMessage(QStringLiteral("Connection with ") + boardName + QStringLiteral(" via:") + typeWord + QStringLiteral(" :")
                   + argument,
               true);
    return static_cast<qint64>(handle);
}

// A given name is refused when it names the groups of a listed board, or when it would break the
// selector, the configuration groups, script lines or output file names.
bool Ostrel2::refuseGivenName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (refuseNameOfListedBoard(name))
        return true;
    const QString problem = givenNameProblem(name);
    if (problem.isEmpty())
        return false;
    refuseConnection(kOpenDeviceTitle, problem);
    return true;
}

// The listed board whose configuration groups a board of this name would have: the board of this
// very name, or one whose name differs only where group names write "." for ":" and "/". Names in
// other letter case name other groups.
const VEXADevice* Ostrel2::boardOfGroups(const QString& name) const
{
    const QString prefix = deviceGroupPrefix(name);
    for (const VEXADevice* board : qAsConst(devices)) {
        if (deviceGroupPrefix(board->name) == prefix)
            return board;
    }
    return nullptr;
}

bool Ostrel2::refuseNameOfListedBoard(const QString& name)
{
    const VEXADevice* listed = boardOfGroups(name);
    if (!listed)
        return false;
    refuseConnection(kOpenDeviceTitle,
                     listed->name == name ? duplicateNameText(name) : sharedGroupsText(name, listed->name));
    return true;
}

// A refused connection leaves one failed line in the log besides its box.
void Ostrel2::refuseConnection(const QString& title, const QString& text)
{
    logMessage(text.simplified(), false);
    PlainText::box(QMessageBox::Critical, this, title, text);
}

bool Ostrel2::openHandle(const QString& url, const QString& typeWord, const QString& argument, quint64& handle)
{
    uint64_t opened = 0;
    const VEXA_Nodra_ErrorCode result = nodraOpen(url.toLocal8Bit().constData(), &opened);
    handle = opened;
    if (result == NODRA_OK)
        return true;
    const QString detail = NodraCall::lastErrorText();
    if (result == NODRA_OUTDATED_LIBRARY) {
        PlainText::box(QMessageBox::Warning, this, kOpenDeviceTitle,
                       QStringLiteral("Open successful, but you are using an old version of VEXA Kel2. Possible "
                                      "undefined behaviors.\n Please update Ostrel2.0.\n Error at ")
                           + argument + QStringLiteral(" Error code %1: ").arg(result) + detail);
        return true;
    }
    refuseConnection(kOpenDeviceTitle, openFailureText(typeWord, argument, result, detail));
    closeHandle(handle);
    return false;
}

// Only oscilloscope firmware is accepted; a type that cannot be read counts as another firmware.
bool Ostrel2::acceptFirmware(quint64 handle, QString& fwType)
{
    if (NodraCall::getValue(handle, QStringLiteral("/par/FwType"), fwType) == NODRA_OK
        && fwType.contains(QLatin1String("Scope"), Qt::CaseInsensitive))
        return true;
    refuseConnection(QStringLiteral("FW Error"),
                     QStringLiteral("Ostrel2 can only run with Scope firmware. Device cannot be connected."));
    return false;
}

// The given name, else the URL; a name holding the first-generation scheme becomes model and
// serial number, as far as a name can hold them. Two connections to one board end with one name,
// and the second is refused; so is a name that would have a listed board's groups.
bool Ostrel2::nameBoard(quint64 handle, const QString& url, const QString& given, QString& name)
{
    name = given.isEmpty() ? url : given;
    if (name.contains(kFirstGenerationScheme)) {
        QString model;
        QString serial;
        if (NodraCall::getValue(handle, QStringLiteral("/par/ModelName"), model) != NODRA_OK
            || NodraCall::getValue(handle, QStringLiteral("/par/SerialNum"), serial) != NODRA_OK) {
            refuseConnection(QStringLiteral("Error"), QStringLiteral("Error loading device info."));
            return false;
        }
        name = modelAndSerialName(model, serial);
    }
    return !refuseNameOfListedBoard(name);
}

// A board is one board whatever address reaches it (another spelling, a host name for its IP
// address, another name given): the same generation, model and serial number as a connected board
// is refused, naming the connected entry. A board whose identity cannot be read is not refused here.
bool Ostrel2::refuseConnectedBoard(quint64 handle, int typeCode, const QString& url)
{
    QString model;
    QString serial;
    if (NodraCall::getValue(handle, QStringLiteral("/par/ModelName"), model) != NODRA_OK
        || NodraCall::getValue(handle, QStringLiteral("/par/SerialNum"), serial) != NODRA_OK || serial.isEmpty())
        return false;
    const int kind = typeCode >= kFirstGenerationCodes ? 1 : 0;
    for (VEXADevice* board : qAsConst(devices)) {
        if (board->offline || board->deviceKind != kind || board->serialNumber.trimmed() != serial.trimmed())
            continue;
        QString connectedModel;
        if (NodraCall::getValue(board->handle, QStringLiteral("/par/ModelName"), connectedModel) != NODRA_OK
            || connectedModel.trimmed() != model.trimmed())
            continue;
        const QString text = QStringLiteral("The device at ") + url + QStringLiteral(" is already connected as ")
                             + board->name + QStringLiteral("\n");
        refuseConnection(kOpenDeviceTitle, text);
        return true;
    }
    return false;
}

// Builds the board object on the open handle, resets it and gives it its generation's common maps
// and, connected by a load, its own values. A library error is reported and gives no board; the
// caller closes the handle.
VEXADevice* Ostrel2::buildConfiguredDevice(int typeCode, const QString& typeWord, const QString& argument,
                                           const QString& name, quint64 handle, const QString& fwType,
                                           const BoardLoad* load, GivenWrites* written)
{
    std::unique_ptr<VEXADevice> board;
    try {
        if (typeCode >= kFirstGenerationCodes)
            board = std::make_unique<VEXAKel1Device>(name, typeWord, argument, handle, false);
        else
            board = std::make_unique<VEXAKel2Device>(name, typeWord, argument, handle, false);
        board->ClearData();
        board->SendReset();
        waitWithoutUserInput(resetSettleMs);
        giveConfiguration(board.get(), load, written);
        writeDeviceConfigGroups(board->deviceKind);
        if (fwType.contains(QLatin1String("Open"), Qt::CaseInsensitive))
            board->SetSelectWave(QStringLiteral("User"));
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        PlainText::box(QMessageBox::Critical, this, QStringLiteral("Configure Device"),
                       QStringLiteral("Cannot configure the device\n at ") + argument + QStringLiteral(" : ")
                           + error.fullText);
        return nullptr;
    }
    return board.release();
}

void Ostrel2::writeDeviceConfigGroups(int kind)
{
    if (kind == ConfigurationFormat::kFirstGeneration)
        liveConfig->writeCommonGroups(kind, common1Global, common1Channels, common1Groups);
    else
        liveConfig->writeCommonGroups(kind, commonGlobal, commonChannels, commonVga);
}

void Ostrel2::writeLastConnection(int typeCode, const QString& argument)
{
    const QString problem = RegularFile::writeOwnFile(
        lastConnectionPath(), QByteArray::number(typeCode) + "\r\n" + argument.toUtf8() + "\r\n");
    if (!problem.isEmpty())
        logMessage(QStringLiteral("Cannot write the last connection to ") + lastConnectionPath()
                       + QStringLiteral(": ") + problem,
                   false);
}

qint64 Ostrel2::reconnectLastDevice()
{
    QFile marker;
    const QString problem = RegularFile::openForReading(lastConnectionPath(), marker);
    if (!problem.isEmpty()) {
        if (RegularFile::refusalOf(problem) != RegularFile::Refusal::Missing)
            logMessage(QStringLiteral("The last connection cannot be read from ") + lastConnectionPath()
                           + QStringLiteral(": ") + problem,
                       false);
        refuseConnection(QStringLiteral("Reconnect"), QStringLiteral("No valid connection data found."));
        return kNoDevice;
    }
    const QList<QByteArray> lines = marker.readAll().split('\n');
    const auto line = [&lines](int i) { return QString::fromUtf8(lines.value(i)).remove(QLatin1Char('\r')); };
    // Text that is no number reconnects as type 0; a missing argument is refused by openDevice.
    return openDevice(line(0).toInt(), line(1), QString(), true);
}

void Ostrel2::checkNewDeviceConnection()
{
    if (devices.isEmpty())
        return;
    devices.last()->errorState = false;
    CheckConnections();
}

void Ostrel2::requestTreeLoadAbort()
{
    treeLoadAbort = true;
}

void Ostrel2::disconnectDevice()
{
    VEXADevice* board = activeDevice;
    if (!board)
        return;
    if (board->armed) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Ostrel2"),
            QStringLiteral("Active device is acquiring, disconnect it and stop data acquisition?\n"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
        if (!offlineMode)
            stopAcquisition();
        else if (eventByEventReplay)
            stopOfflineManualAcq();
        else
            stopOfflineAcq();
        waitWithoutUserInput(disconnectSettleMs);
        // The question and the wait ran an event loop: the board may have gone meanwhile.
        if (!devices.contains(board))
            return;
    }
    try {
        board->Disconnect();
    } catch (const VEXANodraException& error) {
        // The board leaves the program all the same.
        logMessage(error.fullText, false);
    }
    stateLabel->clear();
    UpdateAfterDisconnection(board);
}
