#include "evaluation/sensitivity_screen.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "common/common.h"
#include "common/convert.h"
#include "common/names.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/sensitivity_document.h"
#include "output/final_result.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace keo::evaluation {

namespace {

// The weights where ranks change that the label lists, of each kind.
constexpr int kListedChanges = 12;

QString Three(double value) {
    return common::FormatNumber(value, QStringLiteral("0.000"));
}

QString FactorText(qint32 factor, const QString& name) {
    return common::FormatNumber(factor, QStringLiteral("0000")) + QLatin1Char(' ') + name;
}

// A priority axis from 0 to a round step (0.02, 0.05, 0.1, 0.2, 0.25) in at most five parts above
// the largest value, its ticks at the steps. Returns the top.
double SetScale(QValueAxis* axis, double maximum) {
    double step = 0.25;
    for (double candidate : {0.02, 0.05, 0.1, 0.2, 0.25}) {
        if (std::ceil(maximum / candidate - 1e-9) <= 5) {
            step = candidate;
            break;
        }
    }
    const double top = std::max(step, std::ceil(maximum / step - 1e-9) * step);
    axis->setRange(0, top);
    axis->setTickInterval(step);
    return top;
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    return label;
}

}  // namespace

感度分析::感度分析()
    : output::OutputFrameScreen({kSensitivityTitle, QStringLiteral("評価回数"), false, true,
                                 QStringLiteral("Command13"), QStringLiteral("感度分析印刷")}) {
    Command13 = ActionButton;
    auto* grid = static_cast<QGridLayout*>(layout());
    // The round selector takes the round label's cell, the parent selector its own line below; the
    // hidden label stays as the frame's record of the chosen round.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(Label6), &row, &column, &rowSpan, &columnSpan);
    Label6->hide();
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setFont(Label6->font());
    Combo3->setMinimumWidth(Label6->minimumWidth());
    Combo4 = new QComboBox(this);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    Combo4->setFont(Label6->font());
    Combo4->setMinimumWidth(TextColumnsWidth(Combo4, 36));
    auto* line = new QHBoxLayout();
    line->addWidget(Combo3);
    line->addSpacing(TextColumnsWidth(this, 2));
    line->addWidget(NewLabel(this, QStringLiteral("親要因"), QStringLiteral("Label10")));
    line->addWidget(Combo4);
    line->addStretch(1);
    grid->addLayout(line, row, column, 1, grid->columnCount() - column);

    // Below the frame: the charts on the left, the sliders on the right.
    auto* view = new QHBoxLayout();
    auto* charts = new QVBoxLayout();
    BuildCharts();
    charts->addWidget(PriorityChart, 1);
    charts->addWidget(WeightChart, 1);
    view->addLayout(charts, 3);
    auto* side = new QVBoxLayout();
    FirstLabel = NewLabel(this, QString(), QStringLiteral("FirstLabel"));
    FirstLabel->setWordWrap(true);
    side->addWidget(FirstLabel);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SliderArea"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sliderPanel_ = new QWidget(scroll);
    sliderGrid_ = new QGridLayout(sliderPanel_);
    sliderGrid_->setAlignment(Qt::AlignTop);
    scroll->setWidget(sliderPanel_);
    scroll->setMinimumWidth(TextColumnsWidth(this, 64));
    side->addWidget(scroll, 1);
    ChangesLabel = NewLabel(this, QString(), QStringLiteral("ChangesLabel"));
    ChangesLabel->setWordWrap(true);
    side->addWidget(ChangesLabel);
    Command15 = new QPushButton(QStringLiteral("群の重みに戻す"), this);
    Command15->setObjectName(QStringLiteral("Command15"));
    Command15->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    Command15->setEnabled(false);
    side->addWidget(Command15, 0, Qt::AlignLeft);
    view->addLayout(side, 2);
    grid->addLayout(view, grid->rowCount(), 0, 1, grid->columnCount());
    grid->setRowStretch(grid->rowCount() - 1, 1);

    setTabOrder(Combo1, Combo3);
    setTabOrder(Combo3, Combo4);
    setTabOrder(Combo4, Command17);

    // Connected after the frame's own handler, which has read the task's current round by then.
    Connect(Combo1, &QComboBox::currentIndexChanged, [this](int index) {
        if (index >= 0) {
            FillRounds();
            FillParents();
        }
    });
    Connect(Combo3, &QComboBox::currentIndexChanged, [this] {
        Label6->setText(Combo3->currentText());
        Combo4_Click();
    });
    Connect(Combo4, &QComboBox::currentIndexChanged, [this] { Combo4_Click(); });
    Connect(Command15, &QPushButton::clicked, [this] { Command15_Click(); });

    resize(std::max(width(), TextColumnsWidth(this, 150)), std::max(height(), TextLinesHeight(this, 48)));
    // Common's task, when it names one of the list (合意度分析 hands over its choice).
    if (common::g_taskNo > 0) {
        const qint16 round = common::g_round;
        for (int i = 0; i < Combo1->count(); ++i) {
            if (common::ValidateTask(Combo1->itemText(i)).value.value_or(0) == common::g_taskNo) {
                Combo1->setCurrentIndex(i);
                const int at = Combo3->findText(QString::number(round));
                if (at >= 0) {
                    Combo3->setCurrentIndex(at);
                }
                break;
            }
        }
    }
}

void 感度分析::BuildCharts() {
    auto* priorities = new QChart();
    priorities->setTitle(QStringLiteral("最終レベルの要因の優先度（判断集約、合計 1）"));
    groupBars_ = new QBarSet(QStringLiteral("群の重み"));
    groupBars_->setColor(QColor(0xb0, 0xb0, 0xb0));
    nowBars_ = new QBarSet(QStringLiteral("スライダーの重み"));
    nowBars_->setColor(QColor(0x2a, 0x6f, 0xb5));
    bars_ = new QHorizontalBarSeries();
    bars_->append(groupBars_);
    bars_->append(nowBars_);
    bars_->setLabelsVisible(true);
    bars_->setLabelsFormat(QStringLiteral("@value"));
    bars_->setLabelsPrecision(3);
    bars_->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    priorities->addSeries(bars_);
    barCategories_ = new QBarCategoryAxis();
    barValues_ = new QValueAxis();
    barValues_->setLabelFormat(QStringLiteral("%.2f"));
    barValues_->setTickType(QValueAxis::TicksDynamic);
    barValues_->setTickAnchor(0);
    SetScale(barValues_, 1);
    priorities->addAxis(barCategories_, Qt::AlignLeft);
    priorities->addAxis(barValues_, Qt::AlignBottom);
    bars_->attachAxis(barCategories_);
    bars_->attachAxis(barValues_);
    priorities->legend()->setAlignment(Qt::AlignTop);
    PriorityChart = new QChartView(priorities, this);
    PriorityChart->setObjectName(QStringLiteral("PriorityChart"));
    PriorityChart->setRenderHint(QPainter::Antialiasing);
    PriorityChart->setMinimumSize(TextColumnsWidth(this, 90), TextLinesHeight(this, 19));

    auto* along = new QChart();
    weightAxis_ = new QValueAxis();
    weightAxis_->setRange(0, 1);
    weightAxis_->setTickCount(6);
    weightAxis_->setMinorTickCount(1);
    weightAxis_->setLabelFormat(QStringLiteral("%.1f"));
    priorityAxis_ = new QValueAxis();
    priorityAxis_->setTickType(QValueAxis::TicksDynamic);
    priorityAxis_->setTickAnchor(0);
    SetScale(priorityAxis_, 1);
    priorityAxis_->setLabelFormat(QStringLiteral("%.2f"));
    priorityAxis_->setTitleText(QStringLiteral("優先度"));
    along->addAxis(weightAxis_, Qt::AlignBottom);
    along->addAxis(priorityAxis_, Qt::AlignLeft);
    nowLine_ = new QLineSeries();
    nowLine_->setName(QStringLiteral("いまの重み"));
    nowLine_->setPen(QPen(Qt::black, 1, Qt::DashLine));
    rankMarks_ = new QScatterSeries();
    rankMarks_->setName(QStringLiteral("順位が変わる重み"));
    rankMarks_->setMarkerSize(9);
    rankMarks_->setColor(QColor(0x60, 0x60, 0x60));
    rankMarks_->setBorderColor(Qt::white);
    firstMarks_ = new QScatterSeries();
    firstMarks_->setName(QStringLiteral("1位が変わる重み"));
    firstMarks_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    firstMarks_->setMarkerSize(13);
    firstMarks_->setColor(QColor(0xd0, 0x20, 0x20));
    firstMarks_->setBorderColor(Qt::white);
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{nowLine_, rankMarks_, firstMarks_}) {
        along->addSeries(series);
        series->attachAxis(weightAxis_);
        series->attachAxis(priorityAxis_);
    }
    along->legend()->setAlignment(Qt::AlignRight);
    WeightChart = new QChartView(along, this);
    WeightChart->setObjectName(QStringLiteral("WeightChart"));
    WeightChart->setRenderHint(QPainter::Antialiasing);
    WeightChart->setMinimumSize(TextColumnsWidth(this, 90), TextLinesHeight(this, 19));
}

void 感度分析::FillRounds() {
    // The label is emptied until the list is whole, so that a failed read leaves no round for the
    // action to use.
    const QString current = Label6->text();
    Label6->clear();
    {
        const QSignalBlocker blocker(Combo3);
        Combo3->clear();
        const std::optional<qint32> task = ChosenTask();
        if (current.isEmpty() || !task) {
            return;  // the task could not be read: the frame has said why
        }
        for (qint16 round : RoundsWithResults(common::Db(), *task)) {
            Combo3->addItem(QString::number(round));
        }
        // The current round when it has results, else the last that has.
        const int at = Combo3->findText(current);
        Combo3->setCurrentIndex(at >= 0 ? at : Combo3->count() - 1);
    }
    Label6->setText(Combo3->currentText());
    if (Combo3->count() == 0) {
        common::ShowMessage(output::kNoResultsMessage);
    }
}

void 感度分析::FillParents() {
    {
        const QSignalBlocker blocker(Combo4);
        Combo4->clear();
        const std::optional<qint32> task = ChosenTask();
        if (Label6->text().isEmpty() || !task) {
            ClearView();
            return;
        }
        for (const SensitivityParent& parent : SensitivityParents(common::Db(), *task)) {
            Combo4->addItem(FactorText(parent.factor, parent.name), parent.factor);
        }
        Combo4->setCurrentIndex(Combo4->count() > 0 ? 0 : -1);
    }
    Combo4_Click();
}

void 感度分析::ClearView() {
    View.reset();
    BuildSliders();
    Follow();
}

void 感度分析::Combo4_Click() {
    View.reset();
    const std::optional<qint32> task = ChosenTask();
    if (Combo4->currentIndex() >= 0 && !Label6->text().isEmpty() && task) {
        std::optional<SensitivityBasis> basis = ReadSensitivityBasis(
            common::Db(), *task, static_cast<qint16>(Label6->text().toInt()), Combo4->currentData().toInt());
        if (basis) {
            View.emplace(std::move(*basis));
        } else {
            common::ShowMessage(QStringLiteral("選択された評価回数では、この親要因の子要因が比較されていません。"));
        }
    }
    BuildSliders();
    Follow();
}

void 感度分析::BuildSliders() {
    for (std::vector<QLabel*>* labels : {&ChildLabels, &WeightLabels, &RangeLabels}) {
        for (QLabel* label : *labels) {
            delete label;
        }
        labels->clear();
    }
    for (QSlider* slider : Sliders) {
        delete slider;
    }
    Sliders.clear();
    for (QLineSeries* series : lines_) {
        WeightChart->chart()->removeSeries(series);
        delete series;
    }
    lines_.clear();
    barCategories_->clear();
    groupBars_->remove(0, groupBars_->count());
    nowBars_->remove(0, nowBars_->count());
    if (!View) {
        return;
    }
    const SensitivityBasis& b = View->Group();
    for (std::size_t j = 0; j < b.children.size(); ++j) {
        const int row = static_cast<int>(j) * 2;
        auto* name = NewLabel(sliderPanel_, FactorText(b.children[j], b.childNames[j]),
                              QStringLiteral("ChildLabel%1").arg(j + 1));
        auto* slider = new QSlider(Qt::Horizontal, sliderPanel_);
        slider->setObjectName(QStringLiteral("Slider%1").arg(j + 1));
        slider->setRange(0, kSliderSteps);
        slider->setSingleStep(1);
        slider->setPageStep(kSliderSteps / 20);
        auto* weight = NewLabel(sliderPanel_, QString(), QStringLiteral("WeightLabel%1").arg(j + 1));
        weight->setMinimumWidth(TextColumnsWidth(this, 6));
        auto* range = NewLabel(sliderPanel_, QString(), QStringLiteral("RangeLabel%1").arg(j + 1));
        range->setStyleSheet(QStringLiteral("color: #505050"));
        sliderGrid_->addWidget(name, row, 0);
        sliderGrid_->addWidget(range, row, 1, Qt::AlignRight);
        sliderGrid_->addWidget(slider, row + 1, 0, 1, 2);
        sliderGrid_->addWidget(weight, row + 1, 2, Qt::AlignRight);
        Connect(slider, &QSlider::valueChanged, [this, j](int value) { SliderMoved(j, value); });
        ChildLabels.push_back(name);
        Sliders.push_back(slider);
        WeightLabels.push_back(weight);
        RangeLabels.push_back(range);
    }
    // The bars from the bottom up: the first factor at the top.
    const std::vector<std::size_t>& charted = View->Charted();
    QStringList categories;
    const std::vector<double> group = PrioritiesAt(b, 0, b.weights[0]);
    for (std::size_t k = charted.size(); k-- > 0;) {
        categories << FactorText(b.factors[charted[k]], b.factorNames[charted[k]]);
        groupBars_->append(group[charted[k]]);
        nowBars_->append(group[charted[k]]);
    }
    barCategories_->append(categories);
    PriorityChart->chart()->setTitle(
        charted.size() < b.factors.size()
            ? QStringLiteral("最終レベルの要因の優先度（判断集約、合計 1。群の重みで上位の %1 要因と 1 "
                             "位になりうる要因、全 %2 要因）")
                  .arg(charted.size())
                  .arg(b.factors.size())
            : QStringLiteral("最終レベルの要因の優先度（判断集約、合計 1）"));
    for (std::size_t i : charted) {
        auto* series = new QLineSeries();
        series->setName(FactorText(b.factors[i], b.factorNames[i]));
        WeightChart->chart()->addSeries(series);
        series->attachAxis(weightAxis_);
        series->attachAxis(priorityAxis_);
        lines_.push_back(series);
    }
}

void 感度分析::SliderMoved(std::size_t child, int value) {
    if (!View || child >= Sliders.size()) {
        return;
    }
    View->SetWeight(child, static_cast<double>(value) / kSliderSteps);
    Follow();
}

void 感度分析::Command15_Click() {
    if (View) {
        View->Reset();
        Follow();
    }
}

void 感度分析::Follow() {
    Command15->setEnabled(View && !View->AtGroupWeights());
    Command13->setEnabled(View.has_value());
    if (!View) {
        FirstLabel->setText(QString());
        ChangesLabel->setText(QString());
        nowLine_->clear();
        rankMarks_->clear();
        firstMarks_->clear();
        WeightChart->chart()->setTitle(QString());
        weightAxis_->setTitleText(QString());
        return;
    }
    const SensitivityBasis& b = View->Group();
    const std::vector<double>& weights = View->Weights();
    const std::vector<double>& now = View->Priorities();
    for (std::size_t j = 0; j < Sliders.size(); ++j) {
        const QSignalBlocker blocker(Sliders[j]);
        Sliders[j]->setValue(static_cast<int>(std::lround(weights[j] * kSliderSteps)));
        WeightLabels[j]->setText(Three(weights[j]));
        const FirstPlaceRange range = FirstPlaceHolds(View->Current(), j);
        RangeLabels[j]->setText(QStringLiteral("1位を保つ範囲 %1～%2").arg(Three(range.low), Three(range.high)));
        QFont font = ChildLabels[j]->font();
        font.setBold(j == View->Moved());
        ChildLabels[j]->setFont(font);
    }
    const std::size_t first = View->FirstPlace().first;
    FirstLabel->setText(QStringLiteral("親要因 %1\n1位: %2（%3）")
                            .arg(FactorText(b.parent, b.parentName), FactorText(b.factors[first], b.factorNames[first]),
                                 Three(now[first])));

    // The bars: the group's stay, the slider's follow.
    const std::vector<std::size_t>& charted = View->Charted();
    const int bars = static_cast<int>(charted.size());
    double top = 0;
    for (int k = 0; k < bars; ++k) {
        const double value = now[charted[static_cast<std::size_t>(k)]];
        nowBars_->replace(bars - 1 - k, value);
        top = std::max({top, value, groupBars_->at(bars - 1 - k)});
    }
    SetScale(barValues_, top * 1.15);

    // The lines along the moved child's weight are straight: every factor's priority is linear in
    // it, and their total stays 1.
    const std::size_t moved = View->Moved();
    const std::vector<double> at0 = View->PrioritiesAlong(0), at1 = View->PrioritiesAlong(1);
    const auto along = [&](std::size_t i, double x) { return at0[i] + x * (at1[i] - at0[i]); };
    double highest = 0;
    for (std::size_t i : charted) {
        highest = std::max({highest, at0[i], at1[i]});
    }
    const double yTop = SetScale(priorityAxis_, highest);
    for (std::size_t k = 0; k < charted.size(); ++k) {
        lines_[k]->replace(QList<QPointF>{{0, at0[charted[k]]}, {1, at1[charted[k]]}});
    }
    nowLine_->replace(QList<QPointF>{{weights[moved], 0}, {weights[moved], yTop}});
    QList<QPointF> rankPoints, firstPoints;
    for (const RankChange& c : View->Changes()) {
        if (!c.firstPlace) {
            rankPoints.append(QPointF(c.weight, along(c.a, c.weight)));
        }
    }
    for (const RankChange& c : View->FirstChanges()) {
        firstPoints.append(QPointF(c.weight, along(c.a, c.weight)));
    }
    rankMarks_->replace(rankPoints);
    firstMarks_->replace(firstPoints);
    const QStringList firstTexts = ChangeTexts(b, View->FirstChanges(), true, kListedChanges);
    const QStringList rankTexts = ChangeTexts(b, View->Changes(), false, kListedChanges);
    WeightChart->chart()->setTitle(QStringLiteral("子要因の重みによる優先度（ほかの子要因は比例して変わります）"));
    weightAxis_->setTitleText(FactorText(b.children[moved], b.childNames[moved]) + QStringLiteral(" の重み"));
    ChangesLabel->setText(
        QStringLiteral("%1 の重みで\n1位が変わる: %2\n順位が変わる: %3")
            .arg(FactorText(b.children[moved], b.childNames[moved]),
                 firstTexts.isEmpty() ? QStringLiteral("なし") : firstTexts.join(QStringLiteral("、")),
                 rankTexts.isEmpty() ? QStringLiteral("なし") : rankTexts.join(QStringLiteral("、"))));
}

void 感度分析::Command13_Click() {
    common::RunAction(kSensitivityTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        if (!View) {
            common::ShowMessage(QStringLiteral("親要因を選択してください。"));
            return;
        }
        PrintSensitivity(Frame(), SelectOutputPrinter(), *View,
                         {selection->task, common::FactorName(common::Db(), selection->task), selection->round},
                         platform::AppClock().Today());
        common::ShowInformation(Completion(QStringLiteral(" 感度分析終了")), common::g_msgTitle);
    });
}

}  // namespace keo::evaluation
