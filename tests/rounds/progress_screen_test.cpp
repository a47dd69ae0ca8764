// 進捗管理 on its constructed round: the grid and the totals, 締切 / 再開 / 次の回へ with their
// questions, and the reminders (督促状) that go only to evaluators with comparisons missing.

#include <QTest>

#include "common/common.h"
#include "common/round_state.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "rounds/progress_screen.h"
#include "rounds/round_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using rounds::進捗管理;

class ProgressScreenTest : public KeoTest {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kRoundData) {
            Exec(QString::fromUtf8(sql));
        }
    }
    進捗管理* OpenOnTask() {
        進捗管理* screen = Show<進捗管理>(rounds::kProgressTitle);
        if (screen != nullptr) {
            screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 10:立地")));
        }
        return screen;
    }
    static QStringList Row(QTableWidget* grid, int row) {
        QStringList texts;
        for (int c = 0; c < grid->columnCount(); ++c) {
            texts << (grid->item(row, c) != nullptr ? grid->item(row, c)->text() : QString());
        }
        return texts;
    }
    RecordingPrinter& Paper() { return printers->Get(kPaperDevice); }
};

TEST_F(ProgressScreenTest, TheGridShowsEachEvaluatorsObjectivesWithCountsAndDates) {
    進捗管理* screen = OpenOnTask();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(screen->Label6->text(), QStringLiteral("2"));
    EXPECT_EQ(screen->Label7->text(), QStringLiteral("受付中"));
    QTableWidget* grid = screen->MSFlexGrid1;
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("0010\n立地"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("0021\n交通"));
    EXPECT_EQ(grid->verticalHeaderItem(1)->text(), QStringLiteral("002 佐藤 一郎"));
    EXPECT_EQ(Row(grid, 0), (QStringList{"済", "済", "済 2　未 0　要再比較 0", "2026/12/12"}));
    EXPECT_EQ(Row(grid, 1), (QStringList{"要再比較", "要再比較", "済 0　未 0　要再比較 2", "2026/12/11"}));
    EXPECT_EQ(Row(grid, 2), (QStringList{"済", "未", "済 1　未 1　要再比較 0", "2026/12/08"}));
    EXPECT_EQ(grid->item(0, 1)->toolTip(), QStringLiteral("登録日 2026/12/12"));
    EXPECT_EQ(grid->item(2, 1)->toolTip(), QString());
    EXPECT_EQ(screen->Label8->text(), QStringLiteral("全体　評価者 3 名　済 3　未 1　要再比較 2"));
    EXPECT_TRUE(screen->Command3->isEnabled());
    EXPECT_FALSE(screen->Command4->isEnabled());
}

TEST_F(ProgressScreenTest, CloseReopenAndNextRoundAskFirstAndChangeTheRound) {
    進捗管理* screen = OpenOnTask();
    ASSERT_NE(screen, nullptr);
    // No leaves the round as it was.
    messages.AnswerNo();
    screen->Command3->click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("第2回の受付を締切しますか ？"));
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), common::RoundState::Open);

    messages.AnswerYes();
    QTest::mouseClick(screen->Command3, Qt::LeftButton);
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), common::RoundState::Closed);
    EXPECT_EQ(screen->Label7->text(), QStringLiteral("締切（2026/12/18）"));
    EXPECT_FALSE(screen->Command3->isEnabled());
    EXPECT_TRUE(screen->Command4->isEnabled());

    messages.AnswerYes();
    screen->Command4->click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("第2回の受付を再開しますか ？"));
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), common::RoundState::Open);

    messages.AnswerYes();
    screen->Command5->click();
    EXPECT_EQ(messages.Texts().at(messages.Texts().size() - 2),
              QStringLiteral("第2回を締切して、第3回を開始しますか ？"));
    // The round had no results to analyse, so nothing was offered for carrying, and the message says so.
    EXPECT_EQ(messages.Last().text, QStringLiteral(" 第3回を開始しました\n 合意度を分析できないため、比較値は持ち越して"
                                                   "いません（選択された課題、評価回数の評価結果が存在しません。）"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 10")).toInt(), 3);
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), common::RoundState::Closed);
    // The screen is on the new round, where nobody has answered yet.
    EXPECT_EQ(screen->Label6->text(), QStringLiteral("3"));
    EXPECT_EQ(screen->Label7->text(), QStringLiteral("受付中"));
    EXPECT_EQ(Row(screen->MSFlexGrid1, 0), (QStringList{"未", "未", "済 0　未 2　要再比較 0", ""}));
}

// While 締切, 再開 or 次の回へ asks, another screen chooses another task and round into Common; the
// answer still acts on the task and round the screen validated before it asked.
TEST_F(ProgressScreenTest, AnAnswerActsOnTheScreensTaskWhenCommonsChangedMeanwhile) {
    Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (20, 0, 2, 3, 1)");
    // Passes each box on to the scripted one after putting task 20 into Common.
    class ChosenElsewhere : public platform::MessageBox {
      public:
        explicit ChosenElsewhere(platform::MessageBox& shown) : shown_(shown) {}
        platform::Answer Show(const QString& text, const QString& title, platform::Buttons buttons,
                              platform::Icon icon) override {
            common::g_taskNo = 20;
            common::g_round = 1;
            return shown_.Show(text, title, buttons, icon);
        }

      private:
        platform::MessageBox& shown_;
    } elsewhere(messages);
    struct Case {
        const char* name;
        QPushButton* 進捗管理::*button;
        common::RoundState state10;  // of task 10's round 2 afterwards
        int round10;                 // task 10's current round afterwards
    } cases[] = {
        {"締切", &進捗管理::Command3, common::RoundState::Closed, 2},
        {"再開", &進捗管理::Command4, common::RoundState::Open, 2},
        {"次の回へ", &進捗管理::Command5, common::RoundState::Closed, 3},
    };
    進捗管理* screen = OpenOnTask();
    ASSERT_NE(screen, nullptr);
    const common::RoundState before20 = common::ReadRoundState(common::Db(), 20, 1);
    platform::CurrentServices().messageBox = &elsewhere;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.AnswerYes();
        (screen->*c.button)->click();
        EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), c.state10);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 10")).toInt(), c.round10);
        EXPECT_EQ(common::ReadRoundState(common::Db(), 20, 1), before20);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 20")).toInt(), 1);
    }
    platform::CurrentServices().messageBox = &messages;
    EXPECT_EQ(messages.UnusedAnswers(), 0u);
}

TEST_F(ProgressScreenTest, RemindersGoToTheEvaluatorsWithMissingComparisonsNamingThem) {
    進捗管理* screen = OpenOnTask();
    ASSERT_NE(screen, nullptr);
    screen->Command7->click();
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral(" 督促状 2 通 印刷終了")))
        << messages.Last().text.toStdString();
    // 山田 has answered everything: letters for 佐藤 and 鈴木 only, one run each.
    ASSERT_EQ(Paper().Documents().size(), 2u);
    EXPECT_EQ(Paper().RunsEnded(), 2);
    const QStringList sato = Paper().Documents()[0].Texts();
    const QStringList suzuki = Paper().Documents()[1].Texts();
    EXPECT_EQ(Paper().Documents()[0].name, QStringLiteral("督促状 0010 002"));
    EXPECT_TRUE(sato.contains(QStringLiteral("      佐藤 一郎様")));
    EXPECT_TRUE(
        sato.contains(QStringLiteral("          課題「立地」第2回 一対比較のお願い").prepend(QString(6, u' '))));
    EXPECT_TRUE(sato.contains(QStringLiteral("0010立地")));
    EXPECT_TRUE(sato.contains(QStringLiteral("0021交通")));
    EXPECT_EQ(sato.count(QStringLiteral("要再比較")), 2);
    EXPECT_FALSE(suzuki.contains(QStringLiteral("0010立地")));
    EXPECT_TRUE(suzuki.contains(QStringLiteral("0021交通")));
    EXPECT_TRUE(suzuki.contains(QStringLiteral("未")));
    for (const PrintedDocument& letter : Paper().Documents()) {
        EXPECT_FALSE(letter.Texts().join(u'|').contains(QStringLiteral("山田")));
    }

    // Once everyone has answered there is nobody to remind, and nothing is printed.
    Exec(QStringLiteral("DELETE FROM 課題評価者 WHERE 評価者番号 <> 1"));
    Paper().Clear();
    screen->ShowProgress();
    screen->Command7->click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("比較値の未登録の評価者はいません。"));
    EXPECT_TRUE(Paper().Documents().empty());
}

}  // namespace
}  // namespace keo::test
