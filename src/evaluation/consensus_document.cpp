#include "evaluation/consensus_document.h"

#include "evaluation/stopping_document.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "common/convert.h"
#include "common/cp932.h"
#include "common/csv.h"
#include "common/evaluator_weights.h"
#include "evaluation/consensus_judgment_simulation.h"
#include "evaluation/stopping_document.h"
#include "output/final_result.h"
#include "output/output_frame.h"
#include "output/page_rows.h"
#include "output/round_results.h"
#include "platform/error.h"
#include "platform/file_writer.h"
#include "platform/printer.h"

namespace keo::evaluation {

QString NotAnalysedMessage(ConsensusAnalysis::Status status) {
    return status == ConsensusAnalysis::Status::NoResults ? output::kNoResultsMessage : kOneEvaluatorMessage;
}

namespace {

using output::PrintRow;
using output::TextWidth;
using namespace output::page_rows;  // the pages' margins, pitch and column width
using Pages = output::RowPages;
// The charts' scale runs from here to kRight − 5.
constexpr double kChartLeft = 75;
constexpr double kChartRight = kRight - 5;

// Whether the analysis carries the judgments' simulation.
bool Simulated(const ConsensusAnalysis& a) {
    return !a.factors.empty() && a.factors.front().simulated.has_value();
}

QString Number(double value) {
    return common::FormatNumber(value, QStringLiteral("0.0000"));
}

QString Probability(double value) {
    return common::FormatNumber(value, QStringLiteral("0.000"));
}

QString Whole(int value) {
    return common::FormatNumber(value, QStringLiteral("##0"));
}

// A change with its sign: "+1.5", "-0.3", "0.0" when it rounds to nothing.
QString Signed(double value, const QString& format) {
    // The plus sign depends on the rounded text, not on the value: 0.00004 in the format "0.0000"
    // gives the same text as 0 and stays without a sign, while 0.0312 becomes "+0.0312".
    const QString text = common::FormatNumber(value, format);
    return value > 0 && text != common::FormatNumber(0, format) ? QLatin1Char('+') + text : text;
}

QString FactorNo(qint32 factor) {
    return common::FormatNumber(factor, QStringLiteral("0000"));
}

QString EvaluatorNo(qint32 evaluator) {
    return common::FormatNumber(evaluator, QStringLiteral("000"));
}

// The heading of every page.
void PrintHeading(Pages& pages, const ConsensusAnalysis& a, const QDate& today) {
    pages.Text(kLeft + 30, kTop, kConsensusAnalysisTitle);
    pages.Text(kLeft + 80, kTop, a.taskName + QStringLiteral("（") + Whole(a.round) + QStringLiteral("回）"));
    pages.Text(kLeft, kTop + 8,
               QStringLiteral("評価者 %1 人　最終レベルの要因 %2 個").arg(a.evaluators.size()).arg(a.factors.size()));
    pages.Text(kLeft + 130, kTop + 8, common::FormatDate(today));
    pages.Text(kLeft + 160, kTop + 8, common::StrNumber(pages.PageNo()));
    pages.Printer().Line(kLeft, kTop + 15, kRight, kTop + 15);
}

// Column positions of the tables, in the order of ConsensusTables' headings.
std::vector<double> ColumnsOf(int table) {
    switch (table) {
        case 0:  // consensus per parent
            return {0, 14, 76, 90, 104, 122, 140, 158};
        case 1:  // Kendall's W
            return {0, 60, 90};
        case 2:  // distances
            return {0, 16, 34, 110};
        case 3:  // group priorities
            return {0, 14, 60, 76, 84, 100, 108, 124, 132};
        case 4:  // leave one out
            return {0, 14, 60, 96, 120};
        case 5:  // first place against a weight
            return {0, 14, 56, 72, 90, 106, 123};
        case 6:  // the bootstrap
            return {0, 14, 52, 70, 88, 104, 122, 140};
        default:  // the evaluators' weights
            return {0, 16, 80};
    }
}

void PrintTable(Pages& pages, const ConsensusTable& table, const std::vector<double>& columns) {
    // The title, the headings and one row stay together.
    pages.NeedRows(3);
    pages.Text(kLeft, pages.y + 1, table.title);
    pages.y += kPitch;
    PrintRow(pages, columns, table.headings, true);
    for (const QStringList& row : table.rows) {
        if (pages.NeedRows(1)) {
            PrintRow(pages, columns, table.headings, true);
        }
        PrintRow(pages, columns, row, false);
    }
    pages.y += kPitch / 2;
}

void PrintNote(Pages& pages, const QStringList& lines) {
    for (const QString& text : lines) {
        for (const QString& line : output::WrapToWidth(text, kRight - kLeft)) {
            pages.NeedRows(1);
            pages.Text(kLeft, pages.y + 1, line);
            pages.y += kPitch;
        }
    }
    pages.y += kPitch / 2;
}

// The value range of a chart's scale.
struct Axis {
    double low = 0;
    double high = 1;
};

double ChartX(double value, const Axis& axis) {
    return kChartLeft + (kChartRight - kChartLeft) * std::clamp((value - axis.low) / (axis.high - axis.low), 0.0, 1.0);
}

// The ticks of a scale: from axis.low to axis.high in steps of step, labelled in format.
std::vector<std::pair<double, QString>> Ticks(const Axis& axis, double step, const QString& format) {
    std::vector<std::pair<double, QString>> ticks;
    const int count = static_cast<int>(std::lround((axis.high - axis.low) / step));
    for (int i = 0; i <= count; ++i) {
        const double value = axis.low + step * i;
        ticks.push_back({value, common::FormatNumber(value, format)});
    }
    return ticks;
}

// The scale line of a chart: the ticks with their labels above the first row, each label kept
// inside the chart's width.
void PrintScale(Pages& pages, const std::vector<std::pair<double, QString>>& ticks, const Axis& axis) {
    platform::Printer& p = pages.Printer();
    const double y = pages.y;
    for (const auto& [value, label] : ticks) {
        const double x = ChartX(value, axis);
        const double width = TextWidth(label);
        pages.Text(std::clamp(x - width / 2, kChartLeft - width / 2, kChartRight - width), y, label);
        p.Line(x, y + kPitch - 1.5, x, y + kPitch);
    }
    p.Line(kChartLeft, y + kPitch, kChartRight, y + kPitch);
    pages.y += kPitch;
}

// The title of a chart and the rows that follow stay on one page when the page can hold them: a
// chart of rows rows of rowLines lines each (plus its scale and the lines after it) that does not
// fit starts a new page.
void StartChart(Pages& pages, const QString& title, int rows, int rowLines, int linesAfter) {
    const int lines = 2 + rows * rowLines + linesAfter;
    const double pageLines = (pages.Printer().PrintableHeight() - kPitch - kBodyTop) / kPitch;
    pages.NeedRows(std::min(lines, static_cast<int>(pageLines)));
    pages.Text(kLeft, pages.y + 1, title);
    pages.y += kPitch;
}

// Labels centred on their marks in a row of lanes: each label takes the first lane where it keeps
// clear of the label before it; when every lane is taken it moves right of the lane that frees
// first. Labels stay within the chart. Returns the left edge and lane of each label.
struct PlacedLabel {
    double left = 0;
    int lane = 0;
};
std::vector<PlacedLabel> PlaceLabels(const std::vector<std::pair<double, QString>>& marks, int lanes) {
    constexpr double kGap = 0.8;
    std::vector<std::size_t> order(marks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return marks[a].first < marks[b].first; });
    std::vector<double> laneRight(static_cast<std::size_t>(lanes), kChartLeft - 100);
    std::vector<PlacedLabel> placed(marks.size());
    for (std::size_t i : order) {
        const double width = TextWidth(marks[i].second);
        const double left = std::clamp(marks[i].first - width / 2, kChartLeft - width / 2, kChartRight - width);
        std::size_t lane = 0;
        while (lane < laneRight.size() && left < laneRight[lane] + kGap) {
            ++lane;
        }
        if (lane == laneRight.size()) {
            lane = static_cast<std::size_t>(std::min_element(laneRight.begin(), laneRight.end()) - laneRight.begin());
        }
        const double at = std::max(left, laneRight[lane] + kGap);
        placed[i] = {at, static_cast<int>(lane)};
        laneRight[lane] = at + width;
    }
    return placed;
}

// The scale of a chart of priorities: 0 up to a round step (0.01, 0.02, 0.05, 0.1 …) in at most five
// parts above the largest value.
std::vector<std::pair<double, QString>> PriorityScale(double maximum, Axis& axis) {
    double step = 0.01;
    for (double candidate : {0.01, 0.02, 0.025, 0.05, 0.1, 0.2, 0.25}) {
        step = candidate;
        if (std::ceil(maximum / candidate - 1e-9) <= 5) {
            break;
        }
    }
    axis = Axis{0, std::max(step, std::ceil(maximum / step - 1e-9) * step)};
    return Ticks(axis, step, step == 0.025 ? QStringLiteral("0.000") : QStringLiteral("0.00"));
}

// The 95 % intervals of the aggregated priorities over the bootstrap: a line from the 2.5 % to the
// 97.5 % point with upright ends, and a small box at the group's own value.
// bounds gives a factor's figures: those of the bootstrap or of the judgments' simulation.
void PrintIntervalChart(Pages& pages, const ConsensusAnalysis& a, const QString& title,
                        const std::function<const FactorUncertainty&(const FactorPriority&)>& bounds) {
    double maximum = 0;
    for (const FactorPriority& f : a.factors) {
        maximum = std::max({maximum, f.aip, bounds(f).aip.high});
    }
    Axis axis;
    const std::vector<std::pair<double, QString>> ticks = PriorityScale(maximum, axis);
    StartChart(pages, title, static_cast<int>(a.factors.size()), 1, 0);
    PrintScale(pages, ticks, axis);
    platform::Printer& p = pages.Printer();
    for (const FactorPriority& f : a.factors) {
        if (pages.NeedRows(1)) {
            PrintScale(pages, ticks, axis);
        }
        const double y = pages.y;
        pages.Text(kLeft, y + 1,
                   output::CutToWidth(FactorNo(f.factor) + QLatin1Char(' ') + f.name, kChartLeft - kLeft - 2));
        const double low = ChartX(bounds(f).aip.low, axis);
        const double high = ChartX(bounds(f).aip.high, axis);
        const double middle = y + kPitch / 2;
        p.Line(low, middle, high, middle);
        p.Line(low, middle - 1.2, low, middle + 1.2);
        p.Line(high, middle - 1.2, high, middle + 1.2);
        const double x = ChartX(f.aip, axis);
        p.Box(x - 0.6, middle - 0.6, x + 0.6, middle + 0.6);
        pages.y += kPitch;
    }
    p.Line(kChartLeft, pages.y, kChartRight, pages.y);
    pages.y += kPitch / 2;
}

// Bars of the group priorities (aggregated individual priorities), each evaluator's own value a
// short upright line across the bar with the evaluator's number below it, and a legend of the
// numbers under the chart.
void PrintPriorityChart(Pages& pages, const ConsensusAnalysis& a) {
    double maximum = 0;
    for (const FactorPriority& f : a.factors) {
        maximum = std::max(maximum, f.aip);
        for (double v : f.individual) {
            maximum = std::max(maximum, v);
        }
    }
    Axis axis;
    const std::vector<std::pair<double, QString>> ticks = PriorityScale(maximum, axis);
    // The legend: the evaluators' numbers as the marks show them, with their names.
    QStringList legend;
    QString line = QStringLiteral("縦線の下の数字は評価者番号: ");
    for (std::size_t e = 0; e < a.evaluators.size(); ++e) {
        const QString entry = QString::number(a.evaluators[e]) + QLatin1Char(' ') + a.evaluatorNames[e] +
                              (e + 1 < a.evaluators.size() ? QStringLiteral("、") : QString());
        if (TextWidth(line + entry) > kRight - kLeft && !line.isEmpty()) {
            legend << line;
            line.clear();
        }
        line += entry;
    }
    legend << line;

    constexpr int kLanes = 3;
    constexpr double kLaneHeight = 2.5;
    const double rowHeight = kPitch * 2;
    StartChart(pages, QStringLiteral("6.1 群優先度（個人優先度の集約、棒）と各評価者の値（縦線）"),
               static_cast<int>(a.factors.size()), 2, static_cast<int>(legend.size()));
    PrintScale(pages, ticks, axis);
    platform::Printer& p = pages.Printer();
    for (const FactorPriority& f : a.factors) {
        if (pages.NeedRows(2)) {
            PrintScale(pages, ticks, axis);
        }
        const double y = pages.y;
        pages.Text(kLeft, y + 1,
                   output::CutToWidth(FactorNo(f.factor) + QLatin1Char(' ') + f.name, kChartLeft - kLeft - 2));
        p.Box(kChartLeft, y + 1, ChartX(f.aip, axis), y + 3.5);
        std::vector<std::pair<double, QString>> marks;
        for (std::size_t e = 0; e < f.individual.size() && e < a.evaluators.size(); ++e) {
            const double x = ChartX(f.individual[e], axis);
            p.Line(x, y + 0.3, x, y + 4.2);
            marks.push_back({x, QString::number(a.evaluators[e])});
        }
        const std::vector<PlacedLabel> placed = PlaceLabels(marks, kLanes);
        for (std::size_t m = 0; m < marks.size(); ++m) {
            pages.Text(placed[m].left, y + 4.3 + kLaneHeight * placed[m].lane, marks[m].second);
        }
        p.Line(kChartLeft, y + rowHeight, kChartRight, y + rowHeight);
        pages.y += rowHeight;
    }
    pages.y += kPitch / 4;
    PrintNote(pages, legend);
}

// The range of the S* scale in percent: whole steps around the values of every round, so that
// values close together (97.9, 99.7) stand apart; 0 … 100 without values.
std::pair<Axis, double> ConsensusAxis(const ConsensusAnalysis& a) {
    double low = 100, high = 0;
    for (const ParentConsensus& parent : a.parents) {
        for (const std::optional<double>& s : parent.history) {
            if (s) {
                low = std::min(low, *s * 100);
                high = std::max(high, *s * 100);
            }
        }
    }
    if (low > high) {
        return {Axis{0, 100}, 25};
    }
    for (double step : {0.1, 0.2, 0.5, 1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0}) {
        const double from = std::max(0.0, std::floor(low / step + 1e-9) * step - (low == high ? step : 0));
        const double to = std::min(100.0, std::max(from + step, std::ceil(high / step - 1e-9) * step));
        if (std::lround((to - from) / step) <= 5) {
            return {Axis{from, std::max(to, from + step)}, step};
        }
    }
    return {Axis{0, 100}, 25};
}

// S* of every parent over the rounds so far: the round numbers at their values on a scale fitted
// to the values (its range in the title), the bounds of the words drawn as upright lines where
// they fall inside it. Round numbers that would overlap move to the other half of the row or along it.
void PrintConsensusChart(Pages& pages, const ConsensusAnalysis& a) {
    const auto [axis, step] = ConsensusAxis(a);
    const QString format = step < 1 ? QStringLiteral("0.0") : QStringLiteral("0");
    std::vector<std::pair<double, QString>> ticks = Ticks(axis, step, format);
    for (auto& tick : ticks) {
        tick.second += QLatin1Char('%');
    }
    const QString range = common::FormatNumber(axis.low, format) + QStringLiteral("～") +
                          common::FormatNumber(axis.high, format) + QStringLiteral(" %");
    StartChart(pages,
               QStringLiteral("6.3 親要因ごとの AHP 合意度 S*（数字は評価回数、目盛 %1、縦線は判定の境界）").arg(range),
               static_cast<int>(a.parents.size()), 1, 0);
    PrintScale(pages, ticks, axis);
    platform::Printer& p = pages.Printer();
    for (const ParentConsensus& parent : a.parents) {
        if (pages.NeedRows(1)) {
            PrintScale(pages, ticks, axis);
        }
        const double y = pages.y;
        pages.Text(
            kLeft, y + 1,
            output::CutToWidth(FactorNo(parent.parent) + QLatin1Char(' ') + parent.name, kChartLeft - kLeft - 2));
        p.Line(kChartLeft, y, kChartLeft, y + kPitch);
        p.Line(kChartRight, y, kChartRight, y + kPitch);
        for (double bound : kConsensusWordBounds) {
            if (bound * 100 > axis.low && bound * 100 < axis.high) {
                p.Line(ChartX(bound * 100, axis), y, ChartX(bound * 100, axis), y + kPitch);
            }
        }
        std::vector<std::pair<double, QString>> marks;
        for (std::size_t r = 0; r < a.rounds.size() && r < parent.history.size(); ++r) {
            if (parent.history[r]) {
                marks.push_back({ChartX(*parent.history[r] * 100, axis), Whole(a.rounds[r])});
            }
        }
        const std::vector<PlacedLabel> placed = PlaceLabels(marks, 2);
        for (std::size_t m = 0; m < marks.size(); ++m) {
            pages.Text(placed[m].left, y + (placed[m].lane == 0 ? 0.3 : 3.0), marks[m].second);
        }
        p.Line(kChartLeft, y + kPitch, kChartRight, y + kPitch);
        pages.y += kPitch;
    }
}

}  // namespace

namespace {

// The subgroups' tables: the groups with their members (and those left out), S* per parent within
// each group and between the groups, and each group's aggregated priorities with their ranks. The
// groups are headed G1, G2 … so that every heading fits its column.
void AddSubgroupTables(std::vector<ConsensusTable>& tables, const ConsensusAnalysis& a) {
    const SubgroupAnalysis& s = a.subgroups;
    if (s.by == SubgroupBy::None) {
        return;
    }
    const QString by = SubgroupByName(s.by);
    ConsensusTable groups{
        QStringLiteral("8. %1によるグループ（評価者 2 人以上のグループを分析）").arg(by),
        {QStringLiteral("記号"), by, QStringLiteral("人数"), QStringLiteral("評価者番号"), QStringLiteral("備考")},
        {},
        {0, 14, 64, 78, 150}};
    const auto numbers = [](const std::vector<qint32>& evaluators) {
        QStringList list;
        for (qint32 e : evaluators) {
            list << QString::number(e);
        }
        return list.join(QStringLiteral("、"));
    };
    QStringList symbols;
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
        symbols << QStringLiteral("G%1").arg(g + 1);
        groups.rows.push_back({symbols.back(), s.groups[g].name, Whole(static_cast<int>(s.groups[g].evaluators.size())),
                               numbers(s.groups[g].evaluators), QString()});
    }
    for (const LeftOutSubgroup& left : s.leftOut) {
        groups.rows.push_back(
            {QStringLiteral("―"), left.name, Whole(left.evaluators), QString(), QStringLiteral("2 人未満のため除外")});
    }
    tables.push_back(groups);

    std::vector<double> columns = {0, 14};
    const double width = std::min(20.0, (kRight - kLeft - 54) / static_cast<double>(symbols.size() + 1));
    for (qsizetype g = 0; g <= symbols.size(); ++g) {
        columns.push_back(54 + width * static_cast<double>(g));
    }
    ConsensusTable within{
        QStringLiteral("9. グループ内とグループ間の AHP 合意度 S*（%）"),
        QStringList{QStringLiteral("番号"), QStringLiteral("親要因")} + symbols + QStringList{QStringLiteral("群間")},
        {},
        columns};
    for (std::size_t p = 0; p < a.parents.size(); ++p) {
        QStringList row{FactorNo(a.parents[p].parent), a.parents[p].name};
        for (const Subgroup& g : s.groups) {
            row << PercentText(p < g.sStar.size() ? g.sStar[p] : std::nullopt);
        }
        row << PercentText(p < s.between.size() ? s.between[p] : std::nullopt);
        within.rows.push_back(row);
    }
    tables.push_back(within);

    columns.pop_back();
    ConsensusTable priorities{QStringLiteral("10. グループごとの優先度集約（合計 1）と順位"),
                              QStringList{QStringLiteral("番号"), QStringLiteral("要因")} + symbols,
                              {},
                              columns};
    for (std::size_t i = 0; i < a.factors.size(); ++i) {
        QStringList row{FactorNo(a.factors[i].factor), a.factors[i].name};
        for (const Subgroup& g : s.groups) {
            row << Number(g.aip[i]) + QStringLiteral("（") + Whole(g.aipRank[i]) + QStringLiteral("）");
        }
        priorities.rows.push_back(row);
    }
    tables.push_back(priorities);
}

}  // namespace

// S* is a fraction, shown as a percentage without the sign: 0.875 becomes "87.5".
QString PercentText(const std::optional<double>& sStar) {
    return sStar ? common::FormatNumber(*sStar * 100, QStringLiteral("0.0")) : QStringLiteral("―");
}

QString ChangeText(const std::optional<double>& change) {
    if (!change) {
        return QStringLiteral("なし");
    }
    return Signed(*change, QStringLiteral("0.0000"));
}

QString RangeText(const QString& low, const QString& high) {
    return low == high ? low : low + QStringLiteral("～") + high;
}

std::vector<ConsensusTable> ConsensusTables(const ConsensusAnalysis& a) {
    std::vector<ConsensusTable> tables;

    ConsensusTable parents{
        QStringLiteral("1. 親要因ごとの合意度（AHP 合意度 S*）"),
        {QStringLiteral("番号"), QStringLiteral("親要因"), QStringLiteral("子要因数"), QStringLiteral("評価者数"),
         QStringLiteral("S*（%）"), QStringLiteral("判定"), QStringLiteral("前回（%）"), QStringLiteral("変化")},
        {}};
    for (const ParentConsensus& p : a.parents) {
        parents.rows.push_back({FactorNo(p.parent), p.name, Whole(p.children), Whole(p.evaluators),
                                PercentText(p.sStar), p.sStar ? ConsensusWord(*p.sStar) : QStringLiteral("―"),
                                PercentText(p.previous),
                                p.sStar && p.previous ? Signed((*p.sStar - *p.previous) * 100, QStringLiteral("0.0"))
                                                      : QStringLiteral("―")});
    }
    tables.push_back(parents);

    tables.push_back({QStringLiteral("2. 最終レベルの順位の一致（ケンドールの一致係数 W）"),
                      {QStringLiteral("W"), QStringLiteral("評価者数"), QStringLiteral("要因数")},
                      {{a.kendallW ? Number(*a.kendallW) : QStringLiteral("―"), Whole(int(a.evaluators.size())),
                        Whole(int(a.factors.size()))}}});

    ConsensusTable distances{
        QStringLiteral("3. 群から離れている評価者（優先度（合計 1）と優先度集約の隔たり、大きい順）"),
        {QStringLiteral("順位"), QStringLiteral("番号"), QStringLiteral("評価者"), QStringLiteral("隔たり")},
        {}};
    for (std::size_t i = 0; i < a.distances.size(); ++i) {
        const EvaluatorDistance& d = a.distances[i];
        distances.rows.push_back({Whole(int(i + 1)), EvaluatorNo(d.evaluator), d.name, Number(d.distance)});
    }
    tables.push_back(distances);

    ConsensusTable priorities{
        QStringLiteral("4. 標準形の群優先度（合計 1）と KEO の係数（総合評価値の幾何平均、各階層の最大 1）"),
        {QStringLiteral("番号"), QStringLiteral("要因"), QStringLiteral("KEO係数"), QStringLiteral("順位"),
         QStringLiteral("優先度集約"), QStringLiteral("順位"), QStringLiteral("判断集約"), QStringLiteral("順位")},
        {}};
    ConsensusTable leaveOut{QStringLiteral("5.1 評価者を 1 人除いたときの優先度集約（合計 1）と順位の範囲"),
                            {QStringLiteral("番号"), QStringLiteral("要因"), QStringLiteral("優先度の範囲"),
                             QStringLiteral("順位の範囲"), QStringLiteral("全員での順位")},
                            {}};
    for (const FactorPriority& f : a.factors) {
        priorities.rows.push_back({FactorNo(f.factor), f.name, Number(f.coefficient), Whole(f.coefficientRank),
                                   Number(f.aip), Whole(f.aipRank), Number(f.aij), Whole(f.aijRank)});
        leaveOut.rows.push_back(
            {FactorNo(f.factor), f.name, RangeText(Number(f.leaveOneOutMinimum), Number(f.leaveOneOutMaximum)),
             RangeText(Whole(f.leaveOneOutBestRank), Whole(f.leaveOneOutWorstRank)), Whole(f.aipRank)});
    }
    tables.push_back(priorities);
    tables.push_back(leaveOut);

    ConsensusTable weights{
        QStringLiteral("5.2 課題の子要因の重みを変えたとき 1 位が変わる最小の変化（判断集約）"),
        {QStringLiteral("番号"), QStringLiteral("子要因"), QStringLiteral("群重み"), QStringLiteral("変化"),
         QStringLiteral("変化後"), QStringLiteral("新しい1位"), QStringLiteral("要因")},
        {}};
    for (const WeightThreshold& t : a.thresholds) {
        weights.rows.push_back({FactorNo(t.factor), t.name, Number(t.weight), ChangeText(t.change),
                                t.change ? Number(t.weight + *t.change) : QStringLiteral("―"),
                                t.change ? FactorNo(t.newFirst) : QStringLiteral("―"),
                                t.change ? t.newFirstName : QString()});
    }
    tables.push_back(weights);

    ConsensusTable bootstrap{
        QStringLiteral(
            "5.3 評価者を復元抽出したときの 95 % 区間と 1 位の確率（ブートストラップ %1 回、乱数の種は固定）")
            .arg(kBootstrapResamples),
        {QStringLiteral("番号"), QStringLiteral("要因"), QStringLiteral("集約 2.5%"), QStringLiteral("集約 97.5%"),
         QStringLiteral("1位の確率"), QStringLiteral("係数 2.5%"), QStringLiteral("係数 97.5%"),
         QStringLiteral("1位の確率")},
        {}};
    for (const FactorPriority& f : a.factors) {
        const FactorUncertainty& u = f.uncertainty;
        bootstrap.rows.push_back({FactorNo(f.factor), f.name, Number(u.aip.low), Number(u.aip.high),
                                  Probability(u.aip.firstProbability), Number(u.coefficient.low),
                                  Number(u.coefficient.high), Probability(u.coefficient.firstProbability)});
    }
    tables.push_back(bootstrap);
    if (Simulated(a)) {
        ConsensusTable simulated{
            QStringLiteral(
                "5.4 各判断を尺度の 1 段階以内で揺らしたときの 95 % 区間と 1 位の確率（%1 回、乱数の種は固定）")
                .arg(kJudgmentSimulations),
            bootstrap.headings,
            {},
            ColumnsOf(6)};
        for (const FactorPriority& f : a.factors) {
            const FactorUncertainty& u = *f.simulated;
            simulated.rows.push_back({FactorNo(f.factor), f.name, Number(u.aip.low), Number(u.aip.high),
                                      Probability(u.aip.firstProbability), Number(u.coefficient.low),
                                      Number(u.coefficient.high), Probability(u.coefficient.firstProbability)});
        }
        tables.push_back(simulated);
    }
    // After the charts, with the S* of the rounds (6.3) before it.
    tables.push_back(StoppingTable(a));

    if (!a.unequalWeights.empty()) {
        ConsensusTable unequal{QStringLiteral("7. 評価者の重み（1 以外の評価者。ほかの評価者は 1）"),
                               {QStringLiteral("番号"), QStringLiteral("評価者"), QStringLiteral("重み")},
                               {}};
        for (const common::EvaluatorWeight& w : a.unequalWeights) {
            unequal.rows.push_back({EvaluatorNo(w.evaluator), w.name, common::WeightText(w.weight)});
        }
        unequal.columns = ColumnsOf(7);
        tables.push_back(unequal);
    }
    AddSubgroupTables(tables, a);
    return tables;
}

QByteArray ConsensusCsvBytes(const ConsensusAnalysis& a, const QDate& today) {
    common::CsvWriter csv;
    csv.Text(kConsensusAnalysisTitle)
        .Text(a.taskName)
        .Cell(Whole(a.round) + QStringLiteral("回"))
        .Cell(common::FormatDate(today))
        .EndRow();
    for (const ConsensusTable& table : ConsensusTables(a)) {
        csv.Text(table.title).EndRow();
        csv.Cells(table.headings).EndRow();
        for (const QStringList& row : table.rows) {
            csv.Cells(row).EndRow();
        }
    }
    return csv.Bytes();
}

QString WriteConsensusCsv(const ConsensusAnalysis& a, const QDate& today, const QString& fileFolder) {
    // The name is checked before anything is written. It carries the round, so that the tables of
    // one round do not replace those of another.
    const QString path =
        QDir(fileFolder)
            .filePath(output::FileNameComponent(a.taskName) + QStringLiteral("_合意度_%1.csv").arg(a.round));
    // A name registered before names were checked is named with its task, factor or evaluator.
    QStringList refusals{common::Cp932Refusal(
        a.taskName, QStringLiteral("課題 %1 の課題名").arg(common::FormatNumber(a.task, QStringLiteral("0000"))))};
    for (const FactorPriority& factor : a.factors) {
        refusals << common::Cp932Refusal(
            factor.name,
            QStringLiteral("要因 %1 の要因名").arg(common::FormatNumber(factor.factor, QStringLiteral("0000"))));
    }
    for (std::size_t i = 0; i < a.evaluators.size() && i < a.evaluatorNames.size(); ++i) {
        refusals << common::Cp932Refusal(
            a.evaluatorNames[i],
            QStringLiteral("評価者 %1 の評価者氏名").arg(common::FormatNumber(a.evaluators[i], QStringLiteral("000"))));
    }
    refusals.removeAll(QString());
    if (!refusals.isEmpty()) {
        throw Error(refusals.first());
    }
    const QByteArray bytes = ConsensusCsvBytes(a, today);
    QDir().mkpath(fileFolder);  // a program folder made by the tools may not have it yet
    platform::WriteFileWhole(path, bytes, QStringLiteral("CSVファイル"));
    return path;
}

void PrintConsensusAnalysis(output::OutputFrame& frame, platform::Printer& printer, const ConsensusAnalysis& a,
                            const QDate& today) {
    // The whole analysis is one run: one PDF file.
    output::PrintRowPages(
        frame, printer, kConsensusAnalysisTitle + QLatin1Char(' ') + FactorNo(a.task),
        [&a, today](Pages& pages) { PrintHeading(pages, a, today); },
        [&a](Pages& pages) {
            const std::vector<ConsensusTable> tables = ConsensusTables(a);
            // Tables 1 to 5.3 (5.4 with the judgments' simulation), the charts (6.), then the
            // evaluators' weights (7.) when there are any.
            const std::size_t beforeCharts = Simulated(a) ? 8 : 7;
            for (std::size_t t = 0; t < tables.size() && t < beforeCharts; ++t) {
                PrintTable(pages, tables[t],
                           tables[t].columns.empty() ? ColumnsOf(static_cast<int>(t)) : tables[t].columns);
                if (t == 3) {
                    PrintNote(pages,
                              {QStringLiteral("優先度集約: 各評価者の分配合成（合計 1）の幾何平均。判断集約: "
                                              "一対比較の幾何平均から固有ベクトル（未設定の比較は、その組を比較した"
                                              "評価者だけの幾何平均）。"),
                               QStringLiteral("KEO の係数は各レベルで最大値を 1 とする尺度のままのため、"
                                              "合計は 1 にならず、順位が異なることがあります。")});
                    if (!a.unequalWeights.empty()) {
                        PrintNote(pages,
                                  {QStringLiteral("係数、優先度集約、判断集約、隔たりと 5.1 は評価者の重み（7.）に"
                                                  "よる加重幾何平均です。")});
                    }
                }
            }
            PrintPriorityChart(pages, a);
            PrintIntervalChart(
                pages, a,
                QStringLiteral("6.2 優先度集約の 95 % 区間（評価者のブートストラップ %1 回、四角は全員での値）")
                    .arg(kBootstrapResamples),
                [](const FactorPriority& f) -> const FactorUncertainty& { return f.uncertainty; });
            PrintConsensusChart(pages, a);
            if (Simulated(a)) {
                pages.y += kPitch / 2;
                PrintIntervalChart(
                    pages, a,
                    QStringLiteral(
                        "6.4 優先度集約の 95 % 区間（各判断を尺度の 1 段階以内で %1 回揺らした結果、四角は元の値）")
                        .arg(kJudgmentSimulations),
                    [](const FactorPriority& f) -> const FactorUncertainty& { return *f.simulated; });
            }
            for (std::size_t t = beforeCharts; t < tables.size(); ++t) {
                pages.y += kPitch / 2;
                PrintTable(pages, tables[t],
                           tables[t].columns.empty() ? ColumnsOf(static_cast<int>(t)) : tables[t].columns);
            }
        });
}

}  // namespace keo::evaluation
