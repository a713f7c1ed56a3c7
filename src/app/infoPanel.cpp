// infoPanel: the board information window: identity texts, temperature tables and their refresh.
#include "infoPanel.h"

#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <array>

namespace {
// Style sheet for every text box makeTextBox builds: the light cyan background.
const QString kTextStyle = QStringLiteral("QTextEdit {background-color: rgb(215, 253, 255);}");
// Degree sign plus C, appended to every temperature cell.
const QString kDegrees = QStringLiteral("\u00b0") + QStringLiteral("C");

// Pairs a row label with a pointer to the member of VEXAKel2Device that reads that sensor;
// fillTemperatures calls it through ->* on the board.
struct Sensor {
    const char* name;
    QString (VEXAKel2Device::*read)();
};
// The array's order is the table's row order, and its size is the row count makeTemperatureTable
// gives any board that is not first generation.
const std::array<Sensor, 6> kSensors = {{
    {"Temp Sens Air In", &VEXAKel2Device::GetTempAirIn},
    {"Temp Sens Air Out", &VEXAKel2Device::GetTempAirOut},
    {"Temp Sens Core", &VEXAKel2Device::GetTempCore},
    {"Temp Sens First ADC", &VEXAKel2Device::GetTempFirstADC},
    {"Temp Sens Last ADC", &VEXAKel2Device::GetTempLastADC},
    {"Temp Sens DC DC", &VEXAKel2Device::GetTempDCDC},
}};

bool isFirstGeneration(const VEXADevice* board)
{
    return board->deviceKind == ConfigurationFormat::kFirstGeneration;
}

// First-generation families whose channels report an ADC temperature.
bool hasChannelTemperatures(const VEXADevice* board)
{
    // Substring tests: a family code that contains "310", "305" or "331" anywhere qualifies.
    const QString& family = board->familyCode;
    return family.contains(QLatin1String("310")) || family.contains(QLatin1String("305"))
           || family.contains(QLatin1String("331"));
}

} // namespace

infoPanel::infoPanel(QWidget* parent, QList<VEXADevice*> devices, QString target,
                     std::function<void(const QString&)> logFailure)
    : QWidget(parent), logFailure(std::move(logFailure))
{
    setObjectName(QStringLiteral("infoPanel"));
    resize(600, 600);
    setWindowTitle(QStringLiteral("Device Info"));
    setWindowIcon(QIcon(QStringLiteral(":/OSTREL2.svg")));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    // "ALL" shows every board. Otherwise only the first board with that exact name is shown; with
    // no match the window stays empty and its refresh timer never starts.
    if (target == QLatin1String("ALL")) {
        boards = devices;
    } else {
        for (VEXADevice* board : devices) {
            if (board->name == target) {
                boards.append(board);
                break;
            }
        }
    }
    // One flag per board, all false: no failure has been logged yet.
    failing.fill(false, boards.size());

    auto* grid = new QGridLayout(this);
    QStringList texts;
    // Texts and tables are appended in board order, so index i of texts, tables and boards is the
    // same board.
    for (VEXADevice* board : qAsConst(boards)) {
        texts << informationText(board);
        tables.append(makeTemperatureTable(board));
    }
    // A replayed board has no temperatures, nor have the boards after it.
    for (int i = 0; i < boards.size() && !boards.at(i)->offline; ++i)
        fillTemperatures(i, true);
    // Grid row i holds board i: its identity text in column 0 and its temperature table in column
    // 1.
    for (int i = 0; i < boards.size(); ++i) {
        grid->addWidget(makeTextBox(texts.at(i), Qt::ScrollBarAsNeeded), i, 0);
        grid->addWidget(tables.at(i), i, 1);
    }

    // Parented to the window, so it is deleted with it; it starts only when the first board is
    // live.
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &infoPanel::showTemperatures);
    if (!boards.isEmpty() && !boards.first()->offline)
        refreshTimer->start(kRefreshMs);
}

QTextEdit* infoPanel::makeTextBox(const QString& text, Qt::ScrollBarPolicy verticalScrollBar)
{
    auto* box = new QTextEdit;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->setStyleSheet(kTextStyle);
    QFont font = box->font();
    font.setPointSize(13);
    box->setFont(font);
    box->setAlignment(Qt::AlignCenter);
    // The board's name and the library's words, with marks for what cannot be seen.
    box->setPlainText(ConfigurationEncoding::markedText(text));
    // Disabled, so the box is display-only.
    box->setEnabled(false);
    box->setVerticalScrollBarPolicy(verticalScrollBar);
    return box;
}

bool infoPanel::showsDevice(const VEXADevice* board) const
{
    // The cast is needed because QList<VEXADevice*>::contains takes a non-const pointer; the list
    // is only searched.
    return boards.contains(const_cast<VEXADevice*>(board));
}

bool infoPanel::refreshRunning() const
{
    return refreshTimer->isActive();
}

void infoPanel::stopAndClose()
{
    // Stops first so no timeout reads the boards while the window closes and deletes itself.
    refreshTimer->stop();
    close();
}

void infoPanel::closeEvent(QCloseEvent* event)
{
    // A close by the user stops the refresh as well, before the window is deleted.
    refreshTimer->stop();
    event->accept();
}

void infoPanel::showTemperatures()
{
    for (int i = 0; i < boards.size(); ++i) {
        // Offline boards are skipped. A board's failure flag clears only after a refresh with no
        // failed reading, so its next failure is logged again.
        if (!boards.at(i)->offline && fillTemperatures(i, false))
            failing[i] = false;
    }
}

QString infoPanel::informationText(VEXADevice* board)
{
    const auto line = [](const QString& label, const QString& value) { return label + value + QLatin1Char('\n'); };
    // Each field is read on its own: a failed read empties only that field, and the other lines
    // are still built.
    QString fwType = readOrLog([board] { return board->GetFwType(); });
    try {
        // The protocol follows the firmware type after two spaces. This read is handled apart from
        // readOrLog so that its failure shows a note in the text and does not just leave it empty.
        const QString protocol = board->GetSFPLinkProtocol();
        fwType += QStringLiteral("  ") + protocol;
    } catch (const VEXANodraException& error) {
        fwType += QStringLiteral(" (error reading FW GbE) ");
        if (logFailure)
            logFailure(error.fullText);
    }
    // Every line ends in a newline, the last one included.
    return line(QStringLiteral("Device name: "), board->name)
           + line(QStringLiteral("Model: "), readOrLog([board] { return board->GetModelName(); }))
           + line(QStringLiteral("Form factor: "), readOrLog([board] { return board->GetFormFactor(); }))
           + line(QStringLiteral("FW type: "), fwType)
           + line(QStringLiteral("FW release: "), readOrLog([board] { return board->GetFwRelease(); }))
           + line(QStringLiteral("PID: "), readOrLog([board] { return board->GetSerialNumber(); }))
           + line(QStringLiteral("Number of channels: "), QString::number(board->channelCount));
}

// A failed read is logged and shows as an empty value.
QString infoPanel::readOrLog(const std::function<QString()>& read)
{
    try {
        return read();
    } catch (const VEXANodraException& error) {
        if (logFailure)
            logFailure(error.fullText);
        return QString();
    }
}

QTableWidget* infoPanel::makeTemperatureTable(VEXADevice* board)
{
    // First-generation boards get one row per channel, even when their family reports no channel
    // temperatures and the rows stay empty. Other boards get one row per sensor, six in all.
    const int rows = isFirstGeneration(board) ? board->channelCount : static_cast<int>(kSensors.size());
    auto* table = new QTableWidget(rows, 2);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEnabled(false);
    return table;
}

bool infoPanel::fillTemperatures(int i, bool withNames)
{
    VEXADevice* board = boards.at(i);
    QTableWidget* table = tables.at(i);
    bool allRead = true;
    // The board's dynamic type chooses the table's layout. A first-generation board whose family
    // has no channel temperatures writes nothing and still counts as all read.
    if (auto* second = dynamic_cast<VEXAKel2Device*>(board)) {
        for (int row = 0; row < static_cast<int>(kSensors.size()); ++row) {
            // Names are written only when the table is built; later refreshes rewrite only the
            // values.
            if (withNames)
                setCell(table, row, 0, QString::fromLatin1(kSensors[row].name));
            try {
                // A failed sensor leaves its cell as it was, empty or holding the last good
                // reading, and the other sensors are still read.
                setCell(table, row, 1, (second->*kSensors[row].read)() + kDegrees);
            } catch (const VEXANodraException& error) {
                reportFailure(i, error.fullText);
                allRead = false;
            }
        }
    } else if (auto* first = dynamic_cast<VEXAKel1Device*>(board); first && hasChannelTemperatures(board)) {
        // The library's refusal of a channel temperature reads as 0: it cannot fail here.
        for (int row = 0; row < board->channelCount; ++row) {
            if (withNames)
                setCell(table, row, 0, QStringLiteral("Ch %1 ADC Temp").arg(row));
            // 'g' with 6 gives six significant digits, so 45.1234567 shows as "45.1235".
            setCell(table, row, 1, QString::number(first->GetChannelADCTemperature(row), 'g', 6) + kDegrees);
        }
    }
    return allRead;
}

void infoPanel::setCell(QTableWidget* table, int row, int column, const QString& text)
{
    QTableWidgetItem* item = table->item(row, column);
    // The item is created on the first write to the cell and centred there; later writes reuse it.
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    item->setText(ConfigurationEncoding::markedText(text));
}

// Logged once until the board's temperatures read again without failure.
void infoPanel::reportFailure(int i, const QString& text)
{
    // Already logged for this board in its current failing streak.
    if (failing.at(i))
        return;
    failing[i] = true;
    if (logFailure)
        logFailure(text);
}
