/*
 * Checks keyboard use of screens built on OutputFrameScreen: the Tab order, Enter and Escape. The
 * fixture stores one task with one evaluator before a test opens a screen; keys are then sent to a
 * chosen control, and the results are read from the action counter, button texts, messages and the
 * set of loaded screens. The last test repeats the keys on output::最終結果, where the action is the
 * real one.
 */
#include <QComboBox>
#include <QPushButton>

#include "common/common.h"
#include "output/final_result_screen.h"
#include "output/output_frame_screen.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

const QString kKeysScreen = QStringLiteral("出力キー");

class KeysOutputScreen : public output::OutputFrameScreen {
  public:
    // The flag switches both the evaluator list and the group of output kind buttons, which is why
    // the Tab order has two forms.
    explicit KeysOutputScreen(bool evaluator)
        : OutputFrameScreen({kKeysScreen, QStringLiteral("評価回数"), evaluator, evaluator, QStringLiteral("Command9"),
                             QStringLiteral("テスト印刷")}) {}
    int actions = 0;

  protected:
    void ActionClick() override { ++actions; }
};

class OutputKeysTest : public KeoTest {
  protected:
    void SetUp() override {
        // The base setup has to run before Exec can use the database.
        KeoTest::SetUp();
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (3, 0, '立地')");
        Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (3, 0, 2, 3, 2)");
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (5, '田中')");
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (3, 5)");
    }
    KeysOutputScreen* Open(bool evaluator) {
        screens.Register(kKeysScreen, [evaluator] { return new KeysOutputScreen(evaluator); });
        return Show<KeysOutputScreen>(kKeysScreen);
    }
};

TEST_F(OutputKeysTest, TabGoesDownTheFieldsThenAcrossTheButtons) {
    struct Case {
        bool evaluator;
        QStringList order;
    };
    const Case cases[] = {
        {true, {"Combo1", "Combo2", "Command17", "PreviewButton", "OpenFolderButton", "Command9", "Command2"}},
        {false, {"Combo1", "Command9", "Command2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.evaluator ? "with evaluator and output kind" : "task and round only");
        KeysOutputScreen* screen = Open(c.evaluator);
        ASSERT_NE(screen, nullptr);
        // The sequence has one name more than the count passed in, because after the last control
        // Tab comes back to Combo1. For the short screen, 3 gives Combo1, Command9, Command2,
        // Combo1.
        EXPECT_EQ(TabSequence(screen->Combo1, static_cast<int>(c.order.size())), c.order + QStringList{"Combo1"});
        // The screen is unloaded so that the next pass builds a new one with the other flag.
        screens.UnloadAll();
        ProcessEvents();
    }
}

TEST_F(OutputKeysTest, EnterRunsTheActionFromTheFieldsAndEscapeReturnsToTheMenu) {
    KeysOutputScreen* screen = Open(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->DefaultButton(), screen->ActionButton);
    EXPECT_EQ(screen->CancelButton(), screen->Command2);
    PressOn(screen->Combo1, Qt::Key_Return);
    // Return and the keypad Enter are different Qt keys; one press of each brings the count to 2.
    PressOn(screen->Combo2, Qt::Key_Enter);
    EXPECT_EQ(screen->actions, 2);
    // Enter on the output kind toggles it, as a click does, and runs nothing.
    PressOn(screen->Command17, Qt::Key_Return);
    EXPECT_EQ(screen->Command17->text(), QStringLiteral("PDF"));
    EXPECT_EQ(screen->actions, 2);
    // Enter on 終了 is 終了.
    PressOn(screen->Command2, Qt::Key_Return);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(kKeysScreen));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));

    // The earlier pointer belongs to the closed screen, so it is replaced before Escape is tried.
    screen = Open(true);
    ASSERT_NE(screen, nullptr);
    PressOn(screen->Combo2, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(kKeysScreen));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));
}

// A real screen on the frame: Enter is 最終結果 with its checks, Escape 終了.
TEST_F(OutputKeysTest, TheFinalResultScreenChecksTheTaskOnEnterAndClosesOnEscape) {
    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(TabSequence(screen->Combo1, 3), (QStringList{"Combo1", "Command12", "Command2", "Combo1"}));
    // Drops whatever opening reported, so that the one message counted below comes from Enter.
    messages.Clear();
    PressOn(screen->Combo1, Qt::Key_Return);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("課題が未設定です"));
    // No row in 総合係数 shows that the failed check stopped the action before it stored a result.
    EXPECT_EQ(CountRows(QStringLiteral("総合係数")), 0);

    PressOn(screen->Combo1, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("最終結果")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("メニュー")));
}

}  // namespace
}  // namespace keo::test
