#pragma once

#include <QPushButton>

#include "evaluation/evaluation_run.h"
#include "output/output_frame_screen.h"

namespace keo::evaluation {

inline const QString kEvaluationScreen = QStringLiteral("評価計算");

// The screen 評価計算: evaluates the evaluator chosen in Combo2 in the task's current round
// (RunEvaluation) with the inconsistency letters on paper or PDF, and says what came of it.
class 評価計算 : public output::OutputFrameScreen {
  public:
    評価計算();

    void Command7_Click();

    // What the last run of Command7 did.
    const EvaluationOutcome& LastRun() const { return lastRun_; }

    QPushButton* Command7;

  protected:
    void ActionClick() override { Command7_Click(); }

  private:
    void PresentOutcome(const EvaluationOutcome& outcome);

    EvaluationOutcome lastRun_;
};

}  // namespace keo::evaluation
