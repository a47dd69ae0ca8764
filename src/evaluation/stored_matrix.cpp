#include "evaluation/stored_matrix.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/judgment_graph.h"
#include "evaluation/consistency_check.h"
#include "evaluation/local_weights.h"

namespace keo::evaluation {

std::optional<QString> LayOutStoredPairs(const std::vector<StoredPair>& pairs, StoredMatrix& matrix) {
    // The number of distinct factors the pairs name.
    std::vector<qint32> factors;
    factors.reserve(2 * pairs.size());
    for (const StoredPair& pair : pairs) {
        factors.push_back(pair.rowFactor);
        factors.push_back(pair.columnFactor);
    }
    std::sort(factors.begin(), factors.end());
    const int n = static_cast<int>(std::unique(factors.begin(), factors.end()) - factors.begin());
    const auto k = static_cast<qsizetype>(pairs.size());
    const qsizetype full = static_cast<qsizetype>(n) * (n - 1) / 2;
    const auto countError = [&] { return QStringLiteral("比較の件数 %1 は行列の上三角になりません").arg(k); };
    if (k == 0 || n < 2 || k > full) {
        return countError();
    }
    matrix = StoredMatrix{n, {}, {}};
    if (k == full) {
        // Child 0 is the row factor of the first pair, child j the column factor of pair j − 1.
        matrix.children.push_back(pairs[0].rowFactor);
        for (int j = 1; j < n; ++j) {
            matrix.children.push_back(pairs[static_cast<std::size_t>(j - 1)].columnFactor);
        }
        for (const StoredPair& pair : pairs) {
            matrix.upper.push_back(pair.value);
        }
        return std::nullopt;
    }

    // Pairs left open: each row's display order is the place of its pair in the full triangle.
    std::vector<std::pair<int, int>> placeOf;  // display order − 1 → (row, column)
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            placeOf.emplace_back(i, j);
        }
    }
    matrix.upper.assign(static_cast<std::size_t>(full), LocalWeights::kOpen);
    std::vector<qint32> at(static_cast<std::size_t>(n), 0);
    std::vector<bool> placed(static_cast<std::size_t>(n), false);
    std::map<qint32, int> positionOf;
    const auto place = [&](int position, qint32 factor) {
        const auto known = positionOf.find(factor);
        if (placed[static_cast<std::size_t>(position)]) {
            return at[static_cast<std::size_t>(position)] == factor;
        }
        if (known != positionOf.end()) {
            return false;
        }
        placed[static_cast<std::size_t>(position)] = true;
        at[static_cast<std::size_t>(position)] = factor;
        positionOf[factor] = position;
        return true;
    };
    for (const StoredPair& pair : pairs) {
        bool whole = false;
        const double order = pair.displayOrder.toDouble(&whole);
        if (pair.displayOrder.isNull() || !whole || order != std::floor(order) || order < 1 ||
            order > static_cast<double>(full)) {
            return QStringLiteral("比較表示順「%1」は %2 個の子要因の比較の位置になりません")
                .arg(pair.displayOrder.toString())
                .arg(n);
        }
        const auto p = static_cast<std::size_t>(order) - 1;
        const auto [i, j] = placeOf[p];
        if (matrix.upper[p] != LocalWeights::kOpen || !place(i, pair.rowFactor) || !place(j, pair.columnFactor)) {
            return QStringLiteral("比較表示順 %1 の比較が子要因の並びと合いません").arg(p + 1);
        }
        matrix.upper[p] = pair.value;
    }
    matrix.children = at;
    const std::vector<int> unconnected = common::UnconnectedPositions(n, [&](int i, int j) {
        return matrix.upper[static_cast<std::size_t>(PairPosition(n, i, j))] != LocalWeights::kOpen;
    });
    if (!unconnected.empty()) {
        QStringList names;
        for (int position : unconnected) {
            names << QString::number(at[static_cast<std::size_t>(position)]);
        }
        return QStringLiteral("比較がつながっていない子要因があります（要因 %1）")
            .arg(names.join(QStringLiteral("、")));
    }
    return std::nullopt;
}

}  // namespace keo::evaluation
