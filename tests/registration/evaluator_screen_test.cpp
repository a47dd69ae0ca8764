#include <QPushButton>

#include "common/common.h"
#include "registration/evaluator_screen.h"
#include "registration_test.h"

namespace keo::test {
namespace {

using registration::評価者登録;

class EvaluatorScreenTest : public ::keo::test::OnBothEngines<RegistrationTest> {
  protected:
    評価者登録* Open() { return Show<評価者登録>(QStringLiteral("評価者登録")); }
    static void Fill(評価者登録* screen, const QString& number, const QString& name, const QString& department = {}) {
        screen->Text1->setText(number);
        screen->Text3->setText(name);
        screen->Text4->setText(department);
    }
    QVariant NameOf(int number) {
        return Scalar(QStringLiteral("SELECT 評価者氏名 FROM 評価者 WHERE 評価者番号 = ?"), {number});
    }
};

KEO_ON_BOTH_ENGINES(EvaluatorScreenTest);

TEST_P(EvaluatorScreenTest, ProposesTheNextNumber) {
    struct Case {
        int largest;  // 0: empty table
        QString proposal;
    };
    for (const Case& c : {Case{0, "001"}, Case{41, "042"}, Case{999, "000"}}) {
        SCOPED_TRACE(c.proposal.toStdString());
        Exec(QStringLiteral("DELETE FROM 評価者"));
        if (c.largest > 0) {
            AddEvaluator(c.largest, QStringLiteral("最大"));
        }
        評価者登録* screen = Open();
        EXPECT_EQ(screen->Text1->text(), c.proposal);
        EXPECT_EQ(common::g_msgTitle, QStringLiteral("評価者登録"));
        EXPECT_EQ(common::g_evaluatorLoadFailed, 0);
        EXPECT_TRUE(screens.IsLoaded(QStringLiteral("評価者表示")));
        screen->Command4_Click();
        ProcessEvents();
    }
}

TEST_P(EvaluatorScreenTest, RegisterChecksNumberAndName) {
    struct Case {
        QString number, name, message, title;
        bool focusOnName;
    };
    評価者登録* screen = Open();
    for (const Case& c :
         {Case{"1x", "山田", "評価者番号が不正です。", "評価者登録", false},
          Case{"2.5", "山田", "評価者番号が不正です。", "評価者登録", false},
          Case{"3", " 　 ", "評価者氏名が不正です。", "評価者登録", true},
          Case{"3000000000", "山田",
               "オーバーフローしました（3000000000 は -2147483648 から 2147483647 までの範囲を超えています）。", "登録",
               false}}) {
        SCOPED_TRACE(c.number.toStdString());
        Fill(screen, c.number, c.name);
        screen->Command1_Click();
        EXPECT_EQ(messages.Last().text, c.message);
        EXPECT_EQ(messages.Last().title, c.title);
        if (c.title != QStringLiteral("登録")) {
            EXPECT_EQ(screen->focusWidget(), c.focusOnName ? screen->Text3 : screen->Text1);
        }
    }
    EXPECT_EQ(CountRows(QStringLiteral("評価者")), 0);
}

TEST_P(EvaluatorScreenTest, RegisterWritesAfterYesOnlyAndRefusesExistingNumbers) {
    AddEvaluator(7, QStringLiteral("既存"));
    評価者登録* screen = Open();

    Fill(screen, QStringLiteral("007"), QStringLiteral("新人"));
    screen->Command1_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("評価者番号 '007' 既に存在します。"));
    EXPECT_EQ(NameOf(7).toString(), QStringLiteral("既存"));

    Fill(screen, QStringLiteral("8"), QStringLiteral("佐藤"), QStringLiteral("営業部"));
    messages.AnswerNo();
    screen->Command1_Click();
    EXPECT_TRUE(NameOf(8).isNull());

    messages.AnswerYes();
    screen->Command1_Click();
    EXPECT_EQ(NameOf(8).toString(), QStringLiteral("佐藤"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 所属部門 FROM 評価者 WHERE 評価者番号 = 8")).toString(),
              QStringLiteral("営業部"));
    EXPECT_EQ(screen->Text1->text(), QStringLiteral("8"));
    EXPECT_EQ(screen->focusWidget(), screen->Text1);
    EXPECT_EQ(ListRows(QStringLiteral("評価者表示")).size(), 2);
}

TEST_P(EvaluatorScreenTest, ChangeRefusesBlankNameAndMissingNumbersAndReloadsOnNo) {
    AddEvaluator(1, QStringLiteral("山田"), QStringLiteral("総務"));
    評価者登録* screen = Open();

    Fill(screen, QStringLiteral("1"), QStringLiteral("   "));
    screen->Command2_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("評価者氏名が不正です。"));
    EXPECT_EQ(screen->focusWidget(), screen->Text3);

    Fill(screen, QStringLiteral("9"), QStringLiteral("田中"));
    screen->Command2_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("評価者番号 '9' は存在しません。"));

    AddEvaluator(2, QStringLiteral("後から"));
    Fill(screen, QStringLiteral("1"), QStringLiteral("田中"));
    messages.AnswerNo();
    screen->Command2_Click();
    EXPECT_EQ(NameOf(1).toString(), QStringLiteral("山田"));
    EXPECT_EQ(ListRows(QStringLiteral("評価者表示")).size(), 2);

    messages.AnswerYes();
    screen->Command2_Click();
    EXPECT_EQ(NameOf(1).toString(), QStringLiteral("田中"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 所属部門 FROM 評価者 WHERE 評価者番号 = 1")).toString(), QString());
    EXPECT_TRUE(screen->Text1->text().isEmpty());
    EXPECT_TRUE(screen->Text3->text().isEmpty());
}

TEST_P(EvaluatorScreenTest, ShowFillsOrLeavesTheFields) {
    AddEvaluator(3, QStringLiteral("鈴木"), QStringLiteral("開発"));
    評価者登録* screen = Open();
    Fill(screen, QStringLiteral("003"), QString());
    screen->Command3_Click();
    EXPECT_EQ(screen->Text3->text(), QStringLiteral("鈴木"));
    EXPECT_EQ(screen->Text4->text(), QStringLiteral("開発"));

    screen->Text1->setText(QStringLiteral("4"));
    screen->Command3_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("評価者番号 '4' は存在しません。"));
    EXPECT_EQ(screen->Text3->text(), QStringLiteral("鈴木"));
    EXPECT_EQ(screen->Text4->text(), QStringLiteral("開発"));
}

TEST_P(EvaluatorScreenTest, FrameCloseReturnsToTheMenu) {
    評価者登録* screen = Open();
    screen->close();
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("評価者登録")));
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("評価者表示")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("登録メニュー")));
}

// The menu opens the screen and closes it again when the evaluator table cannot be read.
TEST_P(EvaluatorScreenTest, MenuKeepsItselfWhenTheEvaluatorTableCannotBeRead) {
    auto* menu = screens.Show(QStringLiteral("登録メニュー"));
    ASSERT_NE(menu, nullptr);
    auto* button = menu->findChild<QPushButton*>(QStringLiteral("Command6"));
    ASSERT_TRUE(button->isEnabled());

    Exec(QStringLiteral("DROP TABLE 評価者"));
    button->click();
    ProcessEvents();
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(messages.Last().title.startsWith(QStringLiteral("評価者テーブルエラー")));
    EXPECT_EQ(common::g_evaluatorLoadFailed, 1);
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("評価者登録")));
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("評価者表示")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("登録メニュー")));
}

}  // namespace
}  // namespace keo::test
