#pragma once

#include <QtGlobal>

namespace keo::db {
class Connection;
}

namespace keo::evaluation {

// Multiplies the local weights that ComputeLocalWeights has just written for (task, evaluator,
// round) down the hierarchy and replaces those rows by the final 評価結果 content:
//   レベル 0: a link whose child has children of its own in 要因構成;
//   レベル 1: a link whose child is a leaf;
//     (評価値 = local weight, 総合評価値 = sum over all paths from the task of the products)
//   レベル 2: one row per leaf, 親要因番号 = task, 評価値 = number of its レベル-1 links,
//     総合評価値 = the sum of their overall values.
// Works through tempfac, which is left holding the expanded links without the root row. The
// expansion goes no deeper than the number of distinct factors of the rows it expands, so a
// cyclic structure still ends. Everything is one transaction: an error leaves the earlier rows.
// Must run right after ComputeLocalWeights for the same triple (it expands every row it finds).
void RollUpOverallValues(db::Connection& db, qint32 task, qint32 evaluator, qint16 round);

}  // namespace keo::evaluation
