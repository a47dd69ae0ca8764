#include "evaluation/consensus_analysis.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <span>
#include <tuple>

#include "common/convert.h"
#include "common/evaluator_weights.h"
#include "common/judgment_graph.h"
#include "common/names.h"
#include "common/reasons.h"
#include "common/stopping_thresholds.h"
#include "common/text.h"
#include "db/connection.h"
#include "evaluation/consistency_check.h"
#include "evaluation/local_weights.h"
#include "output/group_values.h"
#include "platform/error.h"

namespace keo::evaluation {

namespace {

// Used in error texts only. A factor whose name was not read still shows its number, with nothing
// between the brackets.
QString FactorText(qint32 factor, const QString& name) {
    return common::FormatNumber(factor, QStringLiteral("0000")) + QStringLiteral("（") + name + QStringLiteral("）");
}

// A task's hierarchy: the children of every parent in display order, the parents level by level
// from the task, and an order in which every factor comes after all of its parents.
struct Hierarchy {
    // A factor without children has no entry here, so read it through ChildrenOf, which gives an
    // empty list for it.
    std::map<qint32, std::vector<qint32>> children;
    std::vector<qint32> levelOrder;
    std::vector<qint32> topologicalOrder;

    const std::vector<qint32>& ChildrenOf(qint32 parent) const {
        // The shared empty vector lets the function return a reference in both cases. The
        // reference to a real list stays valid only while the Hierarchy lives and its children are
        // not changed.
        static const std::vector<qint32> none;
        const auto it = children.find(parent);
        return it == children.end() ? none : it->second;
    }
};

// The first column of every row of the query, as numbers.
std::vector<qint32> NumbersOf(db::Connection& db, const QString& sql, const QVariantList& params) {
    std::vector<qint32> numbers;
    for (db::Rows rows = db.QueryRows(sql, params); !rows.AtEnd(); rows.MoveNext()) {
        numbers.push_back(rows.Value(0).toInt());
    }
    return numbers;
}

// The children of every parent of the task's hierarchy in display order.
std::map<qint32, std::vector<qint32>> ReadChildren(db::Connection& db, qint32 task) {
    std::map<qint32, std::vector<qint32>> children;
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 親要因番号, 子要因番号 FROM 要因構成 WHERE 課題番号 = ? "
                                                "ORDER BY 親要因番号, 子要因表示順, 子要因番号"),
                                 {task});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        children[rows.Value(0).toInt()].push_back(rows.Value(1).toInt());
    }
    return children;
}

Hierarchy MakeHierarchy(qint32 task, std::map<qint32, std::vector<qint32>> children) {
    Hierarchy h;
    h.children = std::move(children);
    // Level order: a factor is listed where it is first reached from the task.
    QHash<qint32, bool> seen{{task, true}};
    std::vector<qint32> queue{task};
    QHash<qint32, int> parentsOf;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const qint32 factor = queue[i];
        h.levelOrder.push_back(factor);
        for (qint32 child : h.ChildrenOf(factor)) {
            ++parentsOf[child];
            if (!seen.value(child)) {
                seen[child] = true;
                queue.push_back(child);
            }
        }
    }
    // A factor under several parents is taken once all of them have been taken.
    std::vector<qint32> ready{task};
    while (!ready.empty()) {
        const qint32 factor = ready.back();
        ready.pop_back();
        h.topologicalOrder.push_back(factor);
        for (qint32 child : h.ChildrenOf(factor)) {
            if (--parentsOf[child] == 0) {
                ready.push_back(child);
            }
        }
    }
    return h;
}

// The priorities that reach every factor from start when each parent passes its own on to its
// children in proportion to their local weights (the distributive synthesis).
template <typename LocalWeights>
QHash<qint32, double> Synthesis(const Hierarchy& h, qint32 start, LocalWeights&& localWeights) {
    // Start holds the whole priority of 1. Factors not below start stay at 0 and are skipped, so
    // the same topological order serves for any start. The result holds the intermediate factors
    // as well as the lowest ones.
    QHash<qint32, double> priority{{start, 1.0}};
    for (qint32 parent : h.topologicalOrder) {
        // This value is final here, because the topological order has already taken every parent
        // that adds to it. In another order a factor would pass on only part of its priority.
        const double own = priority.value(parent);
        if (own <= 0 || h.ChildrenOf(parent).empty()) {
            continue;
        }
        const std::vector<std::pair<qint32, double>> weights = localWeights(parent);
        double sum = 0;
        for (const auto& [child, weight] : weights) {
            sum += weight;
        }
        // Without positive weights the priority stops at this parent, and the factors below it get
        // nothing from it. Callers therefore rescale the result over the final-level factors and
        // check for zero.
        if (sum <= 0) {
            continue;
        }
        for (const auto& [child, weight] : weights) {
            // Dividing by the sum means the weights may come in any scale. A parent holding 0.5
            // with weights 1 and 3 passes on 0.125 and 0.375. The += gathers the shares of a child
            // that has several parents.
            priority[child] += own * weight / sum;
        }
    }
    return priority;
}

// The local weights of the rounds so far, sorted by round, parent, evaluator and child.
using LocalEntry = StoredLocalWeight;
using LocalEntries = std::span<const LocalEntry>;

bool LocalLess(const LocalEntry& a, const LocalEntry& b) {
    return std::tie(a.round, a.parent, a.evaluator, a.child) < std::tie(b.round, b.parent, b.evaluator, b.child);
}

// Sorts the entries in place; of a link given twice the one given last stays.
void SortLocalEntries(std::vector<LocalEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), LocalLess);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && !LocalLess(entries[kept - 1], entries[i])) {
            entries[kept - 1] = entries[i];
        } else {
            entries[kept++] = entries[i];
        }
    }
    entries.resize(kept);
}

// The local weights (レベル 0 and 1 of 評価結果) of the rounds so far, read evaluator by evaluator.
std::vector<LocalEntry> ReadLocalWeights(db::Connection& db, qint32 task, qint16 round) {
    const std::vector<qint32> evaluators =
        NumbersOf(db,
                  QStringLiteral("SELECT DISTINCT 評価者番号 FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 <= ? AND "
                                 "レベル <> 2"),
                  {task, round});
    // Room for all of them at once: a vector grown row by row would hold up to twice as much.
    std::vector<LocalEntry> entries;
    entries.reserve(static_cast<std::size_t>(
        db.QueryRows(
              QStringLiteral("SELECT COUNT(*) FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 <= ? AND レベル <> 2"),
              {task, round})
            .Value(0)
            .toLongLong()));
    for (qint32 evaluator : evaluators) {
        db::Rows rows = db.QueryRows(QStringLiteral("SELECT 比較回数, 親要因番号, 子要因番号, 評価値 FROM 評価結果 "
                                                    "WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 <= ? "
                                                    "AND レベル <> 2"),
                                     {task, evaluator, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            entries.push_back({static_cast<qint16>(rows.Value(0).toInt()), rows.Value(1).toInt(), evaluator,
                               rows.Value(2).toInt(), common::NullToZero(rows.Value(3)).toDouble()});
        }
    }
    SortLocalEntries(entries);
    return entries;
}

// The local weights by round, parent and evaluator, sorted once when they are not.
class LocalWeightTable {
  public:
    explicit LocalWeightTable(std::vector<LocalEntry> entries) : entries_(std::move(entries)) {
        const auto outOfOrder = [](const LocalEntry& a, const LocalEntry& b) { return !LocalLess(a, b); };
        if (std::adjacent_find(entries_.begin(), entries_.end(), outOfOrder) != entries_.end()) {
            SortLocalEntries(entries_);
        }
    }
    // Lets the entries go once they are no longer asked for.
    void Release() { entries_ = {}; }
    // The weights under parent in round r, by evaluator and child.
    LocalEntries Of(qint16 r, qint32 parent) const {
        const auto [first, last] =
            std::equal_range(entries_.begin(), entries_.end(), LocalEntry{r, parent, 0, 0, 0},
                             [](const LocalEntry& a, const LocalEntry& b) {
                                 return std::tie(a.round, a.parent) < std::tie(b.round, b.parent);
                             });
        return {first, last};
    }
    // The weights of one evaluator among those of a parent, by child.
    static LocalEntries OfEvaluator(LocalEntries entries, qint32 evaluator) {
        const auto [first, last] =
            std::equal_range(entries.begin(), entries.end(), LocalEntry{0, 0, evaluator, 0, 0},
                             [](const LocalEntry& a, const LocalEntry& b) { return a.evaluator < b.evaluator; });
        return {first, last};
    }

  private:
    std::vector<LocalEntry> entries_;
};

// The group's local weights: parent → (child, weight), the children in display order.
using GroupWeights = QHash<qint32, std::vector<std::pair<qint32, double>>>;

// The evaluators' local priorities under parent, evaluator by evaluator (the entries of one round
// and parent), of those who have a weight for every child; each set normalised to sum 1.
std::vector<std::vector<double>> CompleteSets(LocalEntries entries, const std::vector<qint32>& children) {
    std::vector<std::vector<double>> sets;
    for (auto from = entries.begin(); from != entries.end();) {
        auto to = from;
        while (to != entries.end() && to->evaluator == from->evaluator) {
            ++to;
        }
        std::vector<double> set;
        for (qint32 child : children) {
            const auto it =
                std::lower_bound(from, to, child, [](const LocalEntry& e, qint32 c) { return e.child < c; });
            if (it == to || it->child != child) {
                break;
            }
            set.push_back(it->value);
        }
        if (set.size() == children.size()) {
            sets.push_back(set);
        }
        from = to;
    }
    return sets;
}

// The principal eigenvector of the n × n reciprocal matrix whose upper triangle is given row by
// row, by the power method of the evaluation, rescaled from a largest component of 1 to a sum of 1.
// A pair nobody judged (LocalWeights::kOpen) counts as in an evaluator's matrix: Harker's.
// The power method takes at most LocalWeights::kMaxOrder children; a larger parent, or a matrix on
// which it does not converge, is told with the parent's name.
std::vector<double> GroupEigenvector(std::size_t n, const std::vector<double>& upperTriangle,
                                     const QString& parentText) {
    if (n > static_cast<std::size_t>(LocalWeights::kMaxOrder)) {
        throw Error(QStringLiteral("要因 %1 の子要因が %2 個あります。項目数は%3までのため、合意度を分析できません。")
                        .arg(parentText)
                        .arg(n)
                        .arg(LocalWeights::kMaxOrder));
    }
    LocalWeights power;
    power.SetJudgments(static_cast<int>(n), upperTriangle);
    if (!Connected(Judgments{static_cast<int>(n), upperTriangle}) || !power.power(static_cast<qint16>(n))) {
        throw Error(QStringLiteral("要因 %1 の一対比較の幾何平均から重みを求められないため、合意度を分析できません。")
                        .arg(parentText));
    }
    std::vector<double> weights(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        weights[i] = power.Weight(static_cast<int>(i));
        sum += weights[i];
    }
    for (double& w : weights) {
        w /= sum;
    }
    return weights;
}

// The comparisons of the round under every parent with two or more children, read evaluator by
// evaluator (only one evaluator's rows are held at a time).
ParentJudgments ReadJudgments(db::Connection& db, qint32 task, qint16 round, const Hierarchy& h,
                              const std::vector<qint32>& evaluators) {
    ParentJudgments result;
    for (qint32 parent : h.levelOrder) {
        const std::size_t c = h.ChildrenOf(parent).size();
        if (c >= 2) {
            result[parent].reserve(evaluators.size() * (c * (c - 1) / 2));
        }
    }
    using Pairs = std::map<std::pair<qint32, qint32>, double>;  // (row, column) → 比較値
    QHash<qint32, Pairs> judgments;                             // parent → the evaluator's pairs
    for (qint32 evaluator : evaluators) {
        judgments.clear();
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較値 "
                                        "FROM 一対比較 WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ?"),
                         {task, evaluator, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            judgments[rows.Value(0).toInt()][{rows.Value(1).toInt(), rows.Value(2).toInt()}] =
                common::NullToZero(rows.Value(3)).toDouble();
        }
        rows.Close();
        for (auto& [parent, upper] : result) {
            const std::vector<qint32>& children = h.ChildrenOf(parent);
            const std::size_t c = children.size();
            const auto found = judgments.constFind(parent);
            static const Pairs none;
            const Pairs& pairs = found == judgments.constEnd() ? none : *found;
            const std::size_t from = upper.size();
            // Comparisons of an earlier structure stay out: every stored pair is one of the children's.
            std::size_t matched = 0;
            for (std::size_t i = 0; i < c; ++i) {
                for (std::size_t j = i + 1; j < c; ++j) {
                    const auto forward = pairs.find({children[i], children[j]});
                    const auto backward = pairs.find({children[j], children[i]});
                    const double v = forward != pairs.end()    ? forward->second
                                     : backward != pairs.end() ? 1 / backward->second
                                                               : 0;
                    matched += v > 0 ? 1 : 0;
                    upper.push_back(v);
                }
            }
            if (matched != pairs.size()) {
                std::fill(upper.begin() + static_cast<std::ptrdiff_t>(from), upper.end(), 0.0);
            }
        }
    }
    return result;
}

// The group's local weights under every parent (AIJ): the geometric mean of the judgments of each
// pair over the evaluators who gave it (a pair left open counts for nobody, and the weights of those
// who gave it are taken as they stand), then the principal eigenvector; a pair nobody gave stays
// open in the group's matrix. An evaluator's judgments count under a parent only when the pairs it
// gave connect all of the children, as the entry stores them.
GroupWeights GroupJudgmentWeights(const Hierarchy& h, const ParentJudgments& judgments,
                                  const std::vector<double>& evaluatorWeights, const QHash<qint32, QString>& names) {
    struct ParentMeans {
        std::size_t c = 0;
        std::vector<output::GeometricMean> means;  // the upper triangle, row by row
        int contributing = 0;
    };
    QHash<qint32, ParentMeans> accumulated;
    for (const auto& [parent, upper] : judgments) {
        const std::size_t c = h.ChildrenOf(parent).size();
        if (c < 2) {
            continue;
        }
        ParentMeans& parentMeans = accumulated[parent];
        parentMeans.c = c;
        const std::size_t pairs = c * (c - 1) / 2;
        parentMeans.means.resize(pairs);
        const std::size_t k = evaluatorWeights.size();
        if (upper.size() != k * pairs) {
            throw Error(QStringLiteral("要因 %1 の一対比較が評価者 %2 人分ではないため、合意度を分析できません。")
                            .arg(FactorText(parent, names.value(parent)))
                            .arg(k));
        }
        const auto at = [c](std::size_t i, std::size_t j) { return i * (2 * c - i - 1) / 2 + (j - i - 1); };
        for (std::size_t e = 0; e < k; ++e) {
            const std::span<const double> own(upper.data() + e * pairs, pairs);
            if (!common::UnconnectedPositions(static_cast<int>(c), [&](int i, int j) {
                     return own[at(static_cast<std::size_t>(i), static_cast<std::size_t>(j))] > 0;
                 }).empty()) {
                continue;
            }
            ++parentMeans.contributing;
            for (std::size_t p = 0; p < pairs; ++p) {
                if (own[p] > 0) {
                    parentMeans.means[p].Add(own[p], evaluatorWeights[e]);
                }
            }
        }
    }
    GroupWeights groupWeights;
    for (qint32 parent : h.levelOrder) {
        const std::vector<qint32>& children = h.ChildrenOf(parent);
        if (children.empty()) {
            continue;
        }
        std::vector<std::pair<qint32, double>>& weights = groupWeights[parent];
        if (children.size() == 1) {
            weights.push_back({children.front(), 1.0});
            continue;
        }
        const auto found = accumulated.constFind(parent);
        if (found == accumulated.constEnd() || found->contributing == 0) {
            // Nobody compared these children (the hierarchy changed after the round): the
            // evaluation did not reach them either, so the group passes nothing on here.
            continue;
        }
        const std::size_t c = found->c;
        std::vector<double> matrix;  // the upper triangle, row by row
        for (const output::GeometricMean& mean : found->means) {
            matrix.push_back(mean.Count() > 0 ? mean.Value() : LocalWeights::kOpen);
        }
        const std::vector<double> vector = GroupEigenvector(c, matrix, FactorText(parent, names.value(parent)));
        for (std::size_t i = 0; i < c; ++i) {
            weights.push_back({children[i], vector[i]});
        }
    }
    return groupWeights;
}

// The range of every factor's aggregated individual priority (sum 1) and of its rank when any one
// evaluator is left out. The evaluators' priorities are factors[i].individual.
void LeaveOneOut(std::vector<FactorPriority>& factors, const std::vector<double>& weights) {
    const std::size_t k = weights.size();
    const std::size_t n = factors.size();
    // Each factor's weighted logarithms and their sum once: leaving an evaluator out subtracts its
    // own term, so the whole is linear in the evaluators.
    std::vector<double> logs(n * k);
    std::vector<double> sumOfLogs(n, 0);
    double sumOfWeights = 0;
    for (std::size_t e = 0; e < k; ++e) {
        sumOfWeights += weights[e];
    }
    for (std::size_t i = 0; i < n; ++i) {
        factors[i].leaveOneOutMinimum = std::numeric_limits<double>::max();
        factors[i].leaveOneOutMaximum = 0;
        factors[i].leaveOneOutBestRank = static_cast<int>(n);
        factors[i].leaveOneOutWorstRank = 1;
        for (std::size_t e = 0; e < k; ++e) {
            logs[i * k + e] = weights[e] * std::log(factors[i].individual[e]);
            sumOfLogs[i] += logs[i * k + e];
        }
    }
    std::vector<double> without(n);
    for (std::size_t left = 0; left < k; ++left) {
        const double rest = sumOfWeights - weights[left];
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            without[i] = std::exp((sumOfLogs[i] - logs[i * k + left]) / rest);
            sum += without[i];
        }
        for (double& p : without) {
            p /= sum;
        }
        const std::vector<int> ranks = CompetitionRanks(without);
        for (std::size_t i = 0; i < n; ++i) {
            FactorPriority& f = factors[i];
            f.leaveOneOutMinimum = std::min(f.leaveOneOutMinimum, without[i]);
            f.leaveOneOutMaximum = std::max(f.leaveOneOutMaximum, without[i]);
            f.leaveOneOutBestRank = std::min(f.leaveOneOutBestRank, ranks[i]);
            f.leaveOneOutWorstRank = std::max(f.leaveOneOutWorstRank, ranks[i]);
        }
    }
}

// Per child of the task, the smallest change of its group weight at which the first place changes.
std::vector<WeightThreshold> Thresholds(const Hierarchy& h, qint32 task, const GroupWeights& groupWeights,
                                        const std::vector<qint32>& factors, const QHash<qint32, QString>& names) {
    const std::size_t n = factors.size();
    std::vector<WeightThreshold> thresholds;
    const std::vector<qint32>& top = h.ChildrenOf(task);
    std::vector<double> topWeights;
    std::vector<std::vector<double>> contributions(n, std::vector<double>(top.size(), 0));
    for (std::size_t j = 0; j < top.size(); ++j) {
        double weight = 0;
        for (const auto& [child, w] : groupWeights.value(task)) {
            // Looks the child up by number. If the group has no weights under the task, the weight
            // stays 0.
            weight += child == top[j] ? w : 0;
        }
        topWeights.push_back(weight);
        // Starts with priority 1 at one child of the task, so each contribution is what a
        // final-level factor gets per unit of that child's weight. A factor's group priority is
        // then the sum of weight times contribution over the children, and a weight can be varied
        // without another synthesis. The task itself passes nothing on here.
        const QHash<qint32, double> below = Synthesis(h, top[j], [&](qint32 parent) {
            return parent == task ? std::vector<std::pair<qint32, double>>{} : groupWeights.value(parent);
        });
        for (std::size_t i = 0; i < n; ++i) {
            contributions[i][j] = below.value(factors[i]);
        }
    }
    for (std::size_t j = 0; j < top.size(); ++j) {
        WeightThreshold t;
        t.factor = top[j];
        t.name = names.value(top[j]);
        t.weight = topWeights[j];
        // When no change of this weight brings another factor to first place, change and the new
        // first factor keep their defaults. The index newFirst refers to the rows of
        // contributions, which follow factors.
        if (const std::optional<WeightChange> change =
                FirstPlaceThreshold(topWeights, contributions, static_cast<int>(j))) {
            t.change = change->change;
            t.newFirst = factors[change->newFirst];
            t.newFirstName = names.value(t.newFirst);
        }
        thresholds.push_back(t);
    }
    return thresholds;
}

// The weight of each of the evaluators in the task.
std::vector<double> WeightsOf(db::Connection& db, qint32 task, const std::vector<qint32>& evaluators) {
    const common::EvaluatorWeights weightOf = common::EvaluatorWeights::Read(db, task);
    std::vector<double> weights;
    weights.reserve(evaluators.size());
    for (qint32 evaluator : evaluators) {
        weights.push_back(weightOf.Of(evaluator));
    }
    return weights;
}

// Every weight is a positive number, as the geometric means take it: an evaluator of weight 0
// would have no say yet still count, and leaving out one would divide by nothing. evaluators names
// them when given.
void CheckWeights(const std::vector<qint32>& evaluators, const std::vector<double>& weights) {
    for (std::size_t e = 0; e < weights.size(); ++e) {
        if (!(weights[e] > 0) || !std::isfinite(weights[e])) {
            const QString who =
                e < evaluators.size()
                    ? QStringLiteral("評価者 %1 の重み").arg(common::FormatNumber(evaluators[e], QStringLiteral("000")))
                    : QStringLiteral("前回の評価者の重み");
            throw Error(QStringLiteral("%1が正の数でないため、合意度を分析できません。").arg(who));
        }
    }
}

// The evaluators with overall results in the round, ascending.
std::vector<qint32> EvaluatorsWithResults(db::Connection& db, qint32 task, qint16 round) {
    return NumbersOf(db,
                     QStringLiteral("SELECT DISTINCT 評価者番号 FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 = ? AND "
                                    "レベル = 2 ORDER BY 評価者番号"),
                     {task, round});
}

}  // namespace

std::vector<qint16> RoundsWithResults(db::Connection& db, qint32 task) {
    std::vector<qint16> rounds;
    for (qint32 r : NumbersOf(db,
                              QStringLiteral("SELECT DISTINCT 比較回数 FROM 評価結果 WHERE 課題番号 = ? AND レベル = 2 "
                                             "ORDER BY 比較回数"),
                              {task})) {
        rounds.push_back(static_cast<qint16>(r));
    }
    return rounds;
}

std::optional<SensitivityBasis> ReadSensitivityBasis(db::Connection& db, qint32 task, qint16 round, qint32 parent) {
    const std::vector<qint32> evaluators = EvaluatorsWithResults(db, task, round);
    const std::vector<qint32> factors =
        NumbersOf(db,
                  QStringLiteral("SELECT DISTINCT 子要因番号 FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 = ? AND "
                                 "レベル = 2 ORDER BY 子要因番号"),
                  {task, round});
    const Hierarchy h = MakeHierarchy(task, ReadChildren(db, task));
    if (evaluators.empty() || h.ChildrenOf(parent).size() < 2) {
        return std::nullopt;
    }
    QHash<qint32, QString> names;
    for (const auto& [p, children] : h.children) {
        names[p] = common::FactorName(db, p);
        for (qint32 child : children) {
            names[child] = common::FactorName(db, child);
        }
    }
    const GroupWeights groupWeights =
        GroupJudgmentWeights(h, ReadJudgments(db, task, round, h, evaluators), WeightsOf(db, task, evaluators), names);
    if (groupWeights.value(parent).empty()) {
        return std::nullopt;  // nobody compared its children in the round
    }
    const auto groupWeightsOf = [&](qint32 p) { return groupWeights.value(p); };
    const QHash<qint32, double> global = Synthesis(h, task, groupWeightsOf);
    SensitivityBasis b;
    b.parent = parent;
    b.parentName = names.value(parent);
    b.factors = factors;
    for (qint32 factor : factors) {
        b.factorNames.push_back(names.value(factor));
    }
    b.through.assign(factors.size(), {});
    b.rest.assign(factors.size(), 0);
    for (std::size_t i = 0; i < factors.size(); ++i) {
        b.rest[i] = global.value(factors[i]);
    }
    for (const auto& [child, weight] : groupWeights.value(parent)) {
        b.children.push_back(child);
        b.childNames.push_back(names.value(child));
        b.weights.push_back(weight);
        const QHash<qint32, double> below = Synthesis(h, child, groupWeightsOf);
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const double through = global.value(parent) * below.value(factors[i]);
            b.through[i].push_back(through);
            b.rest[i] -= weight * through;
        }
    }
    return b;
}

std::map<qint32, std::map<qint32, double>> ReadGroupWeightsOfRound(db::Connection& db, qint32 task, qint16 round) {
    std::map<qint32, std::map<qint32, double>> result;
    const std::vector<qint32> evaluators = EvaluatorsWithResults(db, task, round);
    const Hierarchy h = MakeHierarchy(task, ReadChildren(db, task));
    bool anyParent = false;
    for (const auto& [parent, children] : h.children) {
        anyParent = anyParent || children.size() >= 2;
    }
    if (evaluators.empty() || !anyParent) {
        return result;
    }
    const QHash<qint32, QString> names = common::FactorNameTable(db);
    const GroupWeights groupWeights =
        GroupJudgmentWeights(h, ReadJudgments(db, task, round, h, evaluators), WeightsOf(db, task, evaluators), names);
    for (const auto& [parent, children] : h.children) {
        if (children.size() < 2) {
            continue;
        }
        for (const auto& [child, weight] : groupWeights.value(parent)) {
            result[parent][child] = weight;
        }
    }
    return result;
}

ConsensusInput ReadConsensusInput(db::Connection& db, qint32 task, qint16 round, SubgroupBy by) {
    ConsensusInput in;
    in.task = task;
    in.round = round;
    in.by = by;

    // The final-level factors' overall values of the round, evaluator by evaluator.
    in.evaluators = EvaluatorsWithResults(db, task, round);
    if (in.evaluators.size() < 2) {
        return in;
    }
    const std::vector<qint32>& evaluators = in.evaluators;
    const std::size_t k = evaluators.size();
    struct OverallEntry {
        qint32 factor;
        std::size_t evaluator;  // index into evaluators
        double value;
    };
    std::vector<OverallEntry> overall;
    for (std::size_t e = 0; e < k; ++e) {
        db::Rows rows = db.QueryRows(QStringLiteral("SELECT 子要因番号, 総合評価値 FROM 評価結果 WHERE 課題番号 = ? "
                                                    "AND 評価者番号 = ? AND 比較回数 = ? AND レベル = 2"),
                                     {task, evaluators[e], round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            const QString what = QStringLiteral("評価者 %1 の要因 %2 の総合評価値")
                                     .arg(common::FormatNumber(evaluators[e], QStringLiteral("000")),
                                          common::FormatNumber(rows.Value(0).toInt(), QStringLiteral("0000")));
            overall.push_back({rows.Value(0).toInt(), e, common::StoredNumber(rows.Value(1), what)});
        }
    }
    for (const OverallEntry& entry : overall) {
        in.factors.push_back(entry.factor);
    }
    std::sort(in.factors.begin(), in.factors.end());
    in.factors.erase(std::unique(in.factors.begin(), in.factors.end()), in.factors.end());
    const std::size_t n = in.factors.size();
    in.overall.assign(k * n, std::numeric_limits<double>::quiet_NaN());
    for (const OverallEntry& entry : overall) {
        const std::size_t i = static_cast<std::size_t>(
            std::lower_bound(in.factors.begin(), in.factors.end(), entry.factor) - in.factors.begin());
        in.overall[entry.evaluator * n + i] = entry.value;
    }
    overall.clear();
    overall.shrink_to_fit();

    {
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT 要因番号, 要因名 FROM 要因 WHERE 要因番号 = ? OR 要因番号 IN "
                                        "(SELECT 子要因番号 FROM 要因構成 WHERE 課題番号 = ?)"),
                         {task, task});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            in.factorNames[rows.Value(0).toInt()] = common::NullToEmpty(rows.Value(1));
        }
        in.taskName = in.factorNames.value(task);
        QHash<qint32, QString> people;
        db::Rows evaluatorRows = db.QueryRows(
            QStringLiteral("SELECT 評価者番号, 評価者氏名 FROM 評価者 WHERE 評価者番号 IN (SELECT 評価者番号 FROM "
                           "評価結果 WHERE 課題番号 = ? AND 比較回数 = ? AND レベル = 2)"),
            {task, round});
        for (; !evaluatorRows.AtEnd(); evaluatorRows.MoveNext()) {
            people[evaluatorRows.Value(0).toInt()] = common::NullToEmpty(evaluatorRows.Value(1));
        }
        for (qint32 evaluator : evaluators) {
            in.evaluatorNames.push_back(people.value(evaluator));
        }
    }
    in.evaluatorWeights = WeightsOf(db, task, evaluators);

    in.children = ReadChildren(db, task);
    const Hierarchy h = MakeHierarchy(task, in.children);
    in.localWeights = ReadLocalWeights(db, task, round);
    for (qint16 r : RoundsWithResults(db, task)) {
        if (r <= round) {
            in.rounds.push_back(r);
        }
    }
    in.judgments = ReadJudgments(db, task, round, h, evaluators);
    if (by != SubgroupBy::None) {
        in.subgroupKeys = ReadSubgroupKeys(db, task, evaluators, by);
    }

    in.stoppingThresholds = common::ReadStoppingThresholds(db, task);
    in.reasons = common::CountReasons(db, task, round);
    qint16 previous = 0;
    for (qint16 r : in.rounds) {
        previous = r < round ? r : previous;
    }
    if (previous >= 1 && !in.judgments.empty()) {
        const std::vector<qint32> before = EvaluatorsWithResults(db, task, previous);
        in.previousWeights = WeightsOf(db, task, before);
        in.previousJudgments = ReadJudgments(db, task, previous, h, before);
    }
    return in;
}

ConsensusAnalysis CalculateConsensus(ConsensusInput in) {
    ConsensusAnalysis a;
    a.task = in.task;
    a.round = in.round;
    const qint32 task = in.task;
    const qint16 round = in.round;
    const std::vector<qint32>& evaluators = in.evaluators;
    if (evaluators.empty()) {
        a.status = ConsensusAnalysis::Status::NoResults;
        return a;
    }
    if (evaluators.size() == 1) {
        a.status = ConsensusAnalysis::Status::OneEvaluator;
        return a;
    }
    const std::size_t k = evaluators.size();
    const std::vector<qint32>& factors = in.factors;
    const std::size_t n = factors.size();
    if (in.evaluatorNames.size() != k || in.evaluatorWeights.size() != k || in.overall.size() != k * n ||
        (in.by != SubgroupBy::None && in.subgroupKeys.size() != k)) {
        throw Error(
            QStringLiteral("合意度分析の評価者 %1 人に対して、氏名・重み・総合評価値の数が合いません。").arg(k));
    }
    a.status = ConsensusAnalysis::Status::Done;
    a.evaluators = evaluators;
    a.taskName = in.factorNames.value(task);
    a.evaluatorNames = in.evaluatorNames;
    const QHash<qint32, QString>& names = in.factorNames;

    const std::vector<double>& weights = in.evaluatorWeights;
    CheckWeights(evaluators, weights);
    for (std::size_t e = 0; e < k; ++e) {
        if (weights[e] != 1) {
            a.unequalWeights.push_back({evaluators[e], in.evaluatorNames[e], weights[e]});
        }
    }
    std::vector<std::vector<double>> values(k, std::vector<double>(n, 0));  // values[evaluator][factor]
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t e = 0; e < k; ++e) {
            const double value = in.overall[e * n + i];
            if (std::isnan(value) || !(value > 0)) {
                throw Error(QStringLiteral("評価者 %1 の要因 %2 の総合評価値が%3ため、合意度を分析できません。")
                                .arg(common::FormatNumber(evaluators[e], QStringLiteral("000")),
                                     FactorText(factors[i], names.value(factors[i])),
                                     std::isnan(value) ? QStringLiteral("ない") : QStringLiteral("0 以下の")));
            }
            values[e][i] = value;
        }
    }
    in.overall = {};

    const Hierarchy h = MakeHierarchy(task, std::move(in.children));

    // The group's local weights (aggregated judgments) of this round and of the previous one first:
    // the comparisons are let go before the rest of the analysis needs room.
    CheckWeights({}, in.previousWeights);
    const GroupWeights groupWeights = GroupJudgmentWeights(h, in.judgments, weights, names);
    in.judgments = {};
    const bool anyParent = std::any_of(h.levelOrder.begin(), h.levelOrder.end(),
                                       [&h](qint32 parent) { return h.ChildrenOf(parent).size() >= 2; });
    const GroupWeights previousGroupWeights =
        anyParent ? GroupJudgmentWeights(h, in.previousJudgments, in.previousWeights, names) : GroupWeights();
    in.previousJudgments = {};

    // Local weights of every round so far; the rounds that have overall results.
    LocalWeightTable local(std::move(in.localWeights));
    for (qint16 r : in.rounds) {
        if (r <= round) {
            a.rounds.push_back(r);
        }
    }

    // 1. S* per parent factor, in this round and the rounds before; each evaluator's complete set of
    // this round for the subgroups.
    std::vector<std::vector<std::optional<std::vector<double>>>> localSets;
    for (qint32 parent : h.levelOrder) {
        const std::vector<qint32>& children = h.ChildrenOf(parent);
        if (children.size() < 2) {
            continue;
        }
        ParentConsensus p;
        p.parent = parent;
        p.name = names.value(parent);
        p.children = static_cast<int>(children.size());
        for (qint16 r : a.rounds) {
            const std::vector<std::vector<double>> sets = CompleteSets(local.Of(r, parent), children);
            std::optional<double> s;
            if (sets.size() >= 2) {
                s = ConsensusIndicator(sets);
            }
            p.history.push_back(s);
            if (r == round) {
                p.evaluators = static_cast<int>(sets.size());
                p.sStar = s;
            } else if (s) {
                p.previous = s;
            }
        }
        a.parents.push_back(p);
        std::vector<std::optional<std::vector<double>>>& own = localSets.emplace_back();
        const LocalEntries thisRound = local.Of(round, parent);
        for (qint32 evaluator : evaluators) {
            const std::vector<std::vector<double>> set =
                CompleteSets(LocalWeightTable::OfEvaluator(thisRound, evaluator), children);
            own.push_back(set.empty() ? std::nullopt : std::optional<std::vector<double>>(set.front()));
        }
    }

    // 2. Kendall's W of the final ranking.
    a.kendallW = KendallW(values);

    // 3. KEO's coefficients: the geometric means of the overall values (largest 1 at every level).
    std::vector<double> coefficients(n);
    for (std::size_t i = 0; i < n; ++i) {
        output::GeometricMean mean;
        for (std::size_t e = 0; e < k; ++e) {
            mean.Add(values[e][i], weights[e]);
        }
        coefficients[i] = mean.Value();
    }

    // 4. Group priorities: KEO's coefficients, aggregated individual priorities and judgments.
    a.factors.resize(n);
    std::vector<double> aip(n, 0), aij(n, 0);
    std::vector<output::GeometricMean> aipMeans(n);
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].factor = factors[i];
        a.factors[i].name = names.value(factors[i]);
        a.factors[i].coefficient = coefficients[i];
    }
    for (std::size_t e = 0; e < k; ++e) {
        const qint32 evaluator = evaluators[e];
        const QHash<qint32, double> priority = Synthesis(h, task, [&](qint32 parent) {
            std::vector<std::pair<qint32, double>> parentWeights;
            for (const LocalEntry& entry : LocalWeightTable::OfEvaluator(local.Of(round, parent), evaluator)) {
                parentWeights.emplace_back(entry.child, entry.value);
            }
            return parentWeights;
        });
        double sum = 0;
        for (qint32 factor : factors) {
            sum += priority.value(factor);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double p = sum > 0 ? priority.value(factors[i]) / sum : 0;
            if (!(p > 0)) {
                throw Error(QStringLiteral("評価者 %1 の評価値から要因 %2 の優先度を求められません。")
                                .arg(common::FormatNumber(evaluator, QStringLiteral("000")),
                                     FactorText(factors[i], names.value(factors[i]))));
            }
            a.factors[i].individual.push_back(p);
            aipMeans[i].Add(p, weights[e]);
        }
    }
    double aipSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        aip[i] = aipMeans[i].Value();
        aipSum += aip[i];
    }

    local.Release();

    const auto groupWeightsOf = [&](qint32 parent) { return groupWeights.value(parent); };
    const QHash<qint32, double> groupPriority = Synthesis(h, task, groupWeightsOf);
    double aijSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        aij[i] = groupPriority.value(factors[i]);
        aijSum += aij[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].aip = aip[i] / aipSum;
        a.factors[i].aij = aijSum > 0 ? aij[i] / aijSum : 0;
        aip[i] = a.factors[i].aip;
        aij[i] = a.factors[i].aij;
    }
    const std::vector<int> coefficientRanks = CompetitionRanks(coefficients);
    const std::vector<int> aipRanks = CompetitionRanks(aip);
    const std::vector<int> aijRanks = CompetitionRanks(aij);
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].coefficientRank = coefficientRanks[i];
        a.factors[i].aipRank = aipRanks[i];
        a.factors[i].aijRank = aijRanks[i];
    }
    a.firstFactor = factors[DescendingOrder(aij).front()];

    // 5. Distance of each evaluator's priorities to the aggregated individual priorities, both
    // summing to 1: an evaluator who ends with the group's priorities is at distance 0 however it
    // weighted the criteria on the way (the overall values, largest 1 at every level, would carry
    // those weights into the comparison).
    for (std::size_t e = 0; e < k; ++e) {
        double distance = 0;
        for (std::size_t i = 0; i < n; ++i) {
            distance += std::abs(std::log(a.factors[i].individual[e] / a.factors[i].aip));
        }
        a.distances.push_back({evaluators[e], a.evaluatorNames[e], distance / static_cast<double>(n)});
    }
    std::stable_sort(a.distances.begin(), a.distances.end(),
                     [](const EvaluatorDistance& x, const EvaluatorDistance& y) { return x.distance > y.distance; });

    // 6. Robustness: any one evaluator left out, and the weight of each child of the task changed
    // until the first place changes.
    LeaveOneOut(a.factors, weights);
    std::vector<std::vector<double>> priorities(k, std::vector<double>(n));
    for (std::size_t e = 0; e < k; ++e) {
        for (std::size_t i = 0; i < n; ++i) {
            priorities[e][i] = a.factors[i].individual[e];
        }
    }
    const std::vector<FactorUncertainty> uncertainty = BootstrapEvaluators(values, priorities, weights);
    if (in.by != SubgroupBy::None) {
        a.subgroups = AnalyseSubgroups(in.by, evaluators, in.subgroupKeys, weights, localSets, priorities);
    }
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].uncertainty = uncertainty[i];
    }
    a.thresholds = Thresholds(h, task, groupWeights, factors, names);

    // 7. Whether the rounds may stop: the group's weights of this round against the previous one's.
    std::map<qint32, std::map<qint32, double>> now, before;
    if (!a.parents.empty()) {
        for (const auto& [parent, children] : h.children) {
            if (children.size() < 2) {
                continue;
            }
            for (const auto& [child, weight] : groupWeights.value(parent)) {
                now[parent][child] = weight;
            }
            for (const auto& [child, weight] : previousGroupWeights.value(parent)) {
                before[parent][child] = weight;
            }
        }
    }
    a.stopping = JudgeStopping(a, in.stoppingThresholds, in.reasons, now, before);
    return a;
}

ConsensusAnalysis AnalyseConsensus(db::Connection& db, qint32 task, qint16 round, SubgroupBy by) {
    return CalculateConsensus(ReadConsensusInput(db, task, round, by));
}

}  // namespace keo::evaluation
