#include "output/round_results.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "common/text.h"
#include "db/connection.h"
#include "hierarchy/expand_hierarchy.h"

namespace keo::output {

bool RoundHasResults(db::Connection& db, qint32 task, qint16 round) {
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT count(*) FROM 評価結果 WHERE レベル = 2 AND 課題番号 = ? AND 比較回数 = ?"),
                     {task, round});
    return rows.Value(0).toLongLong() > 0;
}

std::vector<EvaluatorName> AssignedWithoutResults(db::Connection& db, qint32 task, qint16 round) {
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT a.評価者番号, e.評価者氏名 FROM 課題評価者 AS a "
                                    "LEFT JOIN 評価者 AS e ON e.評価者番号 = a.評価者番号 "
                                    "WHERE a.課題番号 = ? AND NOT EXISTS (SELECT 1 FROM 評価結果 AS r "
                                    "WHERE r.課題番号 = a.課題番号 AND r.評価者番号 = a.評価者番号 AND r.比較回数 = ? "
                                    "AND r.レベル = 2) "
                                    "ORDER BY a.評価者番号"),
                     {task, round});
    std::vector<EvaluatorName> missing;
    for (; !rows.AtEnd(); rows.MoveNext()) {
        missing.push_back({static_cast<qint32>(rows.Value(0).toLongLong()), common::NullToEmpty(rows.Value(1))});
    }
    return missing;
}

QString EvaluatorNamesText(const std::vector<EvaluatorName>& evaluators) {
    QStringList names;
    for (const EvaluatorName& evaluator : evaluators) {
        names << QString::number(evaluator.number) + u':' + evaluator.name;
    }
    return names.join(QStringLiteral("、"));
}

QString MissingResultsQuestion(const std::vector<EvaluatorName>& evaluators) {
    return QStringLiteral(
               "次の評価者はこの評価回数の評価結果がありません。\n%1\n"
               "評価結果のある評価者だけで続けますか？")
        .arg(EvaluatorNamesText(evaluators));
}

QString MissingResultsWarning(const std::vector<EvaluatorName>& evaluators) {
    return QStringLiteral("警告: 次の評価者はこの評価回数の評価結果がないため、含めていません: %1")
        .arg(EvaluatorNamesText(evaluators));
}

std::vector<EvaluatorName> WithResultsOfAnEarlierStructure(db::Connection& db, qint32 task, qint16 round,
                                                           const std::vector<qint32>& among) {
    const std::map<qint32, std::set<qint32>> links = hierarchy::ReadStructureChildren(db, task);
    // The evaluators asked about, or every evaluator with result links in the round; each one's
    // links are read by themselves (through 評価結果_回), so that asking about one evaluator never
    // reads the rows of the others.
    std::set<qint32> evaluators(among.begin(), among.end());
    if (evaluators.empty()) {
        db::Rows rows = db.QueryRows(QStringLiteral("SELECT DISTINCT 評価者番号 FROM 評価結果"
                                                    " WHERE 課題番号 = ? AND 比較回数 = ? AND レベル <> 2"),
                                     {task, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            evaluators.insert(static_cast<qint32>(rows.Value(0).toLongLong()));
        }
    }
    std::vector<EvaluatorName> earlier;
    for (const qint32 evaluator : evaluators) {
        // The evaluator's result links (the aggregate rows of level 2 hang leaves under the task
        // and are no links).
        std::map<qint32, std::set<qint32>> its;
        {
            db::Rows rows = db.QueryRows(QStringLiteral("SELECT 親要因番号, 子要因番号 FROM 評価結果"
                                                        " WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ?"
                                                        " AND レベル <> 2"),
                                         {task, round, evaluator});
            for (; !rows.AtEnd(); rows.MoveNext()) {
                its[static_cast<qint32>(rows.Value(0).toLongLong())].insert(
                    static_cast<qint32>(rows.Value(1).toLongLong()));
            }
        }
        if (its.empty()) {
            continue;  // no results in the round
        }
        bool stale = false;
        for (const auto& [parent, children] : its) {
            const auto linked = links.find(parent);
            stale = stale || linked == links.end() ||
                    !std::includes(linked->second.begin(), linked->second.end(), children.begin(), children.end());
        }
        for (const auto& [parent, children] : links) {
            const auto found = its.find(parent);
            stale = stale || (children.size() >= 2 && (found == its.end() || found->second != children));
        }
        if (stale) {
            db::Rows name =
                db.QueryRows(QStringLiteral("SELECT 評価者氏名 FROM 評価者 WHERE 評価者番号 = ?"), {evaluator});
            earlier.push_back({evaluator, name.AtEnd() ? QString() : common::NullToEmpty(name.Value(0))});
        }
    }
    return earlier;
}

QString EarlierStructureQuestion(const std::vector<EvaluatorName>& evaluators) {
    return QStringLiteral(
               "次の評価者の評価結果は、要因構成が変更される前に計算されたものです。\n%1\n"
               "評価計算をやり直さずに続けますか？")
        .arg(EvaluatorNamesText(evaluators));
}

QString EarlierStructureWarning(const std::vector<EvaluatorName>& evaluators) {
    return QStringLiteral("警告: 次の評価者の評価結果は要因構成が変更される前に計算されたものです: %1")
        .arg(EvaluatorNamesText(evaluators));
}

}  // namespace keo::output
