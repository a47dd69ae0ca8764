#include "comparison/consistency_panel_screen.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "common/comparison_scale.h"
#include "common/convert.h"
#include "comparison/comparison_store.h"
#include "platform/screen.h"

namespace keo::comparison {

namespace {
QLabel* Named(QLabel* label, const QString& name) {
    label->setObjectName(name);
    return label;
}

QString Figure(double value) {
    // A CI below 0 is rounding of a consistent matrix.
    return common::FormatNumber(std::max(value, 0.0), QStringLiteral("0.0000"));
}
}  // namespace

ConsistencyPanel::ConsistencyPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ConsistencyPanel"));
    setFrameShape(QFrame::StyledPanel);
    const int width = platform::Screen::TextColumnsWidth(this, 40);
    setFixedWidth(width);
    barLength_ = platform::Screen::TextColumnsWidth(this, 12);

    auto* heading = new QLabel(QStringLiteral("整合性"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    remaining = Named(new QLabel(this), QStringLiteral("remaining"));
    remaining->setWordWrap(true);

    figures_ = new QWidget(this);
    auto* grid = new QGridLayout(figures_);
    grid->setContentsMargins(0, 0, 0, 0);
    lambdaValue = Named(new QLabel(figures_), QStringLiteral("lambdaValue"));
    ciValue = Named(new QLabel(figures_), QStringLiteral("ciValue"));
    verdictValue = Named(new QLabel(figures_), QStringLiteral("verdictValue"));
    ratioValue = Named(new QLabel(figures_), QStringLiteral("ratioValue"));
    verdictValue->setWordWrap(true);
    int row = 0;
    for (auto [caption, value] :
         {std::pair{QStringLiteral("λmax"), lambdaValue}, std::pair{QStringLiteral("整合度 CI"), ciValue}}) {
        grid->addWidget(new QLabel(caption, figures_), row, 0, 1, 3);
        grid->addWidget(value, row, 3, Qt::AlignRight);
        ++row;
    }
    // The longer captions and the verdict take whole lines, the figure right below its caption.
    auto* ratioCaption = new QLabel(QStringLiteral("整合比 CR（標準的な尺度、0.10 以下が目安）"), figures_);
    ratioCaption->setWordWrap(true);
    grid->addWidget(ratioCaption, row++, 0, 1, 4);
    grid->addWidget(ratioValue, row++, 0, 1, 4, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("評価計算での判定"), figures_), row++, 0, 1, 4);
    grid->addWidget(verdictValue, row++, 0, 1, 4, Qt::AlignRight);
    weightsHeading = Named(new QLabel(QStringLiteral("子要因の重み（最大 1）"), figures_), QStringLiteral("weights"));
    weightsHeading->setFont(bold);
    grid->addWidget(weightsHeading, row++, 0, 1, 4);
    const QColor barColor = palette().color(QPalette::Highlight);
    for (int i = 0; i < kMaxFactors; ++i) {
        QLabel* name = new QLabel(figures_);
        QLabel* bar = new QLabel(figures_);
        QLabel* value = new QLabel(figures_);
        bar->setAutoFillBackground(true);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Window, barColor);
        bar->setPalette(barPalette);
        bar->setFixedHeight(QFontMetrics(font()).height() / 2);
        grid->addWidget(name, row, 0);
        grid->addWidget(bar, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(value, row, 3, Qt::AlignRight);
        weightNames.append(name);
        weightBars.append(bar);
        weightValues.append(value);
        ++row;
    }
    grid->setColumnMinimumWidth(1, barLength_);
    grid->setColumnStretch(2, 1);
    reconsiderHeading = Named(new QLabel(figures_), QStringLiteral("reconsider"));
    reconsiderHeading->setFont(bold);
    grid->addWidget(reconsiderHeading, row++, 0, 1, 4);
    for (int i = 0; i < evaluation::kReconsiderCount; ++i) {
        auto* button = new QPushButton(figures_);
        button->setObjectName(QStringLiteral("reconsider%1").arg(i + 1));
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 6px;"));
        grid->addWidget(button, row++, 0, 1, 4);
        reconsiderButtons[static_cast<std::size_t>(i)] = button;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(remaining);
    layout->addWidget(figures_);
    layout->addStretch();
    ShowNoMatrix(QString());
}

void ConsistencyPanel::ShowNoMatrix(const QString& why) {
    remaining->setText(why);
    remaining->setVisible(!why.isEmpty());
    figures_->hide();
}

void ConsistencyPanel::ShowRemaining(int cells) {
    remaining->setText(QStringLiteral("未設定の比較値：あと %1 個").arg(cells));
    remaining->show();
    figures_->hide();
}

void ConsistencyPanel::ShowReport(const evaluation::ConsistencyReport& report, const QStringList& children) {
    remaining->hide();
    lambdaValue->setText(report.converged ? common::FormatNumber(report.lambdaMax, QStringLiteral("0.0000"))
                                          : QStringLiteral("－"));
    ciValue->setText(report.converged ? Figure(report.ci) : QStringLiteral("－"));
    verdictValue->setText(evaluation::VerdictText(report));
    if (report.converged && report.standardRatio) {
        const double ratio = std::max(*report.standardRatio, 0.0);
        ratioValue->setText(Figure(ratio) +
                            (ratio > evaluation::kStandardRatioLimit ? QStringLiteral("（目安超え）") : QString()));
    } else {
        ratioValue->setText(QStringLiteral("－"));
    }

    const int n = static_cast<int>(report.weights.size());
    for (int i = 0; i < kMaxFactors; ++i) {
        const bool shown = i < n && report.converged;
        weightNames[i]->setVisible(shown);
        weightBars[i]->setVisible(shown);
        weightValues[i]->setVisible(shown);
        if (shown) {
            const double weight = report.weights[static_cast<std::size_t>(i)];
            weightNames[i]->setText(children.value(i));
            weightBars[i]->setFixedWidth(std::max(1, static_cast<int>(std::lround(weight * barLength_))));
            weightValues[i]->setText(common::FormatNumber(weight, QStringLiteral("0.000")));
        }
    }

    const QFontMetrics metrics(font());
    const int nameWidth = platform::Screen::TextColumnsWidth(this, 14);
    auto child = [&](int position) { return metrics.elidedText(children.value(position), Qt::ElideRight, nameWidth); };
    reconsiderHeading->setText(report.reconsider.empty() ? QStringLiteral("見直し候補：なし")
                                                         : QStringLiteral("見直し候補（押すと設定します）"));
    for (int i = 0; i < evaluation::kReconsiderCount; ++i) {
        QPushButton* button = reconsiderButtons[static_cast<std::size_t>(i)];
        if (i >= static_cast<int>(report.reconsider.size())) {
            button->hide();
            continue;
        }
        const evaluation::Reconsideration& r = report.reconsider[static_cast<std::size_t>(i)];
        const int judged = common::ScaleIndexOf(r.judged);
        button->setText(
            QStringLiteral("%1 と %2：%3 → %4\n変更後の CI %5")
                .arg(child(r.row), child(r.column),
                     judged < 0 ? common::FormatNumber(r.judged, QStringLiteral("0.###")) : common::ScaleText(judged),
                     common::ScaleText(r.scaleIndex), Figure(r.ciWith)));
        button->show();
    }
    figures_->show();
}

}  // namespace keo::comparison
