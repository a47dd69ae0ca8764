#include "evaluation/sensitivity_screen.h"

#include <QBarSet>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QScatterSeries>
#include <QTest>

#include "common/common.h"
#include "consensus_data.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/consensus_analysis_screen.h"
#include "output/final_result.h"
#include "output/output_frame.h"

namespace keo::test {
namespace {

class SensitivityScreenTest : public OnBothEngines<ConsensusDataTest> {
  protected:
    // The bars of the sliders' weights, factor by factor (the chart draws them bottom up).
    static std::vector<double> NowBars(evaluation::感度分析* screen) {
        auto* series = static_cast<QHorizontalBarSeries*>(screen->PriorityChart->chart()->series().value(0));
        QBarSet* set = series->barSets().value(1);
        std::vector<double> bars;
        for (int i = set->count(); i-- > 0;) {
            bars.push_back(set->at(i));
        }
        return bars;
    }
    static QList<QPointF> Marks(evaluation::感度分析* screen, const QString& name) {
        for (QAbstractSeries* series : screen->WeightChart->chart()->series()) {
            if (series->name() == name) {
                return static_cast<QScatterSeries*>(series)->points();
            }
        }
        ADD_FAILURE() << name.toStdString();
        return {};
    }
    evaluation::感度分析* Open() {
        auto* screen = Show<evaluation::感度分析>(evaluation::kSensitivityTitle);
        EXPECT_NE(screen, nullptr);
        screen->Combo1->setCurrentIndex(0);
        return screen;
    }
};
KEO_ON_BOTH_ENGINES(SensitivityScreenTest);

// The worked two-criteria task: C1 weighs 2/3 for the group, A = 0.2 + 0.6·w(C1), B = 0.8 − 0.6·w(C1),
// so A is first (0.6) and B takes over below w(C1) = 0.5. The slider, moved with the keyboard as a
// user moves it, carries the other child, the bars and the marks along.
TEST_P(SensitivityScreenTest, TheSliderMovesTheChartsAndTheMarks) {
    TwoCriteriaJudgedAlike();
    evaluation::感度分析* screen = Open();
    EXPECT_EQ(screen->Combo3->currentText(), "1");
    QStringList parents;
    for (int i = 0; i < screen->Combo4->count(); ++i) {
        parents << screen->Combo4->itemText(i);
    }
    EXPECT_EQ(parents, (QStringList{QStringLiteral("0001 二基準"), "0011 C1", "0012 C2"}));
    ASSERT_EQ(screen->Sliders.size(), 2u);
    EXPECT_EQ(screen->Sliders[0]->value(), 667);
    EXPECT_EQ(screen->WeightLabels[1]->text(), "0.333");
    EXPECT_EQ(screen->RangeLabels[0]->text(), QStringLiteral("1位を保つ範囲 0.500～1.000"));
    EXPECT_NEAR(NowBars(screen)[0], 0.6, 1e-6);
    EXPECT_FALSE(screen->Command15->isEnabled());
    ASSERT_EQ(Marks(screen, QStringLiteral("1位が変わる重み")).size(), 1);
    EXPECT_NEAR(Marks(screen, QStringLiteral("1位が変わる重み"))[0].x(), 0.5, 1e-6);
    EXPECT_NEAR(Marks(screen, QStringLiteral("1位が変わる重み"))[0].y(), 0.5, 1e-6);
    EXPECT_TRUE(Marks(screen, QStringLiteral("順位が変わる重み")).isEmpty());

    const struct {
        Qt::Key key;
        int repeat;
        double c1;
        const char* first;
    } moves[] = {
        {Qt::Key_Home, 1, 0, "0022 B"},
        {Qt::Key_PageUp, 8, 0.4, "0022 B"},  // the page step is 0.05
        {Qt::Key_PageUp, 4, 0.6, "0021 A"},
        {Qt::Key_End, 1, 1, "0021 A"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.c1);
        for (int r = 0; r < m.repeat; ++r) {
            QTest::keyClick(screen->Sliders[0], m.key);
        }
        EXPECT_EQ(screen->Sliders[1]->value(), static_cast<int>(std::lround((1 - m.c1) * 1000)));
        const std::vector<double> bars = NowBars(screen);
        EXPECT_NEAR(bars[0], 0.2 + 0.6 * m.c1, 1e-6);
        EXPECT_NEAR(bars[1], 0.8 - 0.6 * m.c1, 1e-6);
        EXPECT_TRUE(screen->FirstLabel->text().contains(QString::fromUtf8(m.first)))
            << screen->FirstLabel->text().toStdString();
        // The marks stay where the first place changes.
        EXPECT_NEAR(Marks(screen, QStringLiteral("1位が変わる重み")).value(0).x(), 0.5, 1e-6);
        EXPECT_TRUE(screen->Command15->isEnabled());
    }
    // The other slider moves C2, and C1 with it; 群の重みに戻す brings the group's weights back.
    QTest::keyClick(screen->Sliders[1], Qt::Key_PageUp);
    EXPECT_EQ(screen->Sliders[0]->value(), 950);
    EXPECT_TRUE(screen->ChangesLabel->text().startsWith(QStringLiteral("0012 C2 の重みで")));
    screen->Command15->click();
    EXPECT_EQ(screen->Sliders[0]->value(), 667);
    EXPECT_NEAR(NowBars(screen)[0], 0.6, 1e-6);
    EXPECT_FALSE(screen->Command15->isEnabled());

    // Under C1, A and B draw level at w(A) = 0.65.
    screen->Combo4->setCurrentIndex(1);
    ASSERT_EQ(screen->Sliders.size(), 2u);
    EXPECT_EQ(screen->ChildLabels[0]->text(), "0021 A");
    EXPECT_NEAR(Marks(screen, QStringLiteral("1位が変わる重み")).value(0).x(), 0.65, 1e-6);
    EXPECT_TRUE(messages.Shown().empty());
}

// The print of the view at the weights the sliders show, and a round or task without results.
TEST_P(SensitivityScreenTest, PrintsTheViewAtTheSlidersWeights) {
    TwoCriteriaJudgedAlike();
    AddTask(2, QStringLiteral("未評価"), 2);
    evaluation::感度分析* screen = Open();
    QTest::keyClick(screen->Sliders[0], Qt::Key_Home);
    if (screen->Command17->text() != QStringLiteral("PDF")) {
        screen->Command17->click();
    }
    screen->Command13->click();
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral(" 感度分析終了"))) << messages.Last().text.toStdString();
    const std::vector<PrintedDocument>& documents = printers->Get(kPdfDevice).Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].name, QStringLiteral("感度分析 0001 0001"));
    EXPECT_EQ(documents[0].TextAt(35, 5), QStringLiteral("感度分析"));
    const std::map<double, QStringList> lines = Lines(documents[0]);
    const auto has = [&](const QStringList& row) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.second == row; });
    };
    // C1 at 0 for the sliders: B first under them, A for the group.
    EXPECT_TRUE(has({"0011 C1", "0.6667", "0.0000", QStringLiteral("0.0000～0.5000（0022）")}));
    EXPECT_TRUE(has({"0021 A", "0.6000", "1", "0.2000", "2"}));
    EXPECT_TRUE(has({"0022 B", "0.4000", "2", "0.8000", "1"}));
    EXPECT_TRUE(has({QStringLiteral("1位が変わる重み: 0.500（0021 = 0022）")}));
    // The first-place change is the one thick line of the plot across its whole height.
    int thick = 0;
    for (const PrintOp& op : documents[0].ops) {
        thick += op.kind == PrintOp::Kind::Line && op.lineWidth == 5 && op.y2 - op.y > 50 ? 1 : 0;
    }
    EXPECT_EQ(thick, 1);

    // A task without results offers no round and cannot print.
    screen->Combo1->setCurrentIndex(1);
    EXPECT_EQ(messages.Last().text, output::kNoResultsMessage);
    EXPECT_EQ(screen->Combo3->count(), 0);
    EXPECT_TRUE(screen->Sliders.empty());
    EXPECT_FALSE(screen->Command13->isEnabled());
}

// The screen's steps act on the task chosen on it, whatever another screen has put into Common's
// task and round since: choosing another parent reads that parent of the screen's task, and the
// print names the screen's task.
TEST_P(SensitivityScreenTest, ItsStepsKeepToTheTaskChosenOnIt) {
    TwoCriteriaJudgedAlike();
    AddTask(2, QStringLiteral("未評価"), 2);
    evaluation::感度分析* screen = Open();
    common::g_taskNo = 2;
    common::g_round = 2;
    screen->Combo4->setCurrentIndex(screen->Combo4->findText(QStringLiteral("0011 C1")));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join(u'|').toStdString();
    ASSERT_TRUE(screen->View.has_value());
    ASSERT_EQ(screen->ChildLabels.size(), 2u);
    EXPECT_EQ(screen->ChildLabels[0]->text(), QStringLiteral("0021 A"));

    common::g_taskNo = 2;
    if (screen->Command17->text() != QStringLiteral("PDF")) {
        screen->Command17->click();
    }
    screen->Command13->click();
    const std::vector<PrintedDocument>& documents = printers->Get(kPdfDevice).Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].name, QStringLiteral("感度分析 0001 0011"));
}

// 合意度分析's 感度分析 opens the view on its task and round in its place.
TEST_P(SensitivityScreenTest, ConsensusAnalysisHandsItsChoiceOver) {
    TwoCriteriaJudgedAlike();
    Judge(1, 1, 1, {11, 12}, {3}, 2);
    Judge(1, 11, 1, {21, 22}, {4}, 2);
    Judge(1, 12, 1, {21, 22}, {0.25}, 2);
    Evaluate(1, {1}, 2);
    Evaluate(1, {1, 2}, 1);
    Exec("UPDATE 課題 SET 比較回数 = 2 WHERE 課題番号 = 1");
    auto* consensus = Show<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle);
    consensus->Combo1->setCurrentIndex(0);
    consensus->Combo3->setCurrentIndex(consensus->Combo3->findText("1"));
    consensus->Command14->click();
    EXPECT_EQ(Loaded<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle), nullptr);
    auto* screen = Loaded<evaluation::感度分析>(evaluation::kSensitivityTitle);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Combo1->currentIndex(), 0);
    EXPECT_EQ(screen->Combo3->currentText(), "1");
    ASSERT_EQ(screen->Sliders.size(), 2u);
    EXPECT_EQ(screen->Sliders[0]->value(), 667);  // round 1's group weight, not round 2's (0.75)
}

}  // namespace
}  // namespace keo::test
