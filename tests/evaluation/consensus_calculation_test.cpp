#include <gtest/gtest.h>

#include <QHash>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "evaluation/consensus_analysis.h"
#include "platform/error.h"

// The analysis on hand-made inputs, without a database: the figures are worked out by hand.
namespace keo::test {
namespace {

using evaluation::ConsensusAnalysis;
using evaluation::ConsensusInput;

constexpr qint32 kTask = 1;

struct Judge {
    qint32 number;
    double weight;
    // The upper triangle of the evaluator's matrix of the task's children, 0 for a pair left open.
    std::vector<double> judgments;
    // The local weights under the task, which are also the overall values (one level).
    std::vector<double> priorities;
};

// Task 1 with the final-level factors 11, 12, … right below it, judged in round 1.
ConsensusInput OneLevel(const std::vector<Judge>& judges) {
    ConsensusInput in;
    in.task = kTask;
    in.round = 1;
    in.rounds = {1};
    in.factorNames = {{kTask, QStringLiteral("課題")}};
    const std::size_t n = judges.front().priorities.size();
    for (std::size_t i = 0; i < n; ++i) {
        const qint32 factor = 11 + static_cast<qint32>(i);
        in.factors.push_back(factor);
        in.children[kTask].push_back(factor);
        in.factorNames[factor] = QStringLiteral("要因%1").arg(factor);
    }
    // The local weights are given last evaluator first: the analysis sorts what is not sorted.
    for (auto judge = judges.rbegin(); judge != judges.rend(); ++judge) {
        for (std::size_t i = 0; i < n; ++i) {
            in.localWeights.push_back({1, kTask, judge->number, in.factors[i], judge->priorities[i]});
        }
    }
    for (const Judge& judge : judges) {
        in.evaluators.push_back(judge.number);
        in.evaluatorNames.push_back(QStringLiteral("評価者%1").arg(judge.number));
        in.evaluatorWeights.push_back(judge.weight);
        in.overall.insert(in.overall.end(), judge.priorities.begin(), judge.priorities.end());
        in.judgments[kTask].insert(in.judgments[kTask].end(), judge.judgments.begin(), judge.judgments.end());
    }
    return in;
}

double DistanceOf(const ConsensusAnalysis& a, qint32 evaluator) {
    for (const evaluation::EvaluatorDistance& d : a.distances) {
        if (d.evaluator == evaluator) {
            return d.distance;
        }
    }
    return -1;
}

TEST(ConsensusCalculation, FiguresOfSmallGroupsWorkedByHand) {
    const double third = 1.0 / 3;
    const double ln3 = std::log(3.0);
    // √3 : 1, the weighted geometric mean of 3 (weight 3) and 1/3 (weight 1).
    const double leaning = std::sqrt(3.0) / (1 + std::sqrt(3.0));
    const struct {
        const char* what;
        std::vector<Judge> judges;
        double sStar;
        double kendallW;
        std::vector<double> coefficient, aip, aij;
        std::vector<double> distances;  // of the judges in their order
        std::size_t unequal;
    } cases[] = {
        {"two who judge alike agree fully",
         {{1, 1, {3}, {1, third}}, {2, 1, {3}, {1, third}}},
         1,
         1,
         {1, third},
         {0.75, 0.25},
         {0.75, 0.25},
         {0, 0},
         0},
        // S* of 3 : 1 against 1 : 3 is 0.6018 (see ConsensusIndicator.KnownAnswers); the means of
        // 0.75 and 0.25 are equal, and each is |ln 1.5| + |ln 0.5| = ln 3 over 2 factors away.
        {"two opposite judges meet in the middle",
         {{1, 1, {3}, {1, third}}, {2, 1, {1.0 / 3}, {third, 1}}},
         0.6017978,
         0,
         {std::sqrt(third), std::sqrt(third)},
         {0.5, 0.5},
         {0.5, 0.5},
         {ln3 / 2, ln3 / 2},
         0},
        // Weights 3 and 1: coefficients 3^−1/4 and 3^−3/4, both aggregations √3 : 1. The distances
        // are (ln 3 − ln √3) / 2 and (ln √3 + ln 3) / 2; S* and W count both alike.
        {"the weights lean the group to the heavier judge",
         {{1, 3, {3}, {1, third}}, {2, 1, {1.0 / 3}, {third, 1}}},
         0.6017978,
         0,
         {std::pow(3.0, -0.25), std::pow(3.0, -0.75)},
         {leaning, 1 - leaning},
         {leaning, 1 - leaning},
         {ln3 / 4, 3 * ln3 / 4},
         1},
        // Judge 1 leaves 11 : 13 open; the group takes 4 from judge 2 alone and 2 for the other
        // pairs: the consistent 4 : 2 : 1. An open pair taken as 1 would give 11 : 13 = 2.
        {"a pair left open counts for nobody",
         {{1, 1, {2, 0, 2}, {1, 0.5, 0.25}}, {2, 1, {2, 4, 2}, {1, 0.5, 0.25}}},
         1,
         1,
         {1, 0.5, 0.25},
         {4.0 / 7, 2.0 / 7, 1.0 / 7},
         {4.0 / 7, 2.0 / 7, 1.0 / 7},
         {0, 0},
         0},
    };
    for (const auto& c : cases) {
        const ConsensusAnalysis a = evaluation::CalculateConsensus(OneLevel(c.judges));
        ASSERT_EQ(a.status, ConsensusAnalysis::Status::Done) << c.what;
        ASSERT_EQ(a.parents.size(), 1u) << c.what;
        EXPECT_EQ(a.parents[0].evaluators, 2) << c.what;
        EXPECT_NEAR(a.parents[0].sStar.value_or(-1), c.sStar, 1e-6) << c.what;
        EXPECT_NEAR(a.kendallW.value_or(-1), c.kendallW, 1e-9) << c.what;
        ASSERT_EQ(a.factors.size(), c.aip.size()) << c.what;
        for (std::size_t i = 0; i < c.aip.size(); ++i) {
            EXPECT_NEAR(a.factors[i].coefficient, c.coefficient[i], 1e-9) << c.what << " " << i;
            EXPECT_NEAR(a.factors[i].aip, c.aip[i], 1e-9) << c.what << " " << i;
            EXPECT_NEAR(a.factors[i].aij, c.aij[i], 1e-6) << c.what << " " << i;
        }
        for (std::size_t e = 0; e < c.judges.size(); ++e) {
            EXPECT_NEAR(DistanceOf(a, c.judges[e].number), c.distances[e], 1e-9) << c.what << " " << e;
        }
        EXPECT_EQ(a.unequalWeights.size(), c.unequal) << c.what;
    }
}

// Leaving either of two opposite judges out leaves the other's own priorities: 0.25 to 0.75 and
// ranks 1 to 2 for both factors, which tie with everyone in (rank 1 each).
TEST(ConsensusCalculation, LeavingOneOfTwoOppositeJudgesOut) {
    const ConsensusAnalysis a =
        evaluation::CalculateConsensus(OneLevel({{1, 1, {3}, {1, 1.0 / 3}}, {2, 1, {1.0 / 3}, {1.0 / 3, 1}}}));
    ASSERT_EQ(a.factors.size(), 2u);
    for (const evaluation::FactorPriority& f : a.factors) {
        EXPECT_NEAR(f.leaveOneOutMinimum, 0.25, 1e-12) << f.factor;
        EXPECT_NEAR(f.leaveOneOutMaximum, 0.75, 1e-12) << f.factor;
        EXPECT_EQ(f.leaveOneOutBestRank, 1) << f.factor;
        EXPECT_EQ(f.leaveOneOutWorstRank, 2) << f.factor;
        EXPECT_EQ(f.aipRank, 1) << f.factor;
    }
}

// What cannot be analysed is told, naming the evaluator, instead of giving figures.
TEST(ConsensusCalculation, AWeightOfZeroOrAMissingValueIsTold) {
    const std::vector<Judge> judges = {{1, 1, {3}, {1, 1.0 / 3}}, {2, 1, {1.0 / 3}, {1.0 / 3, 1}}};
    const struct {
        const char* what;
        std::size_t evaluator;
        double weight;
        std::optional<double> overall;  // of factor 12 in place of the judge's own
        const char* message;
    } cases[] = {
        {"a weight of zero", 1, 0, std::nullopt, "評価者 002 の重みが正の数でないため、合意度を分析できません。"},
        {"no overall value", 0, 1, std::numeric_limits<double>::quiet_NaN(),
         "評価者 001 の要因 0012（要因12） の総合評価値がないため、合意度を分析できません。"},
        {"an overall value of zero", 1, 1, 0,
         "評価者 002 の要因 0012（要因12） の総合評価値が0 以下のため、合意度を分析できません。"},
    };
    for (const auto& c : cases) {
        ConsensusInput in = OneLevel(judges);
        in.evaluatorWeights[c.evaluator] = c.weight;
        if (c.overall) {
            in.overall[c.evaluator * 2 + 1] = *c.overall;
        }
        try {
            evaluation::CalculateConsensus(in);
            ADD_FAILURE() << c.what << ": nothing was told";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.what;
        }
    }
}

// Fewer than two evaluators give a status and no figures.
TEST(ConsensusCalculation, NoneOrOneEvaluatorIsAStatus) {
    ConsensusInput none;
    none.task = kTask;
    none.round = 2;
    EXPECT_EQ(evaluation::CalculateConsensus(none).status, ConsensusAnalysis::Status::NoResults);
    ConsensusInput one = OneLevel({{1, 1, {3}, {1, 1.0 / 3}}});
    const ConsensusAnalysis a = evaluation::CalculateConsensus(one);
    EXPECT_EQ(a.status, ConsensusAnalysis::Status::OneEvaluator);
    EXPECT_TRUE(a.factors.empty());
    EXPECT_TRUE(a.parents.empty());
}

// Round 2 against round 1: both judges move from 1 : 1 to 3 : 1 together, so they agree in both
// rounds (S* 100 %, no change) but the group weight of 11 moved from 0.5 to 0.75: not 安定.
TEST(ConsensusCalculation, TheStoppingVerdictComparesWithThePreviousRoundsGroupWeights) {
    ConsensusInput in = OneLevel({{1, 1, {3}, {1, 1.0 / 3}}, {2, 1, {3}, {1, 1.0 / 3}}});
    for (evaluation::StoredLocalWeight& w : in.localWeights) {
        w.round = 2;
    }
    for (qint32 evaluator : {1, 2}) {
        in.localWeights.push_back({1, kTask, evaluator, 11, 1});
        in.localWeights.push_back({1, kTask, evaluator, 12, 1});
    }
    in.round = 2;
    in.rounds = {1, 2};
    in.previousWeights = {1, 1};
    in.previousJudgments[kTask] = {1, 1};
    in.reasons = {{kTask, 3}};

    const ConsensusAnalysis a = evaluation::CalculateConsensus(in);
    ASSERT_EQ(a.parents.size(), 1u);
    EXPECT_NEAR(a.parents[0].previous.value_or(-1), 1, 1e-9);
    EXPECT_EQ(a.stopping.previousRound, 1);
    ASSERT_EQ(a.stopping.parents.size(), 1u);
    const evaluation::ParentVerdict& verdict = a.stopping.parents[0];
    EXPECT_TRUE(verdict.agreed);
    EXPECT_NEAR(verdict.weightChange.value_or(-1), 0.25, 1e-9);
    EXPECT_FALSE(verdict.stable);
    EXPECT_EQ(verdict.reasons, 3);
    EXPECT_FALSE(a.stopping.MayStop());

    // The same judgments in round 1: nothing moved, the rounds may stop.
    in.previousJudgments[kTask] = {3, 3};
    EXPECT_TRUE(evaluation::CalculateConsensus(in).stopping.MayStop());
}

}  // namespace
}  // namespace keo::test
