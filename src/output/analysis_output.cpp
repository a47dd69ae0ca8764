#include "output/analysis_output.h"

#include <cmath>

#include "common/convert.h"
#include "common/names.h"
#include "common/text.h"
#include "db/connection.h"
#include "hierarchy/expand_hierarchy.h"
#include "output/group_values.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/printer.h"

namespace keo::output {

namespace {

constexpr int kBaseLinesPerPage = 38;
// The text entries of the three name lines and of the heading row's texts.
constexpr int kFirstNameEntry = 5;
constexpr int kNameEntries = 3;
constexpr double kXOffset = 5;
constexpr double kYOffset = 5;

const double kNormalisers[] = {1.0,   1.0,   0.394, 0.364, 0.333, 0.305, 0.28,  0.261, 0.246, 0.239, 0.226,
                               0.216, 0.209, 0.204, 0.196, 0.19,  0.187, 0.183, 0.176, 0.173, 0.171};

QString FactorNumberText(qint64 factorNo) {
    return common::FormatNumber(static_cast<double>(factorNo), QStringLiteral("0000"));
}

// The columns a text takes: a full-width character two, a half-width one.
int Columns(const QString& text) {
    int columns = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        columns += OutputFrame::CharWidth(text.mid(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
    }
    return columns;
}

QString CutToColumns(const QString& text, int columns) {
    return text.left(OutputFrame::FitChars(text, static_cast<qint16>(columns)));
}

QString Statistic(double value) {
    return common::FormatNumber(value, QStringLiteral("0.0000"));
}

}  // namespace

GroupStatistics ComputeGroupStatistics(const std::vector<double>& values) {
    if (values.empty()) {
        throw Error(QStringLiteral("統計を取る値がありません。"));
    }
    GroupStatistics s;
    s.maximum = -1000000;
    s.minimum = 1000000;
    double sum = 0;
    double sumOfSquares = 0;
    GeometricMean geometricMean;
    for (double value : values) {
        if (!geometricMean.Add(value)) {
            throw Error(QStringLiteral("値が 0 以下のため、幾何平均を計算できません。"));
        }
        s.maximum = std::max(s.maximum, value);
        s.minimum = std::min(s.minimum, value);
        sum += value;
        sumOfSquares += value * value;
    }
    const double n = static_cast<double>(values.size());
    s.mean = sum / n;
    s.geometricMean = geometricMean.Value();
    double variance = sumOfSquares / n - s.mean * s.mean;
    if (std::abs(variance) < 1e-8) {
        variance = 0;
    }
    s.deviation = std::sqrt(variance);

    double width = (s.maximum - s.minimum) / 7;
    if (std::abs(width) < 1e-8) {
        width = 0;
    }
    for (double value : values) {
        int c = 3;
        if (width != 0) {
            const double position = std::clamp((value - s.minimum) / width, 0.0, 6.0);
            c = common::ToInt16(position);  // halves to the even neighbour
        }
        ++s.classCounts[c];
    }
    return s;
}

double VariationNormaliser(int k) {
    if (k < 0 || k > 20) {
        throw Error(
            QStringLiteral("子要因が 20 を超える親要因があるため、変動度を計算できません（子要因 %1）。").arg(k));
    }
    return kNormalisers[k];
}

QString GradeOf(double average) {
    if (average <= 0.1) {
        return QStringLiteral("A");
    }
    if (average <= 0.2) {
        return QStringLiteral("B");
    }
    if (average <= 0.3) {
        return QStringLiteral("C");
    }
    if (average <= 0.4) {
        return QStringLiteral("D");
    }
    return QStringLiteral("E");
}

QStringList NameLines(const QStringList& names) {
    QStringList lines;
    QString line;
    for (const QString& fullName : names) {
        // One blank goes before the name: a name wider than a line keeps only what fits.
        const QString name = CutToColumns(fullName, kNameLineColumns - 1);
        if (!line.isEmpty() && Columns(name) + Columns(line) > kNameLineColumns) {
            lines << line;
            line.clear();
        }
        line += QLatin1Char(' ') + name;
    }
    lines << line;
    return lines;
}

AnalysisOutput::AnalysisOutput(db::Connection& db, OutputFrame& frame, platform::Printer& printer,
                               const platform::Clock& clock)
    : db_(db), frame_(frame), printer_(printer), clock_(clock) {}

void AnalysisOutput::RefuseTooManyEvaluators(db::Connection& db, qint32 task, qint16 round) {
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT count(DISTINCT 評価者番号) FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 = ?"),
        {task, round});
    const qint64 count = rows.Value(0).toLongLong();
    if (count > kAnalysisMaxEvaluators) {
        throw Error(QStringLiteral("評価者が %1 人を超えているため、分析出力できません（%2 人）。")
                        .arg(kAnalysisMaxEvaluators)
                        .arg(count));
    }
}

PageCursor AnalysisOutput::Cursor() {
    return frame_.Cursor();
}

QString AnalysisOutput::VariationGrade(db::Connection& db, qint32 task, qint16 round) {
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 親要因番号, 子要因番号, 評価値 FROM 評価結果 "
                                                "WHERE 課題番号 = ? AND 比較回数 = ? AND レベル <> 2 "
                                                "ORDER BY 親要因番号, 子要因番号"),
                                 {task, round});
    double total = 0;
    int links = 0;
    while (!rows.AtEnd()) {
        const QVariant parent = rows.Value(0);
        double deviations = 0;
        int k = 0;
        while (!rows.AtEnd() && rows.Value(0) == parent) {
            const QVariant child = rows.Value(1);
            double sum = 0;
            double sumOfSquares = 0;
            int n = 0;
            while (!rows.AtEnd() && rows.Value(0) == parent && rows.Value(1) == child) {
                const double value = common::StoredNumberOf(rows.Value(2), [&] {
                    return QStringLiteral("要因 %1 の評価値").arg(FactorNumberText(child.toLongLong()));
                });
                sum += value;
                sumOfSquares += value * value;
                ++n;
                rows.MoveNext();
            }
            const double mean = sum / n;
            double variance = sumOfSquares / n - mean * mean;
            if (std::abs(variance) < 1e-7) {
                variance = 0;
            }
            deviations += std::sqrt(variance);
            ++k;
        }
        total += deviations / VariationNormaliser(k);
        links += k;
    }
    // A round without link results has no variation to grade.
    return links == 0 ? QString() : GradeOf(total / links);
}

void AnalysisOutput::SetupPage() {
    platform::Printer& printer = printer_;
    frame_.SetPrinter(printer);
    // The size of every table page, whatever an earlier output left on the printer.
    printer.SetFontSize(frame_.Settings().tableFontSize);
    printer.SetOrientation(platform::Orientation::Portrait);
    frame_.SetLandscape(false);
    frame_.SetLinesPerPage(kBaseLinesPerPage);
    frame_.SetLinePitch(6);
    frame_.SetLineNo(0);
    frame_.SetPageNo(0);
    extraNameLines_.clear();

    PageLayout& l = Layout;
    l.Clear();
    l.RowTextStart = 10;
    l.RowFrameStart = 1;
    l.SetText(0, 30, 0, kAnalysisOutputTitle);
    l.SetText(1, 80, 0, QString());
    l.SetText(2, 5, 10, QStringLiteral("評価者"));
    l.SetText(3, 130, 30, QString());
    l.SetText(4, 155, 30, QString());
    for (int i = 0; i < kNameEntries; ++i) {
        l.SetText(kFirstNameEntry + i, 25, 10 + 6 * i, QString());
    }
    l.SetText(8, 5, 30, QStringLiteral("変動度:"));
    l.SetText(9, 20, 30, QString());
    const double headingTop = 42;
    const double headingBottom = headingTop + frame_.LinePitch();
    const QString headings[] = {QStringLiteral("要因名"), QStringLiteral("最小値"), QStringLiteral("最大値"),
                                QStringLiteral("平均値"), QStringLiteral("偏差値"), QStringLiteral("幾平均")};
    const double columnX[] = {0, 68, 80, 92, 104, 116, 128, 136, 144, 152, 160, 168, 176};
    l.SetFrame(0, 0, headingTop, 184, headingTop, kThinLine);
    for (int c = 0; c < 13; ++c) {
        l.SetFrame(1 + c, columnX[c], headingTop, columnX[c], headingBottom, kThinLine);
        const QString text = c < 6 ? headings[c] : QStringLiteral(" %1 ").arg(c - 5);
        l.SetText(10 + c, columnX[c] + 1, headingTop + 1, text);
    }
    l.SetFrame(14, 184, headingTop, 184, headingBottom, kThinLine);
    l.SetFrame(15, 0, headingBottom, 184, headingBottom, kThinLine);
    l.FrameCount = 15;
    l.ColumnCount = 22;
    l.AddOffsets(kXOffset, kYOffset);
}

void AnalysisOutput::SetNameLines(const QStringList& lines) {
    for (int i = 0; i < kNameEntries; ++i) {
        Layout.Texts[kFirstNameEntry + i].text = i < lines.size() ? lines[i] : QString();
    }
    extraNameLines_ = lines.mid(kNameEntries);
    if (extraNameLines_.isEmpty()) {
        return;
    }
    // Every further line moves the rest of the heading and the table down by one line; the page
    // holds as many table lines fewer, so the table still ends where it does with three lines.
    const double shift = frame_.LinePitch() * extraNameLines_.size();
    for (int i = 0; i <= Layout.ColumnCount; ++i) {
        if (i >= kFirstNameEntry + kNameEntries || i == 3 || i == 4) {
            Layout.Texts[i].y += shift;
        }
    }
    for (int i = 0; i <= Layout.FrameCount; ++i) {
        Layout.Frames[i].y1 += shift;
        Layout.Frames[i].y2 += shift;
    }
    frame_.SetLinesPerPage(static_cast<qint16>(frame_.LinesPerPage() - extraNameLines_.size()));
}

void AnalysisOutput::PrintFrame() {
    PrintPageFrame(Layout, Cursor());
    const TextEntry& lastLine = Layout.Texts[kFirstNameEntry + kNameEntries - 1];
    platform::Printer& printer = printer_;
    for (int i = 0; i < extraNameLines_.size(); ++i) {
        printer.SetCurrentX(lastLine.x);
        printer.SetCurrentY(lastLine.y + frame_.LinePitch() * (i + 1));
        printer.PrintText(extraNameLines_[i]);
    }
}

void AnalysisOutput::PageBreak(bool withFrame) {
    frame_.EndDocument();
    if (withFrame) {
        PrintFrame();
    }
}

void AnalysisOutput::PrintRow(const QStringList& values) {
    // The page break that PrintTableRow would make, made here so that a new page also gets the
    // name lines beyond the third.
    if (frame_.LineNo() >= frame_.LinesPerPage()) {
        PageBreak(true);
    }
    PrintTableRow(Layout, Cursor(), values);
}

void AnalysisOutput::FillWorkTables(qint32 task, qint16 round) {
    db::Connection& db = db_;
    db.InTransaction([&] {
        hierarchy::ExpandHierarchyIntoWorkfac(db, task);
        db.ExecuteStatement(QStringLiteral("DELETE FROM tempfac"));
        db.ExecuteStatement(
            QStringLiteral("INSERT INTO tempfac (parent, child, long2, score, score2, long3, dno) "
                           "SELECT w.factor, w.work1, r.レベル, r.評価値, r.総合評価値, r.評価者番号, w.work2 "
                           "FROM workfac w JOIN 評価結果 r ON r.親要因番号 = w.factor AND r.子要因番号 = w.work1 "
                           "WHERE r.課題番号 = ? AND r.比較回数 = ? AND r.レベル <> 2"),
            {task, round});
        db::Rows largest = db.QueryRows(QStringLiteral("SELECT max(dno) FROM tempfac"));
        const qint64 overallDno = OverallValueDno(largest.Value(0).toLongLong());
        db.ExecuteStatement(
            QStringLiteral("INSERT INTO tempfac (parent, child, long2, score, score2, long3, dno) "
                           "SELECT 親要因番号, 子要因番号, レベル, 総合評価値, 総合評価値, 評価者番号, ? "
                           "FROM 評価結果 WHERE 課題番号 = ? AND 比較回数 = ? AND レベル = 2"),
            {overallDno, task, round});
    });
}

bool AnalysisOutput::PrintAnalysis(qint32 task, qint16 round) {
    RefuseTooManyEvaluators(db_, task, round);
    if (!RoundHasResults(db_, task, round)) {
        return false;
    }
    SetupPage();
    FillWorkTables(task, round);
    Layout.Texts[9].text = VariationGrade(db_, task, round);

    db::Rows evaluators =
        db_.QueryRows(QStringLiteral("SELECT t.long3, e.評価者氏名 FROM (SELECT DISTINCT long3 FROM tempfac) t "
                                     "LEFT JOIN 評価者 e ON e.評価者番号 = t.long3 ORDER BY t.long3"));
    QStringList names;
    for (; !evaluators.AtEnd(); evaluators.MoveNext()) {
        names << common::NullToEmpty(evaluators.Value(1));
    }
    Layout.Texts[3].text = common::FormatDate(clock_.Today());
    Layout.Texts[1].text = common::FactorName(db_, task) + QStringLiteral("（") +
                           common::FormatNumber(round, QStringLiteral("##0")) + QStringLiteral("回）");
    SetNameLines(NameLines(names));

    printer_.SetDocumentName(kAnalysisOutputTitle + QLatin1Char(' ') + FactorNumberText(task));
    // The whole analysis is one run.
    platform::PrintRun run(printer_);
    try {
        PrintFrame();
        PrintBlocks();
        run.Finish();
    } catch (...) {
        // The page in progress goes out as it is, so that the next run starts on a clean page.
        frame_.EndDocument();
        throw;
    }
    return true;
}

void AnalysisOutput::PrintBlocks() {
    const QHash<qint32, QString> names = common::FactorNameTable(db_);  // once for the document
    db::Rows rows =
        db_.QueryRows(QStringLiteral("SELECT parent, child, score, long2 FROM tempfac "
                                     "ORDER BY CASE WHEN long2 = 2 THEN 1 ELSE 0 END, dno, child"));
    const auto parentOf = [&] { return rows.Value(0).toLongLong(); };
    const auto childOf = [&] { return rows.Value(1).toLongLong(); };
    // The overall-value rows are known by their level, not by their display number alone, and come
    // last: a hierarchy deep enough for display numbers of 100000000 keeps them apart, and they form
    // their own block even when the task is also the parent of the last link block.
    const auto overallOf = [&] { return rows.Value(3).toInt() == 2; };

    while (!rows.AtEnd()) {
        const qint64 parent = parentOf();
        const bool overall = overallOf();
        std::vector<QStringList> block;
        while (!rows.AtEnd() && parentOf() == parent && overallOf() == overall) {
            const qint64 child = childOf();
            std::vector<double> values;
            while (!rows.AtEnd() && parentOf() == parent && overallOf() == overall && childOf() == child) {
                values.push_back(common::StoredNumberOf(rows.Value(2), [&] {
                    return QStringLiteral("要因 %1（%2）の%3")
                        .arg(FactorNumberText(child), names.value(static_cast<qint32>(child)),
                             overall ? QStringLiteral("総合評価値") : QStringLiteral("評価値"));
                }));
                rows.MoveNext();
            }
            GroupStatistics s;
            try {
                s = ComputeGroupStatistics(values);
            } catch (const Error& error) {
                throw Error(
                    QStringLiteral("要因 %1（%2）: %3")
                        .arg(FactorNumberText(child), names.value(static_cast<qint32>(child)), error.Message()));
            }
            QStringList row{QStringLiteral("    ") + CutToColumns(names.value(static_cast<qint32>(child)), 40),
                            Statistic(s.minimum),
                            Statistic(s.maximum),
                            Statistic(s.mean),
                            Statistic(s.deviation),
                            Statistic(s.geometricMean)};
            for (int count : s.classCounts) {
                row << common::FormatNumber(count, QStringLiteral("##0"));
            }
            block.push_back(row);
        }

        if (frame_.LinesPerPage() - frame_.LineNo() < static_cast<int>(block.size())) {
            PageBreak(true);
        }
        QStringList parentLine(13);
        parentLine[0] = overall ? QStringLiteral("総合評価値（最終レベル）")
                                : CutToColumns(names.value(static_cast<qint32>(parent)), 30);
        PrintRow(parentLine);
        for (const QStringList& row : block) {
            PrintRow(row);
        }
    }
    PageBreak(false);
}

bool RunAnalysisOutput(db::Connection& db, OutputFrame& frame, platform::Printer& printer, const platform::Clock& clock,
                       qint32 task, qint16 round) {
    AnalysisOutput analysis(db, frame, printer, clock);
    return analysis.PrintAnalysis(task, round);
}

}  // namespace keo::output
