#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "common/common.h"
#include "platform/window_placement.h"
#include "registration/master_data.h"
#include "registration_test.h"

namespace keo::test {
namespace {

using registration::EvaluatorRowText;
using registration::FactorRowText;
using registration::PickRowText;

TEST(RegistrationRowTexts, FactorAndPickRowsLineUpTheNumbers) {
    EXPECT_EQ(FactorRowText(12, QStringLiteral("品質")), QStringLiteral("     0012      品質"));
    EXPECT_EQ(PickRowText(12, QStringLiteral("品質")), QStringLiteral("       12      品質"));
    EXPECT_EQ(FactorRowText(12345, QStringLiteral("x")), QStringLiteral("     2345      x"));
    EXPECT_EQ(registration::FactorNumberText(10000), QStringLiteral("0000"));
    EXPECT_EQ(registration::EvaluatorNumberText(7), QStringLiteral("007"));
}

TEST(RegistrationRowTexts, EvaluatorNamesAreFittedToTenFullWidthCharacters) {
    const QString longName = QStringLiteral("寿限無寿限無五劫の擦り切");  // 12 characters
    const QString cut = EvaluatorRowText(1, longName, QStringLiteral("営業"));
    EXPECT_EQ(cut, QStringLiteral("      001      寿限無寿限無五劫の擦    営業") + QString(8, QChar(0x3000)));
    const QString padded = EvaluatorRowText(2, QStringLiteral("Abe"), QStringLiteral("開発"));
    EXPECT_EQ(padded.mid(15, 10), QStringLiteral("Ａｂｅ") + QString(7, QChar(0x3000)));
    // The department column starts at the same position in every row.
    EXPECT_EQ(cut.indexOf(QStringLiteral("営業")), padded.indexOf(QStringLiteral("開発")));
}

class LookupListTest : public ::keo::test::OnBothEngines<RegistrationTest> {};

KEO_ON_BOTH_ENGINES(LookupListTest);

TEST_P(LookupListTest, EveryListShowsItsRowsInNumberOrder) {
    AddFactor(30, 0, QStringLiteral("工場立地"));
    AddFactor(12, 0, QStringLiteral("新製品選定"));
    AddFactor(20, 1, QStringLiteral("価格"));
    AddEvaluator(5, QStringLiteral("山田"), QStringLiteral("総務"));
    const QStringList tasks{QStringLiteral("     0012      新製品選定"), QStringLiteral("     0030      工場立地")};
    EXPECT_EQ(Rows(screens.Show(QStringLiteral("要因表示"))->findChild<QListWidget*>("List1")),
              (QStringList{tasks[0], QStringLiteral("     0020      価格"), tasks[1]}));
    EXPECT_EQ(screens.Find(QStringLiteral("要因表示"))->findChild<QListWidget*>("List1")->font().family(),
              QStringLiteral("ＭＳ ゴシック"));
    for (const QString& list : {QStringLiteral("課題要因表示"), QStringLiteral("課題候補表示")}) {
        SCOPED_TRACE(list.toStdString());
        common::g_pickIndex = 1;
        common::g_pickList.clear();
        screens.Show(list);
        EXPECT_EQ(ListRows(list), tasks);
        EXPECT_EQ(common::g_pickIndex, -1);
        ASSERT_EQ(common::g_pickList.size(), 2);
        EXPECT_EQ(common::g_pickList[1].number, QStringLiteral("30"));
        EXPECT_EQ(common::g_pickList[1].name, QStringLiteral("工場立地"));
    }
    screens.Show(QStringLiteral("評価者表示"));
    EXPECT_EQ(ListRows(QStringLiteral("評価者表示")),
              QStringList{EvaluatorRowText(5, QStringLiteral("山田"), QStringLiteral("総務"))});
    EXPECT_EQ(screens.Find(QStringLiteral("評価者表示"))->windowTitle(), QStringLiteral("評価者一覧"));
}

TEST_P(LookupListTest, AListWithoutRowsLeavesThePickListAsItWas) {
    common::g_pickList = {{QStringLiteral("9"), QStringLiteral("前")}};
    screens.Show(QStringLiteral("課題候補表示"));
    EXPECT_TRUE(ListRows(QStringLiteral("課題候補表示")).isEmpty());
    ASSERT_EQ(common::g_pickList.size(), 1);
    EXPECT_EQ(common::g_pickList[0].name, QStringLiteral("前"));
}

TEST_P(LookupListTest, ListsOpenWhereTheSettingsSay) {
    const QPoint origin = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    QWidget* list = screens.Show(QStringLiteral("要因表示"));
    EXPECT_EQ(list->pos(), origin + QPoint(platform::TwipsToPixels(500), platform::TwipsToPixels(500)));
    Close(QStringLiteral("要因表示"));

    settings->SetValue(platform::setting::kListLeft, 1440);
    settings->SetValue(platform::setting::kListTop, 2880);
    list = screens.Show(QStringLiteral("評価者表示"));
    EXPECT_EQ(list->pos(), origin + QPoint(platform::TwipsToPixels(1440), platform::TwipsToPixels(2880)));
}

TEST_P(LookupListTest, TheRegistrationMenuEnablesEveryRegistrationScreen) {
    QWidget* menu = screens.Show(QStringLiteral("登録メニュー"));
    for (const char* button : {"Command1", "Command4", "Command5", "Command6", "Command8"}) {
        EXPECT_TRUE(menu->findChild<QPushButton*>(QString::fromLatin1(button))->isEnabled()) << button;
    }
    menu->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
    ProcessEvents();
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("要因登録")));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("要因表示")));
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("登録メニュー")));
}

}  // namespace
}  // namespace keo::test
