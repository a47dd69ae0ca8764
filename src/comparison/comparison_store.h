#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/common.h"
#include "common/comparison_scale.h"
#include "common/reasons.h"

// The statements and the scale of the pairwise comparison screens, without widgets.
namespace keo::comparison {

// The comparison scale 9, 8, …, 2, 1, 1/2, …, 1/9 (common/comparison_scale.h).
using common::kScaleSize;
using common::MirrorIndex;
using common::ScaleText;
using common::ScaleValue;

// At most 20 children of one objective factor are compared; the grid has one more row and column.
inline constexpr int kMaxFactors = 20;

// The comparison context as the entry screen holds it.
struct ComparisonContext {
    qint32 taskNo = 0;
    QString taskName;
    qint32 evaluatorNo = 0;
    QString evaluatorName;
    QString date;
    qint16 round = 0;
};

// 比較者設定's reads.
// Every task that has a factor name, ascending task number.
QList<common::PickEntry> ReadTasks(db::Connection& db);
// 課題.比較回数 of the task; null when the column is empty or the task is gone.
QVariant ReadTaskRound(db::Connection& db, qint32 taskNo);
// The evaluators assigned to the task, ascending evaluator number.
QList<common::PickEntry> ReadTaskEvaluators(db::Connection& db, qint32 taskNo);
bool TaskHasStructure(db::Connection& db, qint32 taskNo);
bool HasComparisons(db::Connection& db, qint32 taskNo, qint16 round, qint32 evaluatorNo);

// 比較値設定's reads and its store.
struct Factor {
    qint32 number = 0;
    QString name;
};
// The distinct parents of the task's structure (the task itself among them), ascending number.
QList<Factor> ReadObjectives(db::Connection& db, qint32 taskNo);
// The children of one parent, ascending child display order.
QList<Factor> ReadChildren(db::Connection& db, qint32 taskNo, qint32 objectiveNo);

// values[i][j] is the value of the cell (row factor i + 1, column factor j + 1); 0 = not set,
// kOpenCell = left open by the evaluator (未設定（わからない）), where the task allows it.
using ValueMatrix = std::array<std::array<float, kMaxFactors>, kMaxFactors>;
inline constexpr float kOpenCell = -1.0f;
// The entry of the value list after the 17 scale values, and what an open cell shows.
inline const QString kOpenChoiceText = QStringLiteral("未設定（わからない）");
inline const QString kOpenCellText = QStringLiteral("？");

// True when every cell above the diagonal of the first n rows and columns is set or left open.
bool AllUpperCellsSet(const ValueMatrix& values, int n);
// Whether the task lets its evaluators leave judgments open (課題.未設定許可 = 1).
bool TaskAllowsOpenJudgments(db::Connection& db, qint32 taskNo);
// The positions (0-based, ascending) of the children that the set cells do not connect with the
// first child; empty when they connect all n.
std::vector<int> UnconnectedChildren(const ValueMatrix& values, int n);

// The objective factors for which the evaluator of the context has stored comparisons in its round.
QList<qint32> ReadComparedObjectives(db::Connection& db, const ComparisonContext& context);
// Of those, the ones 次の回へ carried into the context's round from the round before (持ち越し) that
// the evaluator has not revised since: the same pairs and values as in the round before.
QList<qint32> ReadCarriedObjectives(db::Connection& db, const ComparisonContext& context);
// The same for every evaluator of the task's round (or the one given): evaluator → the objective
// factors carried into the round and not revised since.
std::map<qint32, std::set<qint32>> ReadCarriedJudgments(db::Connection& db, qint32 taskNo, qint16 round,
                                                        std::optional<qint32> evaluator = std::nullopt);
// The number of children of every parent of the task's structure.
QHash<qint32, int> ReadChildCounts(db::Connection& db, qint32 taskNo);

// The evaluator's comparisons of one objective factor in the latest round before the context's,
// laid out on the children in their current order (a pair stored the other way round gives the
// reciprocal). A pair without a row is kOpenCell when the stored pairs still name every child.
struct PreviousComparisons {
    enum class State {
        None,             // no comparisons of the objective factor in an earlier round
        ChangedChildren,  // the stored pairs are not the pairs of the current children
        OffScale,         // a stored value is not one of the 17 scale values
        Usable,
    };
    State state = State::None;
    qint16 round = 0;      // the round they were stored in, when there is one
    ValueMatrix values{};  // above the diagonal, as the entry holds them; set only when Usable
};
PreviousComparisons ReadPreviousComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                            const std::vector<qint16>& factors);
// The same for the comparisons stored in the context's own round (保存済みの値), and for any round.
PreviousComparisons ReadStoredComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                          const std::vector<qint16>& factors);
PreviousComparisons ReadComparisonsOfRound(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                                           const std::vector<qint16>& factors, qint16 round);

// Replaces, as one set, the rows of 一対比較 of (task, objective, round, evaluator) by one row per
// pair above the diagonal, row by row, with display orders 1, 2, 3, …, and the evaluator's reasons
// of the objective factor in the round by the given ones (none when none are given). A pair left
// open (kOpenCell) has no row and its display order is skipped, so that every row keeps the place
// of its pair in the full triangle. This is the one check of every path that stores judgments: it
// refuses (keo::Error, nothing changed) a closed round (common::ClosedRoundMessage), a reason that
// cannot be stored, a cell not set, an open pair on a task that does not allow them, and open
// pairs that leave children unconnected (the message names them).
void StoreComparisons(db::Connection& db, const ComparisonContext& context, qint32 objectiveNo,
                      const std::vector<qint16>& factors, const ValueMatrix& values,
                      const common::ObjectiveReasons& reasons = {});

}  // namespace keo::comparison
