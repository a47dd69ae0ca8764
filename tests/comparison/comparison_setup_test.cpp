/*
 * Drives 比較者設定 through its controls and handlers, checking what a start hands over to 比較値設定.
 * Choosing a task fills the round label and the evaluator list; Command1_Click then checks task,
 * structure, evaluator and date, and opens the entry. The result travels in the common::g_cmp
 * globals, so the tests often fill these with other values first to show which ones the screen
 * really wrote. Messages are collected by the fixture and compared by text, and cleared between
 * steps so that one step's message is not taken for the next one's.
 */
#include <QApplication>
#include <QTest>

#include "app/menus.h"
#include "common/common.h"
#include "comparison/comparison_setup_screen.h"
#include "comparison_data.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

using comparison::比較者設定;
using platform::Icon;

class ComparisonSetupTest : public ::keo::test::OnBothEngines<KeoTest> {
  protected:
    // The data goes in before Show, because the opening test expects the tasks to be in Combo1 as
    // soon as the screen is up. A failed assertion here keeps GoogleTest from running the test
    // body, so the bodies use the pointer unchecked.
    void SetUp() override {
        KeoTest::SetUp();
        InsertComparisonData([this](const QString& sql, const QVariantList& params) { Exec(sql, params); });
        setup = Show<比較者設定>(QStringLiteral("比較者設定"));
        ASSERT_NE(setup, nullptr);
    }

    // Compares with the plain decimal text: task 1 is found as "1", although its item reads
    // 0001新工場立地. The position is used as an index into Combo1, so both must keep the same order.
    int TaskIndex(qint32 taskNo) const {
        for (int i = 0; i < setup->taskEntries.size(); ++i) {
            if (setup->taskEntries[i].number == QString::number(taskNo)) {
                return i;
            }
        }
        return -1;
    }
    // The index change alone makes the screen read the round and the evaluators. Qt signals no
    // change when the current index is set again, and an unknown task gives -1, which clears the
    // choice instead of failing.
    void ChooseTask(qint32 taskNo) { setup->Combo1->setCurrentIndex(TaskIndex(taskNo)); }
    // Needs the whole item text, number included, such as "9 鈴木". Without a match findText returns
    // -1 and the list is silently left unselected.
    void ChooseEvaluator(const QString& item) { setup->Combo2->setCurrentIndex(setup->Combo2->findText(item)); }

    // Belongs to the screen shown last. A test that unloads the screen and goes on using it must
    // assign the pointer again.
    比較者設定* setup = nullptr;
};

// Supplies the parameters for the TEST_P bodies below; without it none of them would have an
// instance to run.
KEO_ON_BOTH_ENGINES(ComparisonSetupTest);

// SetUp has already opened the screen once, so the context is filled afterwards and the screen
// opened anew. The zeros and empty names at the end can then only come from this unloading and
// reopening.
TEST_P(ComparisonSetupTest, OpensWithTasksTodayAndAClearedContext) {
    common::g_cmpTaskNo = 5;
    common::g_cmpTaskName = QStringLiteral("前回");
    common::g_cmpEvaluatorNo = 3;
    common::g_cmpEvaluatorName = QStringLiteral("前回者");
    screens.Unload(QStringLiteral("比較者設定"));
    ProcessEvents();
    setup = Show<比較者設定>(QStringLiteral("比較者設定"));

    EXPECT_EQ(setup->windowTitle(), QStringLiteral("一対比較（評価者設定）"));
    EXPECT_EQ(common::g_msgTitle, QStringLiteral("比較（比較者設定）"));
    ASSERT_EQ(setup->Combo1->count(), 3);
    EXPECT_EQ(setup->Combo1->itemText(0), QStringLiteral("0001新工場立地"));
    EXPECT_EQ(setup->Combo1->itemText(2), QStringLiteral("0013空回数"));
    EXPECT_EQ(setup->Combo1->currentIndex(), -1);
    EXPECT_EQ(setup->Text1->text(), QStringLiteral("2026/12/18"));
    EXPECT_EQ(common::g_cmpTaskNo, 0);
    EXPECT_EQ(common::g_cmpEvaluatorNo, 0);
    EXPECT_TRUE(common::g_cmpTaskName.isEmpty());
    EXPECT_TRUE(common::g_cmpEvaluatorName.isEmpty());
}

TEST_P(ComparisonSetupTest, ChoosingATaskShowsItsRoundAndEvaluatorsUnselected) {
    ChooseTask(1);
    EXPECT_EQ(setup->Label5->text(), QStringLiteral("2"));
    ASSERT_EQ(setup->Combo2->count(), 2);
    EXPECT_EQ(setup->Combo2->itemText(0), QStringLiteral("7 佐藤"));
    EXPECT_EQ(setup->Combo2->itemText(1), QStringLiteral("9 鈴木"));
    EXPECT_EQ(setup->Combo2->currentIndex(), -1);
    EXPECT_TRUE(messages.Shown().empty());
}

// The item "9 鈴木" has to be split into number 9 and name 鈴木, and the typed 2005/1/2 is handed on
// padded as 2005/01/02. The setup stays loaded behind the entry.
TEST_P(ComparisonSetupTest, StartFillsTheContextAndOpensTheEntry) {
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("9 鈴木"));
    setup->Text1->setText(QStringLiteral("2005/1/2"));
    setup->Command1_Click();

    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join('|').toStdString();
    EXPECT_EQ(common::g_cmpTaskNo, 1);
    EXPECT_EQ(common::g_cmpTaskName, QStringLiteral("新工場立地"));
    EXPECT_EQ(common::g_cmpEvaluatorNo, 9);
    EXPECT_EQ(common::g_cmpEvaluatorName, QStringLiteral("鈴木"));
    EXPECT_EQ(common::g_cmpDate, QStringLiteral("2005/01/02"));
    EXPECT_EQ(common::g_cmpRound, 2);
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較者設定")));
}

TEST_P(ComparisonSetupTest, DatesAreAcceptedAsDatesOnly) {
    struct Case {
        const char* typed;
        const char* stored;  // null: refused
    };
    // A time after the date is dropped and surrounding blanks are ignored. 29 February passes for
    // 2024, a leap year, and is refused for 2023.
    const Case cases[] = {
        {"2005/1/2", "2005/01/02"},
        {"2005-01-02 10:30", "2005/01/02"},
        {" 2024/2/29 ", "2024/02/29"},
        {"2005/13/40", nullptr},
        {"2023/2/29", nullptr},
        {"あした", nullptr},
        {"", nullptr},
    };
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.Clear();
        // No typed date could produce this text, so finding it again after a refusal proves that
        // the date was left alone.
        common::g_cmpDate = QStringLiteral("前の日付");
        // An entry left open by an accepted case would make the next start only bring it forward,
        // without taking over the new date.
        screens.Unload(QStringLiteral("比較値設定"));
        ProcessEvents();
        setup->Text1->setText(QString::fromUtf8(c.typed));
        setup->Command1_Click();
        if (c.stored != nullptr) {
            EXPECT_TRUE(messages.Shown().empty());
            EXPECT_EQ(common::g_cmpDate, QString::fromUtf8(c.stored));
            EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
        } else {
            ASSERT_EQ(messages.Shown().size(), 1u);
            EXPECT_EQ(messages.Last().text, QStringLiteral("評価日付が不正です。"));
            EXPECT_EQ(messages.Last().title, QStringLiteral("比較（比較者設定）"));
            EXPECT_EQ(messages.Last().icon, Icon::Exclamation);
            EXPECT_EQ(common::g_cmpDate, QStringLiteral("前の日付"));
            EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
        }
    }
}

TEST_P(ComparisonSetupTest, StartChecksInOrder) {
    // No task at all.
    setup->Command1_Click();
    ASSERT_EQ(messages.Texts(), QStringList{QStringLiteral("評価対象課題が未選択です。")});

    // Task 12 has no structure; that is reported before the missing evaluator.
    messages.Clear();
    ChooseTask(12);
    // Choosing task 12 already reports that it has no evaluators; that message must go before the
    // one from the start is checked.
    messages.Clear();
    setup->Command1_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("選択された評価対象課題は要因構成に存在しません")});
    // A refused start is not rolled back: the task number is already in the context when the
    // structure check fails.
    EXPECT_EQ(common::g_cmpTaskNo, 12);

    // Task 1 has structure but no evaluator has been chosen.
    messages.Clear();
    ChooseTask(1);
    setup->Command1_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("評価者が未選択です。")});
    EXPECT_EQ(common::g_cmpRound, 2);
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
}

// Evaluator 7 belongs to task 1 and must not be carried over to task 12. The row added further
// down gives task 12 a structure, so that the start gets past that check and reaches the one for
// the evaluator.
TEST_P(ComparisonSetupTest, ATaskWithoutEvaluatorsAfterOneWithEmptiesTheList) {
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    ChooseTask(12);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral(" '12' の課題評価者は登録されてません。"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("比較（比較者設定）"));
    EXPECT_EQ(setup->Combo2->count(), 0);
    EXPECT_EQ(setup->Label5->text(), QStringLiteral("1"));

    // Task 1's structure is found, but no evaluator of task 12 can be chosen.
    Exec(
        QStringLiteral("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (12, "
                       "12, 101, 1, '0')"));
    messages.Clear();
    setup->Command1_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("評価者が未選択です。")});
}

TEST_P(ComparisonSetupTest, AFailedEvaluatorReadLeavesNoEvaluatorOfTheTaskBefore) {
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("9 鈴木"));
    Exec(
        QStringLiteral("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (12, "
                       "12, 101, 1, '0')"));
    // Dropped only after task 1 has filled the list, so the read for task 12 fails while an
    // evaluator is still selected. If the old items stayed, the start would go ahead for task 12
    // with evaluator 9.
    Exec(QStringLiteral("DROP TABLE 評価者"));
    ChooseTask(12);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(setup->Combo2->count(), 0);
    messages.Clear();
    setup->Command1_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("評価者が未選択です。")});
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
}

// Comparisons of a task without a round are stored in round 1, where 評価計算 and the outputs read them.
TEST_P(ComparisonSetupTest, AnEmptyRoundIsRoundOne) {
    Exec(
        QStringLiteral("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (13, "
                       "13, 101, 1, '0')"));
    // A leftover that differs from the expected 1, so the round must have been written by the
    // screen.
    common::g_cmpRound = 4;
    ChooseTask(13);
    EXPECT_EQ(setup->Label5->text(), QStringLiteral("1"));
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    setup->Command1_Click();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(common::g_cmpRound, 1);
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
}

// The stored row is for task 1, round 2 and evaluator 7. Evaluator 9 therefore starts silently,
// while evaluator 7 gets a notice with only an OK button, which does not stop the start.
TEST_P(ComparisonSetupTest, AnExistingRoundIsNoticedAndTheEntryStillOpens) {
    Exec(QStringLiteral(
        "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, "
        "比較日付, 比較表示順, 比較値) VALUES (1, 1, 101, 102, 7, 2, '2026/12/01', 1, 3)"));
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("9 鈴木"));
    setup->Command1_Click();
    EXPECT_TRUE(messages.Shown().empty()) << "the other evaluator's comparisons are no notice";
    // With the entry still open, the second start would not get as far as the notice.
    screens.Unload(QStringLiteral("比較値設定"));
    ProcessEvents();

    ChooseEvaluator(QStringLiteral("7 佐藤"));
    setup->Command1_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("指定された比較回数は一対比較に存在します"));
    EXPECT_EQ(messages.Last().icon, Icon::None);
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::Ok);
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
}

// The open entry was started for evaluator 7, so a second start must not switch the shared context
// to evaluator 9 or the new date beneath it. Comparing the pointers shows that the same screen is
// kept, not a new one.
TEST_P(ComparisonSetupTest, StartWhileTheEntryIsOpenBringsItForwardUnchanged) {
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    setup->Command1_Click();
    QWidget* entry = screens.Find(QStringLiteral("比較値設定"));
    ASSERT_NE(entry, nullptr);

    ChooseEvaluator(QStringLiteral("9 鈴木"));
    setup->Text1->setText(QStringLiteral("2027/1/1"));
    setup->Command1_Click();
    EXPECT_EQ(screens.Find(QStringLiteral("比較値設定")), entry);
    EXPECT_EQ(common::g_cmpEvaluatorNo, 7);
    EXPECT_EQ(common::g_cmpEvaluatorName, QStringLiteral("佐藤"));
    EXPECT_EQ(common::g_cmpDate, QStringLiteral("2026/12/18"));
    EXPECT_TRUE(messages.Shown().empty());
}

// Only the task and the evaluator are cleared; date and round keep the values of the last start.
TEST_P(ComparisonSetupTest, CloseClearsTaskAndEvaluatorAndShowsTheMenu) {
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    setup->Command1_Click();
    screens.Unload(QStringLiteral("比較値設定"));
    setup->Command2_Click();
    ProcessEvents();
    EXPECT_EQ(common::g_cmpTaskNo, 0);
    EXPECT_EQ(common::g_cmpEvaluatorNo, 0);
    EXPECT_TRUE(common::g_cmpTaskName.isEmpty());
    EXPECT_TRUE(common::g_cmpEvaluatorName.isEmpty());
    EXPECT_EQ(common::g_cmpDate, QStringLiteral("2026/12/18"));
    EXPECT_EQ(common::g_cmpRound, 2);
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較者設定")));
}

TEST_P(ComparisonSetupTest, FailedChecksPutTheFocusOnTheirField) {
    setup->activateWindow();
    // QApplication::focusWidget returns null while no window of the application is active, so the
    // focus checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(setup));
    // Puts the focus on a neutral control first, so that finding it on Combo2 is the work of the
    // failed evaluator lookup.
    setup->Command1->setFocus();
    ChooseTask(12);
    EXPECT_EQ(QApplication::focusWidget(), setup->Combo2);

    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    setup->Text1->setText(QStringLiteral("2005/13/40"));
    setup->Command1->setFocus();
    setup->Command1_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("評価日付が不正です。"));
    EXPECT_EQ(QApplication::focusWidget(), setup->Text1);
}

TEST_P(ComparisonSetupTest, TheMainMenuOpensTheSetup) {
    setup->Command2_Click();
    ProcessEvents();
    auto* menu = Loaded<app::メニュー>(QStringLiteral("メニュー"));
    ASSERT_NE(menu, nullptr);
    // click() does nothing on a disabled button, so this tells a disabled menu entry apart from
    // one that fails to open the screen.
    EXPECT_TRUE(menu->Command4->isEnabled());
    menu->Command4->click();
    ProcessEvents();
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較者設定")));
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("メニュー")));
}

// Five Tab steps give six names, the last one showing that the order wraps round to Combo1. Return
// is pressed in Text1 and Escape in Combo2, so both keys have to work from a field without the
// focus being on a button.
TEST_P(ComparisonSetupTest, EnterStartsEscapeEndsAndTabFollowsTheFields) {
    EXPECT_EQ(TabSequence(setup->Combo1, 5),
              (QStringList{"Combo1", "Combo2", "Text1", "Command1", "Command2", "Combo1"}));
    ChooseTask(1);
    ChooseEvaluator(QStringLiteral("7 佐藤"));
    PressOn(setup->Text1, Qt::Key_Return);
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
    EXPECT_EQ(common::g_cmpEvaluatorNo, 7);
    screens.Unload(QStringLiteral("比較値設定"));
    ProcessEvents();

    PressOn(setup->Combo2, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較者設定")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));
}
}  // namespace
}  // namespace keo::test
