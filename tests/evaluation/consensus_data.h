#pragma once

#include <vector>

#include "evaluation/local_weights.h"
#include "evaluation/roll_up.h"
#include "output/result_data.h"

namespace keo::test {

// Tasks whose comparisons go through KEO's own evaluation.
class ConsensusDataTest : public ResultDataTest {
  protected:
    // The upper triangle of one evaluator's matrix of the children, row by row; 0 leaves the pair
    // open (no row, its display order skipped, as 比較値設定 stores it).
    void Judge(int task, int objective, int evaluator, const std::vector<int>& children,
               const std::vector<double>& values, int round = 1) {
        int p = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (std::size_t j = i + 1; j < children.size(); ++j, ++p) {
                if (values[static_cast<std::size_t>(p)] == 0) {
                    continue;
                }
                Exec(
                    "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, "
                    "比較回数, 比較日付, 比較表示順, 比較値) VALUES (?, ?, ?, ?, ?, ?, '2026/12/01', ?, ?)",
                    {task, objective, children[i], children[j], evaluator, round, p + 1,
                     static_cast<double>(static_cast<float>(values[static_cast<std::size_t>(p)]))});
            }
        }
    }
    void Evaluate(int task, const std::vector<int>& evaluators, int round = 1) {
        evaluation::LocalWeights weights;
        for (int e : evaluators) {
            weights.ComputeLocalWeights(common::Db(), task, e, static_cast<qint16>(round));
            evaluation::RollUpOverallValues(common::Db(), task, e, static_cast<qint16>(round));
        }
    }
    // Task 1 with the criteria 11, 12, 13 directly below it and evaluators 1 to count.
    void OneLevelTask(int count) {
        AddTask(1, QStringLiteral("課題"), 3);
        for (int c = 11; c <= 13; ++c) {
            AddFactor(c, QStringLiteral("基準%1").arg(c));
            AddLink(1, 1, c, c - 10);
        }
        for (int e = 1; e <= count; ++e) {
            AddEvaluator(1, e, QStringLiteral("評価者%1").arg(e));
        }
    }
    // Task 1 → criteria 11, 12 → the alternatives 21 (A) and 22 (B) under both.
    void TwoCriteriaTask() {
        AddTask(1, QStringLiteral("二基準"), 2);
        AddFactor(11, "C1");
        AddFactor(12, "C2");
        AddFactor(21, "A");
        AddFactor(22, "B");
        AddLink(1, 1, 11, 1);
        AddLink(1, 1, 12, 2);
        for (int c : {11, 12}) {
            AddLink(1, c, 21, 1);
            AddLink(1, c, 22, 2);
        }
        AddEvaluator(1, 1, "甲");
        AddEvaluator(1, 2, "乙");
    }
    // TwoCriteriaTask, both evaluators judging C1 : C2 = 2, A : B = 4 under C1 and 1/4 under C2.
    void TwoCriteriaJudgedAlike() {
        TwoCriteriaTask();
        for (int e : {1, 2}) {
            Judge(1, 1, e, {11, 12}, {2});
            Judge(1, 11, e, {21, 22}, {4});
            Judge(1, 12, e, {21, 22}, {0.25});
        }
        Evaluate(1, {1, 2});
    }
    // TwoCriteriaTask judged apart: evaluator 1 C1 : C2 = 2, A : B = 4 and 1/4; evaluator 2 1/2,
    // 3 and 1.
    void TwoCriteriaJudgedApart() {
        TwoCriteriaTask();
        Judge(1, 1, 1, {11, 12}, {2});
        Judge(1, 11, 1, {21, 22}, {4});
        Judge(1, 12, 1, {21, 22}, {0.25});
        Judge(1, 1, 2, {11, 12}, {0.5});
        Judge(1, 11, 2, {21, 22}, {3});
        Judge(1, 12, 2, {21, 22}, {1});
        Evaluate(1, {1, 2});
    }
};

}  // namespace keo::test
