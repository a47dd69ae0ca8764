#include "output/consensus_analysis.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "common/convert.h"
#include "common/text.h"
#include "db/connection.h"
#include "platform/error.h"

namespace keo::output {

namespace {

// Two values of a ranking are equal when they agree to six significant digits: the judgments are
// stored in single precision, so 1/9 against 9 in the mirrored cell already differs in the
// eighth digit, and the weights of two equally judged factors with it.
bool SameValue(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max(std::abs(a), std::abs(b));
}

// The indices of the values, largest first; equal values keep their order.
std::vector<std::size_t> DescendingOrder(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    return order;
}

double EntropyTerm(double p) {
    return p > 0 ? -p * std::log(p) : 0;
}

QString FactorText(qint32 factor, const QString& name) {
    return common::FormatNumber(factor, QStringLiteral("0000")) + QStringLiteral("（") + name + QStringLiteral("）");
}

// A task's hierarchy: the children of every parent in display order, the parents level by level
// from the task, and an order in which every factor comes after all of its parents.
struct Hierarchy {
    std::map<qint32, std::vector<qint32>> children;
    std::vector<qint32> levelOrder;
    std::vector<qint32> topologicalOrder;

    const std::vector<qint32>& ChildrenOf(qint32 parent) const {
        static const std::vector<qint32> none;
        const auto it = children.find(parent);
        return it == children.end() ? none : it->second;
    }
};

Hierarchy ReadHierarchy(db::Connection& db, qint32 task) {
    Hierarchy h;
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 親要因番号, 子要因番号 FROM 要因構成 WHERE 課題番号 = ? "
                                                "ORDER BY 親要因番号, 子要因表示順, 子要因番号"),
                                 {task});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        h.children[rows.Value(0).toInt()].push_back(rows.Value(1).toInt());
    }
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
    QHash<qint32, double> priority{{start, 1.0}};
    for (qint32 parent : h.topologicalOrder) {
        const double own = priority.value(parent);
        if (own <= 0 || h.ChildrenOf(parent).empty()) {
            continue;
        }
        const std::vector<std::pair<qint32, double>> weights = localWeights(parent);
        double sum = 0;
        for (const auto& [child, weight] : weights) {
            sum += weight;
        }
        if (sum <= 0) {
            continue;
        }
        for (const auto& [child, weight] : weights) {
            priority[child] += own * weight / sum;
        }
    }
    return priority;
}

// Local weights by round, parent, evaluator and child.
using Weights = std::map<qint32, std::map<qint32, double>>;  // evaluator → child → 評価値
using RoundWeights = std::map<qint16, std::map<qint32, Weights>>;

// The evaluators' local priorities under parent, evaluator by evaluator, of those who have a
// weight for every child; each set normalised to sum 1.
std::vector<std::vector<double>> CompleteSets(const Weights& weights, const std::vector<qint32>& children) {
    std::vector<std::vector<double>> sets;
    for (const auto& [evaluator, byChild] : weights) {
        std::vector<double> set;
        for (qint32 child : children) {
            const auto it = byChild.find(child);
            if (it == byChild.end()) {
                break;
            }
            set.push_back(it->second);
        }
        if (set.size() == children.size()) {
            sets.push_back(set);
        }
    }
    return sets;
}

}  // namespace

double ConsensusIndicator(const std::vector<std::vector<double>>& priorities) {
    const std::size_t k = priorities.size();
    const std::size_t n = k == 0 ? 0 : priorities.front().size();
    if (k < 2 || n < 2) {
        throw Error(QStringLiteral("合意度には評価者 2 人以上、子要因 2 つ以上の優先度が必要です。"));
    }
    std::vector<double> mean(n, 0);
    double alpha = 0;
    for (const std::vector<double>& p : priorities) {
        const double sum = std::accumulate(p.begin(), p.end(), 0.0);
        if (p.size() != n || !(sum > 0) || std::any_of(p.begin(), p.end(), [](double v) { return v < 0; })) {
            throw Error(QStringLiteral("合意度を求める優先度に 0 以下の値または欠けた値があります。"));
        }
        for (std::size_t i = 0; i < n; ++i) {
            alpha += EntropyTerm(p[i] / sum);
            mean[i] += p[i] / sum / static_cast<double>(k);
        }
    }
    alpha /= static_cast<double>(k);
    double gamma = 0;
    for (double p : mean) {
        gamma += EntropyTerm(p);
    }
    const double beta = gamma - alpha;
    // The smallest alpha entropy the scale allows: every evaluator putting the scale maximum on
    // one child against all others.
    const double m = kScaleMaximum;
    const double nd = static_cast<double>(n);
    const double alphaMin =
        -(m / (nd + m - 1)) * std::log(m / (nd + m - 1)) - (nd - 1) * (1 / (nd + m - 1)) * std::log(1 / (nd + m - 1));
    const double c = nd / std::exp(alphaMin);
    return (std::exp(-beta) - 1 / c) / (1 - 1 / c);
}

QString ConsensusWord(double sStar) {
    if (sStar <= 0.5) {
        return QStringLiteral("非常に低い");
    }
    if (sStar <= 0.65) {
        return QStringLiteral("低い");
    }
    if (sStar <= 0.75) {
        return QStringLiteral("中程度");
    }
    if (sStar <= 0.875) {
        return QStringLiteral("高い");
    }
    return QStringLiteral("非常に高い");
}

std::vector<double> AverageRanks(const std::vector<double>& values) {
    const std::vector<std::size_t> order = DescendingOrder(values);
    std::vector<double> ranks(values.size());
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && SameValue(values[order[end]], values[order[start]])) {
            ++end;
        }
        const double rank = (static_cast<double>(start + 1) + static_cast<double>(end)) / 2;
        for (std::size_t i = start; i < end; ++i) {
            ranks[order[i]] = rank;
        }
        start = end;
    }
    return ranks;
}

std::vector<int> CompetitionRanks(const std::vector<double>& values) {
    const std::vector<std::size_t> order = DescendingOrder(values);
    std::vector<int> ranks(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool tie = i > 0 && SameValue(values[order[i]], values[order[i - 1]]);
        ranks[order[i]] = tie ? ranks[order[i - 1]] : static_cast<int>(i + 1);
    }
    return ranks;
}

std::optional<double> KendallW(const std::vector<std::vector<double>>& values) {
    const double m = static_cast<double>(values.size());
    const std::size_t n = values.empty() ? 0 : values.front().size();
    if (values.size() < 2 || n < 2) {
        return std::nullopt;
    }
    std::vector<double> rankSums(n, 0);
    double ties = 0;
    for (const std::vector<double>& row : values) {
        const std::vector<double> ranks = AverageRanks(row);
        for (std::size_t i = 0; i < n; ++i) {
            rankSums[i] += ranks[i];
        }
        // A tie of t values shares one mean rank: t equal entries of the rank list.
        std::map<double, int> shared;
        for (double rank : ranks) {
            ++shared[rank];
        }
        for (const auto& [rank, t] : shared) {
            ties += static_cast<double>(t) * t * t - t;
        }
    }
    const double nd = static_cast<double>(n);
    const double meanSum = m * (nd + 1) / 2;
    double s = 0;
    for (double sum : rankSums) {
        s += (sum - meanSum) * (sum - meanSum);
    }
    const double denominator = m * m * (nd * nd * nd - nd) - m * ties;
    if (denominator <= 1e-12) {
        return std::nullopt;
    }
    return 12 * s / denominator;
}

std::vector<double> PrincipalEigenvector(const std::vector<std::vector<double>>& matrix) {
    const std::size_t n = matrix.size();
    std::vector<double> w(n, 1.0 / static_cast<double>(n));
    for (int iteration = 0; iteration < 1000; ++iteration) {
        std::vector<double> next(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                next[i] += matrix[i][j] * w[j];
            }
        }
        const double sum = std::accumulate(next.begin(), next.end(), 0.0);
        double change = 0;
        for (std::size_t i = 0; i < n; ++i) {
            next[i] /= sum;
            change = std::max(change, std::abs(next[i] - w[i]));
        }
        w = next;
        if (change < 1e-13) {
            break;
        }
    }
    return w;
}

std::optional<WeightChange> FirstPlaceThreshold(const std::vector<double>& weights,
                                                const std::vector<std::vector<double>>& contributions, int changed) {
    const double w = weights[changed];
    if (contributions.size() < 2 || w >= 1 - 1e-12) {
        return std::nullopt;  // nothing to rescale against
    }
    // Each final priority is linear in the new weight x: f(x) = r + x·(b − r), r being the
    // priority that the other children give at x = 0.
    const std::size_t count = contributions.size();
    std::vector<double> r(count, 0), slope(count, 0), now(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < weights.size(); ++j) {
            if (static_cast<int>(j) != changed) {
                r[i] += weights[j] * contributions[i][j] / (1 - w);
            }
        }
        slope[i] = contributions[i][changed] - r[i];
        now[i] = r[i] + w * slope[i];
    }
    const std::size_t first = DescendingOrder(now).front();
    std::optional<WeightChange> best;
    for (std::size_t i = 0; i < count; ++i) {
        const double ds = slope[i] - slope[first];
        if (i == first || std::abs(ds) < 1e-15) {
            continue;
        }
        const double x = -(r[i] - r[first]) / ds;
        // i passes the first place beyond x, upwards when it gains faster, downwards otherwise;
        // at the end of the range there is no beyond.
        const bool reachable = ds > 0 ? x >= w - 1e-12 && x < 1 : x <= w + 1e-12 && x > 0;
        if (reachable && (!best || std::abs(x - w) < std::abs(best->change))) {
            best = WeightChange{x - w, static_cast<int>(i)};
        }
    }
    return best;
}

ConsensusAnalysis AnalyseConsensus(db::Connection& db, qint32 task, qint16 round) {
    ConsensusAnalysis a;
    a.task = task;
    a.round = round;

    // The final-level factors' overall values of the round.
    std::map<qint32, std::map<qint32, double>> overall;  // factor → evaluator → 総合評価値
    std::vector<qint32> evaluators;
    {
        db::Rows rows = db.QueryRows(QStringLiteral("SELECT 子要因番号, 評価者番号, 総合評価値 FROM 評価結果 "
                                                    "WHERE 課題番号 = ? AND 比較回数 = ? AND レベル = 2"),
                                     {task, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            const qint32 evaluator = rows.Value(1).toInt();
            overall[rows.Value(0).toInt()][evaluator] = common::NullToZero(rows.Value(2)).toDouble();
            evaluators.push_back(evaluator);
        }
    }
    std::sort(evaluators.begin(), evaluators.end());
    evaluators.erase(std::unique(evaluators.begin(), evaluators.end()), evaluators.end());
    if (evaluators.empty()) {
        a.status = ConsensusAnalysis::Status::NoResults;
        return a;
    }
    if (evaluators.size() == 1) {
        a.status = ConsensusAnalysis::Status::OneEvaluator;
        return a;
    }
    a.status = ConsensusAnalysis::Status::Done;
    a.evaluators = evaluators;

    QHash<qint32, QString> names;
    {
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT 要因番号, 要因名 FROM 要因 WHERE 要因番号 = ? OR 要因番号 IN "
                                        "(SELECT 子要因番号 FROM 要因構成 WHERE 課題番号 = ?)"),
                         {task, task});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            names[rows.Value(0).toInt()] = common::NullToEmpty(rows.Value(1));
        }
        a.taskName = names.value(task);
        QHash<qint32, QString> people;
        db::Rows evaluatorRows = db.QueryRows(
            QStringLiteral("SELECT 評価者番号, 評価者氏名 FROM 評価者 WHERE 評価者番号 IN (SELECT 評価者番号 FROM "
                           "評価結果 WHERE 課題番号 = ? AND 比較回数 = ? AND レベル = 2)"),
            {task, round});
        for (; !evaluatorRows.AtEnd(); evaluatorRows.MoveNext()) {
            people[evaluatorRows.Value(0).toInt()] = common::NullToEmpty(evaluatorRows.Value(1));
        }
        for (qint32 evaluator : evaluators) {
            a.evaluatorNames.push_back(people.value(evaluator));
        }
    }

    const std::size_t k = evaluators.size();
    std::vector<qint32> factors;
    std::vector<std::vector<double>> values(k);  // values[evaluator][factor]
    for (const auto& [factor, byEvaluator] : overall) {
        factors.push_back(factor);
        for (std::size_t e = 0; e < k; ++e) {
            const auto it = byEvaluator.find(evaluators[e]);
            if (it == byEvaluator.end() || !(it->second > 0)) {
                throw Error(QStringLiteral("評価者 %1 の要因 %2 の総合評価値が%3ため、合意度を分析できません。")
                                .arg(common::FormatNumber(evaluators[e], QStringLiteral("000")),
                                     FactorText(factor, names.value(factor)),
                                     it == byEvaluator.end() ? QStringLiteral("ない") : QStringLiteral("0 以下の")));
            }
            values[e].push_back(it->second);
        }
    }
    const std::size_t n = factors.size();

    const Hierarchy h = ReadHierarchy(db, task);

    // Local weights of every round so far; the rounds that have overall results.
    RoundWeights local;
    {
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT 比較回数, 親要因番号, 子要因番号, 評価者番号, 評価値 FROM 評価結果 "
                                        "WHERE 課題番号 = ? AND 比較回数 <= ? AND レベル <> 2"),
                         {task, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            local[static_cast<qint16>(rows.Value(0).toInt())][rows.Value(1).toInt()][rows.Value(3).toInt()]
                 [rows.Value(2).toInt()] = common::NullToZero(rows.Value(4)).toDouble();
        }
        db::Rows done = db.QueryRows(QStringLiteral("SELECT DISTINCT 比較回数 FROM 評価結果 WHERE 課題番号 = ? AND "
                                                    "比較回数 <= ? AND レベル = 2 ORDER BY 比較回数"),
                                     {task, round});
        for (; !done.AtEnd(); done.MoveNext()) {
            a.rounds.push_back(static_cast<qint16>(done.Value(0).toInt()));
        }
    }

    // 1. S* per parent factor, in this round and the rounds before.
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
            const std::vector<std::vector<double>> sets = CompleteSets(local[r][parent], children);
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
    }

    // 2. Kendall's W of the final ranking.
    a.kendallW = KendallW(values);

    // 3. Distance of each evaluator to the group's geometric mean.
    std::vector<double> logSums(n, 0);
    for (std::size_t e = 0; e < k; ++e) {
        for (std::size_t i = 0; i < n; ++i) {
            logSums[i] += std::log(values[e][i]);
        }
    }
    for (std::size_t e = 0; e < k; ++e) {
        double distance = 0;
        for (std::size_t i = 0; i < n; ++i) {
            distance += std::abs(std::log(values[e][i]) - logSums[i] / static_cast<double>(k));
        }
        a.distances.push_back({evaluators[e], a.evaluatorNames[e], distance / static_cast<double>(n)});
    }
    std::stable_sort(a.distances.begin(), a.distances.end(),
                     [](const EvaluatorDistance& x, const EvaluatorDistance& y) { return x.distance > y.distance; });

    // 4. Group priorities: KEO's coefficients, aggregated individual priorities and judgments.
    a.factors.resize(n);
    std::vector<double> coefficients(n), aip(n, 0), aij(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].factor = factors[i];
        a.factors[i].name = names.value(factors[i]);
        coefficients[i] = std::exp(logSums[i] / static_cast<double>(k));
        a.factors[i].coefficient = coefficients[i];
    }
    const std::map<qint32, Weights>& current = local[round];
    for (std::size_t e = 0; e < k; ++e) {
        const qint32 evaluator = evaluators[e];
        const QHash<qint32, double> priority = Synthesis(h, task, [&](qint32 parent) {
            std::vector<std::pair<qint32, double>> weights;
            const auto byParent = current.find(parent);
            if (byParent != current.end()) {
                const auto byEvaluator = byParent->second.find(evaluator);
                if (byEvaluator != byParent->second.end()) {
                    weights.assign(byEvaluator->second.begin(), byEvaluator->second.end());
                }
            }
            return weights;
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
            aip[i] += std::log(p) / static_cast<double>(k);
        }
    }
    double aipSum = 0;
    for (double& p : aip) {
        p = std::exp(p);
        aipSum += p;
    }

    // The judgments of the round's evaluators: parent → evaluator → (row, column) → 比較値.
    std::map<qint32, std::map<qint32, std::map<std::pair<qint32, qint32>, double>>> judgments;
    {
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較値 "
                                        "FROM 一対比較 WHERE 課題番号 = ? AND 比較回数 = ?"),
                         {task, round});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            judgments[rows.Value(0).toInt()][rows.Value(3).toInt()][{rows.Value(1).toInt(), rows.Value(2).toInt()}] =
                common::NullToZero(rows.Value(4)).toDouble();
        }
    }
    // The group's local weights from the geometric mean of the judgments per pair.
    QHash<qint32, std::vector<std::pair<qint32, double>>> groupWeights;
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
        const std::size_t c = children.size();
        std::vector<std::vector<double>> logs(c, std::vector<double>(c, 0));
        int complete = 0;
        for (qint32 evaluator : evaluators) {
            const auto& pairs = judgments[parent][evaluator];
            std::vector<std::vector<double>> own(c, std::vector<double>(c, 0));
            bool whole = true;
            for (std::size_t i = 0; i < c && whole; ++i) {
                for (std::size_t j = i + 1; j < c && whole; ++j) {
                    const auto forward = pairs.find({children[i], children[j]});
                    const auto backward = pairs.find({children[j], children[i]});
                    const double v = forward != pairs.end()    ? forward->second
                                     : backward != pairs.end() ? 1 / backward->second
                                                               : 0;
                    whole = v > 0;
                    own[i][j] = whole ? std::log(v) : 0;
                }
            }
            if (!whole) {
                continue;
            }
            ++complete;
            for (std::size_t i = 0; i < c; ++i) {
                for (std::size_t j = i + 1; j < c; ++j) {
                    logs[i][j] += own[i][j];
                }
            }
        }
        if (complete == 0) {
            throw Error(QStringLiteral("親要因 %1 の一対比較がそろった評価者がいないため、判断を集約できません。")
                            .arg(FactorText(parent, names.value(parent))));
        }
        std::vector<std::vector<double>> matrix(c, std::vector<double>(c, 1));
        for (std::size_t i = 0; i < c; ++i) {
            for (std::size_t j = i + 1; j < c; ++j) {
                matrix[i][j] = std::exp(logs[i][j] / complete);
                matrix[j][i] = 1 / matrix[i][j];
            }
        }
        const std::vector<double> vector = PrincipalEigenvector(matrix);
        for (std::size_t i = 0; i < c; ++i) {
            weights.push_back({children[i], vector[i]});
        }
    }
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

    // 5. Robustness: any one evaluator left out ...
    for (std::size_t i = 0; i < n; ++i) {
        a.factors[i].leaveOneOutMinimum = std::numeric_limits<double>::max();
        a.factors[i].leaveOneOutMaximum = 0;
        a.factors[i].leaveOneOutBestRank = static_cast<int>(n);
        a.factors[i].leaveOneOutWorstRank = 1;
    }
    for (std::size_t left = 0; left < k; ++left) {
        std::vector<double> without(n);
        for (std::size_t i = 0; i < n; ++i) {
            without[i] = std::exp((logSums[i] - std::log(values[left][i])) / static_cast<double>(k - 1));
        }
        const std::vector<int> ranks = CompetitionRanks(without);
        for (std::size_t i = 0; i < n; ++i) {
            FactorPriority& f = a.factors[i];
            f.leaveOneOutMinimum = std::min(f.leaveOneOutMinimum, without[i]);
            f.leaveOneOutMaximum = std::max(f.leaveOneOutMaximum, without[i]);
            f.leaveOneOutBestRank = std::min(f.leaveOneOutBestRank, ranks[i]);
            f.leaveOneOutWorstRank = std::max(f.leaveOneOutWorstRank, ranks[i]);
        }
    }

    // ... and the weight of each child of the task changed until the first place changes.
    const std::vector<qint32>& top = h.ChildrenOf(task);
    std::vector<double> topWeights;
    std::vector<std::vector<double>> contributions(n, std::vector<double>(top.size(), 0));
    for (std::size_t j = 0; j < top.size(); ++j) {
        double weight = 0;
        for (const auto& [child, w] : groupWeights.value(task)) {
            weight += child == top[j] ? w : 0;
        }
        topWeights.push_back(weight);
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
        if (const std::optional<WeightChange> change =
                FirstPlaceThreshold(topWeights, contributions, static_cast<int>(j))) {
            t.change = change->change;
            t.newFirst = factors[change->newFirst];
            t.newFirstName = names.value(t.newFirst);
        }
        a.thresholds.push_back(t);
    }
    return a;
}

}  // namespace keo::output
