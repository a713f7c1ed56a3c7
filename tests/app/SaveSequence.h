// What the Save read-back sequences are made of: the bench of simulated boards of both generations
// (and the board that does not answer), the configuration files made by hand for them, the
// remembered configuration of a board that lists other boards only, and the random sequences of
// the program's own operations, drawn from a seed so that each step is one the program allows at
// that point. The steps are texts a runner carries out:
//   connect <board> [answer to the offer of its last configuration]
//   disconnect <board>              set <board> <path> <value>        (manual controller)
//   dialog <board> <field> <value>  (the board's dialog: reclen, pretrg and VETO_width in µs,
//                                    any other field by its object name)
//   tab <field> [<value>]           (setup dialog, COMMON tab; a button takes no value)
//   script <line>                   reset <board or ALL>             reboot <board>
//   keep <file> (Save)              load <file>[+off] [answers to the question about its common settings]
//   foreign <board>                 (the board's remembered configuration lists other boards only)
//   run (with one board)            restart
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace savesequence {

constexpr int kSecondGeneration = 2;
constexpr int kFirstGeneration = 1;

// A board of the bench: its name, generation, connection argument and the stand-in's definition.
// First-generation boards are reached on a USB link, whose number the connection dialog is given.
struct BenchBoard
{
    QString name;
    int generation;
    QString argument;
    int link;
    QByteArray definition;

    int typeCode() const;
    QString typeText() const;
    QString url() const;
    QString serial() const;
};

const QVector<BenchBoard>& bench();
// The board listed in a file beside the others that does not answer: the load is not taken over.
const BenchBoard& silentBoard();
// The bench board of that name, or the silent one.
const BenchBoard& benchBoard(const QString& name);

// The DEVICES lines of a board as entry n.
QByteArray deviceLines(const BenchBoard& board, int n);

// Files made by hand, loaded by "load @<name>": a file without common groups that lists G310,
// files listing two boards of a generation with a common value that boards refuse (as a path or as
// a value), files holding one parameter under two spellings in a group. Empty for another name.
QByteArray handMadeFile(const QString& name);

// The remembered configuration of a board that lists two other boards of its generation only, with
// common values and values of their own: offered to the board and answered Yes, it is not loaded.
QByteArray rememberedFileListingOthers(const QString& board);
// Its common values and the value of each of its entries, as "path value": none may reach a board.
QStringList commonValuesOfOthersFile(int generation);
QString entryValueOfOthersFile(int generation);

// A sequence of count steps drawn from seed, ending with a board connected so that Save can be
// chosen. By seed, the sequence uses the boards of both generations, or some of one (where the
// setup dialog has its COMMON tab).
QStringList randomSteps(quint32 seed, int count);

} // namespace savesequence
