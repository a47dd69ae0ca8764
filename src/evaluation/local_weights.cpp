#include "evaluation/local_weights.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/comparison_scale.h"
#include "db/connection.h"
#include "evaluation/principal_eigenvector.h"
#include "evaluation/stored_matrix.h"
#include "platform/error.h"

namespace keo::evaluation {

namespace {

// Orders 0 to 12 (index = the matrix order, as the calculation has always looked it up).
constexpr double kRandomIndex[13] = {0, 0, 0.58, 0.90, 1.12, 1.24, 1.32, 1.41, 1.45, 1.49, 1.49, 1.51, 1.53};

// Orders 13 to 20: the random indexes of Donegan, H. A. and Dodd, F. J., "A note on Saaty's random
// indexes", Mathematical and Computer Modelling 15(10), 1991, pp. 135-137, for those orders.
constexpr double kRandomIndexLarge[8] = {1.4643, 1.4822, 1.4969, 1.5078, 1.5153, 1.5262, 1.5313, 1.5371};

QString DataError(qint32 task, qint32 evaluator, qint16 round, qint32 objectiveFactor, const QString& what) {
    return QStringLiteral(
               "一対比較のデータが正しくないため評価値を計算できません（課題 %1、評価者 %2、比較回数 %3、目的要因 "
               "%4）：%5")
        .arg(task)
        .arg(evaluator)
        .arg(round)
        .arg(objectiveFactor)
        .arg(what);
}

}  // namespace

double LocalWeights::RandomIndex(int n) {
    if (n >= 0 && n <= 12) {
        return kRandomIndex[n];
    }
    if (n >= 13 && n <= kMaxOrder) {
        return kRandomIndexLarge[n - 13];
    }
    throw Error(QStringLiteral("行列の次数 %1 の整合度指標はありません").arg(n));
}

bool LocalWeights::PairDeviates(double weightRatio, double value) {
    return std::max(std::fabs(weightRatio - value), std::fabs(1 / weightRatio - 1 / value)) > kPairDeviationLimit;
}

LocalWeights::Verdict LocalWeights::JudgeConsistency(int n, double lambdaMax, std::span<const double> weights,
                                                     std::span<const double> upper) {
    Verdict verdict;
    if (n < 2) {
        return verdict;  // nothing compared
    }
    const double ci = (lambdaMax - n) / (n - 1);
    verdict.inconsistent = IsInconsistent(ci, ci / RandomIndex(n));
    if (!verdict.inconsistent) {
        return verdict;
    }
    std::size_t p = 0;  // the position of pair (i, j) above the diagonal, row by row
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j, ++p) {
            if (upper[p] != kOpen &&
                PairDeviates(weights[static_cast<std::size_t>(i)] / weights[static_cast<std::size_t>(j)], upper[p])) {
                verdict.pairs.emplace_back(i, j);
            }
        }
    }
    return verdict;
}

void LocalWeights::AppendInconsistency(qint32 evaluator, qint32 objectiveFactor, qint32 rowFactor,
                                       qint32 columnFactor) {
    // The limit is one evaluator's: a large group's run goes on past it, and only an evaluator
    // whose own comparisons overflow it is stopped.
    if (inconsistencies_.size() - evaluatorStart_ >= static_cast<std::size_t>(kInconsistencyCapacity)) {
        throw Error(QStringLiteral("不整合な一対比較が%1件を超えました").arg(kInconsistencyCapacity));
    }
    inconsistencies_.push_back({evaluator, objectiveFactor, rowFactor, columnFactor});
}

void LocalWeights::TruncateInconsistencies(int count) {
    inconsistencies_.resize(std::min(inconsistencies_.size(), static_cast<std::size_t>(std::max(count, 0))));
}

void LocalWeights::SetComparison(int i, int j, double value) {
    matrix_.at(i).at(i) = 1;
    matrix_.at(j).at(j) = 1;
    matrix_.at(i).at(j) = value;
    matrix_.at(j).at(i) = 1 / value;
}

void LocalWeights::SetMatrixValue(int i, int j, double value) {
    matrix_.at(i).at(j) = value;
}

void LocalWeights::SetJudgments(int n, std::span<const double> upper) {
    for (int i = 0; i < n; ++i) {
        matrix_.at(i).at(i) = 1;
    }
    std::size_t p = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double value = upper[p++];
            if (value == kOpen) {
                // Harker's matrix: the open pair counts on the diagonal instead, so that the
                // weights are those the given judgments imply.
                matrix_[i][j] = 0;
                matrix_[j][i] = 0;
                matrix_[i][i] += 1;
                matrix_[j][j] += 1;
            } else {
                matrix_[i][j] = value;
                matrix_[j][i] = 1 / value;
            }
        }
    }
}

bool LocalWeights::power(qint16 n) {
    if (n > kMaxOrder) {
        return false;
    }
    std::array<double, kMatrixSize> y{};
    weights_.fill(0);
    weights_[0] = 1;
    int k = 1;
    bool iterate = true;
    while (k <= kIterationLimit && iterate) {
        for (int i = 0; i < n; ++i) {
            double sum = 0;
            for (int j = 0; j < n; ++j) {
                sum += matrix_[i][j] * weights_[j];
            }
            y[i] = sum;
        }
        lambdaMax_ = std::fabs(y[0]);
        for (int i = 1; i < n; ++i) {
            if (std::fabs(y[i]) > lambdaMax_) {
                lambdaMax_ = std::fabs(y[i]);
            }
        }
        if (lambdaMax_ <= kTolerance) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            y[i] /= lambdaMax_;
        }
        double change = std::fabs(weights_[0] - y[0]);
        for (int i = 1; i < n; ++i) {
            if (std::fabs(weights_[i] - y[i]) > change) {
                change = std::fabs(weights_[i] - y[i]);
            }
        }
        for (int i = 0; i < n; ++i) {
            weights_[i] = y[i];
        }
        if (change <= kTolerance) {
            iterate = false;
        } else {
            ++k;
        }
    }
    if (k > kIterationLimit) {
        return false;
    }
    if (lambdaMax_ > kTolerance) {
        // The iteration has reached the principal eigenvector to within its tolerance; finish it
        // to the last digit, so that equal weights come out equal and no verdict depends on where
        // the iteration happened to stop.
        std::array<double, kMatrixSize * kMatrixSize> flat{};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                flat[static_cast<std::size_t>(i * kMatrixSize + j)] = matrix_[i][j];
            }
        }
        RefinePrincipalEigenvector(flat, kMatrixSize, n, weights_, lambdaMax_);
    }
    return true;
}

std::vector<StoredComparison> ReadComparisons(db::Connection& db, qint32 task, qint32 evaluator, qint16 round,
                                              std::size_t expected) {
    std::vector<StoredComparison> stored;
    stored.reserve(expected);
    db.ForEachRow(QStringLiteral("SELECT 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較値, 比較表示順 "
                                 "FROM 一対比較 WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ? "
                                 "ORDER BY 目的要因番号, 比較表示順"),
                  {task, round, evaluator}, [&](const db::RowView& row) {
                      stored.push_back({row.Int(0), row.Int(1), row.Int(2), row.Value(3), row.Value(4)});
                  });
    return stored;
}

std::vector<ComparisonGroup> GroupComparisons(std::span<const StoredComparison> stored, qint32 task, qint32 evaluator,
                                              qint16 round) {
    std::vector<ComparisonGroup> groups;
    std::vector<std::vector<StoredPair>> pairs;  // of each group
    for (const StoredComparison& comparison : stored) {
        const qint32 objective = comparison.objectiveFactor;
        if (groups.empty() || groups.back().objectiveFactor != objective) {
            groups.push_back(ComparisonGroup{objective, {}, {}, {}, 0});
            pairs.emplace_back();
        }
        const QVariant& value = comparison.value;
        bool numeric = false;
        const double v = value.toDouble(&numeric);
        if (value.isNull()) {
            throw Error(DataError(task, evaluator, round, objective, QStringLiteral("比較値がありません")));
        }
        if (!numeric || !std::isfinite(v)) {
            throw Error(DataError(task, evaluator, round, objective,
                                  QStringLiteral("比較値「%1」は数値ではありません").arg(value.toString())));
        }
        if (v <= 0) {
            throw Error(DataError(task, evaluator, round, objective,
                                  QStringLiteral("比較値 %1 は正の数ではありません").arg(v)));
        }
        if (common::ScaleIndexOf(v) < 0) {
            throw Error(DataError(task, evaluator, round, objective,
                                  QStringLiteral("比較値 %1 は尺度（9～1/9）の値ではありません").arg(v)));
        }
        pairs.back().push_back({comparison.rowFactor, comparison.columnFactor, comparison.displayOrder, v});
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ComparisonGroup& group = groups[g];
        StoredMatrix matrix;
        if (const std::optional<QString> wrong = LayOutStoredPairs(pairs[g], matrix)) {
            throw Error(DataError(task, evaluator, round, group.objectiveFactor, *wrong));
        }
        // Each place of the triangle: the factors of its stored row (as ever for a complete set),
        // or of its children when the pair was left open.
        const bool complete = pairs[g].size() == matrix.upper.size();
        for (int i = 0; i < matrix.order; ++i) {
            for (int j = i + 1; j < matrix.order; ++j) {
                const std::size_t p = group.rowFactors.size();
                group.rowFactors.push_back(complete ? pairs[g][p].rowFactor
                                                    : matrix.children[static_cast<std::size_t>(i)]);
                group.columnFactors.push_back(complete ? pairs[g][p].columnFactor
                                                       : matrix.children[static_cast<std::size_t>(j)]);
            }
        }
        group.values = std::move(matrix.upper);
        group.order = matrix.order;
    }
    return groups;
}

SingleChildren ReadSingleChildren(db::Connection& db, qint32 task) {
    db::Rows single = db.QueryRows(QStringLiteral("SELECT 親要因番号, MIN(子要因番号) FROM 要因構成 WHERE "
                                                  "課題番号 = ? GROUP BY 親要因番号 HAVING COUNT(*) = 1 "
                                                  "ORDER BY 親要因番号"),
                                   {task});
    SingleChildren singles;
    for (; !single.AtEnd(); single.MoveNext()) {
        singles.emplace_back(single.Value(0).toInt(), single.Value(1).toInt());
    }
    return singles;
}

void ReplaceResults(db::Connection& db, qint32 task, qint32 evaluator, qint16 round, std::span<const ResultRow> rows) {
    static const QStringList columns = {QStringLiteral("課題番号"),   QStringLiteral("親要因番号"),
                                        QStringLiteral("子要因番号"), QStringLiteral("評価者番号"),
                                        QStringLiteral("比較回数"),   QStringLiteral("評価値"),
                                        QStringLiteral("レベル"),     QStringLiteral("総合評価値")};
    std::vector<db::Number> values;
    values.reserve(rows.size() * static_cast<std::size_t>(columns.size()));
    for (const ResultRow& row : rows) {
        values.insert(values.end(), {task, row.parent, row.child, evaluator, round, row.value, row.level, row.overall});
    }
    db.InTransaction([&] {
        db.LockSet(db::LockedSet::評価結果, {task, evaluator, round});
        db.ExecuteStatement(
            QStringLiteral("DELETE FROM 評価結果 WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ?"),
            {task, evaluator, round});
        db.AppendNumberRows(QStringLiteral("評価結果"), columns, values);
    });
}

LocalWeights::Result LocalWeights::Calculate(qint32 evaluator, std::span<const std::pair<qint32, qint32>> singles,
                                             std::span<const ComparisonGroup> groups,
                                             std::vector<LocalWeightRow>& rows) {
    const std::size_t countAtEntry = inconsistencies_.size();
    evaluatorStart_ = countAtEntry;
    try {
        // A parent with a single child compares nothing; the child takes the whole weight, so
        // that the roll-up goes on through it to the leaves below.
        for (const auto& [parent, child] : singles) {
            rows.push_back({parent, child, 1});
        }
        for (const ComparisonGroup& group : groups) {
            const int n = group.order;
            if (n <= kMaxOrder) {
                // A pair left open counts in Harker's matrix; a complete one is filled exactly as
                // pair by pair.
                SetJudgments(n, group.values);
            }
            if (!power(static_cast<qint16>(qMin(n, 32767)))) {
                // The rows of the earlier objective factors stay; nothing is added for this one.
                AppendInconsistency(evaluator, group.objectiveFactor, -1, -1);
                return {n > kMaxOrder ? Outcome::TooManyChildren : Outcome::NotConverged, group.objectiveFactor};
            }
            const Verdict verdict = JudgeConsistency(n, lambdaMax_, weights_, group.values);
            for (const auto& [i, j] : verdict.pairs) {
                const std::size_t p = static_cast<std::size_t>(i * n - i * (i + 1) / 2 + (j - i - 1));
                AppendInconsistency(evaluator, group.objectiveFactor, group.rowFactors[p], group.columnFactors[p]);
            }
            if (verdict.inconsistent && verdict.pairs.empty()) {
                AppendInconsistency(evaluator, group.objectiveFactor, -1, -1);
            }
            for (int i = 0; i < n; ++i) {
                const qint32 child = i == 0 ? group.rowFactors[0] : group.columnFactors[i - 1];
                rows.push_back({group.objectiveFactor, child, weights_[i]});
            }
        }
    } catch (...) {
        inconsistencies_.resize(countAtEntry);
        throw;
    }
    return {Outcome::Written, 0};
}

LocalWeights::Result LocalWeights::ComputeLocalWeights(db::Connection& db, qint32 task, qint32 evaluator,
                                                       qint16 round) {
    noComparisons_ = false;
    const std::vector<StoredComparison> stored = ReadComparisons(db, task, evaluator, round);
    if (stored.empty()) {
        noComparisons_ = true;
        return {Outcome::NoComparisons, 0};
    }
    // Every group is read and checked before anything is written: stored data that cannot form a
    // matrix stops the run with the evaluator's earlier results untouched.
    const std::vector<ComparisonGroup> groups = GroupComparisons(stored, task, evaluator, round);

    const std::size_t countAtEntry = inconsistencies_.size();
    Result result;
    try {
        db.InTransaction([&] {
            std::vector<LocalWeightRow> weights;
            result = Calculate(evaluator, ReadSingleChildren(db, task), groups, weights);
            std::vector<ResultRow> rows;
            rows.reserve(weights.size());
            for (const LocalWeightRow& weight : weights) {
                rows.push_back({weight.parent, weight.child, weight.weight, 0, 0});
            }
            ReplaceResults(db, task, evaluator, round, rows);
        });
    } catch (...) {
        // Nothing of this evaluator was written, so the list forgets its entries too.
        inconsistencies_.resize(countAtEntry);
        throw;
    }
    return result;
}

QString NoComparisonsMessage(const QString& taskText, const QString& roundText, const QString& evaluatorText) {
    return QStringLiteral("設定された条件、課題：") + taskText + QStringLiteral(" 比較回数:") + roundText +
           QStringLiteral(" 評価者:") + evaluatorText + QStringLiteral("は一対比較に存在しません");
}

}  // namespace keo::evaluation
