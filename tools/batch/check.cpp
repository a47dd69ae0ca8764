// keo-batch check: the consistency of one evaluator's stored comparisons, objective factor by
// objective factor, as 比較値設定 shows it beside the grid: for reviewing a round without a window.

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "common/common.h"
#include "common/comparison_scale.h"
#include "common/convert.h"
#include "common/names.h"
#include "evaluation/consistency_check.h"
#include "evaluation/evaluation_run.h"
#include "hierarchy/expand_hierarchy.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

namespace {

// The judgment as the grid shows it: a value of the scale by its text, any other as a number.
QString JudgedText(const evaluation::Reconsideration& r) {
    const int judged = common::ScaleIndexOf(r.judged);
    return judged < 0 ? common::FormatNumber(r.judged, "0.###") : common::ScaleText(judged);
}

// One objective factor of --json: the figures unrounded, CR null where the standard scale has none
// (or the calculation did not converge).
QJsonObject ObjectiveJson(db::Connection& db, const evaluation::StoredJudgments& objective,
                          const evaluation::ConsistencyReport& report) {
    QJsonArray reconsider;
    for (const evaluation::Reconsideration& r : report.reconsider) {
        const qint32 row = objective.children[static_cast<std::size_t>(r.row)];
        const qint32 column = objective.children[static_cast<std::size_t>(r.column)];
        reconsider.append(
            QJsonObject{{"factors", QJsonArray{row, column}},
                        {"names", QJsonArray{common::FactorName(db, row), common::FactorName(db, column)}},
                        {"judged", r.judged},
                        {"judgedText", JudgedText(r)},
                        {"suggestedText", common::ScaleText(r.scaleIndex)},
                        {"ciWith", std::max(r.ciWith, 0.0)}});
    }
    QJsonObject entry{
        {"factor", objective.objectiveFactor}, {"name", common::FactorName(db, objective.objectiveFactor)},
        {"converged", report.converged},       {"verdict", evaluation::VerdictText(report)},
        {"openPairs", report.openPairs},       {"reconsider", reconsider}};
    if (report.converged) {
        entry.insert("lambdaMax", report.lambdaMax);
        entry.insert("ci", std::max(report.ci, 0.0));
    }
    entry.insert("cr", report.converged && report.standardRatio ? QJsonValue(std::max(*report.standardRatio, 0.0))
                                                                : QJsonValue());
    return entry;
}

// How the children of the stored comparisons differ from the structure's: a child added since
// (no comparison names it) or taken away. Either makes the objective factor 要再比較.
struct ChildrenChange {
    std::vector<qint32> uncompared;      // in the structure, in no stored comparison
    std::vector<qint32> notInStructure;  // in stored comparisons, no longer a child
    bool Any() const { return !uncompared.empty() || !notInStructure.empty(); }
};

ChildrenChange CompareChildren(const std::vector<qint32>& stored, const std::set<qint32>& structure) {
    const std::set<qint32> compared(stored.begin(), stored.end());
    ChildrenChange change;
    std::set_difference(structure.begin(), structure.end(), compared.begin(), compared.end(),
                        std::back_inserter(change.uncompared));
    std::set_difference(compared.begin(), compared.end(), structure.begin(), structure.end(),
                        std::back_inserter(change.notInStructure));
    return change;
}

QJsonArray NumbersJson(const std::vector<qint32>& numbers) {
    QJsonArray array;
    for (const qint32 number : numbers) {
        array.append(number);
    }
    return array;
}

}  // namespace

int RunCheck(BatchContext& context, const CommandLine& options) {
    const qint32 task = TaskOption(options);
    const qint32 chosen = EvaluatorOption(options);
    const std::optional<qint16> roundOption = RoundOption(options);
    const bool json = options.Flag(QStringLiteral("--json"));

    ProgramDatabase database(context.programFolder, context.database);
    db::Connection& db = common::Db();
    common::g_msgTitle = QStringLiteral("整合性");
    const qint16 round = RoundOrCurrent(roundOption, task);
    const std::vector<EvaluatorEntry> evaluators = ChosenEvaluators(db, task, chosen);
    const std::vector<evaluation::StoredJudgments> stored = evaluation::ReadStoredJudgments(db, task, chosen, round);
    if (stored.empty()) {
        common::ShowMessage(
            evaluation::NoComparisonsMessage(TaskText(db, task), QString::number(round),
                                             QString::number(chosen) + QLatin1Char(':') + evaluators.front().name));
        return 1;
    }
    const auto factor = [&](qint32 number) {
        return common::FormatNumber(number, QStringLiteral("0000")) + QLatin1Char(' ') + common::FactorName(db, number);
    };
    const auto figure = [](double value) { return common::FormatNumber(std::max(value, 0.0), "0.0000"); };
    const std::map<qint32, std::set<qint32>> structure = hierarchy::ReadStructureChildren(db, task);
    QJsonArray objectives;
    for (const evaluation::StoredJudgments& objective : stored) {
        const evaluation::ConsistencyReport report =
            evaluation::CheckConsistency(objective.judgments, objective.children);
        const auto children = structure.find(objective.objectiveFactor);
        const ChildrenChange change =
            CompareChildren(objective.children, children != structure.end() ? children->second : std::set<qint32>{});
        if (json) {
            QJsonObject entry = ObjectiveJson(db, objective, report);
            entry.insert("stale", change.Any());
            entry.insert("uncomparedChildren", NumbersJson(change.uncompared));
            entry.insert("childrenNotInStructure", NumbersJson(change.notInStructure));
            objectives.append(entry);
            continue;
        }
        QString line = QStringLiteral("目的要因 %1: ").arg(factor(objective.objectiveFactor));
        if (report.converged) {
            line += QStringLiteral("λmax %1、CI %2、")
                        .arg(common::FormatNumber(report.lambdaMax, "0.0000"), figure(report.ci));
        }
        line += QStringLiteral("評価計算: ") + evaluation::VerdictText(report);
        if (report.converged && report.standardRatio) {
            line +=
                QStringLiteral("、整合比 CR %1（標準的な尺度、0.10 以下が目安）").arg(figure(*report.standardRatio));
        }
        if (report.openPairs > 0) {
            // The figures are those of the judgments given (Harker's matrix).
            line += QStringLiteral("、未設定（わからない）の比較 %1 組").arg(report.openPairs);
        }
        PrintLine(line);
        if (change.Any()) {
            // The figures above are those of the children the stored comparisons name.
            QStringList parts;
            const auto named = [&](const std::vector<qint32>& numbers) {
                QStringList names;
                for (const qint32 number : numbers) {
                    names << factor(number);
                }
                return names.join(QStringLiteral("、"));
            };
            if (!change.uncompared.empty()) {
                parts << QStringLiteral("比較のない子要因 ") + named(change.uncompared);
            }
            if (!change.notInStructure.empty()) {
                parts << QStringLiteral("課題構成にない子要因 ") + named(change.notInStructure);
            }
            PrintLine(QStringLiteral("  要再比較（子要因が課題構成と合いません）: ") +
                      parts.join(QStringLiteral("、")));
        }
        if (report.reconsider.empty()) {
            PrintLine(QStringLiteral("  見直し候補: なし"));
        }
        for (std::size_t k = 0; k < report.reconsider.size(); ++k) {
            const evaluation::Reconsideration& r = report.reconsider[k];
            PrintLine(QStringLiteral("  見直し候補 %1: %2 と %3 %4 → %5（変更後の CI %6）")
                          .arg(k + 1)
                          .arg(factor(objective.children[static_cast<std::size_t>(r.row)]),
                               factor(objective.children[static_cast<std::size_t>(r.column)]), JudgedText(r),
                               common::ScaleText(r.scaleIndex), figure(r.ciWith)));
        }
    }
    if (json) {
        PrintJson(QJsonObject{{"task", task},
                              {"evaluator", chosen},
                              {"name", evaluators.front().name},
                              {"round", round},
                              {"objectives", objectives}});
    }
    return 0;
}

}  // namespace keo::tools::batch
