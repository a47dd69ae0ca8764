#include "output/analysis_output.h"

#include <QComboBox>
#include <QPushButton>
#include <limits>
#include <optional>

#include "common/common.h"
#include "common/convert.h"
#include "output/analysis_output_screen.h"
#include "output/output_frame.h"
#include "platform/error.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using output::AnalysisOutput;
using output::ComputeGroupStatistics;

QStringList Formatted(const output::GroupStatistics& s) {
    QStringList texts;
    for (double v : {s.minimum, s.maximum, s.mean, s.deviation, s.geometricMean}) {
        texts << common::FormatNumber(v, "0.0000");
    }
    for (int count : s.classCounts) {
        texts << common::FormatNumber(count, "##0");
    }
    return texts;
}

TEST(AnalysisStatistics, GroupStatisticsAndFrequencyClasses) {
    const struct {
        std::vector<double> values;
        QString expected;
    } cases[] = {
        // w = 0.3 / 7: 0.5 at position 7 (limited to 6), 0.3 at 2.33, 0.2 at 0.
        {{0.5, 0.3, 0.2}, "0.2000 0.5000 0.3333 0.1247 0.3107 1 0 1 0 0 0 1"},
        // Equal values: no width, all in class 4.
        {{0.4, 0.4, 0.4}, "0.4000 0.4000 0.4000 0.0000 0.4000 0 0 0 3 0 0 0"},
        // w = 0.125: 0.4375 at exactly 2.5 goes to the even 2 (class 3), 0.5625 at 3.5 to 4 (class 5).
        {{0.125, 1, 0.4375, 0.5625}, "0.1250 1.0000 0.5313 0.3141 0.4188 1 0 1 0 1 0 1"},
        {{0.7}, "0.7000 0.7000 0.7000 0.0000 0.7000 0 0 0 1 0 0 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatted(ComputeGroupStatistics(c.values)).join(' '), c.expected);
    }
    EXPECT_THROW(ComputeGroupStatistics({0.5, 0}), Error);
}

TEST(AnalysisStatistics, GradeThresholdsAndNormalisers) {
    const std::pair<double, const char*> grades[] = {{0, "A"},   {0.1, "A"}, {0.1000001, "B"}, {0.2, "B"},
                                                     {0.3, "C"}, {0.4, "D"}, {0.4000001, "E"}, {2, "E"}};
    for (const auto& [average, grade] : grades) {
        EXPECT_EQ(output::GradeOf(average), grade) << average;
    }
    EXPECT_EQ(output::VariationNormaliser(1), 1.0);
    EXPECT_EQ(output::VariationNormaliser(2), 0.394);
    EXPECT_EQ(output::VariationNormaliser(20), 0.171);
    EXPECT_THROW(output::VariationNormaliser(21), Error);
}

TEST(AnalysisStatistics, NameLinesBreakAtEightyColumns) {
    const QString a39(39, 'a'), b39(39, 'b'), c40(40, 'c'), d(1, 'd');
    // " a39" is 40 columns; 39 more fit (79 ≤ 80); another name would pass 80.
    EXPECT_EQ(output::NameLines({a39, b39, d}), (QStringList{" " + a39 + " " + b39, " d"}));
    // Name and line of exactly 80 stay together, as the rule counts the line without the blank.
    EXPECT_EQ(output::NameLines({a39, c40}), (QStringList{" " + a39 + " " + c40}));
    EXPECT_EQ(output::NameLines({a39, c40 + "c"}), (QStringList{" " + a39, " " + c40 + "c"}));
    // Full-width names count two columns a character: 20 characters take 40 columns.
    const QString wide(20, QChar(0x5c71));
    EXPECT_EQ(output::NameLines({wide, wide}), (QStringList{" " + wide, " " + wide}));
    // A name wider than a line keeps what fits after its blank.
    EXPECT_EQ(output::NameLines({QString(100, 'x')}), (QStringList{" " + QString(79, 'x')}));
    EXPECT_EQ(output::NameLines({}), QStringList{QString()});
}

class AnalysisOutputTest : public ::keo::test::OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        common::g_msgTitle = output::kAnalysisOutputTitle;
    }

    void AddTask(int task, int maxBranching) {
        Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (?, 1, 2, ?, 1)",
             {task, maxBranching});
        AddFactor(task, QStringLiteral("課題%1").arg(task));
    }
    void AddFactor(int number, const QString& name) {
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (?, 1, ?)", {number, name});
    }
    void AddEvaluator(int number, const QString& name) {
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (?, ?)", {number, name});
    }
    // A link of the hierarchy with its local weights, evaluator i + 1 giving values[i]; level 1
    // for a link to a final-level factor, whose overall values are then given in overall.
    void AddLink(int task, int parent, int child, int order, const QList<double>& values, int level,
                 const QList<double>& overall = {}) {
        Exec("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順) VALUES (?, ?, ?, ?)",
             {task, parent, child, order});
        if (Scalar("SELECT count(*) FROM 要因 WHERE 要因番号 = ?", {child}).toInt() == 0) {
            AddFactor(child, QStringLiteral("F%1").arg(child));
        }
        for (int i = 0; i < values.size(); ++i) {
            AddResult(task, parent, child, i + 1, values[i], level, values[i]);
        }
        for (int i = 0; i < overall.size(); ++i) {
            AddResult(task, task, child, i + 1, 1, 2, overall[i]);
        }
    }
    void AddResult(int task, int parent, int child, int evaluator, double value, int level, double overall) {
        Exec(
            "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, 総合評価値) "
            "VALUES (?, ?, ?, ?, 1, ?, ?, ?)",
            {task, parent, child, evaluator, value, level, overall});
    }

    const std::vector<PrintedDocument>& Documents() { return printers->Get(kPdfDevice).Documents(); }
    // The 13 texts of the table row at line L (0 = the first row below the heading row).
    static QStringList RowAt(const PrintedDocument& document, int line, double shift = 0) {
        const double xs[] = {6, 74, 86, 98, 110, 122, 134, 142, 150, 158, 166, 174, 182};
        QStringList texts;
        for (double x : xs) {
            texts << document.TextAt(x, 48 + shift + 6 * (line + 1));
        }
        return texts;
    }

    output::OutputFrame frame;
};

KEO_ON_BOTH_ENGINES(AnalysisOutputTest);

// Task 1 → A (11), B (12); A → A1, A2, A3; B → B1 (a single child). Three evaluators.
TEST_P(AnalysisOutputTest, PrintsHeadingStatisticsAndTheOverallBlock) {
    AddTask(1, 3);
    AddFactor(11, "A");
    AddFactor(12, "B");
    for (int e = 1; e <= 3; ++e) {
        AddEvaluator(e, QStringLiteral("評価者%1").arg(e));
    }
    AddLink(1, 1, 11, 1, {0.5, 0.3, 0.2}, 0);
    AddLink(1, 1, 12, 2, {1, 1, 1}, 0);
    AddLink(1, 11, 111, 1, {1, 1, 1}, 1, {0.5, 0.3, 0.2});
    AddLink(1, 11, 112, 2, {0.5, 0.5, 0.5}, 1, {0.25, 0.15, 0.1});
    AddLink(1, 11, 113, 3, {0.25, 0.25, 0.25}, 1, {0.125, 0.075, 0.05});
    AddLink(1, 12, 121, 1, {1, 1, 1}, 1, {1, 1, 1});

    AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
    ASSERT_TRUE(analysis.PrintAnalysis(1, 1));
    ASSERT_EQ(Documents().size(), 1u);
    const PrintedDocument& page = Documents()[0];
    EXPECT_EQ(page.TextAt(35, 5), QStringLiteral("分析出力"));
    EXPECT_EQ(page.TextAt(85, 5), QStringLiteral("課題1（1回）"));
    EXPECT_EQ(page.TextAt(30, 15), QStringLiteral(" 評価者1 評価者2 評価者3"));
    EXPECT_TRUE(page.TextAt(30, 21).isNull());
    EXPECT_TRUE(page.TextAt(30, 27).isNull());
    EXPECT_EQ(page.TextAt(135, 35), "2026/12/18");
    EXPECT_EQ(page.TextAt(160, 35), " 1");
    EXPECT_EQ(page.TextAt(10, 35), QStringLiteral("変動度:"));
    // Deviations: 0.1247 / 0.394 for the task's links, 0 for A's and B's: (0.3165) / 6 → "A".
    EXPECT_EQ(page.TextAt(25, 35), "A");
    EXPECT_EQ(page.TextAt(182, 48), " 7 ");
    for (const PrintOp& op : page.ops) {
        EXPECT_EQ(op.fontSize, frame.Settings().tableFontSize);
        EXPECT_EQ(op.fontName, output::kPrintFontName);
    }
    EXPECT_EQ(page.orientation, platform::Orientation::Portrait);

    const QString e;
    EXPECT_EQ(RowAt(page, 0), (QStringList{QStringLiteral("課題1"), e, e, e, e, e, e, e, e, e, e, e, e}));
    EXPECT_EQ(RowAt(page, 1), (QStringList{"    A", "0.2000", "0.5000", "0.3333", "0.1247", "0.3107", "1", "0", "1",
                                           "0", "0", "0", "1"}));
    EXPECT_EQ(RowAt(page, 2).mid(4), (QStringList{"0.0000", "1.0000", "0", "0", "0", "3", "0", "0", "0"}));
    EXPECT_EQ(RowAt(page, 3)[0], "A");
    EXPECT_EQ(RowAt(page, 7)[0], "B");
    EXPECT_EQ(RowAt(page, 8)[0], "    F121");
    EXPECT_EQ(RowAt(page, 9)[0], QStringLiteral("総合評価値（最終レベル）"));
    EXPECT_EQ(RowAt(page, 10).mid(0, 6), (QStringList{"    F111", "0.2000", "0.5000", "0.3333", "0.1247", "0.3107"}));
    EXPECT_EQ(RowAt(page, 13)[0], "    F121");
    EXPECT_TRUE(RowAt(page, 14)[0].isNull());
}

// A hierarchy of one level: the task is the parent of the links and of the overall values, and a
// link and an overall value of the same factor meet in the stream; they stay in separate blocks.
TEST_P(AnalysisOutputTest, OverallValuesStayApartInAOneLevelHierarchy) {
    AddTask(1, 2);
    AddEvaluator(1, "X");
    AddLink(1, 1, 30, 1, {1}, 1, {0.6});
    AddLink(1, 1, 20, 2, {0.5}, 1, {0.4});

    AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
    analysis.PrintAnalysis(1, 1);
    ASSERT_EQ(Documents().size(), 1u);
    const PrintedDocument& page = Documents()[0];
    EXPECT_EQ(RowAt(page, 1)[0], "    F30");
    EXPECT_EQ(RowAt(page, 2).mid(0, 2), (QStringList{"    F20", "0.5000"}));
    EXPECT_EQ(RowAt(page, 3)[0], QStringLiteral("総合評価値（最終レベル）"));
    EXPECT_EQ(RowAt(page, 4).mid(0, 2), (QStringList{"    F20", "0.4000"}));
    EXPECT_EQ(RowAt(page, 5).mid(0, 2), (QStringList{"    F30", "0.6000"}));
}

// Task → A (20 children), B (kB children), C (4 children): after B's block C has 12 − kB lines.
TEST_P(AnalysisOutputTest, BlockOfFourStaysWithFourLinesLeftAndMovesWithThree) {
    for (const int kB : {8, 9}) {
        SCOPED_TRACE(kB);
        Exec("DELETE FROM 要因構成");
        Exec("DELETE FROM 評価結果");
        Exec("DELETE FROM 課題");
        Exec("DELETE FROM 要因");
        Exec("DELETE FROM 評価者");
        printers->Get(kPdfDevice).Clear();
        AddTask(1, 20);
        AddFactor(2, "A");
        AddFactor(3, "B");
        AddFactor(4, "C");
        AddEvaluator(1, "X");
        AddLink(1, 1, 2, 1, {1}, 0);
        AddLink(1, 1, 3, 2, {1}, 0);
        AddLink(1, 1, 4, 3, {1}, 0);
        const std::pair<int, int> parents[] = {{2, 20}, {3, kB}, {4, 4}};
        common::Db().InTransaction([&] {
            for (const auto& [parent, children] : parents) {
                for (int i = 1; i <= children; ++i) {
                    AddLink(1, parent, parent * 100 + i, i, {0.5}, 1, {0.1});
                }
            }
        });

        AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
        analysis.PrintAnalysis(1, 1);

        ASSERT_GE(Documents().size(), 2u);
        const PrintedDocument& first = Documents()[0];
        const PrintedDocument& second = Documents()[1];
        if (kB == 8) {
            EXPECT_EQ(RowAt(first, 34)[0], "C");
            EXPECT_EQ(RowAt(first, 37)[0], "    F403");
            EXPECT_EQ(RowAt(second, 0)[0], "    F404");
        } else {
            EXPECT_EQ(RowAt(first, 34)[0], "    F309");
            EXPECT_TRUE(RowAt(first, 35)[0].isNull());
            EXPECT_EQ(RowAt(second, 0)[0], "C");
        }
        EXPECT_EQ(second.TextAt(160, 35), " 2");
        // The overall block of 32 or 33 factors is longer than 21 rows and still printed whole.
        EXPECT_EQ(printers->Get(kPdfDevice).AllTexts().count("    F404"), 2);
    }
}

// 21 evaluators with names of ten full-width characters: three names a line, seven lines. The
// lines beyond the third follow below, the grade and the table move down by four lines, and the
// page holds four table lines fewer.
TEST_P(AnalysisOutputTest, MoreThanThreeNameLinesMoveTheTableDown) {
    AddTask(1, 2);
    QList<double> weights, overall;
    for (int e = 1; e <= 21; ++e) {
        AddEvaluator(e, QString(9, QChar(0x5c71)) + QChar(0x4e00 + e));
        weights << 1;
        overall << 0.5;
    }
    AddLink(1, 1, 20, 1, weights, 1, overall);

    AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
    analysis.PrintAnalysis(1, 1);
    ASSERT_EQ(Documents().size(), 1u);
    const PrintedDocument& page = Documents()[0];
    const QString n = QString(9, QChar(0x5c71));
    const auto name = [&](int e) { return " " + n + QChar(0x4e00 + e); };
    EXPECT_EQ(page.TextAt(30, 15), name(1) + name(2) + name(3));
    EXPECT_EQ(page.TextAt(30, 27), name(7) + name(8) + name(9));
    EXPECT_EQ(page.TextAt(30, 33), name(10) + name(11) + name(12));
    EXPECT_EQ(page.TextAt(30, 51), name(19) + name(20) + name(21));
    EXPECT_EQ(page.TextAt(10, 59), QStringLiteral("変動度:"));
    EXPECT_EQ(page.TextAt(25, 59), "A");
    EXPECT_EQ(page.TextAt(135, 59), "2026/12/18");
    EXPECT_EQ(RowAt(page, 1, 24)[0], "    F20");
    EXPECT_EQ(frame.LinesPerPage(), 34);
}

// More than 21 evaluators, or a weight of 0 whose logarithm is undefined: refused with a message
// that names the cause; nothing is left half printed.
TEST_P(AnalysisOutputTest, LimitsAndUndefinedLogarithmsAreRefused) {
    AddTask(1, 2);
    AddLink(1, 1, 20, 1, QList<double>(22, 1.0), 1, QList<double>(22, 0.5));
    // A row left in the scratch table shows whether the printout began to read.
    Exec("INSERT INTO tempfac (parent, child, dno) VALUES (7, 7, 7)");
    AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
    try {
        analysis.PrintAnalysis(1, 1);
        ADD_FAILURE() << "22 evaluators were accepted";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("21 人を超えて"))) << error.Message().toStdString();
    }
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tempfac WHERE parent = 7").toInt(), 1);

    // 21 are printed.
    Exec("DELETE FROM 評価結果 WHERE 評価者番号 = 22");
    EXPECT_TRUE(analysis.PrintAnalysis(1, 1));
    EXPECT_EQ(Documents().size(), 1u);

    Exec("DELETE FROM 評価結果 WHERE 評価者番号 > 1");
    Exec("UPDATE 評価結果 SET 総合評価値 = 0 WHERE レベル = 2");
    try {
        analysis.PrintAnalysis(1, 1);
        ADD_FAILURE() << "a value of 0 was accepted";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("要因 0020（F20）"))) << error.Message().toStdString();
    }
    // The page begun before the failure has been ended, so the next run starts on a clean page.
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_TRUE(printers->Get(kPdfDevice).Pending().empty());
}

// A stored value that is no number is named with its factor and column, not taken for 0: in the
// variation grade (read before anything is printed) and in a block of the table. The file keeps no
// NaN and only its columns hold a text.
TEST_P(AnalysisOutputTest, AValueThatIsNoNumberIsNamedInsteadOfCounted) {
    struct Case {
        const char* set;
        QVariant value;
        std::optional<db::Engine> only;
        const char* told;
    };
    const Case cases[] = {
        {"評価値 = ? WHERE レベル = 1 AND 評価者番号 = 2",
         std::numeric_limits<double>::infinity(),
         {},
         "要因 0020 の評価値に数値でない値「無限大」が記録されています。"},
        {"総合評価値 = ? WHERE レベル = 2 AND 評価者番号 = 1",
         -std::numeric_limits<double>::infinity(),
         {},
         "要因 0020（F20）の総合評価値に数値でない値「負の無限大」が記録されています。"},
        {"総合評価値 = ? WHERE レベル = 2 AND 評価者番号 = 2", std::numeric_limits<double>::quiet_NaN(),
         db::Engine::Server, "要因 0020（F20）の総合評価値に数値でない値「NaN」が記録されています。"},
        {"評価値 = ? WHERE レベル = 1 AND 評価者番号 = 1", QStringLiteral("abc"), db::Engine::File,
         "要因 0020 の評価値に数値でない値「abc」が記録されています。"},
    };
    AddTask(1, 2);
    for (const Case& c : cases) {
        if (c.only && *c.only != GetParam()) {
            continue;
        }
        SCOPED_TRACE(c.told);
        Exec("DELETE FROM 要因構成");
        Exec("DELETE FROM 評価結果");
        AddLink(1, 1, 20, 1, {1, 1}, 1, {0.5, 0.25});
        Exec(QStringLiteral("UPDATE 評価結果 SET ") + QString::fromUtf8(c.set), {c.value});
        AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
        try {
            analysis.PrintAnalysis(1, 1);
            ADD_FAILURE() << "printed";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.told));
        }
        EXPECT_TRUE(printers->Get(kPdfDevice).Pending().empty());
    }
}

TEST_P(AnalysisOutputTest, NoOverallResultsPrintsNothing) {
    AddTask(1, 2);
    AddEvaluator(1, "X");
    AddLink(1, 1, 20, 1, {1}, 1);

    AnalysisOutput analysis(common::Db(), frame, printers->Get(kPdfDevice), clock);
    EXPECT_FALSE(analysis.PrintAnalysis(1, 1));
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(printers->Get(kPdfDevice).Pending().empty());
    EXPECT_TRUE(messages.Shown().empty());  // the screen or keo-batch tells the user
}

// Parent P: a (0.2, 0.6: deviation 0.2), b (1, 1); parent Q: c alone. 0.2 / 0.394 / 3 links → "B";
// without Q: / 2 links → "C".
TEST_P(AnalysisOutputTest, VariationGradeFromTheRoundsLocalWeights) {
    AddResult(1, 5, 51, 1, 0.2, 1, 0);
    AddResult(1, 5, 51, 2, 0.6, 1, 0);
    AddResult(1, 5, 52, 1, 1, 1, 0);
    AddResult(1, 5, 52, 2, 1, 1, 0);
    AddResult(1, 1, 99, 1, 0.9, 2, 0.9);
    EXPECT_EQ(AnalysisOutput::VariationGrade(common::Db(), 1, 1), "C");
    AddResult(1, 6, 61, 1, 1, 1, 0);
    AddResult(1, 6, 61, 2, 1, 1, 0);
    EXPECT_EQ(AnalysisOutput::VariationGrade(common::Db(), 1, 1), "B");
    EXPECT_EQ(AnalysisOutput::VariationGrade(common::Db(), 1, 2), "");
}

// The screen prints on the device Command17 names and reports the end; a task without results gets
// the no-results message alone.
TEST_P(AnalysisOutputTest, ScreenPrintsOnTheChosenDevice) {
    AddTask(1, 2);
    AddTask(2, 2);
    AddEvaluator(1, "X");
    AddLink(1, 1, 20, 1, {1}, 1, {0.5});
    auto* screen = Show<output::分析出力>(output::kAnalysisOutputTitle);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Combo2, nullptr);
    EXPECT_EQ(screen->Command11->objectName(), "Command11");

    screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 1:課題1")));
    screen->Command11_Click();
    EXPECT_EQ(printers->Get(kPaperDevice).Documents().size(), 1u);
    EXPECT_TRUE(Documents().empty());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral(" 評価一覧終了"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::None);
    EXPECT_EQ(messages.Last().title, output::kAnalysisOutputTitle);

    screen->Command17->click();
    screen->Command11->click();
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(printers->Get(kPaperDevice).Documents().size(), 1u);

    screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 2:課題2")));
    messages.Clear();
    screen->Command11_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("選択された課題、評価回数の評価結果が存在しません。")});
    EXPECT_TRUE(screen->NoResults);
    EXPECT_EQ(Documents().size(), 1u);
}

// Assigned evaluators without results are named in a Yes/No question first: No prints nothing,
// Yes prints from the evaluators with results. More than 21 evaluators are refused before that
// question is asked.
TEST_P(AnalysisOutputTest, ScreenAsksAboutEvaluatorsWithoutResultsAndRefusesTooManyFirst) {
    AddTask(1, 2);
    AddLink(1, 1, 20, 1, {1, 1}, 1, {0.5, 0.25});  // evaluators 1 and 2
    for (int number : {1, 2, 4}) {
        AddEvaluator(number, QStringLiteral("評価者%1").arg(number));
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (1, ?)", {number});
    }
    auto* screen = Show<output::分析出力>(output::kAnalysisOutputTitle);
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 1:課題1")));
    screen->Command17->click();  // PDF
    messages.Clear();

    messages.AnswerNo();
    screen->Command11_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("4:評価者4"))) << messages.Last().text.toStdString();
    EXPECT_FALSE(messages.Last().text.contains(QStringLiteral("評価者1")));
    EXPECT_TRUE(Documents().empty());

    messages.Clear();
    messages.AnswerYes();
    screen->Command11_Click();
    EXPECT_EQ(messages.Texts().value(1), QStringLiteral(" 評価一覧終了"));
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0].TextAt(30, 5 + 10), QStringLiteral(" 評価者1 評価者2"));

    for (int evaluator = 3; evaluator <= 22; ++evaluator) {
        AddResult(1, 1, 20, evaluator, 1, 1, 1);
    }
    messages.Clear();
    screen->Command11_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);  // no question before the refusal
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("21 人を超えて"))) << messages.Last().text.toStdString();
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(Documents().size(), 1u);
}

}  // namespace
}  // namespace keo::test
