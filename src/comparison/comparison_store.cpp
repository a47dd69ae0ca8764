#include "comparison/comparison_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "common/convert.h"
#include "common/judgment_graph.h"
#include "common/names.h"
#include "common/round_state.h"
#include "common/text.h"
#include "platform/error.h"

namespace keo::comparison {

QList<common::PickEntry> ReadTasks(db::Connection& db) {
    QList<common::PickEntry> entries;
    for (const common::NamedTask& task : common::ReadNamedTasks(db)) {
        entries.append({QString::number(common::ToInt32(task.number.toDouble())), common::NullToEmpty(task.name)});
    }
    return entries;
}

QVariant ReadTaskRound(db::Connection& db, qint32 taskNo) {
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = ?"), {taskNo});
    return rows.AtEnd() ? QVariant() : rows.Value(QStringLiteral("比較回数"));
}

QList<common::PickEntry> ReadTaskEvaluators(db::Connection& db, qint32 taskNo) {
    QList<common::PickEntry> entries;
    for (const common::NumberedName& evaluator : common::ReadAssignedEvaluators(db, taskNo)) {
        entries.append(
            {QString::number(common::ToInt32(evaluator.number.toDouble())), common::NullToEmpty(evaluator.name)});
    }
    return entries;
}

bool TaskHasStructure(db::Connection& db, qint32 taskNo) {
    return db.QueryRows(QStringLiteral("SELECT 課題番号 FROM 要因構成 WHERE 課題番号 = ? LIMIT 1"), {taskNo}).Count() >
           0;
}

bool HasComparisons(db::Connection& db, qint32 taskNo, qint16 round, qint32 evaluatorNo) {
    return db.QueryRows(
                 QStringLiteral("SELECT 課題番号 FROM 一対比較 WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = "
                                "? LIMIT 1"),
                 {taskNo, round, evaluatorNo})
               .Count() > 0;
}

QList<Factor> ReadObjectives(db::Connection& db, qint32 taskNo) {
    QList<Factor> objectives;
    db::Rows rows = db.QueryRows(
        QStringLiteral(
            "SELECT DISTINCT 要因構成.親要因番号, 要因.要因名 FROM 要因構成 INNER JOIN 要因 ON 要因構成.親要因番号 = "
            "要因.要因番号 WHERE 要因構成.課題番号 = ? ORDER BY 要因構成.親要因番号"),
        {taskNo});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        objectives.append({common::ToInt32(rows.Value(QStringLiteral("親要因番号")).toDouble()),
                           common::NullToEmpty(rows.Value(QStringLiteral("要因名")))});
    }
    return objectives;
}

QList<Factor> ReadChildren(db::Connection& db, qint32 taskNo, qint32 objectiveNo) {
    QList<Factor> children;
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT 要因構成.子要因番号, 要因.要因名 FROM 要因構成 INNER JOIN 要因 ON 要因構成.子要因番号 = "
                       "要因.要因番号 WHERE 要因構成.課題番号 = ? AND 要因構成.親要因番号 = ? ORDER BY "
                       "要因構成.子要因表示順"),
        {taskNo, objectiveNo});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        children.append({common::ToInt32(rows.Value(QStringLiteral("子要因番号")).toDouble()),
                         common::NullToEmpty(rows.Value(QStringLiteral("要因名")))});
    }
    return children;
}

bool TaskAllowsOpenJudgments(db::Connection& db, qint32 taskNo) {
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT COALESCE(未設定許可, 0) FROM 課題 WHERE 課題番号 = ?"), {taskNo});
    return !rows.AtEnd() && rows.Value(0).toInt() == 1;
}

std::vector<int> UnconnectedChildren(const ValueMatrix& values, int n) {
    return common::UnconnectedPositions(n, [&](int i, int j) { return values[i][j] > 0.0f; });
}

bool AllUpperCellsSet(const ValueMatrix& values, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (values[i][j] == 0.0f) {
                return false;
            }
        }
    }
    return true;
}

QList<qint32> ReadComparedObjectives(db::Connection& db, const ComparisonContext& context) {
    QList<qint32> objectives;
    db::Rows rows = db.QueryRows(
        QStringLiteral(
            "SELECT DISTINCT 目的要因番号 FROM 一対比較 WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ? "
            "ORDER BY 目的要因番号"),
        {context.taskNo, context.round, context.evaluatorNo});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        objectives.append(common::ToInt32(rows.Value(0).toDouble()));
    }
    return objectives;
}

std::map<qint32, std::set<qint32>> ReadCarriedJudgments(db::Connection& db, qint32 taskNo, qint16 round,
                                                        std::optional<qint32> evaluator) {
    std::map<qint32, std::set<qint32>> carried;
    if (round <= 1) {
        return carried;
    }
    std::vector<qint32> objectives;
    for (db::Rows rows =
             db.QueryRows(QStringLiteral("SELECT 目的要因番号 FROM 持ち越し WHERE 課題番号 = ? AND 比較回数 = ? "
                                         "ORDER BY 目的要因番号"),
                          {taskNo, round});
         !rows.AtEnd(); rows.MoveNext()) {
        objectives.push_back(common::ToInt32(rows.Value(0).toDouble()));
    }
    // Each evaluator's pairs of the objective in a round, values to four places as the grid holds them.
    const auto pairsOf = [&](qint32 objective, qint16 inRound) {
        std::map<qint32, QStringList> pairs;
        QString sql = QStringLiteral(
            "SELECT 評価者番号, 比較元要因番号, 比較対象要因番号, 比較値 FROM 一対比較 WHERE 課題番号 = ? AND "
            "目的要因番号 = ? AND 比較回数 = ?");
        QVariantList params{taskNo, objective, inRound};
        if (evaluator) {
            sql += QStringLiteral(" AND 評価者番号 = ?");
            params << *evaluator;
        }
        sql += QStringLiteral(" ORDER BY 評価者番号, 比較元要因番号, 比較対象要因番号");
        for (db::Rows rows = db.QueryRows(sql, params); !rows.AtEnd(); rows.MoveNext()) {
            pairs[common::ToInt32(rows.Value(0).toDouble())]
                << QStringLiteral("%1 %2 %3")
                       .arg(rows.Value(1).toLongLong())
                       .arg(rows.Value(2).toLongLong())
                       .arg(common::FormatNumber(rows.Value(3).toDouble(), QStringLiteral("0.0000")));
        }
        return pairs;
    };
    for (const qint32 objective : objectives) {
        const std::map<qint32, QStringList> now = pairsOf(objective, round);
        const std::map<qint32, QStringList> before = pairsOf(objective, static_cast<qint16>(round - 1));
        for (const auto& [who, pairs] : now) {
            const auto earlier = before.find(who);
            if (!pairs.isEmpty() && earlier != before.end() && earlier->second == pairs) {
                carried[who].insert(objective);
            }
        }
    }
    return carried;
}

QList<qint32> ReadCarriedObjectives(db::Connection& db, const ComparisonContext& context) {
    QList<qint32> carried;
    const std::map<qint32, std::set<qint32>> all =
        ReadCarriedJudgments(db, context.taskNo, context.round, context.evaluatorNo);
    if (const auto found = all.find(context.evaluatorNo); found != all.end()) {
        for (const qint32 objective : found->second) {
            carried.append(objective);
        }
    }
    return carried;
}

QHash<qint32, int> ReadChildCounts(db::Connection& db, qint32 taskNo) {
    QHash<qint32, int> counts;
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT 親要因番号, COUNT(*) FROM 要因構成 WHERE 課題番号 = ? GROUP BY 親要因番号"), {taskNo});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        counts.insert(common::ToInt32(rows.Value(0).toDouble()), rows.Value(1).toInt());
    }
    return counts;
}

PreviousComparisons ReadPreviousComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                            const std::vector<qint16>& factors) {
    PreviousComparisons previous;
    db::Rows latest = db.QueryRows(
        QStringLiteral("SELECT MAX(比較回数) FROM 一対比較 WHERE 課題番号 = ? AND 目的要因番号 = ? AND 評価者番号 = ? "
                       "AND 比較回数 < ?"),
        {context.taskNo, objectiveNo, context.evaluatorNo, context.round});
    if (latest.AtEnd() || latest.Value(0).isNull()) {
        return previous;
    }
    previous.round = common::ToInt16(latest.Value(0).toDouble());
    latest.Close();
    return ReadComparisonsOfRound(db, context, objectiveNo, factors, previous.round);
}

PreviousComparisons ReadStoredComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                          const std::vector<qint16>& factors) {
    return ReadComparisonsOfRound(db, context, objectiveNo, factors, context.round);
}

PreviousComparisons ReadComparisonsOfRound(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                           const std::vector<qint16>& factors, qint16 round) {
    PreviousComparisons previous;
    previous.round = round;
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT 比較元要因番号, 比較対象要因番号, 比較値 FROM 一対比較 WHERE 課題番号 = ? AND "
                       "目的要因番号 = ? AND 評価者番号 = ? AND 比較回数 = ? ORDER BY 比較表示順"),
        {context.taskNo, objectiveNo, context.evaluatorNo, round});
    const int n = static_cast<int>(factors.size());
    auto positionOf = [&](const QVariant& factor) {
        const auto found = std::find(factors.begin(), factors.end(), factor.toInt());
        return found == factors.end() ? -1 : static_cast<int>(found - factors.begin());
    };
    ValueMatrix values{};
    int pairs = 0;
    if (rows.AtEnd()) {
        return previous;  // none
    }
    bool offScale = false;
    for (; !rows.AtEnd(); rows.MoveNext()) {
        const int row = positionOf(rows.Value(0));
        const int col = positionOf(rows.Value(1));
        if (row < 0 || col < 0 || row == col) {
            previous.state = PreviousComparisons::State::ChangedChildren;
            return previous;
        }
        const int index = common::ScaleIndexOf(rows.Value(2).toDouble());
        offScale = offScale || index < 0;
        float& cell = row < col ? values[row][col] : values[col][row];
        if (cell != 0.0f) {
            previous.state = PreviousComparisons::State::ChangedChildren;  // one pair twice
            return previous;
        }
        cell = index < 0 ? 1.0f : ScaleValue(row < col ? index : MirrorIndex(index));
        ++pairs;
    }
    // Pairs without a row were left open, as long as the stored pairs still name every child.
    bool everyChild = true;
    for (int i = 0; i < n; ++i) {
        bool named = false;
        for (int j = 0; j < n && !named; ++j) {
            named = j != i && (i < j ? values[i][j] : values[j][i]) != 0.0f;
        }
        everyChild = everyChild && named;
    }
    if (pairs != n * (n - 1) / 2 && (!everyChild || !UnconnectedChildren(values, n).empty())) {
        previous.state = PreviousComparisons::State::ChangedChildren;
    } else if (offScale) {
        previous.state = PreviousComparisons::State::OffScale;
    } else {
        previous.state = PreviousComparisons::State::Usable;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                if (values[i][j] == 0.0f) {
                    values[i][j] = kOpenCell;
                }
            }
        }
        previous.values = values;
    }
    return previous;
}

void StoreComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                      const std::vector<qint16>& factors, const ValueMatrix& values,
                      const common::ObjectiveReasons& reasons) {
    const int n = static_cast<int>(factors.size());
    bool open = false;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (values[i][j] == 0.0f || (values[i][j] < 0.0f && values[i][j] != kOpenCell)) {
                throw Error(QStringLiteral("比較値の未設定があります、全てを設定してください"));
            }
            open = open || values[i][j] == kOpenCell;
        }
    }
    if (open) {
        if (!TaskAllowsOpenJudgments(db, context.taskNo)) {
            throw Error(QStringLiteral("この課題では比較値を未設定（わからない）のまま保存できません。"));
        }
        const std::vector<int> unconnected = UnconnectedChildren(values, n);
        if (!unconnected.empty()) {
            QStringList names;
            for (int position : unconnected) {
                names << common::FormatNumber(factors[position], QStringLiteral("0000")) +
                             common::FactorName(db, factors[position]);
            }
            throw Error(
                QStringLiteral("次の子要因は設定された比較で他の子要因とつながっていないため、保存できません：%1。"
                               "これらの子要因と他の子要因との比較値を設定してください。")
                    .arg(names.join(QStringLiteral("、"))));
        }
    }
    const common::ObjectiveReasons checked =
        common::CheckedReasons(reasons, std::vector<qint32>(factors.begin(), factors.end()));
    // The old set of this objective factor, round and evaluator goes only when the new one is in.
    db.InTransaction([&] {
        db.LockSet(db::LockedSet::一対比較, {context.taskNo, objectiveNo, context.round, context.evaluatorNo});
        // A closed round keeps the comparisons it was closed with.
        common::RefuseClosedRound(db, context.taskNo, context.round);
        db.ExecuteStatement(
            QStringLiteral("DELETE FROM 一対比較 WHERE 課題番号 = ? AND 目的要因番号 = ? AND 比較回数 = ? AND "
                           "評価者番号 = ?"),
            {context.taskNo, objectiveNo, context.round, context.evaluatorNo});
        qint16 order = 1;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j, ++order) {
                if (values[i][j] == kOpenCell) {
                    continue;  // no row; its display order stays its pair's
                }
                db.AppendRow(QStringLiteral("一対比較"),
                             {{QStringLiteral("課題番号"), context.taskNo},
                              {QStringLiteral("目的要因番号"), objectiveNo},
                              {QStringLiteral("比較元要因番号"), factors[i]},
                              {QStringLiteral("比較対象要因番号"), factors[j]},
                              {QStringLiteral("評価者番号"), context.evaluatorNo},
                              {QStringLiteral("比較回数"), context.round},
                              {QStringLiteral("比較日付"), context.date},
                              {QStringLiteral("比較表示順"), order},
                              {QStringLiteral("比較値"), QVariant::fromValue(values[i][j])}});
            }
        }
        common::ReplaceReasons(db, context.taskNo, objectiveNo, context.round, context.evaluatorNo, checked);
    });
}

}  // namespace keo::comparison
