#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace keo::db {
class Connection;
}

// Which evaluators a round's results come from. The outputs that combine a round (分析出力,
// 最終結果) use the evaluators with results; the assigned evaluators without any are named first.
namespace keo::output {

// What the screens and keo-batch say when the task's round has no overall results at all.
inline const QString kNoResultsMessage = QStringLiteral("選択された課題、評価回数の評価結果が存在しません。");

struct EvaluatorName {
    qint32 number = 0;
    QString name;

    bool operator==(const EvaluatorName&) const = default;
};

// True when some evaluator has overall results (レベル 2) in the task's round.
bool RoundHasResults(db::Connection& db, qint32 task, qint16 round);

// The evaluators assigned to the task (課題評価者) without overall results in the round, in
// ascending number.
std::vector<EvaluatorName> AssignedWithoutResults(db::Connection& db, qint32 task, qint16 round);

// "3:佐藤、12:鈴木", as the evaluator selectors show them.
QString EvaluatorNamesText(const std::vector<EvaluatorName>& evaluators);

// The screens' Yes/No question before they go on without those evaluators.
QString MissingResultsQuestion(const std::vector<EvaluatorName>& evaluators);
// keo-batch's warning line, naming the same evaluators.
QString MissingResultsWarning(const std::vector<EvaluatorName>& evaluators);

}  // namespace keo::output
