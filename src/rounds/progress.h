#pragma once

#include <QString>
#include <vector>

#include "common/round_state.h"

namespace keo::db {
class Connection;
}

// Who has answered in a round: for every evaluator assigned to the task and every objective
// factor (a parent with two or more children; a single child is never compared), whether its
// comparisons are stored and still match the structure.
namespace keo::rounds {

enum class CellState {
    Done,     // 済: stored, every pair of the current children
    Missing,  // 未: nothing stored
    Stale,    // 要再比較: stored, but not every pair of the current children, or other factors
};

// "済", "未", "要再比較".
QString CellStateText(CellState state);

struct Objective {
    qint32 number = 0;
    QString name;
};

struct ProgressCell {
    CellState state = CellState::Missing;
    // 済 with the comparisons 次の回へ carried from the round before, not revised since.
    bool carried = false;
    QString lastStored;  // the latest 比較日付 of the stored rows; empty when none
};
// The cell as the grid and the lines show it: "済（前回から）" for a carried one, else its state.
QString CellText(const ProgressCell& cell);

struct EvaluatorProgress {
    qint32 evaluator = 0;
    QString name;
    std::vector<ProgressCell> cells;  // one per objective, in the order of RoundProgress::objectives
    QString lastStored;               // the latest date over the cells
    int Count(CellState state) const;
};

struct RoundProgress {
    qint32 task = 0;
    qint16 round = 0;
    common::RoundState state = common::RoundState::Open;
    std::vector<Objective> objectives;          // ascending factor number
    std::vector<EvaluatorProgress> evaluators;  // the task's evaluators, ascending number
    int Count(CellState cellState) const;
};

// The progress of the task's round. Throws keo::Error when the database cannot be read.
RoundProgress ReadRoundProgress(db::Connection& db, qint32 task, qint16 round);

}  // namespace keo::rounds
