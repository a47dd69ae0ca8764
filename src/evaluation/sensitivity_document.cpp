#include "evaluation/sensitivity_document.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/convert.h"
#include "evaluation/consensus_measures.h"
#include "output/output_frame.h"
#include "output/page_rows.h"
#include "platform/printer.h"

namespace keo::evaluation {

namespace {

using output::CutToWidth;
using output::PrintRow;
using output::TextWidth;
using namespace output::page_rows;  // the pages' margins, pitch and column width
using Pages = output::RowPages;
// The bar chart's scale.
constexpr double kBarLeft = 75;
constexpr double kBarRight = kRight - 15;
// The plot along the weight: its frame, with the factors' numbers right of it.
constexpr double kPlotLeft = 20;
constexpr double kPlotRight = kRight - 14;
constexpr double kPlotHeight = 80;

// The weights where ranks change that the page lists, of each kind.
constexpr int kListedChanges = 30;

QString Four(double value) {
    return common::FormatNumber(value, QStringLiteral("0.0000"));
}

QString FactorNo(qint32 factor) {
    return common::FormatNumber(factor, QStringLiteral("0000"));
}

QString FactorText(qint32 factor, const QString& name) {
    return FactorNo(factor) + QLatin1Char(' ') + name;
}

// Lines of at most width millimetres, the items joined by "、" and broken between them.
QStringList Wrapped(const QString& lead, const QStringList& items, double width) {
    QStringList lines{lead};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString piece = items[i] + (i + 1 < items.size() ? QStringLiteral("、") : QString());
        if (TextWidth(lines.back() + piece) > width && lines.back().size() > 2) {
            lines << QStringLiteral("　　");
        }
        lines.back() += piece;
    }
    return lines;
}

// The heading of every page.
void PrintHeading(Pages& pages, const SensitivityBasis& b, const SensitivityHeading& heading, const QDate& today) {
    pages.Text(kLeft + 30, kTop, kSensitivityTitle);
    pages.Text(kLeft + 80, kTop,
               heading.taskName + QStringLiteral("（") + common::FormatNumber(heading.round, QStringLiteral("##0")) +
                   QStringLiteral("回）"));
    pages.Text(kLeft, kTop + 8, CutToWidth(QStringLiteral("親要因 ") + FactorText(b.parent, b.parentName), 125));
    pages.Text(kLeft + 130, kTop + 8, common::FormatDate(today));
    pages.Text(kLeft + 160, kTop + 8, common::StrNumber(pages.PageNo()));
    pages.Printer().Line(kLeft, kTop + 15, kRight, kTop + 15);
}

// A table kept on one page when a page holds it: its title, headings and rows.
void PrintTable(Pages& pages, const QString& title, const std::vector<double>& columns, const QStringList& headings,
                const std::vector<QStringList>& rows) {
    pages.Need(kPitch * static_cast<double>(rows.size() + 2));
    pages.Text(kLeft, pages.y + 1, title);
    pages.y += kPitch;
    PrintRow(pages, columns, headings, true);
    for (const QStringList& row : rows) {
        if (pages.y + kPitch > pages.Printer().PrintableHeight() - kPitch) {
            pages.Need(kPitch * 2);
            PrintRow(pages, columns, headings, true);
        }
        PrintRow(pages, columns, row, false);
    }
    pages.y += kPitch / 2;
}

// The top of a priority scale and its step: a round step (0.05, 0.1, 0.2, 0.25) in at most five
// parts above the largest value.
std::pair<double, double> Scale(double maximum) {
    double step = 0.25;
    for (double candidate : {0.02, 0.05, 0.1, 0.2, 0.25}) {
        if (std::ceil(maximum / candidate - 1e-9) <= 5) {
            step = candidate;
            break;
        }
    }
    return {std::max(step, std::ceil(maximum / step - 1e-9) * step), step};
}

// Bars of the priorities at the sliders' weights, with a thick upright line at the group's.
void PrintBars(Pages& pages, const SensitivityView& view) {
    const SensitivityBasis& b = view.Group();
    const std::vector<double> group = PrioritiesAt(b, 0, b.weights[0]);
    const std::vector<double>& now = view.Priorities();
    const std::vector<std::size_t>& charted = view.Charted();
    double maximum = 0;
    for (std::size_t i : charted) {
        maximum = std::max({maximum, group[i], now[i]});
    }
    const auto [top, step] = Scale(maximum);
    const auto x = [top = top](double value) { return kBarLeft + (kBarRight - kBarLeft) * value / top; };
    pages.Need(kPitch * static_cast<double>(charted.size() + 3));
    platform::Printer& p = pages.Printer();
    pages.Text(kLeft, pages.y + 1, QStringLiteral("3. 優先度（棒はスライダーの重みで、太線は群の重みでの値）"));
    pages.y += kPitch;
    const int ticks = static_cast<int>(std::lround(top / step));
    for (int t = 0; t <= ticks; ++t) {
        const QString label = common::FormatNumber(step * t, QStringLiteral("0.00"));
        pages.Text(x(step * t) - TextWidth(label) / 2, pages.y, label);
        p.Line(x(step * t), pages.y + kPitch - 1.5, x(step * t), pages.y + kPitch);
    }
    p.Line(kBarLeft, pages.y + kPitch, kBarRight, pages.y + kPitch);
    pages.y += kPitch;
    for (std::size_t i : charted) {
        const double y = pages.y;
        pages.Text(kLeft, y + 1, CutToWidth(FactorText(b.factors[i], b.factorNames[i]), kBarLeft - kLeft - 2));
        p.Box(kBarLeft, y + 1.5, x(now[i]), y + kPitch - 1.5);
        p.SetLineWidth(5);
        p.Line(x(group[i]), y + 0.5, x(group[i]), y + kPitch - 0.5);
        p.SetLineWidth(1);
        pages.Text(std::max(x(now[i]), x(group[i])) + 1.5, y + 1, Four(now[i]));
        pages.y += kPitch;
    }
    p.Line(kBarLeft, pages.y, kBarRight, pages.y);
    pages.y += kPitch / 2;
}

// Every factor's priority along the moved child's weight, straight between the weights where ranks
// change: a small box where two draw level, a thick upright line where the first place changes, a
// thin one at the weight now.
void PrintAlong(Pages& pages, const SensitivityView& view) {
    const SensitivityBasis& b = view.Group();
    const std::size_t moved = view.Moved();
    const std::vector<std::size_t>& charted = view.Charted();
    // Straight lines: every priority is linear in the weight, and their total stays 1.
    const std::vector<double> at0 = view.PrioritiesAlong(0), at1 = view.PrioritiesAlong(1);
    const auto along = [&](std::size_t i, double w) { return at0[i] + w * (at1[i] - at0[i]); };
    double maximum = 0;
    for (std::size_t i : charted) {
        maximum = std::max({maximum, at0[i], at1[i]});
    }
    const QStringList firstTexts = ChangeTexts(b, view.FirstChanges(), true, kListedChanges);
    const QStringList rankTexts = ChangeTexts(b, view.Changes(), false, kListedChanges);
    const QStringList notes =
        Wrapped(QStringLiteral("1位が変わる重み: "),
                firstTexts.isEmpty() ? QStringList{QStringLiteral("なし")} : firstTexts, kRight - kLeft) +
        Wrapped(QStringLiteral("順位が変わる重み: "),
                rankTexts.isEmpty() ? QStringList{QStringLiteral("なし")} : rankTexts, kRight - kLeft);
    pages.Need(kPitch * 3 + kPlotHeight + kPitch * 2 + kPitch * static_cast<double>(notes.size()));
    platform::Printer& p = pages.Printer();
    pages.Text(kLeft, pages.y + 1,
               CutToWidth(QStringLiteral("4. %1 の重みによる優先度（ほかの子要因は比例して変わります）")
                              .arg(FactorText(b.children[moved], b.childNames[moved])),
                          kRight - kLeft));
    pages.y += kPitch * 2;
    const auto [top, step] = Scale(maximum);
    const double plotTop = pages.y;
    const double plotBottom = plotTop + kPlotHeight;
    const auto x = [](double weight) { return kPlotLeft + (kPlotRight - kPlotLeft) * weight; };
    const auto y = [&, top = top](double value) { return plotBottom - kPlotHeight * value / top; };
    p.Box(kPlotLeft, plotTop, kPlotRight, plotBottom);
    const int ticks = static_cast<int>(std::lround(top / step));
    for (int t = 0; t <= ticks; ++t) {
        const QString label = common::FormatNumber(step * t, QStringLiteral("0.00"));
        pages.Text(kPlotLeft - 1.5 - TextWidth(label), y(step * t) - 1.7, label);
        p.Line(kPlotLeft - 1, y(step * t), kPlotLeft, y(step * t));
    }
    for (int t = 0; t <= 10; ++t) {
        const QString label = common::FormatNumber(t / 10.0, QStringLiteral("0.0"));
        pages.Text(x(t / 10.0) - TextWidth(label) / 2, plotBottom + 1, label);
        p.Line(x(t / 10.0), plotBottom, x(t / 10.0), plotBottom + 1);
    }
    // The weight now, named above the frame.
    const double now = view.Weights()[moved];
    p.Line(x(now), plotTop, x(now), plotBottom);
    pages.Text(std::clamp(x(now) - TextWidth(QStringLiteral("いま")) / 2, kPlotLeft, kPlotRight - 6), plotTop - 5,
               QStringLiteral("いま"));
    for (std::size_t i : charted) {
        p.Line(x(0), y(at0[i]), x(1), y(at1[i]));
    }
    const auto mark = [&](const RankChange& c) {
        const double cx = x(c.weight), cy = y(along(c.a, c.weight));
        p.Box(cx - 0.7, cy - 0.7, cx + 0.7, cy + 0.7);
    };
    for (const RankChange& c : view.Changes()) {
        if (!c.firstPlace) {
            mark(c);
        }
    }
    for (const RankChange& c : view.FirstChanges()) {
        p.SetLineWidth(5);
        p.Line(x(c.weight), plotTop, x(c.weight), plotBottom);
        p.SetLineWidth(1);
        mark(c);
    }
    // The factors' numbers right of the frame at the lines' ends, moved apart where they would
    // overlap.
    std::vector<std::size_t> order = charted;
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return at1[l] > at1[r]; });
    double below = plotTop - 10;
    for (std::size_t i : order) {
        const double labelTop = std::max(y(at1[i]) - 1.7, below);
        pages.Text(kPlotRight + 1, labelTop, FactorNo(b.factors[i]));
        below = labelTop + 3.6;
    }
    pages.y = plotBottom + kPitch * 1.5;
    for (const QString& line : notes) {
        pages.Text(kLeft, pages.y + 1, line);
        pages.y += kPitch;
    }
}

}  // namespace

void PrintSensitivity(output::OutputFrame& frame, platform::Printer& printer, const SensitivityView& view,
                      const SensitivityHeading& heading, const QDate& today) {
    output::PrintRowPages(
        frame, printer,
        kSensitivityTitle + QLatin1Char(' ') + FactorNo(heading.task) + QLatin1Char(' ') +
            FactorNo(view.Group().parent),
        [&view, &heading, today](Pages& pages) { PrintHeading(pages, view.Group(), heading, today); },
        [&view](Pages& pages) {
            const SensitivityBasis& b = view.Group();
            std::vector<QStringList> children;
            for (std::size_t j = 0; j < b.children.size(); ++j) {
                const FirstPlaceRange range = FirstPlaceHolds(view.Current(), j);
                children.push_back({FactorText(b.children[j], b.childNames[j]), Four(b.weights[j]),
                                    Four(view.Weights()[j]),
                                    Four(range.low) + QStringLiteral("～") + Four(range.high) + QStringLiteral("（") +
                                        FactorNo(b.factors[range.first]) + QStringLiteral("）")});
            }
            PrintTable(pages,
                       QStringLiteral("1. 子要因の重み（判断集約の群の重み。1位を保つ範囲はスライダーの重みから）"),
                       {0, 75, 100, 128},
                       {QStringLiteral("子要因"), QStringLiteral("群の重み"), QStringLiteral("スライダー"),
                        QStringLiteral("1位を保つ範囲（1位の要因）")},
                       children);
            const std::vector<double> group = PrioritiesAt(b, 0, b.weights[0]);
            const std::vector<int> groupRanks = CompetitionRanks(group);
            std::vector<QStringList> factors;
            for (std::size_t i : view.Charted()) {
                factors.push_back({FactorText(b.factors[i], b.factorNames[i]), Four(group[i]),
                                   common::FormatNumber(groupRanks[i], QStringLiteral("##0")),
                                   Four(view.Priorities()[i]),
                                   common::FormatNumber(view.Ranks()[i], QStringLiteral("##0"))});
            }
            PrintTable(pages,
                       view.Charted().size() < b.factors.size()
                           ? QStringLiteral("2. 最終レベルの要因の優先度（合計 1。群の重みで上位の %1 要因と 1 "
                                            "位になりうる要因、全 %2 要因）")
                                 .arg(view.Charted().size())
                                 .arg(b.factors.size())
                           : QStringLiteral("2. 最終レベルの要因の優先度（合計 1）"),
                       {0, 75, 100, 116, 141},
                       {QStringLiteral("要因"), QStringLiteral("群の重みで"), QStringLiteral("順位"),
                        QStringLiteral("スライダーで"), QStringLiteral("順位")},
                       factors);
            PrintBars(pages, view);
            PrintAlong(pages, view);
        });
}

}  // namespace keo::evaluation
