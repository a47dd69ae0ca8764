#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <set>

#include "common/common.h"
#include "common/cp932.h"
#include "output/group_report.h"
#include "output/group_report_screen.h"
#include "output/output_frame.h"
#include "platform/error.h"
#include "result_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using output::GroupReport;

// The column headings of the table pages lie at y 42 (37 + the y offset of 5).
constexpr double kHeadingY = 42;
const QString kBlankObjective(14, u' ');

class GroupReportTest : public ::keo::test::OnBothEngines<ResultDataTest> {
  protected:
    void SetUp() override {
        ResultDataTest::SetUp();
        frame.ResetFrameState(ProgramFolder());  // the program folder is known now
    }

    // task 1 → 品質 (11), 価格 (12), both final-level factors; one link result and one overall
    // result per evaluator and factor.
    void SingleLevelTask(const std::vector<std::pair<double, double>>& valuesPerEvaluator) {
        AddTask(1, "新製品", 2);
        AddFactor(11, "品質");
        AddFactor(12, "価格");
        AddLink(1, 1, 11, 1);
        AddLink(1, 1, 12, 2);
        int evaluator = 1;
        for (const auto& [quality, price] : valuesPerEvaluator) {
            AddEvaluator(1, evaluator, QStringLiteral("評価者%1").arg(evaluator));
            AddResult(1, 1, 11, evaluator, quality, 1, quality);
            AddResult(1, 1, 12, evaluator, price, 1, price);
            AddResult(1, 1, 11, evaluator, 1, 2, quality);
            AddResult(1, 1, 12, evaluator, 1, 2, price);
            ++evaluator;
        }
    }

    void Print(const QList<qint32>& evaluators) {
        GroupReport report(common::Db(), frame, printers->Get(kPdfDevice), clock);
        report.BuildReportRows(1, 1);
        EXPECT_EQ(report.PrintGroupReports(1, evaluators, 1), evaluators.size());
    }

    const std::vector<PrintedDocument>& Printed() { return printers->Get(kPdfDevice).Documents(); }

    output::OutputFrame frame;
};

KEO_ON_BOTH_ENGINES(GroupReportTest);

TEST_P(GroupReportTest, StatisticsOfTheGroupBesideTheEvaluatorsOwnValueAndRank) {
    SingleLevelTask({{0.5, 0.9}, {0.3, 1.0}, {0.2, 0.8}});
    Print({2});

    ASSERT_EQ(Printed().size(), 2u);  // the cover page, then one table page
    const PrintedDocument& table = Printed()[1];
    EXPECT_EQ(table.TextAt(70, 10), "報告作成");
    EXPECT_EQ(table.TextAt(50, 15), "新製品（1回）");
    EXPECT_EQ(table.TextAt(20, 15), "評価者2様");
    EXPECT_EQ(table.TextAt(140, 25), "2026/12/18");
    EXPECT_EQ(table.TextAt(160, 25), " 1");
    EXPECT_EQ(Lines(table)[36], (QStringList{"あなた", "全体"}));
    EXPECT_EQ(Lines(table)[kHeadingY],
              (QStringList{"目的要因", "要因", "評価値", "順位", "最小値", "最大値", "算術平均", "幾何平均"}));
    // The links under the task and the overall values are two blocks, although both have the
    // task as parent.
    EXPECT_EQ(TableRows(table, kHeadingY), (QStringList{
                                               "新製品|品質|0.3000|2|0.2000|0.5000|0.3333|0.3107",
                                               kBlankObjective + "|価格|1.0000|1|0.8000|1.0000|0.9000|0.8963",
                                               "総合評価値（最終レベル）|品質|0.3000|2|0.2000|0.5000|0.3333|0.3107",
                                               kBlankObjective + "|価格|1.0000|1|0.8000|1.0000|0.9000|0.8963",
                                           }));
    EXPECT_TRUE(messages.Shown().empty());  // the screen or keo-batch tells the user
    settings->SetValue(platform::setting::kTableFontSize, 8);
    frame.SetSettings(output::PrintSettings::From(*settings));
    printers->Get(kPdfDevice).Clear();
    Print({2});
    ASSERT_EQ(Printed().size(), 2u);
    // The cover page is a letter at the printers' own size; the table page at the table size.
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(Printed()[i].ops.empty());
        for (const PrintOp& op : Printed()[i].ops) {
            EXPECT_DOUBLE_EQ(op.fontSize, i == 0 ? 10 : 8);
        }
    }
}

TEST_P(GroupReportTest, EachEvaluatorsCoverAndTablePagesAreOneRun) {
    SingleLevelTask({{0.5, 0.9}, {0.3, 1.0}, {0.2, 0.8}});
    Print({1, 3});
    ASSERT_EQ(Printed().size(), 4u);
    const struct {
        int run;
        QString text;
    } expected[] = {{1, "評価者1様"}, {1, "評価者1様"}, {2, "評価者3様"}, {2, "評価者3様"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Printed()[i].run, expected[i].run);
        EXPECT_TRUE(Printed()[i].Texts().join(QString()).contains(expected[i].text));
    }
    EXPECT_EQ(printers->Get(kPdfDevice).RunsEnded(), 2);
}

// Equal values (equal as stored) share the best rank, 1 + the number of greater values, on both
// engines whatever order they return equal rows in.
TEST_P(GroupReportTest, EqualValuesShareTheBestRankAndAMissingRowLeavesOwnColumnsEmpty) {
    SingleLevelTask({{0.5, 1}, {0.5, 1}});
    AddEvaluator(1, 3, "評価者3");
    AddResult(1, 1, 11, 3, 0.5, 1, 0.5);  // no result for 価格
    Print({1, 2, 3});

    ASSERT_EQ(Printed().size(), 6u);  // cover and table page per evaluator
    for (int i : {1, 3, 5}) {
        EXPECT_EQ(Printed()[i].TextAt(125, 48), "1") << i;
    }
    // Evaluator 3 has no row for 価格: own value and rank stay empty beside the group's values.
    const PrintedDocument& third = Printed()[5];
    EXPECT_EQ(third.TextAt(62, 54), "価格");
    EXPECT_TRUE(third.TextAt(112, 54).isNull());
    EXPECT_TRUE(third.TextAt(125, 54).isNull());
    EXPECT_EQ(third.TextAt(133, 54), "1.0000");
    // Every report has its own page numbers.
    EXPECT_EQ(third.TextAt(160, 25), " 1");
}

TEST_P(GroupReportTest, RanksCountOnlyTheGreaterValues) {
    // 品質 values of six evaluators, two ties; the rank each one is told.
    const std::vector<double> quality = {0.5, 0.3, 0.5, 0.2, 0.3, 0.3};
    const QString expected[] = {"1", "3", "1", "6", "3", "3"};
    std::vector<std::pair<double, double>> values;
    for (double q : quality) {
        values.emplace_back(q, 1);
    }
    SingleLevelTask(values);
    Print({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Printed().size(), 12u);
    for (int e = 0; e < 6; ++e) {
        EXPECT_EQ(Printed()[static_cast<std::size_t>(2 * e + 1)].TextAt(125, 48), expected[e]) << "evaluator " << e + 1;
        // 価格: everyone 1.0000, everyone first.
        EXPECT_EQ(Printed()[static_cast<std::size_t>(2 * e + 1)].TextAt(125, 54), "1") << "evaluator " << e + 1;
    }
}

// The evaluators of a run, named in any order, each get their own value and rank among the whole
// round, beside the statistics of every evaluator (also of the one left out of the run).
TEST_P(GroupReportTest, EachEvaluatorOfARunInAnyOrderGetsItsOwnRankInTheWholeRound) {
    SingleLevelTask({{0.5, 1}, {0.3, 1}, {0.5, 1}, {0.2, 1}});
    Print({4, 2, 1});
    ASSERT_EQ(Printed().size(), 6u);
    const struct {
        QString name, value, rank;
    } expected[] = {{"評価者4様", "0.2000", "4"}, {"評価者2様", "0.3000", "3"}, {"評価者1様", "0.5000", "1"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PrintedDocument& table = Printed()[2 * i + 1];
        EXPECT_EQ(table.TextAt(20, 15), expected[i].name);
        EXPECT_EQ(
            TableRows(table, kHeadingY)[0],
            QStringLiteral("新製品|品質|%1|%2|0.2000|0.5000|0.3750|0.3500").arg(expected[i].value, expected[i].rank));
    }
}

TEST_P(GroupReportTest, SingleEvaluatorTwoLevelHierarchyWithLongNames) {
    const QString longParent = QString(16, QChar(0xFF21));       // 16 × "Ａ": 32 columns
    const QString longChild = "a" + QString(15, QChar(0xFF22));  // 31 columns
    AddTask(1, "課題", 2);
    AddEvaluator(1, 7, "佐藤");
    AddFactor(11, longParent);
    AddFactor(12, "乙");
    AddFactor(112, longChild);
    AddFactor(111, "丙");
    AddLink(1, 1, 11, 1);
    AddLink(1, 1, 12, 2);
    AddLink(1, 11, 112, 1);
    AddLink(1, 11, 111, 2);
    AddResult(1, 1, 11, 7, 1, 0, 1);
    AddResult(1, 1, 12, 7, 0.25, 1, 0.25);
    AddResult(1, 11, 112, 7, 1, 1, 1);
    AddResult(1, 11, 111, 7, 0.5, 1, 0.5);
    AddResult(1, 1, 112, 7, 1, 2, 1);
    AddResult(1, 1, 111, 7, 1, 2, 0.5);
    AddResult(1, 1, 12, 7, 1, 2, 0.25);
    Print({7});

    ASSERT_EQ(Printed().size(), 2u);
    const QString cutParent = longParent.left(15);
    const QString cutChild = "a" + QString(14, QChar(0xFF22));
    EXPECT_EQ(TableRows(Printed()[1], kHeadingY),
              (QStringList{
                  "課題|" + cutParent + "|1.0000|1|1.0000|1.0000|1.0000|1.0000",
                  kBlankObjective + "|乙|0.2500|1|0.2500|0.2500|0.2500|0.2500",
                  cutParent + "|" + cutChild + "|1.0000|1|1.0000|1.0000|1.0000|1.0000",
                  kBlankObjective + "|丙|0.5000|1|0.5000|0.5000|0.5000|0.5000",
                  // the final-level factors in ascending factor number
                  "総合評価値（最終レベル）|乙|0.2500|1|0.2500|0.2500|0.2500|0.2500",
                  kBlankObjective + "|丙|0.5000|1|0.5000|0.5000|0.5000|0.5000",
                  kBlankObjective + "|" + cutChild + "|1.0000|1|1.0000|1.0000|1.0000|1.0000",
              }));
}

TEST_P(GroupReportTest, BlockOfFiveMovesToANewPageOnlyWhenFewerLinesAreLeft) {
    // task → C1 … C7; C1 → L1 … L(first); C2 … C7 → L1 … L5. Before C7's block of 5 the table
    // holds 7 + first + 25 rows: 37 (3 lines left) or 35 (5 lines left).
    struct Case {
        int firstLeaves;
        int rowsOnFirstPage;
        QString firstOnSecondPage;
    };
    for (const Case& c : {Case{5, 37, "基準7"}, Case{3, 40, "総合評価値（最終レベル）"}}) {
        SCOPED_TRACE(c.firstLeaves);
        Exec("DELETE FROM 要因");
        Exec("DELETE FROM 課題");
        Exec("DELETE FROM 評価者");
        Exec("DELETE FROM 課題評価者");
        Exec("DELETE FROM 要因構成");
        Exec("DELETE FROM 評価結果");
        printers->Get(kPdfDevice).Clear();
        common::Db().InTransaction([&] {  // one commit: the rows are many
            AddTask(1, "課題", 7);
            AddEvaluator(1, 1, "評価者");
            for (int l = 1; l <= 5; ++l) {
                AddFactor(100 + l, QStringLiteral("代替案%1").arg(l));
                AddResult(1, 1, 100 + l, 1, 7, 2, 1.0 / l);
            }
            for (int k = 1; k <= 7; ++k) {
                AddFactor(10 + k, QStringLiteral("基準%1").arg(k));
                AddLink(1, 1, 10 + k, k);
                AddResult(1, 1, 10 + k, 1, 1, 0, 1);
                for (int l = 1; l <= (k == 1 ? c.firstLeaves : 5); ++l) {
                    AddLink(1, 10 + k, 100 + l, l);
                    AddResult(1, 10 + k, 100 + l, 1, 1.0 / l, 1, 1.0 / l);
                }
            }
        });
        Print({1});

        ASSERT_EQ(Printed().size(), 3u);
        EXPECT_EQ(TableRows(Printed()[1], kHeadingY).size(), c.rowsOnFirstPage);
        const PrintedDocument& second = Printed()[2];
        EXPECT_EQ(second.TextAt(160, 25), " 2");
        EXPECT_EQ(second.TextAt(12, kHeadingY), "目的要因");
        EXPECT_EQ(second.TextAt(12, 48), c.firstOnSecondPage);
    }
}

TEST_P(GroupReportTest, CoverPageSubstitutesTheTemplatesMarkers) {
    common::WriteCp932Lines(frame.FileFolder() + "/message.txt", {"~2~ 第~3~回", "[~7~]", "", "~1~ ~0~"});
    SingleLevelTask({{1, 1}});
    Print({1});

    ASSERT_EQ(Printed().size(), 2u);
    const PrintedDocument& cover = Printed()[0];
    EXPECT_EQ(cover.Texts(), (QStringList{"      新製品 第1回", "      []", "      評価者1様 2026/12/18"}));
    EXPECT_EQ(cover.TextAt(0, 12), "      新製品 第1回");
    EXPECT_EQ(cover.TextAt(0, 24), "      評価者1様 2026/12/18");
}

class GroupReportScreenTest : public GroupReportTest {
  protected:
    output::報告作成* Open() {
        auto* screen = Show<output::報告作成>("報告作成");
        EXPECT_NE(screen, nullptr);
        screen->Combo1->setCurrentIndex(0);
        screen->Combo2->setCurrentIndex(0);
        screen->Command17->click();  // "PDF"
        return screen;
    }
};

KEO_ON_BOTH_ENGINES(GroupReportScreenTest);

TEST_P(GroupReportScreenTest, EvaluatorWithoutOverallResultsGetsTheMessageAndNothingPrints) {
    SingleLevelTask({{0.5, 1}});
    Exec("DELETE FROM 評価結果 WHERE レベル = 2");
    auto* screen = Open();
    EXPECT_EQ(screen->Command8->text(), "報告作成");
    screen->Command8_Click();
    EXPECT_EQ(messages.Last().text,
              "設定された条件、課題： 1:新製品 評価回数:1 評価者:1:評価者1は評価結果に存在しません");
    EXPECT_EQ(messages.Last().title, "報告作成");
    EXPECT_TRUE(Printed().empty());
}

TEST_P(GroupReportScreenTest, ValueOfZeroStopsTheRunCleanlyAndTheNextPressStartsAfresh) {
    SingleLevelTask({{0.5, 0.9}, {0.0, 1.0}});
    auto* screen = Open();
    screen->Command8_Click();
    EXPECT_EQ(messages.Last().title, "報告作成");
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_TRUE(messages.Last().text.contains("品質"));
    EXPECT_FALSE(messages.Texts().contains(" 印刷終了"));
    RecordingPrinter& pdf = printers->Get(kPdfDevice);
    EXPECT_TRUE(pdf.Pending().empty());
    ASSERT_EQ(pdf.Documents().size(), 2u);  // the cover, and the heading of the table page
    EXPECT_EQ(screen->Frame().LineNo(), 0);
    EXPECT_EQ(pdf.RunsAbandoned(), 1);  // the PDF writer drops the evaluator's half file
    EXPECT_EQ(pdf.RunsEnded(), 0);

    Exec("UPDATE 評価結果 SET 評価値 = 0.25 WHERE 評価値 = 0");
    Exec("UPDATE 評価結果 SET 総合評価値 = 0.25 WHERE 総合評価値 = 0");
    pdf.Clear();
    screen->Command8_Click();
    EXPECT_EQ(messages.Last().text, " 印刷終了");
    ASSERT_EQ(pdf.Documents().size(), 2u);
    EXPECT_EQ(pdf.Documents()[1].TextAt(160, 25), " 1");
    EXPECT_EQ(pdf.Documents()[1].TextAt(112, 48), "0.5000");
}

// A text stored in place of a value is named as the text it is, not reported as a value of 0. Only
// the file engine's columns can hold one (a REAL column of the server refuses the text).
class GroupReportFileScreenTest : public GroupReportScreenTest {};
INSTANTIATE_TEST_SUITE_P(Engines, GroupReportFileScreenTest, ::testing::Values(::keo::db::Engine::File));

TEST_P(GroupReportFileScreenTest, ATextInPlaceOfAValueIsNamedAsTheTextItIs) {
    SingleLevelTask({{0.5, 0.9}, {0.25, 1.0}});
    Exec("UPDATE 評価結果 SET 評価値 = 'abc' WHERE 評価値 = 0.25");
    ASSERT_GT(Scalar("SELECT count(*) FROM 評価結果 WHERE 評価値 = 'abc'").toInt(), 0);
    auto* screen = Open();
    screen->Command8_Click();
    EXPECT_EQ(messages.Last().title, "報告作成");
    EXPECT_TRUE(messages.Last().text.contains("数値でない値「abc」")) << messages.Last().text.toStdString();
    EXPECT_FALSE(messages.Last().text.contains("0 以下")) << messages.Last().text.toStdString();
    EXPECT_FALSE(messages.Texts().contains(" 印刷終了"));
}

}  // namespace
}  // namespace keo::test
