// keo-batch evaluate: 評価計算 of the chosen evaluators of one round, with the inconsistency letters.

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include "common/common.h"
#include "common/convert.h"
#include "evaluation/evaluation_run.h"
#include "output/output_frame.h"
#include "output/progress_text.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

namespace {

// Why an evaluator was not done, as --json names it.
QString StatusWord(evaluation::EvaluatorStatus status) {
    switch (status) {
        case evaluation::EvaluatorStatus::Done:
            return QStringLiteral("done");
        case evaluation::EvaluatorStatus::NoComparisons:
            return QStringLiteral("noComparisons");
        case evaluation::EvaluatorStatus::TooManyChildren:
            return QStringLiteral("tooManyChildren");
        case evaluation::EvaluatorStatus::NotConverged:
            return QStringLiteral("notConverged");
        case evaluation::EvaluatorStatus::StructureChanged:
            return QStringLiteral("structureChanged");
        case evaluation::EvaluatorStatus::Failed:
            return QStringLiteral("failed");
        case evaluation::EvaluatorStatus::NotRun:
            return QStringLiteral("notRun");
    }
    return QStringLiteral("failed");
}

}  // namespace

int RunEvaluate(BatchContext& context, const CommandLine& options) {
    const qint32 task = TaskOption(options);
    const std::optional<qint32> chosen = EvaluatorOrAll(options);
    const std::optional<qint16> roundOption = RoundOption(options);
    const std::optional<QString> printer = PrinterOption(options);
    const bool json = options.Flag(QStringLiteral("--json"));

    ProgramDatabase database(context.programFolder, context.database);
    db::Connection& db = common::Db();
    common::g_msgTitle = QStringLiteral("評価計算");

    const qint16 round = RoundOrCurrent(roundOption, task);
    std::vector<qint32> numbers;
    for (const EvaluatorEntry& evaluator : ChosenEvaluators(db, task, chosen)) {
        numbers.push_back(evaluator.number);
    }

    // The inconsistency letters, as 評価計算 prints them, on --printer or the PDF device.
    output::OutputFrame frame = OutputFrameOf(context);
    const evaluation::LetterOutput letters{&frame, &PrinterFor(context, DeviceFor(printer, frame), frame),
                                           platform::AppClock().Today()};
    const evaluation::EvaluationOutcome outcome =
        evaluation::RunEvaluation(db, task, round, numbers, letters, [](int done, int total) {
            ShowStatus(output::ProgressText(std::min(done + 1, total), total, 0));
            return true;
        });

    // Which evaluators were done and which not: the done ones on stdout, the others as messages
    // (with --json, both lists in one document on stdout, the messages still on stderr).
    QJsonArray done;
    QJsonArray notDone;
    for (const evaluation::EvaluatorOutcome& evaluator : outcome.evaluators) {
        if (evaluator.Done()) {
            done.append(QJsonObject{{"evaluator", evaluator.evaluator},
                                    {"name", evaluator.evaluatorName},
                                    {"localWeights", evaluator.localWeights},
                                    {"inconsistencies", evaluator.inconsistencies}});
            if (!json) {
                PrintLine(
                    QStringLiteral("評価者 %1 %2: 評価値 %3 件、不整合 %4 件")
                        .arg(common::FormatNumber(evaluator.evaluator, QStringLiteral("000")), evaluator.evaluatorName)
                        .arg(evaluator.localWeights)
                        .arg(evaluator.inconsistencies));
            }
            continue;
        }
        const QString message = evaluator.status == evaluation::EvaluatorStatus::NoComparisons
                                    ? evaluation::NoComparisonsMessage(TaskText(db, task), QString::number(round),
                                                                       QString::number(evaluator.evaluator) +
                                                                           QLatin1Char(':') + evaluator.evaluatorName)
                                    : evaluation::NotDoneMessage(evaluator);
        common::ShowMessage(message);
        QJsonArray factors;
        for (const qint32 factor : evaluator.objectiveFactors) {
            factors.append(factor);
        }
        notDone.append(QJsonObject{{"evaluator", evaluator.evaluator},
                                   {"name", evaluator.evaluatorName},
                                   {"status", StatusWord(evaluator.status)},
                                   {"objectiveFactors", factors},
                                   {"message", message}});
    }
    const QString device = letters.printer->DeviceName();
    if (json) {
        QJsonObject document{
            {"task", task}, {"round", round}, {"done", done}, {"notDone", notDone}, {"letters", outcome.letters}};
        if (outcome.letters > 0) {
            document.insert("printer", device);
            document.insert("files", QJsonArray::fromStringList(context.printLog->PrintedFiles()));
        }
        if (!outcome.letterFailure.isEmpty()) {
            document.insert("letterFailure", outcome.letterFailure);
        }
        PrintJson(document);
    } else if (outcome.letters > 0) {
        PrintLine(QStringLiteral("不整合の通知 %1 通を %2 に印刷しました").arg(outcome.letters).arg(device));
        context.printLog->PrintDestination();
    }
    if (!outcome.letterFailure.isEmpty()) {
        throw Error(outcome.letterFailure);
    }
    return outcome.AllDone() ? 0 : 1;
}

}  // namespace keo::tools::batch
