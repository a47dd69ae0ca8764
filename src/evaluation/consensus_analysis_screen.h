#pragma once

#include <QPushButton>

#include "output/output_frame_screen.h"

namespace keo::evaluation {

// 合意度分析: the group's consensus, who stands apart and how robust the result is, for a task's
// current round, on paper or to the PDF printer.
class 合意度分析 : public output::OutputFrameScreen {
  public:
    合意度分析();

    void Command13_Click();

    QPushButton* Command13 = nullptr;
    // Set when the last run printed nothing: no results, or the results of one evaluator only.
    bool NoResults = false;

  protected:
    void ActionClick() override { Command13_Click(); }
};

}  // namespace keo::evaluation
