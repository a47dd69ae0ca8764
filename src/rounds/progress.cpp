#include "rounds/progress.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/common.h"
#include "common/convert.h"
#include "common/judgment_graph.h"
#include "common/names.h"
#include "common/text.h"
#include "comparison/comparison_store.h"
#include "db/connection.h"
#include "hierarchy/expand_hierarchy.h"

namespace keo::rounds {

namespace {
qint32 Number(const QVariant& value) {
    return common::ToInt32(value.toDouble());
}

struct Stored {
    std::set<qint32> factors;
    std::set<std::pair<qint32, qint32>> pairs;  // (smaller, larger) factor number
    QString lastStored;
};

// Stored comparisons are whole when they are every pair of the current children, each once; where
// the task lets judgments be left open, also when they name exactly the current children and
// connect them all, as 比較値設定 stores them then.
bool Whole(const Stored& stored, const std::set<qint32>& children, bool openAllowed) {
    const std::size_t n = children.size();
    if (stored.factors != children) {
        return false;
    }
    if (stored.pairs.size() == n * (n - 1) / 2) {
        return true;
    }
    const std::vector<qint32> ordered(children.begin(), children.end());
    return openAllowed && common::UnconnectedPositions(static_cast<int>(n), [&](int i, int j) {
                              return stored.pairs.contains(
                                  {ordered[static_cast<std::size_t>(i)], ordered[static_cast<std::size_t>(j)]});
                          }).empty();
}
}  // namespace

QString CellStateText(CellState state) {
    switch (state) {
        case CellState::Done:
            return QStringLiteral("済");
        case CellState::Stale:
            return QStringLiteral("要再比較");
        case CellState::Missing:
            break;
    }
    return QStringLiteral("未");
}

QString CellText(const ProgressCell& cell) {
    return cell.carried && cell.state == CellState::Done ? QStringLiteral("済（前回から）") : CellStateText(cell.state);
}

int EvaluatorProgress::Count(CellState state) const {
    return static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [&](const ProgressCell& cell) { return cell.state == state; }));
}

int RoundProgress::Count(CellState cellState) const {
    int count = 0;
    for (const EvaluatorProgress& evaluator : evaluators) {
        count += evaluator.Count(cellState);
    }
    return count;
}

RoundProgress ReadRoundProgress(db::Connection& db, qint32 task, qint16 round) {
    RoundProgress progress;
    progress.task = task;
    progress.round = round;
    progress.state = common::ReadRoundState(db, task, round);
    const bool openAllowed =
        db.QueryRows(QStringLiteral("SELECT COALESCE(未設定許可, 0) FROM 課題 WHERE 課題番号 = ?"), {task})
            .Value(0)
            .toInt() == 1;

    std::map<qint32, std::set<qint32>> children = hierarchy::ReadStructureChildren(db, task);
    for (const auto& [parent, its] : children) {
        if (its.size() >= 2) {
            progress.objectives.push_back({parent, common::FactorName(db, parent)});
        }
    }

    {
        db::Rows rows = db.QueryRows(
            QStringLiteral("SELECT 課題評価者.評価者番号, 評価者.評価者氏名 FROM 課題評価者 LEFT JOIN 評価者 ON "
                           "課題評価者.評価者番号 = 評価者.評価者番号 WHERE 課題評価者.課題番号 = ? ORDER BY "
                           "課題評価者.評価者番号"),
            {task});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            EvaluatorProgress evaluator;
            evaluator.evaluator = Number(rows.Value(0));
            evaluator.name = common::NullToEmpty(rows.Value(1));
            progress.evaluators.push_back(std::move(evaluator));
        }
    }

    // (evaluator, objective) → the factors its stored pairs name and the latest date.
    std::map<std::pair<qint32, qint32>, Stored> stored;
    {
        db::Rows rows = db.QueryRows(
            QStringLiteral("SELECT 評価者番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較日付 FROM 一対比較 "
                           "WHERE 課題番号 = ? AND 比較回数 = ?"),
            {task, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            Stored& set = stored[{Number(rows.Value(0)), Number(rows.Value(1))}];
            const qint32 row = Number(rows.Value(2));
            const qint32 column = Number(rows.Value(3));
            set.factors.insert(row);
            set.factors.insert(column);
            set.pairs.insert({std::min(row, column), std::max(row, column)});
            set.lastStored = std::max(set.lastStored, common::NullToEmpty(rows.Value(4)));
        }
    }

    const std::map<qint32, std::set<qint32>> carried = comparison::ReadCarriedJudgments(db, task, round);
    for (EvaluatorProgress& evaluator : progress.evaluators) {
        const auto carriedOf = carried.find(evaluator.evaluator);
        for (const Objective& objective : progress.objectives) {
            ProgressCell cell;
            const auto found = stored.find({evaluator.evaluator, objective.number});
            if (found != stored.end()) {
                cell.state =
                    Whole(found->second, children[objective.number], openAllowed) ? CellState::Done : CellState::Stale;
                cell.carried = carriedOf != carried.end() && carriedOf->second.contains(objective.number);
                cell.lastStored = found->second.lastStored;
                evaluator.lastStored = std::max(evaluator.lastStored, cell.lastStored);
            }
            evaluator.cells.push_back(cell);
        }
    }
    return progress;
}

}  // namespace keo::rounds
