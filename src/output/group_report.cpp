#include "output/group_report.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "common/convert.h"
#include "common/names.h"
#include "common/text.h"
#include "db/connection.h"
#include "hierarchy/expand_hierarchy.h"
#include "output/group_values.h"
#include "output/output_frame.h"
#include "output/report_reasons.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/printer.h"

namespace keo::output {

namespace {

constexpr qint16 kNameColumns = 30;
constexpr int kRowTextStart = 7;
constexpr int kRowFrameStart = 5;

// The half-width columns of a reasons line across the table's 176 mm at the table font size.
qint16 ReasonColumns(double tableFontSize) {
    const double halfWidthMillimetres = tableFontSize * 25.4 / 72 / 2;
    return static_cast<qint16>(std::clamp(static_cast<int>(170 / halfWidthMillimetres), 40, 200));
}

QString FourDecimals(double value) {
    return common::FormatNumber(value, QStringLiteral("0.0000"));
}

}  // namespace

void ReportStatistics::Add(double value, bool ownRow, const QString& factorName) {
    if (!logMean_.Add(value)) {
        throw Error(QStringLiteral("要因「%1」の評価値に 0 以下の値（%2）があるため、幾何平均を計算できません。")
                        .arg(factorName, common::FormatNumber(value, QStringLiteral("0.####"))));
    }
    if (count_ == 0) {
        minimum_ = maximum_ = sum_ = value;
    } else {
        maximum_ = std::max(maximum_, value);
        minimum_ = std::min(minimum_, value);
        sum_ += value;
    }
    // Equal values share the best of their places: the rank is 1 + the number of values strictly
    // greater, so that neither the engine's order among equal rows nor the place of the own row
    // in it changes what the evaluator is told.
    if (count_ == 0 || value != previous_) {
        runStart_ = count_ + 1;
    }
    previous_ = value;
    if (ownRow) {
        ownValue_ = value;
        ownRank_ = runStart_;
    } else if (ownValue_ && value > *ownValue_) {
        ++ownRank_;  // a greater value after the own row: the stream was not in descending order
    }
    ++count_;
}

double ReportStatistics::GeometricMean() const {
    return logMean_.Value();
}

GroupReport::GroupReport(db::Connection& db, OutputFrame& frame, platform::Printer& printer,
                         const platform::Clock& clock)
    : db_(db), frame_(frame), printer_(printer), clock_(clock) {}

bool GroupReport::HasOverallResults(db::Connection& db, qint32 task, qint32 evaluator, qint16 round) {
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT count(*) FROM 評価結果"
                                    " WHERE レベル = 2 AND 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ?"),
                     {task, round, evaluator});
    return rows.Value(0).toInt() > 0;
}

void GroupReport::BuildReportRows(qint32 task, qint16 round) {
    db::Connection& db = db_;
    linkValues_.clear();
    overallValues_.clear();
    others_.clear();
    segments_.clear();
    hierarchy::ExpandHierarchyIntoWorkfac(db, task);
    std::vector<std::pair<qint32, qint32>> expanded;  // the links in display order
    {
        db::Rows rows = db.QueryRows(QStringLiteral("SELECT factor, work1, work2 FROM workfac ORDER BY work2, work1"));
        for (; !rows.AtEnd(); rows.MoveNext()) {
            expanded.emplace_back(rows.Value(0).toInt(), rows.Value(1).toInt());
        }
    }
    // The round's evaluators in ascending order, each found as the smallest number above the one
    // before: a seek in 評価結果_回 per evaluator instead of a walk over every result row.
    std::vector<qint32> evaluators;
    for (QVariant next = db.QueryRows(QStringLiteral("SELECT min(評価者番号) FROM 評価結果"
                                                     " WHERE 課題番号 = ? AND 比較回数 = ?"),
                                      {task, round})
                             .Value(0);
         !next.isNull(); next = db.QueryRows(QStringLiteral("SELECT min(評価者番号) FROM 評価結果"
                                                            " WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 > ?"),
                                             {task, round, evaluators.back()})
                                    .Value(0)) {
        evaluators.push_back(next.toInt());
    }
    const auto valueOf = [this](const QVariant& stored, qint32 evaluator, qint32 parent) {
        switch (stored.typeId()) {
            case QMetaType::Double:
                return RoundValue{stored.toDouble(), evaluator, parent, -1};
            case QMetaType::LongLong:
                return RoundValue{static_cast<double>(stored.toLongLong()), evaluator, parent, -1};
            default:
                others_.push_back(stored);
                return RoundValue{0, evaluator, parent, static_cast<qint32>(others_.size() - 1)};
        }
    };
    // Only the links of the expansion are printed: the rows of any other link are passed over.
    // A link's values are found by hash, as are a leaf's overall values once met (the map keeps
    // the leaves in ascending order for the report).
    const auto key = [](qint32 parent, qint32 child) {
        return (static_cast<quint64>(static_cast<quint32>(parent)) << 32) | static_cast<quint32>(child);
    };
    QHash<quint64, std::vector<RoundValue>*> linkSlots;
    for (const auto& [parent, child] : expanded) {
        linkSlots.insert(key(parent, child), &linkValues_[{parent, child}]);
    }
    QHash<qint32, std::vector<RoundValue>*> leafSlots;
    // Each evaluator's rows are taken as the engine reads them, never held as a result.
    for (qint32 evaluator : evaluators) {
        db.ForEachRow(QStringLiteral("SELECT 親要因番号, 子要因番号, レベル, 評価値, 総合評価値 FROM 評価結果"
                                     " WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ?"
                                     " AND レベル IS NOT NULL"),  // a row without one is neither
                      {task, evaluator, round}, [&](const db::RowView& row) {
                          const qint32 parent = row.Int(0);
                          const qint32 child = row.Int(1);
                          const bool overall = row.Int(2) == 2;
                          std::vector<RoundValue>* values = nullptr;
                          if (overall) {
                              auto found = leafSlots.constFind(child);
                              if (found == leafSlots.constEnd()) {
                                  found = leafSlots.insert(child, &overallValues_[child]);
                              }
                              values = *found;
                          } else {
                              values = linkSlots.value(key(parent, child));
                              if (values == nullptr) {
                                  return;  // a link the expansion does not print
                              }
                          }
                          if (values->empty()) {
                              values->reserve(evaluators.size());
                          }
                          values->push_back(valueOf(row.Value(overall ? 4 : 3), evaluator, parent));
                      });
    }
    // Descending as the engines order a column of values: a text above every number, a null
    // below (the server's REAL columns hold neither text).
    const auto rank = [this](const RoundValue& v) {
        if (v.other < 0) {
            return 1;
        }
        const QVariant& stored = others_[static_cast<std::size_t>(v.other)];
        return stored.isNull() ? 0 : stored.typeId() == QMetaType::QString ? 2 : 1;
    };
    const auto number = [this](const RoundValue& v) {
        return v.other < 0 ? v.number : others_[static_cast<std::size_t>(v.other)].toDouble();
    };
    const auto descending = [&](const RoundValue& a, const RoundValue& b) {
        if (a.other < 0 && b.other < 0) {
            return a.number > b.number;
        }
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb) {
            return ra > rb;
        }
        if (ra == 2) {
            return others_[static_cast<std::size_t>(a.other)].toString() >
                   others_[static_cast<std::size_t>(b.other)].toString();
        }
        return ra == 1 && number(a) > number(b);
    };
    for (auto& [link, values] : linkValues_) {
        std::stable_sort(values.begin(), values.end(), descending);
    }
    for (auto& [leaf, values] : overallValues_) {
        std::stable_sort(values.begin(), values.end(), descending);
    }
    for (const auto& [parent, child] : expanded) {
        const std::vector<RoundValue>& values = linkValues_[{parent, child}];
        if (!values.empty()) {
            segments_.push_back({child, false, &values});
        }
    }
    for (const auto& [leaf, values] : overallValues_) {
        segments_.push_back({leaf, true, &values});
    }
}

PageCursor GroupReport::Cursor() {
    return frame_.Cursor();
}

void GroupReport::SetupPage() {
    platform::Printer& printer = printer_;
    frame_.SetPrinter(printer);
    printer.SetFontSize(frame_.Settings().tableFontSize);
    printer.SetOrientation(platform::Orientation::Portrait);
    frame_.SetLandscape(false);
    frame_.SetLinesPerPage(40);
    frame_.SetLinePitch(6);
    frame_.SetLineNo(0);
    frame_.SetPageNo(0);

    PageLayout& l = Layout;
    l.Clear();
    l.RowTextStart = kRowTextStart;
    l.RowFrameStart = kRowFrameStart;
    l.SetText(0, 60, 5, kGroupReportTitle);
    l.SetText(1, 40, 10, QString());
    l.SetText(2, 10, 10, QString());
    l.SetText(3, 130, 20, QString());
    l.SetText(4, 150, 20, QString());
    l.SetText(5, 102, 31, QStringLiteral("あなた"));
    l.SetText(6, 123, 31, QStringLiteral("全体"));
    l.SetText(7, 2, 37, QStringLiteral("目的要因"));
    l.SetText(8, 52, 37, QStringLiteral("要因"));
    l.SetText(9, 102, 37, QStringLiteral("評価値"));
    l.SetText(10, 115, 37, QStringLiteral("順位"));
    l.SetText(11, 123, 37, QStringLiteral("最小値"));
    l.SetText(12, 136, 37, QStringLiteral("最大値"));
    l.SetText(13, 149, 37, QStringLiteral("算術平均"));
    l.SetText(14, 163, 37, QStringLiteral("幾何平均"));
    l.ColumnCount = 14;

    l.SetFrame(0, 100, 30, 176, 30, kBox);
    l.SetFrame(1, 100, 30, 100, 36, kThinLine);
    l.SetFrame(2, 122, 30, 122, 36, kThinLine);
    l.SetFrame(3, 176, 30, 176, 36, kThinLine);
    l.SetFrame(4, 0, 36, 176, 36, kThinLine);
    const double columns[] = {0, 50, 100, 114, 122, 134, 147, 162, 176};
    for (int i = 0; i < 9; ++i) {
        l.SetFrame(5 + i, columns[i], 36, columns[i], 42, kThinLine);
    }
    l.SetFrame(14, 0, 42, 176, 42, kThinLine);
    l.FrameCount = 14;
    l.AddOffsets(10, 5);
}

void GroupReport::PageBreak(bool withFrame) {
    output::PageBreak(Layout, Cursor(), withFrame);
}

int GroupReport::PrintGroupReports(qint32 task, const QList<qint32>& evaluators, qint16 round) {
    SetupPage();
    int printed = 0;
    computed_ = false;
    blocks_.clear();
    wanted_.assign(evaluators.begin(), evaluators.end());
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    try {
        for (qint32 evaluator : evaluators) {
            PrintEvaluatorReport(task, evaluator, round);
            ++printed;
        }
    } catch (...) {
        // The next run must start with no half-drawn page on the printer.
        blocks_.clear();
        computed_ = false;
        frame_.EndDocument();
        frame_.SetLineNo(0);
        throw;
    }
    blocks_.clear();
    blocks_.shrink_to_fit();
    computed_ = false;
    return printed;
}

void GroupReport::ComputeStatistics() {
    blocks_.clear();
    QHash<qint32, QString> names = common::FactorNameTable(db_);
    for (QString& name : names) {
        name = name.left(OutputFrame::FitChars(name, kNameColumns));
    }
    // The rows one after the other, in the order of the report.
    struct RowCursor {
        const std::vector<RowSegment>& segments;
        std::size_t segment = 0;
        std::size_t row = 0;
        void Skip() {
            while (segment < segments.size() && row >= segments[segment].values->size()) {
                ++segment;
                row = 0;
            }
        }
        bool AtEnd() const { return segment >= segments.size(); }
        const RoundValue& Row() const { return (*segments[segment].values)[row]; }
        qint32 Parent() const { return Row().parent; }
        qint32 Child() const { return segments[segment].child; }
        bool Overall() const { return segments[segment].overall; }
        void MoveNext() {
            ++row;
            Skip();
        }
    } s{segments_};
    s.Skip();
    std::vector<double> values;
    std::vector<qint32> evaluators;
    constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
    std::vector<std::pair<std::size_t, int>> last;
    while (!s.AtEnd()) {
        const qint32 blockParent = s.Parent();
        // The overall values always form a block of their own: when the final-level factors hang
        // directly under the task, their link block has the same parent and would run into it.
        const bool overallBlock = s.Overall();
        auto inBlock = [&] { return !s.AtEnd() && s.Parent() == blockParent && s.Overall() == overallBlock; };
        ReportBlock block;
        block.objective = overallBlock ? QStringLiteral("総合評価値（最終レベル）") : names.value(blockParent);
        while (inBlock()) {
            const qint32 groupChild = s.Child();
            ReportGroup group;
            group.factorName = names.value(groupChild);
            ReportStatistics statistics;
            values.clear();
            evaluators.clear();
            while (inBlock() && s.Child() == groupChild) {
                // A finite real is taken as it is; anything else is read (or named) by StoredNumber,
                // whose message is built only then.
                const RoundValue& row = s.Row();
                const double value =
                    row.other < 0 && std::isfinite(row.number)
                        ? row.number
                        : common::StoredNumber(
                              row.other < 0 ? QVariant(row.number) : others_[static_cast<std::size_t>(row.other)],
                              QStringLiteral("評価者 %1 の要因「%2」の評価値")
                                  .arg(common::FormatNumber(s.Row().evaluator, QStringLiteral("000")),
                                       group.factorName));
                statistics.Add(value, false, group.factorName);
                values.push_back(value);
                evaluators.push_back(s.Row().evaluator);
                s.MoveNext();
            }
            group.minimum = FourDecimals(statistics.Minimum());
            group.maximum = FourDecimals(statistics.Maximum());
            group.arithmetic = FourDecimals(statistics.ArithmeticMean());
            group.geometric = FourDecimals(statistics.GeometricMean());
            // Each printed evaluator's value and rank as ReportStatistics gives them with its rows
            // as the own ones: the last own row counts, ranked at the first place of its run of
            // equal values, and one place lower for every greater value after it (only when the
            // rows were not in descending order).
            const bool descending = std::is_sorted(values.rbegin(), values.rend());
            last.assign(wanted_.size(), {kNoRow, 0});  // wanted_[k] → its last row, rank
            int runStart = 0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i == 0 || values[i] != values[i - 1]) {
                    runStart = static_cast<int>(i) + 1;
                }
                const auto wanted = std::lower_bound(wanted_.begin(), wanted_.end(), evaluators[i]);
                if (wanted != wanted_.end() && *wanted == evaluators[i]) {
                    last[static_cast<std::size_t>(wanted - wanted_.begin())] = {i, runStart};
                }
            }
            for (std::size_t k = 0; k < wanted_.size(); ++k) {
                const auto [row, place] = last[k];
                if (row == kNoRow) {
                    continue;
                }
                int rank = place;
                const double value = values[row];
                if (!descending) {
                    rank += static_cast<int>(std::count_if(values.begin() + static_cast<std::ptrdiff_t>(row) + 1,
                                                           values.end(), [value](double v) { return v > value; }));
                }
                group.own.push_back({wanted_[k], value, rank});
            }
            block.groups.push_back(std::move(group));
        }
        blocks_.push_back(std::move(block));
    }
    computed_ = true;
}

void GroupReport::PrintEvaluatorReport(qint32 task, qint32 evaluator, qint16 round) {
    const QString name = common::EvaluatorName(db_, evaluator) + QStringLiteral("様");
    const QString taskName = common::FactorName(db_, task);
    const QString roundText = common::FormatNumber(round, QStringLiteral("##0"));
    frame_.Params().fill(QString());
    frame_.Params()[0] = common::FormatDate(clock_.Today());
    frame_.Params()[1] = name;
    frame_.Params()[2] = taskName;
    frame_.Params()[3] = roundText;

    frame_.SetPrinter(printer_);
    platform::Printer& printer = printer_;
    // The cover page is a letter: it prints at the printers' own size, the table pages after it at
    // the table size.
    printer.SetFontSize(frame_.Settings().letterFontSize);
    printer.SetOrientation(platform::Orientation::Portrait);
    printer.SetDocumentName(QStringLiteral("%1 %2 %3")
                                .arg(kGroupReportTitle, common::FormatNumber(task, QStringLiteral("0000")),
                                     common::FormatNumber(evaluator, QStringLiteral("000"))));
    // The cover letter and the table pages of one evaluator are one run.
    platform::PrintRun run(printer);
    frame_.PrintTextFile(frame_.FileFolder() + QStringLiteral("/message.txt"), 6, false);
    printer.SetFontSize(frame_.Settings().tableFontSize);

    Layout.Texts[1].text = taskName + QStringLiteral("（") + roundText + QStringLiteral("回）");
    Layout.Texts[2].text = name;
    Layout.Texts[3].text = frame_.Params()[0];
    frame_.SetPageNo(0);
    PrintPageFrame(Layout, Cursor());

    if (!computed_) {
        ComputeStatistics();
    }
    for (const ReportBlock& block : blocks_) {
        const int k = static_cast<int>(block.groups.size());
        if (frame_.LinesPerPage() - frame_.LineNo() < k) {
            PageBreak(true);
        }
        for (int i = 0; i < k; ++i) {
            const ReportGroup& group = block.groups[static_cast<std::size_t>(i)];
            const auto own = std::lower_bound(group.own.begin(), group.own.end(), evaluator,
                                              [](const OwnValue& o, qint32 e) { return o.evaluator < e; });
            const bool hasOwn = own != group.own.end() && own->evaluator == evaluator;
            QStringList values{i == 0 ? block.objective : QString(14, u' ')};
            values << group.factorName << (hasOwn ? FourDecimals(own->value) : QString())
                   << (hasOwn ? common::FormatNumber(own->rank, QStringLiteral("##0")) : QString()) << group.minimum
                   << group.maximum << group.arithmetic << group.geometric;
            PrintTableRow(Layout, Cursor(), values);
        }
    }
    // The reasons the group gave, on pages of their own after the table.
    const std::vector<QString> reasons =
        ReportReasonLines(db_, task, round, ReasonColumns(frame_.Settings().tableFontSize));
    if (!reasons.empty()) {
        PageBreak(false);
        PrintReasonPages(Layout, Cursor(), round, reasons);
    }
    PageBreak(false);
    run.Finish();
}

}  // namespace keo::output
