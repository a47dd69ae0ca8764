#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tools/command_line.h"

class QJsonArray;
class QJsonObject;

namespace keo::db {
class Connection;
}
namespace keo::platform {
class Printer;
}
namespace keo::output {
class OutputFrame;
}

// What the subcommands of keo-batch share: the table they are listed in, the options they take by
// the same names, and the helpers that choose a task, a round, evaluators and a printer.
namespace keo::tools::batch {

class BatchPrintLog;

// What every subcommand works on: the program folder with its database, or the one of --db, and
// the print log its printers report to.
struct BatchContext {
    QString programFolder;
    // --db: the database to work on instead of the program folder's (empty: none given).
    QString database;
    BatchPrintLog* printLog = nullptr;
};

using RunFunction = int (*)(BatchContext& context, const CommandLine& options);

// One subcommand: its name, its usage line (the options it takes are read from it: "--name" with
// a following upper-case word takes a value), what it does in one line, and its run function.
struct Subcommand {
    const char* name;
    const char* usage;
    const char* summary;
    RunFunction run;
    // How many words besides the options it takes after its name (round's close, open or next).
    int words = 0;
};

// The subcommands in the order --help lists them (subcommands.cpp).
std::span<const Subcommand> Subcommands();

// The options of the subcommand as its usage line names them, with their descriptions, followed by
// the options every subcommand takes.
std::vector<OptionDefinition> SubcommandOptions(const Subcommand& subcommand);
// The options every subcommand takes: --home, --db, --help, --version.
std::vector<OptionDefinition> CommonOptions();

// The run functions, one file each.
int RunEvaluate(BatchContext& context, const CommandLine& options);
int RunCheck(BatchContext& context, const CommandLine& options);
int RunAnalysis(BatchContext& context, const CommandLine& options);
int RunConsensus(BatchContext& context, const CommandLine& options);
int RunFinal(BatchContext& context, const CommandLine& options);
int RunIndividual(BatchContext& context, const CommandLine& options);
int RunReport(BatchContext& context, const CommandLine& options);
int RunGrant(BatchContext& context, const CommandLine& options);
int RunRevoke(BatchContext& context, const CommandLine& options);
int RunCopy(BatchContext& context, const CommandLine& options);
int RunWeight(BatchContext& context, const CommandLine& options);
int RunSensitivity(BatchContext& context, const CommandLine& options);
int RunStatus(BatchContext& context, const CommandLine& options);
int RunRound(BatchContext& context, const CommandLine& options);
int RunFeedback(BatchContext& context, const CommandLine& options);
int RunQuestionnaire(BatchContext& context, const CommandLine& options);
int RunImport(BatchContext& context, const CommandLine& options);
int RunExport(BatchContext& context, const CommandLine& options);

// --- Options by the same names in every subcommand (options.cpp) ---

// --task T.
qint32 TaskOption(const CommandLine& options);
// --evaluator E (required).
qint32 EvaluatorOption(const CommandLine& options);
// --evaluator E or --all, exactly one of them: the evaluator, or nothing for all.
std::optional<qint32> EvaluatorOrAll(const CommandLine& options);
// --round R when given (read before the database is opened, so a bad value is a usage fault).
std::optional<qint16> RoundOption(const CommandLine& options);
// The round given, else the task's current round (the database is open).
qint16 RoundOrCurrent(std::optional<qint16> round, qint32 task);
// The task's current round as the output screens show it in Label6.
qint16 CurrentRound(qint32 task);
// --printer NAME when given; an empty name is a usage fault.
std::optional<QString> PrinterOption(const CommandLine& options);
// The printer given, which must be one of the printers (an error naming those there are), else the
// frame's PDF device, which the built-in PDF writer answers to when no queue does.
QString DeviceFor(const std::optional<QString>& printer, const output::OutputFrame& frame);
// The printer of that device name made current (an unknown name leaves the current one, as on the
// screens), handed to the frame and reporting to the context's print log: what the subcommand
// prints on.
platform::Printer& PrinterFor(const BatchContext& context, const QString& deviceName, output::OutputFrame& frame);
// The frame of an output subcommand: the program folder's file folder, the print settings stored.
output::OutputFrame OutputFrameOf(const BatchContext& context);

// --- The task and its evaluators ---

struct EvaluatorEntry {
    qint32 number = 0;
    QString name;
};

// An evaluator's login evaluates, checks and prints only their own work, as KEO's menu offers it;
// the group's outputs, the coefficients and the logins are the administrator's.
void RefuseEvaluatorLogin();
// The task's selector text as the output screens list it: the number with one leading blank, ":"
// and the name.
QString TaskText(db::Connection& db, qint32 task);
// The task's evaluators in number order.
std::vector<EvaluatorEntry> TaskEvaluators(db::Connection& db, qint32 task);
// The chosen evaluator of the task (an error when not assigned), or all of them (an error when the
// task has none).
std::vector<EvaluatorEntry> ChosenEvaluators(db::Connection& db, qint32 task, std::optional<qint32> chosen);
// "001:山田 太郎" as the no-results messages name an evaluator.
QString EvaluatorText(const EvaluatorEntry& evaluator);
// The assigned evaluators that the round's combined results leave out, as one warning line.
void WarnOfMissingResults(db::Connection& db, qint32 task, qint16 round);
// The warning line naming the evaluators (of those given, or all) whose results of the round were
// computed for an earlier structure of the task; WarnOfMissingResults gives it too.
void WarnOfEarlierStructure(db::Connection& db, qint32 task, qint16 round, const std::vector<qint32>& evaluators = {});

// What the output subcommands print: the task's current round (as the output screens show it),
// the chosen evaluators, and the printer.
struct OutputRun {
    qint32 task = 0;
    qint16 round = 1;
    std::vector<EvaluatorEntry> evaluators;
    QString taskText;
    QString deviceName;
    platform::Printer* printer = nullptr;  // the printer of deviceName, handed to the frame
};
// --task, --evaluator or --all, and --printer of an output subcommand, read before the database
// is opened.
struct OutputOptions {
    qint32 task = 0;
    std::optional<qint32> evaluator;  // nothing: --all
    std::optional<QString> printer;
};
OutputOptions TakeOutputOptions(const CommandLine& options);
// The run of the options on the open database; the printer defaults to the frame's PDF device.
OutputRun ResolveOutputRun(const BatchContext& context, const OutputOptions& options, output::OutputFrame& frame);

// --- The print log of the run (print_log.cpp) ---

// The print log of a subcommand, for the printers handed to it while it lives: progress on
// standard error when it is a terminal (evaluator k of n, pages so far), and after each output the
// lines that say where it went, as the screens' completion messages do.
class BatchPrintLog {
  public:
    BatchPrintLog();
    ~BatchPrintLog();
    BatchPrintLog(const BatchPrintLog&) = delete;
    BatchPrintLog& operator=(const BatchPrintLog&) = delete;

    // The printer reports to this log until the log ends.
    void Add(platform::Printer& printer);
    // The printer, or the folder and the files written since the last call.
    void PrintDestination();
    // How many evaluators' documents the run is to print, for the progress.
    void ExpectRuns(std::size_t runs);
    // The files the built-in PDF writer wrote in this run, in order.
    QStringList PrintedFiles() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
// --json: the document on stdout, UTF-8, whatever --quiet says.
void PrintJson(const QJsonObject& document);
void PrintJson(const QJsonArray& document);

}  // namespace keo::tools::batch
