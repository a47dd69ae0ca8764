/*
 * Prints one evaluator's result sheet on recording printers and reads the pages back by position,
 * so layout, page breaks, cancelling and error messages can be checked without paper. Each test
 * first stores a task, its factors, links, results and comparisons, then prints through
 * RunIndividualResults or through the screen's buttons, and finally looks at the recorded
 * documents and messages. One document is one page, and the pages of one evaluator form one run.
 * The printers keep what they recorded until cleared, so a test that prints in a loop clears them
 * first. The last test drives the page table alone, with no database.
 */
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "common/common.h"
#include "output/analysis_output.h"
#include "output/group_report.h"
#include "output/individual_result.h"
#include "output/individual_result_screen.h"
#include "output/output_frame.h"
#include "output/page_table.h"
#include "output/print_preview_screen.h"
#include "platform/error.h"
#include "platform/services.h"
#include "result_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using output::OutputFrame;
using output::RunIndividualResults;

// Runs its tests once per database engine; GetParam() tells which one is in use. The frame, which
// holds line, page and orientation state, is a member, so several runs inside one test share it,
// while tests that go through the screen use the screen's own frame.
class IndividualResultTest : public ::keo::test::OnBothEngines<ResultDataTest> {
  protected:
    void SetUp() override {
        ResultDataTest::SetUp();
        frame.ResetFrameState(ProgramFolder());  // the program folder is known now
    }

    // task 1 → A, B; A → A1, A2; B → B1, B2 (maximum branching 2), evaluator 1 in round 1.
    void TwoLevelExample() {
        AddTask(1, "新製品", 2);
        AddFactor(11, "品質");
        AddFactor(12, "価格");
        AddFactor(111, "耐久性");
        AddFactor(112, "外観");
        AddFactor(121, "本体");
        AddFactor(122, "保守");
        AddEvaluator(1, 1, "山田太郎");
        // A link names the task, the parent, the child and the child's place among its siblings.
        // The top parent is the task's own number, 1, so the task number and the factor numbers
        // must not overlap.
        AddLink(1, 1, 11, 1);
        AddLink(1, 1, 12, 2);
        AddLink(1, 11, 111, 1);
        AddLink(1, 11, 112, 2);
        AddLink(1, 12, 121, 1);
        AddLink(1, 12, 122, 2);
        TwoLevelResults();
        // The value belongs in the first factor's row and its reciprocal in the mirrored cell: 2
        // for 11 against 12 prints 2 in row 1 and 1/2 in row 2. The 1/3 stored for 121 against 122
        // prints the other way round, as 1/3 above and 3 below.
        AddComparison(1, 1, 11, 12, 1, 2.0f, 1);
        AddComparison(1, 11, 111, 112, 1, 3.0f, 1);
        AddComparison(1, 12, 121, 122, 1, 1.0f / 3.0f, 1);
    }
    // Kept apart from the structure so that a test can delete the results and store them again
    // without adding the factors twice. After the evaluator come the weight within the block, the
    // level and the cumulative weight.
    void TwoLevelResults() {
        AddResult(1, 1, 11, 1, 1, 0, 1);
        AddResult(1, 1, 12, 1, 0.5, 0, 0.5);
        AddResult(1, 11, 111, 1, 1, 1, 1);
        AddResult(1, 11, 112, 1, 0.3333, 1, 0.3333);
        AddResult(1, 12, 121, 1, 1, 1, 0.5);
        // The cumulative weight is the factor's own weight times its parent's: 0.4 under 価格 with
        // 0.5 gives 0.2. It is stored, not worked out here, so a changed weight needs its product
        // changed by hand.
        AddResult(1, 12, 122, 1, 0.4, 1, 0.2);
        // Level 2 ties each leaf straight to the task and feeds the closing ranking, which goes by
        // the last number. 1, 0.3333, 0.5 and 0.2 are stored in factor order, so 本体 has to move
        // ahead of 外観 for the ranking to come out right.
        AddResult(1, 1, 111, 1, 1, 2, 1);
        AddResult(1, 1, 112, 1, 1, 2, 0.3333);
        AddResult(1, 1, 121, 1, 1, 2, 0.5);
        AddResult(1, 1, 122, 1, 1, 2, 0.2);
    }

    // task → C1 … C6; every Ci → L1 … L5: the task block (7 rows) and five child blocks (6 rows
    // each) take 37 lines, so C6's block of 5 children meets 3 free lines and starts a second page.
    void TwoPageExample() {
        common::Db().InTransaction([&] {  // one commit: the rows are many
            AddTask(1, "課題", 6);
            AddEvaluator(1, 1, "評価者");
            for (int c = 1; c <= 6; ++c) {
                AddFactor(10 + c, QStringLiteral("基準%1").arg(c));
                AddLink(1, 1, 10 + c, c);
                AddResult(1, 1, 10 + c, 1, 1, 0, 1);
            }
            // The five leaves are shared by all six criteria, so each leaf gets one level 2 result
            // but six links and six level 1 results.
            for (int l = 1; l <= 5; ++l) {
                AddFactor(100 + l, QStringLiteral("代替案%1").arg(l));
                AddResult(1, 1, 100 + l, 1, 7, 2, 1.0 / l);
                for (int c = 1; c <= 6; ++c) {
                    AddLink(1, 10 + c, 100 + l, l);
                    AddResult(1, 10 + c, 100 + l, 1, 1.0 / l, 1, 1.0 / l);
                }
            }
        });
    }

    // Prints round 1 for a single evaluator on the PDF recorder and returns -1 when the run went
    // through. The data must be stored before the call.
    qint32 Run(int task, int evaluator) {
        return RunIndividualResults(common::Db(), frame, printers->Get(kPdfDevice), clock, task, {evaluator}, 1);
    }

    // Returns a reference to the recorder's own list, so it shows the latest state and is emptied
    // by Clear().
    const std::vector<PrintedDocument>& Printed() { return printers->Get(kPdfDevice).Documents(); }

    OutputFrame frame;
};

KEO_ON_BOTH_ENGINES(IndividualResultTest);

// Follows the whole path from stored rows to printed text: page heading, column heading, one block
// per parent in link order, then the ranking of the leaves.
TEST_P(IndividualResultTest, TwoLevelExamplePrintsBlocksInDisplayOrderWithMatricesAndRanking) {
    TwoLevelExample();
    EXPECT_EQ(Run(1, 1), -1);

    ASSERT_EQ(Printed().size(), 1u);
    const PrintedDocument& sheet = Printed()[0];
    EXPECT_EQ(sheet.orientation, platform::Orientation::Portrait);
    EXPECT_EQ(sheet.TextAt(55, 10), "個人結果");
    EXPECT_EQ(sheet.TextAt(15, 15), "山田太郎様");
    EXPECT_EQ(sheet.TextAt(65, 15), "新製品（1）");
    EXPECT_EQ(sheet.TextAt(135, 20), "2026/12/18");
    EXPECT_EQ(sheet.TextAt(160, 20), " 1");
    // Lines groups the texts by their height on the page; 31 is the column heading. The numbered
    // columns after the three fixed ones follow the widest block, here two children.
    EXPECT_EQ(Lines(sheet)[31], (QStringList{"要因名", "評価値", "累積評価値", "1 ", "2 "}));
    // A parent's row opens its block and its children follow, numbered. A whole number keeps its
    // point, as in "1.", and matrix values below 1 print as fractions.
    EXPECT_EQ(TableRows(sheet), (QStringList{
                                    "新製品",
                                    "  1 品質|1.|1.|1|2",
                                    "  2 価格|0.5|0.5|1/2|1",
                                    "品質|1.|1.",
                                    "  1 耐久性|1.|1.|1|3",
                                    "  2 外観|0.3333|0.3333|1/3|1",
                                    "価格|0.5|0.5",
                                    "  1 本体|1.|0.5|1|1/3",
                                    "  2 保守|0.4|0.2|3|1",
                                    "総合評価値（最終レベル）",
                                    "\u3000\u3000耐久性|1.",
                                    "\u3000\u3000本体|0.5",
                                    "\u3000\u3000外観|0.3333",
                                    "\u3000\u3000保守|0.2",
                                }));
    // Every text in the print font at the table size, whatever the printer's own default.
    for (const PrintOp& op : sheet.ops) {
        EXPECT_EQ(op.fontName, "ＭＳ ゴシック");
        EXPECT_DOUBLE_EQ(op.fontSize, 8.5);
    }
    // The first row sits one line below the heading row, in its own cell lines.
    EXPECT_EQ(sheet.TextAt(6, 37), "新製品");
    // Matrix columns start at x 103 and are 8 mm wide, and rows are 6 mm apart. The second column
    // of the second row, 品質, therefore lies at 111, 43 and holds its comparison 2 with 価格.
    EXPECT_EQ(sheet.TextAt(103 + 8, 43), "2");
}

// The outputs print on the printer and with the print settings they are handed: with no printer
// catalog and no settings store installed, every page goes to that printer in its font and sizes.
TEST_P(IndividualResultTest, TheOutputsPrintOnTheHandedPrinterWithNoServiceInstalled) {
    TwoLevelExample();
    // The services are one global object, so a copy is taken before they are emptied and put back
    // after the loop.
    const platform::Services installed = platform::CurrentServices();
    platform::CurrentServices() = platform::Services{};
    // Printer and paper names that match nothing: an output that looked its printer up by name
    // instead of using the one it was handed could not pass. The two sizes differ from the usual
    // 8.5, so a fallback to the default would show as well.
    output::PrintSettings print{QStringLiteral("どこにもないPDF"), QStringLiteral("どこにもない用紙"),
                                output::kPrintFontName, 11.5, 7.5};
    RecordingPrinter handed(QStringLiteral("手渡しのプリンター"), 20);
    db::Connection& db = common::Db();
    // One row per output. An empty firstText skips the heading check, and the three outputs report
    // a finished run differently: -1, 1 and true.
    struct Case {
        const char* output;
        std::function<void(OutputFrame&)> run;
        QString firstText;        // the heading of the first page
        QList<double> fontSizes;  // of the documents in order (the last repeats)
    } cases[] = {
        {"個人結果",
         [&](OutputFrame& f) { EXPECT_EQ(RunIndividualResults(db, f, handed, clock, 1, {1}, 1), -1); },
         "個人結果",
         {7.5}},
        {"報告作成",
         [&](OutputFrame& f) {
             output::GroupReport report(db, f, handed, clock);
             report.BuildReportRows(1, 1);
             EXPECT_EQ(report.PrintGroupReports(1, {1}, 1), 1);
         },
         QString(),
         {11.5, 7.5}},
        {"分析出力",
         [&](OutputFrame& f) { EXPECT_TRUE(output::RunAnalysisOutput(db, f, handed, clock, 1, 1)); },
         "分析出力",
         {7.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        handed.Clear();
        // A new frame for every output, so no line or page count carries over; the print settings
        // come in through its constructor.
        OutputFrame handedFrame(ProgramFolder(), print);
        c.run(handedFrame);
        ASSERT_FALSE(handed.Documents().empty());
        if (!c.firstText.isEmpty()) {
            EXPECT_TRUE(handed.Documents()[0].Texts().contains(c.firstText));
        }
        for (std::size_t d = 0; d < handed.Documents().size(); ++d) {
            // Documents beyond the end of the list take its last size: with {11.5, 7.5} document 0
            // is checked against 11.5 and documents 1, 2 and so on against 7.5.
            const double size = c.fontSizes[std::min<qsizetype>(static_cast<qsizetype>(d), c.fontSizes.size() - 1)];
            for (const PrintOp& op : handed.Documents()[d].ops) {
                EXPECT_EQ(op.fontName, output::kPrintFontName);
                EXPECT_DOUBLE_EQ(op.fontSize, size);
            }
        }
    }
    // Put back before the fixture's own printers are checked; both must have stayed empty because
    // the pages went to the handed printer.
    platform::CurrentServices() = installed;
    EXPECT_TRUE(printers->Get(kPdfDevice).Documents().empty());
    EXPECT_TRUE(printers->Get(kPaperDevice).Documents().empty());
}

TEST_P(IndividualResultTest, ACancelStopsBeforeTheNextEvaluatorAndKeepsTheFinishedOnesWhole) {
    TwoLevelExample();
    for (int evaluator : {2, 3}) {
        AddEvaluator(1, evaluator, QStringLiteral("評価者%1").arg(evaluator));
        // Copies evaluator 1's results under the new number. The source is fixed to evaluator 1,
        // so the second pass does not copy evaluator 2's rows too. Comparisons are not copied,
        // since the test looks only at the names on the sheets.
        Exec(
            "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, 総合評価値)"
            " SELECT 課題番号, 親要因番号, 子要因番号, ?, 比較回数, 評価値, レベル, 総合評価値 FROM 評価結果"
            " WHERE 評価者番号 = 1",
            {evaluator});
    }
    struct Case {
        int stopAfter;  // runs ended when the user presses 中止
        QStringList names;
    } cases[] = {{1, {"山田太郎様"}}, {2, {"山田太郎様", "評価者2様"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        printers->Get(kPdfDevice).Clear();
        platform::PrintLog log;
        // Printing goes on while the callback returns true. With stopAfter 1 it turns false once
        // evaluator 1's run has ended, as 1 < 1 does not hold, so evaluator 2 is never started.
        log.SetProgress([&](const platform::PrintLog& l) { return l.RunsEnded() < c.stopAfter; });
        // Declared after the log and so destroyed before it: the printer is never left attached to
        // a log that is gone.
        const platform::ScopedPrintLog logging(log, printers->Get(kPdfDevice));
        EXPECT_THROW(RunIndividualResults(common::Db(), frame, printers->Get(kPdfDevice), clock, 1, {1, 2, 3}, 1),
                     platform::PrintCancelled);
        EXPECT_EQ(log.RunsEnded(), c.stopAfter);
        EXPECT_EQ(printers->Get(kPdfDevice).RunsAbandoned(), 0);  // nothing half-printed
        QStringList names;
        for (const PrintedDocument& document : Printed()) {
            names << document.TextAt(15, 15);
        }
        EXPECT_EQ(names, c.names);
    }
}

// Pins the switch between the two page shapes: 12 columns still fit portrait with 40 lines, 13
// turn the page to landscape, which leaves 27.
TEST_P(IndividualResultTest, OrientationAndLinesFollowTheMaximumBranching) {
    struct Case {
        int m;
        platform::Orientation orientation;
        qint16 lines;
        qint16 landscapeFlag;
    };
    for (const Case& c :
         {Case{12, platform::Orientation::Portrait, 40, 0}, Case{13, platform::Orientation::Landscape, 27, 1}}) {
        SCOPED_TRACE(c.m);
        output::IndividualResult sheet(common::Db(), frame, printers->Get(kPdfDevice), clock);
        // SetupPage changes three things at once: the frame's line count and orientation flag, the
        // printer's orientation, and the sheet's layout tables. They have to agree, or rows would
        // run off the page.
        sheet.SetupPage(static_cast<qint16>(c.m));
        EXPECT_EQ(frame.LinesPerPage(), c.lines);
        EXPECT_EQ(frame.Landscape(), c.landscapeFlag == 1);
        EXPECT_EQ(printers->Current().GetOrientation(), c.orientation);
        // The heading row spans the matrix: m + 1 column lines from x 102, 8 mm apart.
        EXPECT_EQ(sheet.Layout.FrameCount, c.m + 5);
        // Frames count from 0, so the last of m + 5 is m + 4. For m = 12 it stands at 8 × 12 + 102
        // = 198, for m = 13 at 206.
        EXPECT_DOUBLE_EQ(sheet.Layout.Frames[c.m + 4].x1, 8.0 * c.m + 102);
        EXPECT_EQ(sheet.Layout.ColumnCount, c.m + 7);
        // Unlike the frames, the texts use ColumnCount itself as their last index. For m = 12 that
        // is text 19, and it reads "12".
        EXPECT_EQ(sheet.Layout.Texts[c.m + 7].text, QString::number(c.m));
    }
    output::IndividualResult sheet(common::Db(), frame, printers->Get(kPdfDevice), clock);
    // The last heading number would need text 24 + 7 = 31, an index that SetText refuses, as the
    // page table test below shows.
    EXPECT_THROW(sheet.SetupPage(24), Error);
}

// The column count has to come from the blocks as stored, not only from the number kept with the
// task; otherwise the third child would have a row but no column.
TEST_P(IndividualResultTest, MatrixHasAColumnForEveryChildWhenABlockHasMoreThanTheMaximumBranching) {
    // 最大分岐数 2, but the structure editor let the task receive three children.
    AddTask(1, "課題", 2);
    AddEvaluator(1, 1, "評価者");
    AddFactor(2, "基準");
    AddLink(1, 1, 2, 1);
    AddResult(1, 1, 2, 1, 1, 0, 1);
    for (int c = 1; c <= 3; ++c) {
        AddFactor(100 + c, QStringLiteral("案%1").arg(c));
        AddLink(1, 2, 100 + c, c);
        AddResult(1, 2, 100 + c, 1, 1.0 / c, 1, 1.0 / c);
        AddResult(1, 1, 100 + c, 1, 1, 2, 1.0 / c);
    }
    // Only the first and third child are compared. Cells for pairs with no stored comparison print
    // as a blank, which keeps the later values under their own column heading.
    AddComparison(1, 2, 101, 103, 1, 3.0f, 2);
    ASSERT_EQ(Run(1, 1), -1);

    ASSERT_EQ(Printed().size(), 1u);
    const PrintedDocument& sheet = Printed()[0];
    EXPECT_EQ(Lines(sheet)[31], (QStringList{"要因名", "評価値", "累積評価値", "1 ", "2 ", "3 "}));
    const QStringList rows = TableRows(sheet);
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows[3], "  1 案1|1.|1.|1| |3");
    EXPECT_EQ(rows[5], "  3 案3|0.3333|0.3333|1/3| |1");
}

TEST_P(IndividualResultTest, BlockThatDoesNotFitStartsANewDocumentAndPagesRestartPerRun) {
    TwoPageExample();
    // The second pass uses the same frame as the first, so page number 1 must come from a reset at
    // the start of the run and not from a new frame.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        printers->Get(kPdfDevice).Clear();
        ASSERT_EQ(Run(1, 1), -1);
        ASSERT_EQ(Printed().size(), 2u);
        // Both pages are one run: the PDF writer makes one file of them.
        EXPECT_EQ(Printed()[0].run, 1);
        EXPECT_EQ(Printed()[1].run, 1);
        EXPECT_EQ(printers->Get(kPdfDevice).RunsEnded(), 1);
        const QStringList first = TableRows(Printed()[0]);
        ASSERT_EQ(first.size(), 37);
        // No comparisons are stored in this example, so the matrix shows only the diagonal: four
        // blanks, then 1 in the fifth column.
        EXPECT_EQ(first.last(), "  5 代替案5|0.2|0.2| | | | |1");
        // The new page repeats the column heading at 31 and opens with the whole sixth block at
        // 37, so a block is never split from its parent's row.
        const PrintedDocument& second = Printed()[1];
        EXPECT_EQ(second.TextAt(160, 20), " 2");
        EXPECT_EQ(second.TextAt(6, 31), "要因名");
        EXPECT_EQ(second.TextAt(6, 37), "基準6");
        EXPECT_EQ(Printed()[0].TextAt(160, 20), " 1");
    }
}

// A stored weight that is no number is named with the evaluator, the factor and the column instead
// of printing as 0 or "nan", and no page is left pending. The file keeps no NaN (SQLite stores it as
// null) and only the file's columns hold a text.
TEST_P(IndividualResultTest, AWeightThatIsNoNumberIsNamedInsteadOfPrinted) {
    struct Case {
        const char* set;  // the column and row of 評価結果 given the value
        QVariant value;
        // Empty means both engines; otherwise the case is skipped on the other engine, which
        // cannot hold such a value.
        std::optional<db::Engine> only;
        const char* told;
    };
    const Case cases[] = {
        {"評価値 = ? WHERE 親要因番号 = 11 AND 子要因番号 = 112",
         std::numeric_limits<double>::infinity(),
         {},
         "評価者 001 の要因「外観」の評価値に数値でない値「無限大」が記録されています。"},
        {"総合評価値 = ? WHERE レベル = 2 AND 子要因番号 = 121",
         -std::numeric_limits<double>::infinity(),
         {},
         "評価者 001 の要因「本体」の総合評価値に数値でない値「負の無限大」が記録されています。"},
        {"総合評価値 = ? WHERE 親要因番号 = 1 AND 子要因番号 = 12", std::numeric_limits<double>::quiet_NaN(),
         db::Engine::Server, "評価者 001 の要因「価格」の総合評価値に数値でない値「NaN」が記録されています。"},
        {"評価値 = ? WHERE 親要因番号 = 12 AND 子要因番号 = 122", QStringLiteral("abc"), db::Engine::File,
         "評価者 001 の要因「保守」の評価値に数値でない値「abc」が記録されています。"},
    };
    TwoLevelExample();
    for (const Case& c : cases) {
        if (c.only && *c.only != GetParam()) {
            continue;
        }
        SCOPED_TRACE(c.told);
        // The update of the case before is still in the table, so the results are rebuilt first.
        // Without this the earlier value could be reported instead of the new one.
        Exec("DELETE FROM 評価結果");
        TwoLevelResults();
        // The case text holds both the assignment and the WHERE clause, and the value is bound to
        // its single placeholder. Binding is what lets infinity and NaN reach the column
        // unchanged.
        Exec(QStringLiteral("UPDATE 評価結果 SET ") + QString::fromUtf8(c.set), {c.value});
        try {
            Run(1, 1);
            ADD_FAILURE() << "printed";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.told));
        }
        // The refusal must also leave no open document behind, or the next case would print into
        // it.
        EXPECT_TRUE(printers->Get(kPdfDevice).Pending().empty());
    }
}

// Lets the print fail after the first block is already out. The error must end up as a message box
// with the screen's title, and both the printer and the frame must be ready for another run.
TEST_P(IndividualResultTest, FailureMidRunEndsTheDocumentAndReportsWithTheTitle) {
    // 22 children under one parent do not fit the matrix.
    common::Db().InTransaction([&] {  // one commit: the rows are many
        AddTask(1, "課題", 22);
        AddEvaluator(1, 1, "評価者");
        AddFactor(2, "基準");
        AddLink(1, 1, 2, 1);
        AddResult(1, 1, 2, 1, 1, 0, 1);
        for (int c = 1; c <= 22; ++c) {
            AddFactor(100 + c, QStringLiteral("案%1").arg(c));
            AddLink(1, 2, 100 + c, c);
            AddResult(1, 2, 100 + c, 1, 1, 1, 1);
        }
    });
    auto* screen = Show<output::個人結果>("個人結果");
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    screen->Combo2->setCurrentIndex(0);
    screen->Command17->click();  // "PDF"
    screen->Command9_Click();

    EXPECT_EQ(messages.Last().title, "個人結果");
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    // The message names the limit: 22 children are one more than the 21 it mentions.
    EXPECT_TRUE(messages.Last().text.contains("21"));
    RecordingPrinter& pdf = printers->Get(kPdfDevice);
    EXPECT_TRUE(pdf.Pending().empty());
    ASSERT_EQ(pdf.Documents().size(), 1u);  // the heading and the task block went out on their own
    // Back to 0, so the next run does not go on from the line where this one broke off.
    EXPECT_EQ(screen->Frame().LineNo(), 0);
    EXPECT_EQ(pdf.RunsAbandoned(), 1);  // the PDF writer drops the evaluator's half file
    EXPECT_EQ(pdf.RunsEnded(), 0);
}

TEST_P(IndividualResultTest, ThePreviewShowsThePagesThePressPrintsAndStoresNothing) {
    TwoPageExample();  // two pages, as in the test above
    // Counted before the preview and compared after it, to show that looking at pages leaves the
    // result table as it was.
    const int results = CountRows("評価結果");
    auto* screen = Show<output::個人結果>("個人結果");
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    screen->Combo2->setCurrentIndex(0);
    // Empties the list just before the press, so that any message found afterwards comes from the
    // preview.
    messages.Clear();

    screen->PreviewButton->click();
    output::PrintPreview* preview = screen->OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(messages.Shown().empty());  // no completion message: nothing was printed
    EXPECT_TRUE(printers->Get(kPaperDevice).Documents().empty());
    EXPECT_EQ(CountRows("評価結果"), results);
    EXPECT_EQ(preview->Label1->text(), "1 / 2 ページ");
    preview->Command2->click();
    EXPECT_EQ(preview->Label1->text(), "2 / 2 ページ");
    // On the last page the forward button is off, so paging cannot run past the end.
    EXPECT_FALSE(preview->Command2->isEnabled());
    const QSize before = preview->RenderedPage().size();
    preview->Command4->click();  // 拡大
    EXPECT_GT(preview->RenderedPage().width(), before.width());
    // The page shows the ink of the table's lines and texts: not a blank sheet.
    const QImage page = preview->RenderedPage();
    int dark = 0;
    // Looks at every second pixel in both directions, a quarter of the page, which is enough to
    // meet lines and text. Lightness runs from 0 to 255, so below 128 counts as dark.
    for (int y = 0; y < page.height(); y += 2) {
        for (int x = 0; x < page.width(); x += 2) {
            dark += page.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);

    // 印刷 there prints what was shown, on the chosen device.
    preview->Command5->click();
    // Pending events are handled before the checks, because the preview has to be gone from the
    // screen by then.
    ProcessEvents();
    EXPECT_EQ(screen->OpenPreview(), nullptr);
    EXPECT_EQ(printers->Get(kPaperDevice).Documents().size(), 2u);
    EXPECT_TRUE(messages.Last().text.startsWith(" 印刷終了"));
}

// The preview opens inside the screen it is shown on, its page as wide as the window, and says
// its keys in its tool tips.
TEST_P(IndividualResultTest, ThePreviewFitsItsScreenAtThePagesWidth) {
    TwoPageExample();
    auto* screen = Show<output::個人結果>("個人結果");
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    screen->Combo2->setCurrentIndex(0);
    screen->PreviewButton->click();
    output::PrintPreview* preview = screen->OpenPreview();
    ASSERT_NE(preview, nullptr);
    ProcessEvents();
    const QRect available = preview->screen()->availableGeometry();
    // frameGeometry includes the title bar and borders, so the whole window has to fit, not just
    // its contents.
    EXPECT_TRUE(available.contains(preview->frameGeometry()))
        << available.width() << "x" << available.height() << " " << preview->frameGeometry().x() << ","
        << preview->frameGeometry().y() << " " << preview->frameGeometry().width() << "x"
        << preview->frameGeometry().height() << " min " << preview->minimumSizeHint().width();
    const QWidget* viewport = preview->PageImage->parentWidget();
    const int page = preview->RenderedPage().width();
    EXPECT_LE(page, viewport->width());
    // Together with the line above this gives a band: in a viewport 1000 wide the page must be 800
    // to 1000 wide. The slack leaves room for margins.
    EXPECT_GE(page, viewport->width() * 8 / 10) << "the page fills the width";
    preview->Command4->click();  // 拡大, then back to the width
    preview->Command7->click();
    EXPECT_EQ(preview->RenderedPage().width(), page);
    for (const char* key : {"PgUp", "Home"}) {
        EXPECT_TRUE(preview->Command1->toolTip().contains(QLatin1String(key))) << key;
    }
    for (const char* key : {"PgDn", "End"}) {
        EXPECT_TRUE(preview->Command2->toolTip().contains(QLatin1String(key))) << key;
    }
}

// Covers both outcomes of the press, first a task the sheet cannot be made for and then one that
// prints, on the same open screen. A refused press must not get in the way of the next one.
TEST_P(IndividualResultTest, ScreenPrintsOrReportsMissingResults) {
    TwoLevelExample();
    // Task 2 has a single level: its links have no children, so there are no inner factors.
    AddTask(2, "単層", 2);
    AddFactor(21, "甲");
    AddEvaluator(2, 1, "山田太郎");
    AddLink(2, 2, 21, 1);
    // The leaf hangs directly under the task, so its result is stored at level 1 and there is no
    // level 0 row. The task does have results, yet the screen answers that none exist.
    AddResult(2, 2, 21, 1, 1, 1, 1);
    AddResult(2, 2, 21, 1, 1, 2, 1);

    auto* screen = Show<output::個人結果>("個人結果");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Command9->objectName(), "Command9");
    EXPECT_EQ(screen->Command9->text(), "個人結果印刷");
    // The list is in task order: index 1 is task 2 and index 0 the two-level task.
    screen->Combo1->setCurrentIndex(1);
    screen->Combo2->setCurrentIndex(0);
    screen->Command9_Click();
    EXPECT_EQ(messages.Last().text,
              "設定された条件、課題： 2:単層 評価回数:1 評価者:1:山田太郎は評価結果に存在しません");
    EXPECT_EQ(messages.Last().title, "個人結果");
    EXPECT_TRUE(printers->Get(kPaperDevice).Documents().empty());

    screen->Combo1->setCurrentIndex(0);
    screen->Combo2->setCurrentIndex(0);
    screen->Command9_Click();  // "印刷": the paper printer
    EXPECT_EQ(messages.Last().text, " 印刷終了");
    EXPECT_EQ(messages.Last().icon, platform::Icon::None);
    EXPECT_EQ(printers->Get(kPaperDevice).Documents().size(), 1u);
    EXPECT_TRUE(Printed().empty());
}

// Works on a hand-made layout small enough to follow: two heading frames, two columns and two rows
// per page. It needs only a printer catalog, which it installs in the global services itself.
TEST(PageTableTest, FrameTypesAndRowsFollowTheLayout) {
    RecordingPrinterCatalog catalog({kPdfDevice});
    platform::CurrentServices().printers = &catalog;
    output::PageLayout layout;
    layout.SetFrame(0, 0, 10, 50, 10, output::kThickLine);
    layout.SetFrame(1, 0, 10, 50, 20, output::kBox);
    layout.SetFrame(2, 0, 20, 50, 20, output::kThinLine);
    // Frames 0 and 1 are drawn once per page; frame 2 lies beyond the count and serves as the
    // pattern repeated for each row.
    layout.FrameCount = 2;
    // Text 4 is left empty here and receives the page number when the page frame is printed.
    layout.SetText(4, 40, 5, QString());
    layout.SetText(5, 2, 11, "見出し");
    layout.SetText(6, 30, 11, "値");
    layout.ColumnCount = 6;
    // Row cells take their x from the texts starting here: the first cell goes below text 5 at x
    // 2, the second below text 6 at x 30.
    layout.RowTextStart = 5;
    layout.RowFrameStart = 2;
    EXPECT_THROW(layout.SetText(31, 0, 0, "x"), Error);

    // The cursor works on these variables directly. The line number starts beyond the two lines of
    // a page, so the rows fit only if printing the page frame sets it back.
    qint16 lineNo = 5, pageNo = 0;
    const qint16 linesPerPage = 2, pitch = 6;
    int ended = 0;
    // The last member is called when a row no longer fits, and once more by the test itself for
    // the final page, which makes two calls in all.
    output::PageCursor cursor{catalog.Current(), lineNo, pageNo, linesPerPage, pitch, [&] {
                                  catalog.Current().EndDocument();
                                  ++ended;
                              }};
    output::PrintPageFrame(layout, cursor);
    output::PrintTableRow(layout, cursor, {"a", "1"});
    // A row may have fewer cells than the layout has columns; the rest of the line stays empty.
    output::PrintTableRow(layout, cursor, {"b"});
    output::PrintTableRow(layout, cursor, {"c", "3"});  // the third row starts a new page
    cursor.EndDocument();
    // The catalog is a local variable, so the global pointer to it has to be cleared before the
    // test returns.
    platform::CurrentServices().printers = nullptr;

    const auto& documents = catalog.CurrentRecording().Documents();
    ASSERT_EQ(documents.size(), 2u);
    const auto& ops = documents[0].ops;
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, PrintOp::Kind::Line);
    EXPECT_EQ(ops[0].lineWidth, 5);  // a thick line: 0.5 mm
    EXPECT_EQ(ops[1].kind, PrintOp::Kind::Box);
    EXPECT_EQ(ops[1].lineWidth, 1);
    EXPECT_EQ(documents[0].TextAt(40, 5), " 1");
    // A row lies one pitch of 6 below the one before, counted from the heading text at 11: 11 + 6
    // = 17 for the first and 23 for the second.
    EXPECT_EQ(documents[0].TextAt(2, 17), "a");
    EXPECT_EQ(documents[0].TextAt(30, 17), "1");
    EXPECT_EQ(documents[0].TextAt(2, 23), "b");
    EXPECT_EQ(documents[1].TextAt(40, 5), " 2");
    EXPECT_EQ(documents[1].TextAt(2, 17), "c");
    // Each row repeats frame entry 2 shifted down to it, as a thin line.
    int rowLines = 0;
    // Frame 2 is defined at y 20, so the first row's line falls at 20 + 6 = 26. Exactly one thin
    // line may lie there; a second would mean that a row was drawn twice.
    for (const PrintOp& op : documents[0].ops) {
        rowLines += op.kind == PrintOp::Kind::Line && op.y == 26 && op.lineWidth == 1;
    }
    EXPECT_EQ(rowLines, 1);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(lineNo, 1);
}

}  // namespace
}  // namespace keo::test
