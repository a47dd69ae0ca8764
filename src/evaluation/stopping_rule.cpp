#include "evaluation/stopping_rule.h"

#include <algorithm>
#include <cmath>

#include "common/convert.h"
#include "evaluation/consensus_analysis.h"

namespace keo::evaluation {

namespace {
// Figures compared with their thresholds as the tables print them: a change of exactly 5 points
// computed as 0.05000000001 still counts as 5.
constexpr double kTolerance = 1e-9;

std::map<qint32, double> WeightsOf(const std::map<qint32, std::map<qint32, double>>& weights, qint32 parent) {
    const auto found = weights.find(parent);
    return found == weights.end() ? std::map<qint32, double>() : found->second;
}
}  // namespace

ParentVerdict JudgeParent(std::optional<double> sStar, std::optional<double> previousSStar,
                          const std::map<qint32, double>& weights, const std::map<qint32, double>& previousWeights,
                          const common::StoppingThresholds& thresholds) {
    ParentVerdict verdict;
    verdict.sStar = sStar;
    verdict.previousSStar = previousSStar;
    verdict.agreed = sStar && *sStar >= thresholds.consensus - kTolerance;
    bool sameChildren = !weights.empty() && weights.size() == previousWeights.size();
    double largest = 0;
    for (const auto& [child, weight] : weights) {
        const auto before = previousWeights.find(child);
        if (before == previousWeights.end()) {
            sameChildren = false;
            break;
        }
        largest = std::max(largest, std::abs(weight - before->second));
    }
    if (sameChildren) {
        verdict.weightChange = largest;
    }
    verdict.stable = sStar && previousSStar && verdict.weightChange &&
                     std::abs(*sStar - *previousSStar) <= thresholds.sStarChange + kTolerance &&
                     *verdict.weightChange <= thresholds.weightChange + kTolerance;
    return verdict;
}

bool StoppingVerdict::MayStop() const {
    return !parents.empty() &&
           std::all_of(parents.begin(), parents.end(), [](const ParentVerdict& p) { return p.Done(); });
}

QString StoppingVerdict::Text() const {
    if (MayStop()) {
        return QStringLiteral("終了してよい");
    }
    QStringList open;
    for (const ParentVerdict& p : parents) {
        if (!p.Done()) {
            open << common::FormatNumber(p.parent, QStringLiteral("0000")) + p.name;
        }
    }
    return open.isEmpty() ? QStringLiteral("継続")
                          : QStringLiteral("継続（未了：%1）").arg(open.join(QStringLiteral("、")));
}

std::vector<qint32> StoppingVerdict::DoneParents() const {
    std::vector<qint32> done;
    for (const ParentVerdict& p : parents) {
        if (p.Done()) {
            done.push_back(p.parent);
        }
    }
    return done;
}

StoppingVerdict JudgeStopping(const ConsensusAnalysis& a, const common::StoppingThresholds& thresholds,
                              const QHash<qint32, int>& reasons, const std::map<qint32, std::map<qint32, double>>& now,
                              const std::map<qint32, std::map<qint32, double>>& before) {
    StoppingVerdict verdict;
    verdict.round = a.round;
    verdict.thresholds = thresholds;
    std::size_t previousIndex = a.rounds.size();
    for (std::size_t i = 0; i < a.rounds.size(); ++i) {
        if (a.rounds[i] < a.round) {
            previousIndex = i;
            verdict.previousRound = a.rounds[i];
        }
    }
    for (const ParentConsensus& p : a.parents) {
        const std::optional<double> previous =
            previousIndex < p.history.size() ? p.history[previousIndex] : std::optional<double>();
        ParentVerdict judged =
            JudgeParent(p.sStar, previous, WeightsOf(now, p.parent), WeightsOf(before, p.parent), verdict.thresholds);
        judged.parent = p.parent;
        judged.name = p.name;
        judged.reasons = reasons.value(p.parent);
        verdict.parents.push_back(judged);
    }
    return verdict;
}

QString AgreedText(const ParentVerdict& verdict) {
    return verdict.agreed ? QStringLiteral("合意") : QStringLiteral("－");
}

QString StableText(const ParentVerdict& verdict) {
    return verdict.stable ? QStringLiteral("安定") : QStringLiteral("－");
}

}  // namespace keo::evaluation
