#pragma once

#include <QString>
#include <vector>

#include "rounds/round_control.h"

namespace keo::db {
class Connection;
}

// What 次の回へ may carry into the next round: the parents of the closing round that are 合意 and 安定
// by the task's thresholds (合意度分析's verdict). Nothing, with the reason, when the round has no
// results of two or more evaluators, or they cannot be analysed.
namespace keo::rounds {

struct CarryProposal {
    std::vector<qint32> parents;  // 合意 and 安定, ascending
    // Why nothing could be judged, as 合意度分析 says it, when the round's results cannot be
    // analysed; empty when they were (and no parent may be carried only because none is done).
    QString notAnalysed;
};
CarryProposal ParentsToCarry(db::Connection& db, qint32 task, qint16 round);

// "0011経験、0012学歴" of the parents.
QString ParentNames(db::Connection& db, const std::vector<qint32>& parents);
// "0011経験（3 名）、0012学歴（2 名）" of what was carried.
QString CarriedText(db::Connection& db, const std::vector<CarriedParent>& carried);

}  // namespace keo::rounds
