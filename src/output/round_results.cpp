#include "output/round_results.h"

#include <QStringList>

#include "common/text.h"
#include "db/connection.h"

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

}  // namespace keo::output
