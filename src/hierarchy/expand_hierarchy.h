#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <set>

namespace keo::db {
class Connection;
}

namespace keo::hierarchy {

// Fills tempfac with every link of the task reachable from the task itself, one row per
// (parent, child, level): parent, child, lev (1 for the task's own links), seq (the child's
// display order) and the display number dno. The task has dno 0 and a link at level n gets
// K × (largest dno of its parent's rows at level n − 1) + display order + 1, so sorting by dno
// lists the hierarchy level by level, each level in the order of the parents. K is one more than
// the larger of 最大分岐数 and the largest display order among the task's links, so a parent with
// more children than 最大分岐数 still keeps its block apart from the next parent's. The root row
// is not kept. dno is a 64-bit integer; a hierarchy too deep for it is refused with an error.
//
// The expansion stops after as many levels as the task's links have distinct factors
// (DepthBound), so a structure in which a factor is its own ancestor still ends. The whole call
// is one transaction: on an error tempfac keeps what it held. Throws keo::Error for a task
// without a 課題 row or without 最大分岐数, and on database errors.
void ExpandHierarchy(db::Connection& db, qint32 task);

// The task's structure as 要因構成 holds it: every parent with the set of its children.
std::map<qint32, std::set<qint32>> ReadStructureChildren(db::Connection& db, qint32 task);

// ExpandHierarchy, then workfac replaced by the expanded links (factor = parent, work1 = child,
// work2 = display number), which the outputs keep while they refill tempfac. One transaction.
void ExpandHierarchyIntoWorkfac(db::Connection& db, qint32 task);

// The number of distinct factors (parents and children) among the task's links in 要因構成: no
// path from the task that repeats no factor has more links than this, so a level-by-level
// expansion that goes this deep has reached every such path.
qint64 DepthBound(db::Connection& db, qint32 task);

// The level-by-level walk down from the task that ExpandHierarchy makes in tempfac: tempfac
// is emptied and given the root row (the task as its own child: lev 0, seq 0, dno 0, score 1),
// then insertLevel(level) runs for level = 1, 2, … until a level adds no row to tempfac or bound
// levels are done; at the end the rows whose child is the task are removed. insertLevel inserts
// the rows of its level from those of level − 1.
void ExpandLevels(db::Connection& db, qint32 task, qint64 bound, const std::function<void(qint64 level)>& insertLevel);

}  // namespace keo::hierarchy
