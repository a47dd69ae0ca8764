#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace keo::db {
class Connection;
}

namespace keo::evaluation {

// One comparison judged inconsistent, or a whole matrix when rowFactor and columnFactor are −1.
struct InconsistencyEntry {
    qint32 evaluator = 0;        // 評価者番号 of the evaluator whose comparison it is
    qint32 objectiveFactor = 0;  // 目的要因番号: the parent whose children were compared
    qint32 rowFactor = 0;        // 比較元要因番号 of the pair, −1 when the matrix as a whole is inconsistent
    qint32 columnFactor = 0;     // 比較対象要因番号 of the pair, −1 likewise
};

// One stored comparison of 一対比較 as read, before it is checked.
struct StoredComparison {
    qint32 objectiveFactor = 0;  // 目的要因番号
    qint32 rowFactor = 0;        // 比較元要因番号
    qint32 columnFactor = 0;     // 比較対象要因番号
    QVariant value;              // 比較値 as the engine gave it (null, text or number)
    QVariant displayOrder;       // 比較表示順: where the pair stands when pairs were left open
};

// The comparisons of one objective factor, checked, in display order: the upper triangle of a
// matrix of `order` children, row by row, a pair left open holding LocalWeights::kOpen (and the
// factors of its place). The children in display order are rowFactors[0] and then
// columnFactors[0 … order − 2].
struct ComparisonGroup {
    qint32 objectiveFactor = 0;
    std::vector<qint32> rowFactors;
    std::vector<qint32> columnFactors;
    std::vector<double> values;
    int order = 0;
};

// One level-0 row of the local weights: the weight of child under parent (largest sibling 1).
struct LocalWeightRow {
    qint32 parent = 0;
    qint32 child = 0;
    double weight = 0;
};

// The comparisons of (task, evaluator, round) as stored, by 目的要因番号 and 比較表示順; empty when
// there are none. expected, when known, is room made for as many at once.
std::vector<StoredComparison> ReadComparisons(db::Connection& db, qint32 task, qint32 evaluator, qint16 round,
                                              std::size_t expected = 0);

// The stored comparisons grouped by objective factor and checked: a 比較値 that is null, not a
// number, not positive or off the scale, or a group that forms no matrix of its factors (see
// LayOutStoredPairs: more rows than pairs, display orders off their pairs, judged pairs that leave
// children apart), throws keo::Error naming task, evaluator, round and objective factor.
std::vector<ComparisonGroup> GroupComparisons(std::span<const StoredComparison> stored, qint32 task, qint32 evaluator,
                                              qint16 round);

// The parents of the task's 要因構成 with a single child, with that child, by parent: the child
// is never compared and takes the whole weight.
using SingleChildren = std::vector<std::pair<qint32, qint32>>;
SingleChildren ReadSingleChildren(db::Connection& db, qint32 task);

// Replaces the evaluator's 評価結果 rows of the task and round by the given ones (parent, child,
// 評価値, レベル, 総合評価値), in their order, with the multi-row INSERTs of Connection::AppendRows;
// one transaction, holding the evaluator's set.
struct ResultRow {
    qint32 parent = 0;
    qint32 child = 0;
    double value = 0;
    int level = 0;
    double overall = 0;
};
void ReplaceResults(db::Connection& db, qint32 task, qint32 evaluator, qint16 round, std::span<const ResultRow> rows);

// The local weights of one evaluator's comparisons and their consistency. An evaluation run holds
// one of these and calls ComputeLocalWeights once per evaluator; the inconsistencies accumulate
// over the evaluators of the run until ClearInconsistencies. The matrix, the weights and λmax are
// overwritten per objective factor.
//
// The power method can also be used on its own: SetComparison for every pair above the diagonal
// of an n × n matrix, power(n), then Weight(i) and LambdaMax().
class LocalWeights {
  public:
    static constexpr int kMaxOrder = 20;                // at most 20 children per objective factor
    static constexpr int kMatrixSize = 21;              // the matrix and the weights hold one more
    static constexpr int kIterationLimit = 200;         // power iterations before giving up
    static constexpr double kTolerance = 1e-6;          // largest change at convergence
    static constexpr double kConsistencyLimit = 0.15;   // CI and CR above this are inconsistent
    static constexpr double kPairDeviationLimit = 3.0;  // a pair whose judgment strays further is listed
    // The most inconsistencies one evaluator's comparisons may give in one run.
    static constexpr int kInconsistencyCapacity = 501;

    // The random index by matrix order n (index = n), see local_weights.cpp for its source.
    static double RandomIndex(int n);

    // The consistency tests, strict: a CI or CR of exactly 0.15 and a deviation of exactly 3.0
    // do not count.
    static bool IsInconsistent(double ci, double cr) { return ci > kConsistencyLimit || cr > kConsistencyLimit; }
    // A pair's judgment value a against the ratio r = wᵢ / wⱼ of the weights, in both orientations:
    // max(|r − a|, |1/r − 1/a|) > 3.0, so that the verdict does not depend on which of the two
    // children is listed first.
    static bool PairDeviates(double weightRatio, double value);

    // KEO's verdict on one solved matrix of order n (λmax and its weights; upper holds the
    // judgments above the diagonal, row by row, kOpen for a pair left open): whether CI or CR
    // passes the limit and, when one does, the judged pairs (i < j, positions of the children)
    // that deviate. An inconsistent matrix without such a pair is listed as a whole. 評価計算 and the
    // live check of 比較値設定 both judge by it.
    struct Verdict {
        bool inconsistent = false;
        std::vector<std::pair<int, int>> pairs;
    };
    static Verdict JudgeConsistency(int n, double lambdaMax, std::span<const double> weights,
                                    std::span<const double> upper);

    // What ComputeLocalWeights did for the evaluator.
    enum class Outcome {
        Written,          // one level-0 row per child of every objective factor
        NoComparisons,    // no comparison in the task and round: nothing written
        TooManyChildren,  // an objective factor with more than 20 children ("項目数は20までです")
        NotConverged,     // the power method did not converge for an objective factor
    };
    struct Result {
        Outcome outcome = Outcome::Written;
        qint32 objectiveFactor = 0;  // the objective factor of TooManyChildren and NotConverged
    };

    // Reads the comparisons of (task, evaluator, round) from 一対比較 and replaces the evaluator's
    // 評価結果 rows of that task and round by one level-0 row per child of every objective factor
    // (評価値 = local weight, largest sibling 1), appending inconsistent comparisons to the list.
    // The single child of a parent in the task's 要因構成 gets its row with 評価値 1 (it is never
    // compared and never listed).
    // Writes nothing when there is no comparison (NoComparisons). A matrix that power cannot
    // solve (more than 20 children, or no convergence) is listed as (evaluator, objective factor,
    // −1, −1) and ends the evaluator's processing; the rows of the earlier objective factors stay
    // and the result names the objective factor.
    // Stored comparisons that cannot form a matrix (a group whose row count is not n(n−1)/2, a
    // 比較値 that is null, zero or negative) throw keo::Error naming task, evaluator, round and
    // objective factor before anything is written. The delete and the inserts are one
    // transaction, so an error leaves the evaluator's earlier results whole and the list as it was.
    // A full list throws keo::Error (the list keeps its entries of earlier calls).
    Result ComputeLocalWeights(db::Connection& db, qint32 task, qint32 evaluator, qint16 round);

    // The calculation of ComputeLocalWeights without the database: the rows of the single children
    // first, then those of each group in order, appended to rows; inconsistencies of the evaluator
    // appended to the list. A matrix that power cannot solve is listed as a whole and ends the
    // calculation there (rows holds those of the earlier groups). An error (a full list) leaves the
    // list as it was.
    Result Calculate(qint32 evaluator, std::span<const std::pair<qint32, qint32>> singles,
                     std::span<const ComparisonGroup> groups, std::vector<LocalWeightRow>& rows);

    // The matrix for power: (i, j) = value and (j, i) = 1 / value; the diagonal is always 1.
    void SetComparison(int i, int j, double value);
    // The whole leading n × n block from the judgments above the diagonal in display order, (0,1),
    // (0,2), …, (n−2,n−1). A judgment kOpen leaves its pair open: both cells 0 and one more on
    // each of the two diagonal entries (Harker's method), which gives a complete matrix exactly
    // what SetComparison gives.
    static constexpr double kOpen = 0;
    void SetJudgments(int n, std::span<const double> upper);
    // One cell of the matrix, as power reads it.
    void SetMatrixValue(int i, int j, double value);
    double MatrixValue(int i, int j) const { return matrix_.at(i).at(j); }

    // Power method on the leading n × n block of the matrix, starting from (1, 0, …, 0): leaves the
    // eigenvector scaled to a largest component of 1 in Weight(i) and the largest absolute
    // component of matrix × weights (the eigenvalue at convergence) in LambdaMax(). True when the
    // iteration converged within 200 steps or degenerated (λmax ≤ 1e−6); false after 200 steps
    // without convergence, and at once when n > 20. Once the iteration has converged to its
    // tolerance of 1e−6, the eigenvector and eigenvalue are finished by Newton's method to the
    // precision of the arithmetic (about 1e−15).
    bool power(qint16 n);
    double Weight(int i) const { return weights_.at(i); }
    double LambdaMax() const { return lambdaMax_; }

    // The inconsistencies found since the last ClearInconsistencies, in the order they were found.
    std::span<const InconsistencyEntry> Inconsistencies() const { return inconsistencies_; }
    int InconsistencyCount() const { return static_cast<int>(inconsistencies_.size()); }
    void ClearInconsistencies() { inconsistencies_.clear(); }
    // Forgets the entries after the first count (those of an evaluator whose results were undone).
    void TruncateInconsistencies(int count);
    // True when the last ComputeLocalWeights found no comparison in the task and round.
    bool NoComparisons() const { return noComparisons_; }

  private:
    void AppendInconsistency(qint32 evaluator, qint32 objectiveFactor, qint32 rowFactor, qint32 columnFactor);

    std::array<std::array<double, kMatrixSize>, kMatrixSize> matrix_{};
    std::array<double, kMatrixSize> weights_{};
    double lambdaMax_ = 0;
    std::vector<InconsistencyEntry> inconsistencies_;
    std::size_t evaluatorStart_ = 0;  // the first entry of the evaluator being computed
    bool noComparisons_ = false;
};

// The message of an evaluation run when the evaluator has no comparisons, from the task, round and
// evaluator as their selectors show them (" 12:課題名", "2", "3:氏名").
QString NoComparisonsMessage(const QString& taskText, const QString& roundText, const QString& evaluatorText);

}  // namespace keo::evaluation
