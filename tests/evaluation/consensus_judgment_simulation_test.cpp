#include "evaluation/consensus_judgment_simulation.h"

#include <gtest/gtest.h>

#include "common/common.h"
#include "consensus_data.h"

namespace keo::test {
namespace {

using evaluation::FactorUncertainty;

// One evaluator judging A against B below the task: the weights are (v, 1)/(1 + v), KEO's values
// (largest 1) 1 and 1/v. A judgment moves to each neighbour on the scale or stays, alike likely; at
// an end it has one neighbour only. So 2 becomes 3, 2 or 1: A first with 1/3 + 1/3 + ½·1/3 = 5/6
// (the tie at 1 shared), A's priority between ½ and ¾, B's value between 1/3 and 1; 9 becomes 9 or 8.
TEST(JudgmentSimulation, OneStepOfTheScaleAgreesWithTheEnumeratedNeighbours) {
    const struct {
        double judgment;
        double firstA;
        double aipLowA, aipHighA;
        double valueLowB, valueHighB;
    } cases[] = {
        {2, 5.0 / 6, 0.5, 0.75, 1.0 / 3, 1},
        {9, 1, 8.0 / 9, 0.9, 1.0 / 9, 1.0 / 8},
        {1, 1.0 / 2, 1.0 / 3, 2.0 / 3, 1.0 / 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.judgment);
        evaluation::JudgmentSimulationInput input;
        input.task = 1;
        input.structure.parents = {1};
        input.structure.depthBound = 3;
        input.factors = {11, 12};
        input.evaluators = {{7, 1, {{1, {11}, {12}, {c.judgment}, 2}}}};
        const std::vector<FactorUncertainty> u = evaluation::SimulateJudgments(input);
        ASSERT_EQ(u.size(), 2u);
        // 1 000 runs: the sampling error of a probability is at most 0.016.
        EXPECT_NEAR(u[0].aip.firstProbability, c.firstA, 0.05);
        EXPECT_NEAR(u[0].aip.firstProbability + u[1].aip.firstProbability, 1, 1e-12);
        EXPECT_NEAR(u[0].coefficient.firstProbability, c.firstA, 0.05);
        EXPECT_NEAR(u[0].aip.low, c.aipLowA, 1e-6);
        EXPECT_NEAR(u[0].aip.high, c.aipHighA, 1e-6);
        EXPECT_NEAR(u[1].coefficient.low, c.valueLowB, 1e-6);
        EXPECT_NEAR(u[1].coefficient.high, c.valueHighB, 1e-6);
        // Without a step nothing varies: the evaluator's own figures, A first unless level.
        const std::vector<FactorUncertainty> still = evaluation::SimulateJudgments(input, 10, 1, 0);
        EXPECT_NEAR(still[0].aip.low, c.judgment / (1 + c.judgment), 1e-6);
        EXPECT_NEAR(still[0].aip.high, c.judgment / (1 + c.judgment), 1e-6);
        EXPECT_NEAR(still[0].aip.firstProbability, c.judgment > 1 ? 1 : 0.5, 1e-12);
    }
}

// A pair left open stays open in every run: without a step the figures are Harker's weights of the
// judgments given (2, ·, 2: priorities 4/7, 2/7, 1/7), with one they spread around them.
TEST(JudgmentSimulation, APairLeftOpenStaysOpen) {
    evaluation::JudgmentSimulationInput input;
    input.task = 1;
    input.structure.parents = {1};
    input.structure.depthBound = 3;
    input.factors = {11, 12, 13};
    input.evaluators = {{7, 1, {{1, {11, 11, 12}, {12, 13, 13}, {2, evaluation::LocalWeights::kOpen, 2}, 3}}}};
    const std::vector<FactorUncertainty> still = evaluation::SimulateJudgments(input, 10, 1, 0);
    ASSERT_EQ(still.size(), 3u);
    const double expected[] = {4.0 / 7, 2.0 / 7, 1.0 / 7};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(still[i].aip.low, expected[i], 1e-9) << i;
        EXPECT_NEAR(still[i].aip.high, expected[i], 1e-9) << i;
    }
    const std::vector<FactorUncertainty> varied = evaluation::SimulateJudgments(input, 200, 1, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(varied[i].aip.low, expected[i] + 1e-12) << i;
        EXPECT_GE(varied[i].aip.high, expected[i] - 1e-12) << i;
    }
    EXPECT_LT(varied[0].aip.low, expected[0]);
}

class JudgmentSimulationTest : public OnBothEngines<ConsensusDataTest> {};
KEO_ON_BOTH_ENGINES(JudgmentSimulationTest);

// On the stored task: without a step the simulation gives the analysis's own figures (the weighted
// means included), so it computes the evaluators' values as the evaluation did; with a step the
// group's figures spread around them, and a rerun gives the same figures.
TEST_P(JudgmentSimulationTest, WithoutAStepItIsTheAnalysisAndARerunRepeatsIt) {
    TwoCriteriaJudgedApart();
    Exec("UPDATE 課題評価者 SET 重み = 3 WHERE 評価者番号 = 2");
    evaluation::ConsensusAnalysis a = evaluation::AnalyseConsensus(common::Db(), 1, 1);
    ASSERT_EQ(a.status, evaluation::ConsensusAnalysis::Status::Done);
    const evaluation::JudgmentSimulationInput input = evaluation::ReadJudgmentSimulationInput(common::Db(), a);
    ASSERT_EQ(input.evaluators.size(), 2u);
    EXPECT_EQ(input.evaluators[1].weight, 3);
    const std::vector<FactorUncertainty> still = evaluation::SimulateJudgments(input, 20, 5, 0);
    for (std::size_t i = 0; i < a.factors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(still[i].aip.low, a.factors[i].aip, 1e-9);
        EXPECT_NEAR(still[i].aip.high, a.factors[i].aip, 1e-9);
        EXPECT_NEAR(still[i].coefficient.low, a.factors[i].coefficient, 1e-6 * a.factors[i].coefficient);
        EXPECT_NEAR(still[i].coefficient.high, a.factors[i].coefficient, 1e-6 * a.factors[i].coefficient);
        EXPECT_EQ(still[i].aip.firstProbability, a.factors[i].aipRank == 1 ? 1 : 0);
    }

    evaluation::AddJudgmentSimulation(common::Db(), a);
    ASSERT_TRUE(a.factors[0].simulated.has_value());
    for (const evaluation::FactorPriority& f : a.factors) {
        EXPECT_LT(f.simulated->aip.low, f.aip);
        EXPECT_GT(f.simulated->aip.high, f.aip);
    }
    evaluation::ConsensusAnalysis again = evaluation::AnalyseConsensus(common::Db(), 1, 1);
    evaluation::AddJudgmentSimulation(common::Db(), again);
    for (std::size_t i = 0; i < a.factors.size(); ++i) {
        EXPECT_EQ(again.factors[i].simulated->aip.low, a.factors[i].simulated->aip.low);
        EXPECT_EQ(again.factors[i].simulated->coefficient.high, a.factors[i].simulated->coefficient.high);
        EXPECT_EQ(again.factors[i].simulated->aip.firstProbability, a.factors[i].simulated->aip.firstProbability);
    }
}

}  // namespace
}  // namespace keo::test
