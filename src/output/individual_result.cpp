#include "output/individual_result.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "common/convert.h"
#include "common/names.h"
#include "common/text.h"
#include "db/connection.h"
#include "hierarchy/expand_hierarchy.h"
#include "output/output_frame.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/printer.h"

namespace keo::output {

namespace {

// A row of the sheet has 24 values; value i is printed at text entry 5 + i.
constexpr int kRowValues = 24;
constexpr int kRowTextStart = 5;
constexpr int kRowFrameStart = 1;
// The matrix of a block has one column per child: values 3 to 23.
constexpr int kMaxChildren = 21;
// Text entries 0 to m + 7 must fit the 31 entries of the text table.
constexpr qint16 kMaxBranching = 23;
constexpr qint16 kLandscapeBranching = 13;

struct Child {
    qint32 factor = 0;
    QVariant value;
    QVariant overall;
};

QString Cut(const QString& text, qint16 columns) {
    return text.left(OutputFrame::FitChars(text, columns));
}

QString Whole(qint32 number) {
    return common::FormatNumber(number, QStringLiteral("##0"));
}

// A stored weight as the sheet prints it; a text, NaN or an infinity in its place is refused,
// named by what().
template <typename What>
QString WeightText(const QVariant& value, What&& what, const QString& format = QStringLiteral("0.####")) {
    return common::FormatNumber(common::StoredNumberOf(value, what), format);
}

// The judgment matrix of one block from the evaluator's stored comparisons of parent p: "1" on the
// diagonal, a blank where nothing is stored, the whole number nearest to a value above 1 and its
// "1/" form in the mirrored cell.
std::vector<QStringList> JudgmentMatrix(db::Connection& db, qint32 task, qint32 evaluator, qint16 round, qint32 parent,
                                        const std::vector<Child>& children) {
    const int n = static_cast<int>(children.size());
    std::vector<QStringList> cells(n, QStringList(n, QStringLiteral(" ")));
    for (int i = 0; i < n; ++i) {
        cells[i][i] = QStringLiteral("1");
    }
    auto position = [&children](const QVariant& factor) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].factor == factor.toInt()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT 比較元要因番号, 比較対象要因番号, 比較値 FROM 一対比較"
                                    " WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ? AND 目的要因番号 = ?"
                                    " ORDER BY 比較表示順"),
                     {task, round, evaluator, parent});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        const int r = position(rows.Value(0));
        const int c = position(rows.Value(1));
        if (r < 0 || c < 0 || rows.Value(2).isNull()) {
            continue;
        }
        // 比較値 is kept in single precision: 1/3 reads as 0.33333334.
        const double v = rows.Value(2).toDouble();
        if (v > 1) {
            const QString k = Whole(common::ToInt32(v));
            cells[r][c] = k;
            cells[c][r] = QStringLiteral("1/") + k;
        } else if (v == 1) {
            cells[r][c] = QStringLiteral("1");
            cells[c][r] = QStringLiteral("1");
        } else if (v > 0) {
            const QString k = Whole(common::ToInt32(1 / v));
            cells[r][c] = QStringLiteral("1/") + k;
            cells[c][r] = k;
        } else {
            throw Error(QStringLiteral("一対比較の比較値が正しくありません（目的要因 %1）。")
                            .arg(common::FormatNumber(parent, QStringLiteral("0000"))));
        }
    }
    return cells;
}

}  // namespace

IndividualResult::IndividualResult(db::Connection& db, OutputFrame& frame, platform::Printer& printer,
                                   const platform::Clock& clock)
    : db_(db), frame_(frame), printer_(printer), clock_(clock) {}

qint16 IndividualResult::MaximumBranching(db::Connection& db, qint32 task) {
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 最大分岐数 FROM 課題 WHERE 課題番号 = ?"), {QVariant(task)});
    if (rows.AtEnd() || rows.Value(0).isNull()) {
        throw Error(QStringLiteral("課題 %1 の最大分岐数が設定されていません。")
                        .arg(common::FormatNumber(task, QStringLiteral("0000"))));
    }
    return common::ToInt16(rows.Value(0).toDouble());
}

void IndividualResult::CopyHierarchyToWorkfac(db::Connection& db, qint32 task) {
    hierarchy::ExpandHierarchyIntoWorkfac(db, task);
}

PageCursor IndividualResult::Cursor() {
    return frame_.Cursor();
}

void IndividualResult::SetupPage(qint16 m) {
    if (m < 0 || m > kMaxBranching) {
        throw Error(QStringLiteral("最大分岐数が %1 の課題は個人結果の表に収まりません（%2 まで）。")
                        .arg(m)
                        .arg(kMaxBranching));
    }
    maximumBranching_ = m;
    platform::Printer& printer = printer_;
    frame_.SetPrinter(printer);
    printer.SetFontSize(frame_.Settings().tableFontSize);
    frame_.SetLinePitch(6);
    frame_.SetPageNo(0);
    frame_.SetLineNo(0);
    if (m < kLandscapeBranching) {
        frame_.SetLandscape(false);
        printer.SetOrientation(platform::Orientation::Portrait);
        frame_.SetLinesPerPage(40);
    } else {
        printer.SetOrientation(platform::Orientation::Landscape);
        frame_.SetLinesPerPage(27);
        frame_.SetLandscape(true);
    }

    PageLayout& l = Layout;
    l.Clear();
    l.RowTextStart = kRowTextStart;
    l.RowFrameStart = kRowFrameStart;
    const double right = 8.0 * m + 97;
    l.SetFrame(0, 0, 30, right, 30, kThinLine);
    l.SetFrame(1, 0, 30, 0, 36, kThinLine);
    l.SetFrame(2, 68, 30, 68, 36, kThinLine);
    l.SetFrame(3, 80, 30, 80, 36, kThinLine);
    for (int k = 0; k <= m; ++k) {
        l.SetFrame(4 + k, 8.0 * k + 97, 30, 8.0 * k + 97, 36, kThinLine);
    }
    l.SetFrame(m + 5, 0, 36, right, 36, kThinLine);
    l.FrameCount = m + 5;

    l.SetText(0, 50, 10, kIndividualResultTitle);
    l.SetText(1, 10, 15, QString());
    l.SetText(2, 60, 15, QString());
    l.SetText(3, 130, 20, QString());
    l.SetText(4, 155, 20, QString());
    // Each heading sits 1 mm right of and 1 mm below the top of its column's left line.
    auto heading = [&l](int entry, int frame, const QString& text) {
        l.SetText(entry, l.Frames[frame].x1 + 1, l.Frames[frame].y1 + 1, text);
    };
    heading(5, 1, QStringLiteral("要因名"));
    heading(6, 2, QStringLiteral("評価値"));
    heading(7, 3, QStringLiteral("累積評価値"));
    for (int c = 1; c <= m; ++c) {
        heading(7 + c, 3 + c, c < 10 ? Whole(c) + QStringLiteral(" ") : Whole(c));
    }
    l.ColumnCount = m + 7;
    l.AddOffsets(5, 0);
}

void IndividualResult::PrintRow(QStringList values) {
    while (values.size() < kRowValues) {
        values << QString();
    }
    PrintTableRow(Layout, Cursor(), values);
}

void IndividualResult::PrintIndividualResult(qint32 task, qint32 evaluator, qint16 round) {
    frame_.SetPrinter(printer_);
    platform::Printer& printer = printer_;
    // The page set-up's orientation and size belong to the printer that prints the sheet.
    printer.SetFontSize(frame_.Settings().tableFontSize);
    printer.SetOrientation(frame_.Landscape() ? platform::Orientation::Landscape : platform::Orientation::Portrait);
    printer.SetDocumentName(QStringLiteral("%1 %2 %3")
                                .arg(kIndividualResultTitle, common::FormatNumber(task, QStringLiteral("0000")),
                                     common::FormatNumber(evaluator, QStringLiteral("000"))));
    frame_.SetPageNo(0);
    NoResults = false;
    // The evaluator's pages are one run: one PDF file, while paper gets a job per page.
    platform::PrintRun run(printer);
    try {
        PrintSheet(task, evaluator, round);
        run.Finish();
    } catch (...) {
        // Whatever was drawn goes out as its own document, so the next run starts on a clean page.
        frame_.EndDocument();
        frame_.SetLineNo(0);
        throw;
    }
}

void IndividualResult::PrintSheet(qint32 task, qint32 evaluator, qint16 round) {
    db::Connection& db = db_;
    const QVariantList key{task, evaluator, round};
    const QHash<qint32, QString> names = common::FactorNameTable(db);  // once for the whole sheet

    // The inner factors: results whose child is itself the parent of a result. The first value
    // met for a factor is the one shown (a factor under several parents has one per link).
    QHash<qint32, std::pair<QVariant, QVariant>> inner;
    {
        // The lookup of a factor's children goes through 評価結果_回 (task, round, evaluator, parent).
        db::Rows rows =
            db.QueryRows(QStringLiteral("SELECT t1.子要因番号, t1.評価値, t1.総合評価値 FROM 評価結果 t1"
                                        " WHERE t1.課題番号 = ? AND t1.評価者番号 = ? AND t1.比較回数 = ?"
                                        " AND EXISTS (SELECT 1 FROM 評価結果 t2 WHERE t2.課題番号 = t1.課題番号"
                                        " AND t2.比較回数 = t1.比較回数 AND t2.親要因番号 = t1.子要因番号"
                                        " AND t2.評価者番号 = t1.評価者番号)"),
                         key);
        if (rows.AtEnd()) {
            NoResults = true;
            return;
        }
        for (; !rows.AtEnd(); rows.MoveNext()) {
            const qint32 factor = rows.Value(0).toInt();
            if (!inner.contains(factor)) {
                inner.insert(factor, {rows.Value(1), rows.Value(2)});
            }
        }
    }

    db::Rows links = db.QueryRows(
        QStringLiteral("SELECT w.factor, w.work1, w.work2, r.評価値, r.総合評価値 FROM workfac w, 評価結果 r"
                       " WHERE r.課題番号 = ? AND r.評価者番号 = ? AND r.比較回数 = ?"
                       " AND w.factor = r.親要因番号 AND w.work1 = r.子要因番号 AND r.レベル < 2"
                       " ORDER BY w.work2, w.work1"),
        key);
    if (links.AtEnd()) {
        links = db.QueryRows(QStringLiteral("SELECT factor, work1, work2, 0, 0 FROM workfac ORDER BY work2, work1"));
    }

    Layout.Texts[1].text = common::EvaluatorName(db, evaluator) + QStringLiteral("様");
    Layout.Texts[2].text = names.value(task) + QStringLiteral("（") + Whole(round) + QStringLiteral("）");
    Layout.Texts[3].text = common::FormatDate(clock_.Today());
    PrintPageFrame(Layout, Cursor());

    while (!links.AtEnd()) {
        const qint32 parent = links.Value(0).toInt();
        std::vector<Child> children;
        while (!links.AtEnd() && links.Value(0).toInt() == parent) {
            if (children.size() == kMaxChildren) {
                throw Error(QStringLiteral("要因 %1 の子要因が %2 を超えています。")
                                .arg(common::FormatNumber(parent, QStringLiteral("0000")))
                                .arg(kMaxChildren));
            }
            children.push_back(Child{links.Value(1).toInt(), links.Value(3), links.Value(4)});
            links.MoveNext();
        }
        const int n = static_cast<int>(children.size());
        if (frame_.LinesPerPage() - frame_.LineNo() < n) {
            PageBreak(Layout, Cursor(), true);
        }
        const std::vector<QStringList> cells = JudgmentMatrix(db, task, evaluator, round, parent, children);

        // What a value that is no number is named by: the evaluator, the factor and the column.
        const auto named = [&](qint32 factor, const QString& column) {
            return [&, factor, column] {
                return QStringLiteral("評価者 %1 の要因「%2」の%3")
                    .arg(common::FormatNumber(evaluator, QStringLiteral("000")), names.value(factor), column);
            };
        };
        const QString value = QStringLiteral("評価値");
        const QString overall = QStringLiteral("総合評価値");
        QStringList parentRow{Cut(names.value(parent), 44)};
        if (const auto found = inner.constFind(parent); found != inner.constEnd()) {
            parentRow << WeightText(found->first, named(parent, value))
                      << WeightText(found->second, named(parent, overall));
        }
        PrintRow(parentRow);
        for (int j = 0; j < n; ++j) {
            QStringList row{
                common::RightAlign(Whole(j + 1), 3) + QStringLiteral(" ") + Cut(names.value(children[j].factor), 40),
                WeightText(children[j].value, named(children[j].factor, value)),
                WeightText(children[j].overall, named(children[j].factor, overall))};
            row << cells[j];
            PrintRow(row);
        }
    }

    db::Rows finals =
        db.QueryRows(QStringLiteral("SELECT 子要因番号, 総合評価値 FROM 評価結果"
                                    " WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ? AND レベル = 2"
                                    " ORDER BY 総合評価値 DESC"),
                     key);
    if (!finals.AtEnd()) {
        PrintRow({QStringLiteral("総合評価値（最終レベル）")});
        for (; !finals.AtEnd(); finals.MoveNext()) {
            const qint32 factor = finals.Value(0).toInt();
            PrintRow({QStringLiteral("\u3000\u3000") + Cut(names.value(factor), 40), QString(),
                      WeightText(
                          finals.Value(1),
                          [&] {
                              return QStringLiteral("評価者 %1 の要因「%2」の総合評価値")
                                  .arg(common::FormatNumber(evaluator, QStringLiteral("000")), names.value(factor));
                          },
                          QStringLiteral("#0.####"))});
        }
    }
    if (frame_.LineNo() > 0) {
        frame_.EndDocument();
    }
}

QString NoResultsMessage(const QString& taskText, const QString& roundText, const QString& evaluatorText) {
    return QStringLiteral("設定された条件、課題：") + taskText + QStringLiteral(" 評価回数:") + roundText +
           QStringLiteral(" 評価者:") + evaluatorText + QStringLiteral("は評価結果に存在しません");
}

qint32 RunIndividualResults(db::Connection& db, OutputFrame& frame, platform::Printer& printer,
                            const platform::Clock& clock, qint32 task, const QList<qint32>& evaluators, qint16 round) {
    qint16 m = IndividualResult::MaximumBranching(db, task);
    IndividualResult::CopyHierarchyToWorkfac(db, task);
    // The structure editor does not hold a parent to 最大分岐数 children: the matrix gets a column
    // for every child of the largest block, so that no judgment is left off the sheet.
    db::Rows widest =
        db.QueryRows(QStringLiteral("SELECT max(n) FROM (SELECT count(DISTINCT work1) AS n FROM workfac"
                                    " WHERE work1 <> factor GROUP BY factor) AS blocks"));
    if (!widest.AtEnd() && !widest.Value(0).isNull()) {
        // A block above the matrix's 21 columns is refused by name when it is printed.
        m = std::max(m, std::min(common::ToInt16(widest.Value(0).toDouble()), static_cast<qint16>(kMaxChildren)));
    }
    IndividualResult sheet(db, frame, printer, clock);
    sheet.SetupPage(m);
    for (qint32 evaluator : evaluators) {
        sheet.PrintIndividualResult(task, evaluator, round);
        if (sheet.NoResults) {
            return evaluator;
        }
    }
    return -1;
}

}  // namespace keo::output
