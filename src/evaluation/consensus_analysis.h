#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

#include "common/evaluator_weights.h"
#include "common/stopping_thresholds.h"
#include "evaluation/consensus_bootstrap.h"
#include "evaluation/consensus_measures.h"
#include "evaluation/consensus_subgroups.h"
#include "evaluation/sensitivity.h"
#include "evaluation/stopping_rule.h"

namespace keo::db {
class Connection;
}

// The group's view of a task's round: how far the evaluators agree under every parent factor
// (AHP consensus indicator S*, relative Shannon entropy based) and on the final ranking (Kendall's
// W), who stands apart, the group priorities in the normalised form (sum 1) beside KEO's own
// coefficients, and how robust the first place is. ReadConsensusInput reads what the analysis
// needs (評価結果, 一対比較, the hierarchy of 要因構成, the evaluators' names, weights and groups,
// the task's stopping thresholds and the reasons given); CalculateConsensus analyses it without
// the database. No widgets, no Common state.
namespace keo::evaluation {

inline const QString kConsensusAnalysisTitle = QStringLiteral("合意度分析");

struct ParentConsensus {
    qint32 parent = 0;
    QString name;
    int children = 0;
    int evaluators = 0;  // evaluators of the round with a weight for every child
    std::optional<double> sStar;
    // S* in every round so far (rounds of ConsensusAnalysis::rounds, same order).
    std::vector<std::optional<double>> history;
    // S* of the previous round so far that has one.
    std::optional<double> previous;
};

struct FactorPriority {
    qint32 factor = 0;
    QString name;
    double coefficient = 0;  // KEO's own: geometric mean of 総合評価値
    int coefficientRank = 0;
    double aip = 0;  // aggregated individual priorities, sum 1
    int aipRank = 0;
    double aij = 0;  // aggregated individual judgments, sum 1
    int aijRank = 0;
    // Each evaluator's normalised distributive synthesis (evaluators of ConsensusAnalysis order).
    std::vector<double> individual;
    // With any one evaluator left out: the range of the aggregated individual priority (sum 1)
    // and of its rank.
    double leaveOneOutMinimum = 0;
    double leaveOneOutMaximum = 0;
    int leaveOneOutBestRank = 0;
    int leaveOneOutWorstRank = 0;
    // The evaluators resampled (kBootstrapResamples times, kBootstrapSeed): the 2.5 % and 97.5 %
    // points and the probability of first place of the aggregated priority and of the coefficient.
    FactorUncertainty uncertainty;
    // The same figures with every judgment varied within one step of the scale, when asked for
    // (AddJudgmentSimulation).
    std::optional<FactorUncertainty> simulated;
};

struct EvaluatorDistance {
    qint32 evaluator = 0;
    QString name;
    // Mean of |ln(pₖᵢ / aipᵢ)| over the final-level factors: the evaluator's priorities against the
    // aggregated individual priorities, both summing to 1.
    double distance = 0;
};

struct WeightThreshold {
    qint32 factor = 0;  // a child of the task
    QString name;
    double weight = 0;  // its group weight (aggregated judgments), the children summing to 1
    std::optional<double> change;
    qint32 newFirst = 0;
    QString newFirstName;
};

struct ConsensusAnalysis {
    enum class Status { Done, NoResults, OneEvaluator };
    Status status = Status::NoResults;
    qint32 task = 0;
    QString taskName;
    qint16 round = 0;
    std::vector<qint32> evaluators;  // with overall results in the round, ascending
    std::vector<QString> evaluatorNames;
    // The evaluators whose weight (課題評価者.重み) is not 1. KEO's coefficient, the aggregated
    // individual priorities and judgments, the distances and the leave-one-out ranges are weighted
    // geometric means by these weights; S* and Kendall's W count every evaluator alike.
    std::vector<common::EvaluatorWeight> unequalWeights;
    std::vector<qint16> rounds;            // the rounds so far (up to round) that have results
    std::vector<ParentConsensus> parents;  // parents with two or more children, level by level
    std::optional<double> kendallW;
    std::vector<FactorPriority> factors;       // final-level factors, ascending number
    std::vector<EvaluatorDistance> distances;  // farthest first
    std::vector<WeightThreshold> thresholds;   // children of the task in display order
    qint32 firstFactor = 0;                    // the first place of the aggregated judgments
    SubgroupAnalysis subgroups;                // by is None unless asked for
    // Whether the rounds may stop: 合意 and 安定 per parent, by the task's thresholds.
    StoppingVerdict stopping;
};

// One local weight of a round (レベル 0 and 1 of 評価結果): evaluator's weight of child under parent.
struct StoredLocalWeight {
    qint16 round = 0;
    qint32 parent = 0;
    qint32 evaluator = 0;
    qint32 child = 0;
    double value = 0;
};

// The comparisons of a round as the group judgments take them: parent → the upper triangle, row by
// row, of each evaluator's matrix of the parent's children in display order, one evaluator after
// the other (in the order of the evaluators they go with), 0 for a pair left open. An evaluator who
// stored no comparisons of these children there (none, or those of an earlier set of children) has
// a triangle of 0. Parents with fewer than two children have no entry. One array per parent: a
// round of many evaluators is held in few large blocks.
using ParentJudgments = std::map<qint32, std::vector<double>>;

// What the analysis of a task's round takes, as ReadConsensusInput reads it.
struct ConsensusInput {
    qint32 task = 0;
    QString taskName;
    qint16 round = 0;
    std::vector<qint32> evaluators;  // with overall results in the round, ascending
    std::vector<QString> evaluatorNames;
    std::vector<double> evaluatorWeights;  // 課題評価者.重み of each evaluator, 1 when none is set
    std::vector<qint32> factors;           // the final-level factors with overall results, ascending
    // overall[e * factors.size() + i]: evaluator e's 総合評価値 of factor i, NaN where none is stored.
    std::vector<double> overall;
    QHash<qint32, QString> factorNames;  // the task and every factor of its hierarchy
    // The hierarchy: parent → children in display order.
    std::map<qint32, std::vector<qint32>> children;
    std::vector<qint16> rounds;  // the rounds up to round that have overall results, ascending
    // The local weights of the rounds up to round, sorted by round, parent, evaluator and child.
    std::vector<StoredLocalWeight> localWeights;
    ParentJudgments judgments;  // of round, per evaluator of evaluators
    SubgroupBy by = SubgroupBy::None;
    std::vector<QString> subgroupKeys;  // each evaluator's group when by is not None
    common::StoppingThresholds stoppingThresholds;
    QHash<qint32, int> reasons;  // the reasons given in the round per parent
    // The latest earlier round of rounds: the weights of its evaluators with overall results and
    // their comparisons, for whether the group's weights have moved since.
    std::vector<double> previousWeights;
    ParentJudgments previousJudgments;
};

// The rounds of the task that have overall results (レベル 2), ascending.
std::vector<qint16> RoundsWithResults(db::Connection& db, qint32 task);

// The group's weights of parent's children (aggregated judgments of the round's evaluators, with
// their weights) and the final-level factors' priorities through each child, for 感度分析 and
// keo-batch sensitivity. Nothing when the parent has fewer than two children, the round no results,
// or nobody compared the parent's children in it. Throws keo::Error as AnalyseConsensus does.
std::optional<SensitivityBasis> ReadSensitivityBasis(db::Connection& db, qint32 task, qint16 round, qint32 parent);

// The group's weights of the children of every parent with two or more children, as
// ReadSensitivityBasis gives them for one parent (parent → child → weight), computed once for the
// round: a parent nobody compared in the round has none; empty when the round has no results.
// Throws keo::Error as ReadSensitivityBasis does.
std::map<qint32, std::map<qint32, double>> ReadGroupWeightsOfRound(db::Connection& db, qint32 task, qint16 round);

// What the analysis of the task's round takes. With fewer than two evaluators with overall results
// only task, round and evaluators are filled. Throws keo::Error for a stored value that is not a
// number and for an evaluator's weight that cannot be read.
ConsensusInput ReadConsensusInput(db::Connection& db, qint32 task, qint16 round, SubgroupBy by = SubgroupBy::None);

// The analysis of what was read, without the database; throws keo::Error as AnalyseConsensus
// (below) does, and for an evaluator's weight that is not positive. The input is its own: what it
// has used is let go on the way, so that a large round is not held twice.
ConsensusAnalysis CalculateConsensus(ConsensusInput input);

// The whole analysis of the task's round, with the S* of the rounds up to it. Without overall
// results the status is NoResults, with the results of one evaluator only OneEvaluator; nothing
// else is filled then. Throws keo::Error for results that cannot be analysed (a value that is not
// positive, an evaluator without a value for every final-level factor, a parent with more children
// than the power method of the local weights takes, or a group matrix on which it does not
// converge). A parent whose children nobody compared completely in the round (its children changed
// afterwards) has no S* and passes no group weight on.
// With by other than None the evaluators are also analysed by subgroup (subgroups).
// CalculateConsensus(ReadConsensusInput(…)).
ConsensusAnalysis AnalyseConsensus(db::Connection& db, qint32 task, qint16 round, SubgroupBy by = SubgroupBy::None);

}  // namespace keo::evaluation
