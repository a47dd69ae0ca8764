// The options of keo-batch: what each one means, the options a subcommand's usage line names, and
// the helpers that turn them into a task, a round, evaluators and a printer.

#include <QRegularExpression>
#include <algorithm>

#include "common/common.h"
#include "common/convert.h"
#include "common/names.h"
#include "common/text.h"
#include "db/access_rights.h"
#include "db/connection.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/printer_catalog.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

namespace {

// Every option a subcommand can take, with what it means. A usage line names options of this list.
struct OptionMeaning {
    const char* name;
    const char* description;
};

const OptionMeaning kMeanings[] = {
    {"task", "課題番号"},
    {"evaluator", "評価者番号"},
    {"all", "課題のすべての評価者"},
    {"round", "評価回数（既定: 課題の現在の評価回数）"},
    {"printer", "印刷するプリンタのデバイス名（既定: 設定の PDF デバイス）"},
    {"json", "結果を JSON で標準出力に書き出します（UTF-8）"},
    {"csv", "印刷せず、表を file/ の CSV ファイルに書き出します"},
    {"login", "サーバーのログイン名"},
    {"value", "設定する値（重み: 0 より大きい数値）"},
    {"parent", "親要因の要因番号"},
    {"by", "評価者のグループ分け: 部門（所属部門）または 役割（課題評価者の役割）"},
    {"simulate", "各判断を尺度の 1 段階以内で揺らしたときの 95 % 区間と 1 位の確率も出力します（時間がかかります）"},
    {"from", "複写元（データベースファイルまたはサーバーの URL）"},
    {"to", "複写先（データベースファイルまたはサーバーの URL）"},
    {"partial", "誤りのない目的要因だけを登録し、誤りのある行は一覧にします（既定: 誤りがあれば何も登録しません）"},
    {"cp932", "CSV を CP932 で書き出します（表計算ソフト用。既定: UTF-8）"},
    {"carry", "next: 合意して安定している親要因の比較値を次の回へ持ち越します（見直しはできます）"},
};

QString MeaningOf(const QString& name) {
    for (const OptionMeaning& meaning : kMeanings) {
        if (name == QLatin1String(meaning.name)) {
            return QString::fromUtf8(meaning.description);
        }
    }
    return QString();
}

}  // namespace

std::vector<OptionDefinition> CommonOptions() {
    return {
        {QStringLiteral("home"), QStringLiteral("DIR"),
         QStringLiteral("プログラムフォルダ（既定: KEO_HOME、ビルドのフォルダ、または利用者のデータフォルダ）")},
        {QStringLiteral("db"), QStringLiteral("URL"),
         QStringLiteral("このサーバーのデータベースで実行します（postgresql://…、パスワードは書けません）")},
        {QStringLiteral("quiet"), QString(),
         QStringLiteral("結果の行と進行状況を表示しません（警告とエラーは標準エラー出力に表示します）")},
        {QStringLiteral("help"), QString(), QStringLiteral("この説明を表示します")},
        {QStringLiteral("version"), QString(), QStringLiteral("版を表示します")},
    };
}

std::vector<OptionDefinition> SubcommandOptions(const Subcommand& subcommand) {
    std::vector<OptionDefinition> options;
    // "--name" followed by an upper-case word takes a value: "--task T", "--printer NAME".
    static const QRegularExpression option(QStringLiteral("--([a-z][a-z0-9-]*)(?:\\s+([A-Z]+)\\b)?"));
    QRegularExpressionMatchIterator it = option.globalMatch(QString::fromUtf8(subcommand.usage));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (std::none_of(options.begin(), options.end(), [&](const OptionDefinition& o) { return o.name == name; })) {
            options.push_back({name, match.captured(2), MeaningOf(name)});
        }
    }
    for (OptionDefinition& common : CommonOptions()) {
        options.push_back(std::move(common));
    }
    return options;
}

qint32 TaskOption(const CommandLine& options) {
    return static_cast<qint32>(options.RequiredInteger(QStringLiteral("--task"), 0, 2147483647));
}

qint32 EvaluatorOption(const CommandLine& options) {
    return static_cast<qint32>(options.RequiredInteger(QStringLiteral("--evaluator"), 0, 2147483647));
}

std::optional<qint32> EvaluatorOrAll(const CommandLine& options) {
    const bool all = options.Flag(QStringLiteral("--all"));
    if (all == options.Value(QStringLiteral("--evaluator")).has_value()) {
        throw UsageError(QStringLiteral("--evaluator か --all のどちらか一方を指定してください"));
    }
    return all ? std::nullopt : std::optional<qint32>(EvaluatorOption(options));
}

qint16 CurrentRound(qint32 task) {
    const std::optional<qint16> round = common::ReadCurrentRound(common::Db(), task);
    if (!round) {
        throw Error(QStringLiteral("課題 %1 は登録されていません").arg(task));
    }
    return *round;
}

std::optional<qint16> RoundOption(const CommandLine& options) {
    const std::optional<qint64> round = options.Integer(QStringLiteral("--round"), 1, 32767);
    return round ? std::optional<qint16>(static_cast<qint16>(*round)) : std::nullopt;
}

qint16 RoundOrCurrent(std::optional<qint16> round, qint32 task) {
    return round ? *round : CurrentRound(task);
}

std::optional<QString> PrinterOption(const CommandLine& options) {
    std::optional<QString> printer = options.Value(QStringLiteral("--printer"));
    if (printer && printer->isEmpty()) {
        throw UsageError(QStringLiteral("--printer にはプリンタのデバイス名を指定してください"));
    }
    return printer;
}

// On the screen an unknown device leaves the current printer; a named one here must exist, by the
// same rule the outputs choose it by (a queue's name or description, or the PDF device), so that
// nothing is printed on a printer the user did not name.
QString DeviceFor(const std::optional<QString>& printer, const output::OutputFrame& frame) {
    if (!printer) {
        return frame.PdfDeviceName();
    }
    if (!platform::Printers().Select(*printer)) {
        throw Error(QStringLiteral("プリンタ「%1」はありません（プリンタ: %2）")
                        .arg(*printer, platform::Printers().DeviceNames().join(QStringLiteral("、"))));
    }
    return *printer;
}

platform::Printer& PrinterFor(const BatchContext& context, const QString& deviceName, output::OutputFrame& frame) {
    platform::PrinterCatalog& printers = platform::Printers();
    printers.Select(deviceName);
    platform::Printer& printer = printers.Current();
    frame.SetPrinter(printer);
    if (context.printLog != nullptr) {
        context.printLog->Add(printer);
    }
    return printer;
}

output::OutputFrame OutputFrameOf(const BatchContext& context) {
    return output::OutputFrame(context.programFolder, output::PrintSettings::From(platform::AppSettings()));
}

void RefuseEvaluatorLogin() {
    if (!db::CurrentLogin(common::Db()).IsAdministrator()) {
        throw db::NotPermitted(db::NotPermittedMessage());
    }
}

QString TaskText(db::Connection& db, qint32 task) {
    return common::StrNumber(task) + QLatin1Char(':') + common::FactorName(db, task);
}

std::vector<EvaluatorEntry> TaskEvaluators(db::Connection& db, qint32 task) {
    std::vector<EvaluatorEntry> evaluators;
    for (const common::NumberedName& evaluator : common::ReadAssignedEvaluators(db, task)) {
        evaluators.push_back({evaluator.number.toInt(), common::NullToEmpty(evaluator.name)});
    }
    return evaluators;
}

std::vector<EvaluatorEntry> ChosenEvaluators(db::Connection& db, qint32 task, std::optional<qint32> chosen) {
    std::vector<EvaluatorEntry> evaluators = TaskEvaluators(db, task);
    if (chosen) {
        std::erase_if(evaluators, [&](const EvaluatorEntry& e) { return e.number != *chosen; });
        if (evaluators.empty()) {
            // An evaluator's login sees only its own assignment: another evaluator is a question
            // of rights, not of the task.
            const db::Login login = db::CurrentLogin(db);
            if (!login.IsAdministrator() && login.evaluator != *chosen) {
                throw db::NotPermitted(QStringLiteral("%1このログインは評価者 %2 のものです。")
                                           .arg(db::NotPermittedMessage())
                                           .arg(login.evaluator));
            }
            throw Error(QStringLiteral("評価者 %1 は課題 %2 に割り当てられていません").arg(*chosen).arg(task));
        }
    } else if (evaluators.empty()) {
        throw Error(QStringLiteral("課題 %1 に割り当てられた評価者がいません").arg(task));
    }
    return evaluators;
}

QString EvaluatorText(const EvaluatorEntry& evaluator) {
    return common::FormatNumber(evaluator.number, QStringLiteral("##0")) + QLatin1Char(':') + evaluator.name;
}

void WarnOfMissingResults(db::Connection& db, qint32 task, qint16 round) {
    if (!output::RoundHasResults(db, task, round)) {
        return;
    }
    const std::vector<output::EvaluatorName> missing = output::AssignedWithoutResults(db, task, round);
    if (!missing.empty()) {
        PrintWarning(output::MissingResultsWarning(missing));
    }
    WarnOfEarlierStructure(db, task, round);
}

void WarnOfEarlierStructure(db::Connection& db, qint32 task, qint16 round, const std::vector<qint32>& evaluators) {
    const std::vector<output::EvaluatorName> earlier =
        output::WithResultsOfAnEarlierStructure(db, task, round, evaluators);
    if (!earlier.empty()) {
        PrintWarning(output::EarlierStructureWarning(earlier));
    }
}

OutputOptions TakeOutputOptions(const CommandLine& options) {
    OutputOptions taken;
    taken.task = TaskOption(options);
    taken.evaluator = EvaluatorOrAll(options);
    taken.printer = PrinterOption(options);
    return taken;
}

OutputRun ResolveOutputRun(const BatchContext& context, const OutputOptions& options, output::OutputFrame& frame) {
    OutputRun run;
    run.task = options.task;
    run.deviceName = DeviceFor(options.printer, frame);
    run.printer = &PrinterFor(context, run.deviceName, frame);
    db::Connection& db = common::Db();
    run.round = CurrentRound(run.task);
    run.taskText = TaskText(db, run.task);
    run.evaluators = ChosenEvaluators(db, run.task, options.evaluator);
    std::vector<qint32> numbers;
    for (const EvaluatorEntry& evaluator : run.evaluators) {
        numbers.push_back(evaluator.number);
    }
    WarnOfEarlierStructure(db, run.task, run.round, numbers);
    return run;
}

}  // namespace keo::tools::batch
