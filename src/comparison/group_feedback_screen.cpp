#include "comparison/group_feedback_screen.h"

#include <cmath>
#include <utility>

#include "common/comparison_scale.h"
#include "evaluation/consistency_check.h"

namespace keo::comparison {

namespace {
const QColor kOutsideColor(0xB0, 0x40, 0x00);
}  // namespace

GroupFeedbackView::GroupFeedbackView(QWidget* parent) : line_(new QLabel(parent)) {
    line_->setObjectName(QStringLiteral("Label13"));
}

void GroupFeedbackView::Load(db::Connection& db, const ComparisonContext& context, qint32 objective,
                             const std::vector<qint32>& factors) {
    Clear();
    factors_ = factors;
    feedback_ = ReadFeedback(db, context.taskNo, objective, context.round, context.evaluatorNo, factors);
}

void GroupFeedbackView::Clear() {
    feedback_ = Feedback{};
    factors_.clear();
    line_->clear();
}

const PairFeedback* GroupFeedbackView::At(int r, int c) const {
    const int row = std::min(r, c);
    const int column = std::max(r, c);
    if (row < 1 || column > static_cast<int>(factors_.size()) || row == column) {
        return nullptr;
    }
    return feedback_.Find(factors_[static_cast<std::size_t>(row - 1)], factors_[static_cast<std::size_t>(column - 1)]);
}

void GroupFeedbackView::ShowFor(int r, int c) {
    const PairFeedback* pair = At(r, c);
    line_->setText(pair != nullptr ? FeedbackText(*pair) : QString());
}

std::vector<double> GroupFeedbackView::MedianWeights() const {
    const int n = static_cast<int>(factors_.size());
    if (n < 2) {
        return {};
    }
    evaluation::Judgments medians{n, {}};
    for (int r = 1; r <= n; ++r) {
        for (int c = r + 1; c <= n; ++c) {
            const PairFeedback* pair = At(r, c);
            if (pair == nullptr || !pair->group) {
                return {};
            }
            medians.upper.push_back(pair->group->medianRatio);
        }
    }
    const evaluation::ConsistencyReport report = evaluation::CheckConsistency(medians, factors_);
    return report.converged ? report.weights : std::vector<double>{};
}

void GroupFeedbackView::Decorate(QTableWidget* grid, int n, const ValueMatrix& values) const {
    for (int r = 1; r <= n; ++r) {
        for (int c = r + 1; c <= n; ++c) {
            const PairFeedback* pair = At(r, c);
            if (pair == nullptr) {
                continue;
            }
            const QString text = FeedbackText(*pair);
            const float value = values[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
            const bool outside =
                pair->group && value > 0.0f && OutsideQuartiles(*pair->group, common::NearestScaleIndex(value));
            for (const auto& [row, column] : {std::pair{r - 1, c - 1}, std::pair{c - 1, r - 1}}) {
                QTableWidgetItem* item = grid->item(row, column);
                if (item == nullptr) {
                    // A cell not set yet carries the tip too: that is when it helps most.
                    item = new QTableWidgetItem();
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                    grid->setItem(row, column, item);
                }
                if (!text.isEmpty()) {
                    const QString tip = item->toolTip();
                    item->setToolTip(tip.isEmpty() ? text : tip + QLatin1Char('\n') + text);
                }
                item->setForeground(outside ? QBrush(kOutsideColor) : QBrush());
                if (outside) {
                    item->setToolTip(item->toolTip() + QStringLiteral("\n全体の四分位の外にあります"));
                }
            }
        }
    }
}

}  // namespace keo::comparison
