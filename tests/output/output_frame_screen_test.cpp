/*
 * Drives a small screen derived from output::OutputFrameScreen through real combo boxes and
 * buttons, and checks what the user sees and what the frame hands on. A test first inserts rows
 * with AddTask and AddEvaluator, then calls Open, which registers a factory and shows the screen,
 * because the task list is filled while the screen opens. Choosing an entry in Combo1 fills Combo2
 * and Label6, and ValidateSelection then passes the choice on through the globals in common.
 * Messages, printers and loaded screens are observed through members of the KeoTest fixture.
 */
#include "output/output_frame_screen.h"

#include "common/common.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

const QString kTestScreen = QStringLiteral("出力テスト");

// ActionClick is overridden to count its calls, so a test can tell whether the frame reached the
// action without printing anything.
class TestOutputScreen : public output::OutputFrameScreen {
  public:
    // One flag fills both switches of the description: with true the screen has Combo2, Label4 and
    // Command17, with false those three pointers are null.
    explicit TestOutputScreen(bool evaluator)
        : OutputFrameScreen({kTestScreen, QStringLiteral("評価回数"), evaluator, evaluator, QStringLiteral("Command9"),
                             QStringLiteral("テスト印刷")}) {}
    int actions = 0;

  protected:
    void ActionClick() override { ++actions; }
};

class OutputFrameScreenTest : public KeoTest {
  protected:
    // A task is spread over two tables that share the number: 要因 holds its name, 課題 its round. An
    // invalid QVariant for the round is stored as null.
    void AddTask(int number, const QString& name, const QVariant& round) {
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (?, 0, ?)", {number, name});
        Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (?, 0, 2, 3, ?)",
             {number, round});
    }
    // A call inserts a new 評価者 row as well as the link to the task, so the tests pass a different
    // number for each evaluator.
    void AddEvaluator(int task, int number, const QString& name) {
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (?, ?)", {number, name});
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (?, ?)", {task, number});
    }
    // The flag is captured by value because the factory may outlive this call in the registry.
    TestOutputScreen* Open(bool evaluator = true) {
        screens.Register(kTestScreen, [evaluator] { return new TestOutputScreen(evaluator); });
        return Show<TestOutputScreen>(kTestScreen);
    }
    // Reads the texts in display order. The pointer must not be null, so Combo2 can be passed only
    // when the screen was opened with evaluator set.
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        return items;
    }
};

TEST_F(OutputFrameScreenTest, NoTasksIsReportedAndTheListStaysEmpty) {
    TestOutputScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("課題が存在しません。"));
    EXPECT_EQ(messages.Last().title, kTestScreen);
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(screen->Combo1->count(), 0);

    // The click reaches ActionClick even with no task chosen: the frame does not check first, so
    // an action has to call ValidateSelection itself.
    screen->ActionButton->click();
    EXPECT_EQ(screen->actions, 1);
    EXPECT_FALSE(screen->ValidateSelection());
    EXPECT_EQ(messages.Last().text, QStringLiteral("課題が未設定です"));
}

TEST_F(OutputFrameScreenTest, ChoosingATaskListsItsEvaluatorsAndRound) {
    AddTask(12, QStringLiteral("新製品"), QVariant());
    AddTask(3, QStringLiteral("立地"), 4);
    AddEvaluator(12, 7, QStringLiteral("鈴木"));
    // Number 2 is inserted after 7 but is expected first in Combo2, so the list must not simply
    // follow the order of insertion.
    AddEvaluator(12, 2, QStringLiteral("佐藤"));
    AddEvaluator(3, 5, QStringLiteral("田中"));
    TestOutputScreen* screen = Open();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(common::g_msgTitle, kTestScreen);
    EXPECT_EQ(screen->Combo1->currentIndex(), -1);
    ASSERT_EQ(Items(screen->Combo1).size(), 2);
    EXPECT_TRUE(Items(screen->Combo1).contains(QStringLiteral(" 12:新製品")));

    // Looking the label up by text keeps the test independent of the order of the tasks. The text
    // must match exactly, including the leading space; a miss gives -1, which selects nothing.
    screen->Combo1->setCurrentIndex(Items(screen->Combo1).indexOf(QStringLiteral(" 12:新製品")));
    EXPECT_EQ(Items(screen->Combo2), (QStringList{QStringLiteral("2:佐藤"), QStringLiteral("7:鈴木")}));
    EXPECT_EQ(screen->Label6->text(), QStringLiteral("1"));  // a null round reads as round 1

    screen->Combo1->setCurrentIndex(Items(screen->Combo1).indexOf(QStringLiteral(" 3:立地")));
    EXPECT_EQ(Items(screen->Combo2), (QStringList{QStringLiteral("5:田中")}));
    EXPECT_EQ(screen->Label6->text(), QStringLiteral("4"));

    screen->Combo2->setCurrentIndex(0);
    // A successful check publishes the selection: task 3, round 4 and one evaluator, whose number
    // 5 matches the entry "5:田中".
    EXPECT_TRUE(screen->ValidateSelection());
    EXPECT_EQ(common::g_taskNo, 3);
    EXPECT_EQ(common::g_round, 4);
    EXPECT_EQ(common::g_evaluatorCount, 1);
    EXPECT_EQ(common::g_evaluatorNos[0], 5);
}

// The choice of a task reads the evaluators and the round; when that read fails, the real signal
// of the list brings the error to the user under the screen's title, and nothing of the task
// chosen before stays on the screen for the action to use.
TEST_F(OutputFrameScreenTest, ATaskChoiceWhoseReadFailsShowsTheErrorAndLeavesNothingOfTheTaskBefore) {
    struct Case {
        const char* label;
        bool evaluator;
        const char* brokenTable;
    };
    // With the evaluator list present, hiding 課題評価者 breaks that read; without it, hiding 課題 breaks
    // the read of the round. Combo1 is already filled by then, so its entries can still be chosen.
    const Case cases[] = {
        {"the evaluator list", true, "課題評価者"},
        {"the round", false, "課題"},
    };
    AddTask(12, QStringLiteral("新製品"), 2);
    AddTask(3, QStringLiteral("立地"), 4);
    AddEvaluator(3, 5, QStringLiteral("田中"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString table = QString::fromUtf8(c.brokenTable);
        TestOutputScreen* screen = Open(c.evaluator);
        ASSERT_NE(screen, nullptr);
        // A first choice that succeeds puts 4 in Label6 and, in the evaluator case, 田中 in Combo2,
        // so there is something to be cleared.
        screen->Combo1->setCurrentIndex(Items(screen->Combo1).indexOf(QStringLiteral(" 3:立地")));
        ASSERT_EQ(screen->Label6->text(), QStringLiteral("4"));
        ASSERT_TRUE(messages.Shown().empty());

        // Renaming makes the query fail while the rows survive for the next case.
        Exec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO 退避").arg(table));
        screen->Combo1->setCurrentIndex(Items(screen->Combo1).indexOf(QStringLiteral(" 12:新製品")));

        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_FALSE(messages.Last().text.isEmpty());
        EXPECT_EQ(messages.Last().title, kTestScreen);
        EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
        EXPECT_EQ(screen->Label6->text(), QString());
        if (c.evaluator) {
            EXPECT_EQ(screen->Combo2->count(), 0);
        }
        EXPECT_TRUE(screens.IsLoaded(kTestScreen));

        Exec(QStringLiteral("ALTER TABLE 退避 RENAME TO \"%1\"").arg(table));
        // Unloading the screen and clearing the messages resets the shared state: the next pass
        // opens a screen with the other flag and asserts that no message has been shown.
        screens.Unload(kTestScreen);
        ProcessEvents();
        messages.Clear();
    }
}

TEST_F(OutputFrameScreenTest, OutputKindTogglesAndChoosesTheDevice) {
    TestOutputScreen* screen = Open();
    messages.Clear();
    EXPECT_EQ(screen->Command17->text(), QStringLiteral("印刷"));
    // SelectOutputPrinter acts on the kind shown at the time of the call, so it is called again
    // after the toggle: 印刷 gives the paper device, PDF the PDF device.
    screen->SelectOutputPrinter();
    EXPECT_EQ(printers->Current().DeviceName(), kPaperDevice);
    screen->Command17->click();
    EXPECT_EQ(screen->Command17->text(), QStringLiteral("PDF"));
    screen->SelectOutputPrinter();
    EXPECT_EQ(printers->Current().DeviceName(), kPdfDevice);
    screen->Command17_Click();
    EXPECT_EQ(screen->Command17->text(), QStringLiteral("印刷"));
}

TEST_F(OutputFrameScreenTest, ControlsFollowTheDescription) {
    TestOutputScreen* screen = Open(false);
    EXPECT_EQ(screen->Combo2, nullptr);
    EXPECT_EQ(screen->Label4, nullptr);
    EXPECT_EQ(screen->Command17, nullptr);
    EXPECT_EQ(screen->Label3->text(), QStringLiteral("評価回数"));
    EXPECT_EQ(screen->ActionButton->objectName(), QStringLiteral("Command9"));
    EXPECT_EQ(screen->ActionButton->text(), QStringLiteral("テスト印刷"));
    EXPECT_NE(screen->findChild<QComboBox*>(QStringLiteral("Combo1")), nullptr);
    EXPECT_NE(screen->findChild<QPushButton*>(QStringLiteral("Command2")), nullptr);
}

TEST_F(OutputFrameScreenTest, CloseReturnsToTheMainMenu) {
    TestOutputScreen* screen = Open();
    messages.Clear();
    screen->Command2_Click();
    // Pending events are run before the check so that closing can finish.
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(kTestScreen));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));
}

}  // namespace
}  // namespace keo::test
