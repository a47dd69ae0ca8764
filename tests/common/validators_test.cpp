#include "common/common.h"
#include "platform/error.h"
#include "support/fixture.h"

namespace keo::common {
namespace {

using test::KeoTest;

class ValidatorsTest : public KeoTest {};

TEST_F(ValidatorsTest, ValidateTaskTakesTheLeadingNumber) {
    struct Case {
        const char* text;
        qint32 taskNo;
    };
    const Case cases[] = {{" 12:名前", 12}, {"0012:課題", 12}, {"7", 7},
                          {"２:全角", 2},   {"12.5:x", 12},    {"13.5:x", 14}};
    for (const Case& c : cases) {
        const Validated<qint32> task = ValidateTask(QString::fromUtf8(c.text));
        ASSERT_TRUE(task) << c.text;
        EXPECT_EQ(*task, c.taskNo) << c.text;
        EXPECT_TRUE(task.messages.isEmpty()) << c.text;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ValidatorsTest, AnEmptyTaskGivesTheMessageAndChangesNoState) {
    g_taskNo = 5;
    g_taskNoText = QStringLiteral("5");
    for (const char* text : {"", "   ", "　"}) {
        const Validated<qint32> task = ValidateTask(QString::fromUtf8(text));
        EXPECT_FALSE(task) << text;
        EXPECT_EQ(task.messages, QStringList{QStringLiteral("課題が未設定です")}) << text;
    }
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(g_taskNo, 5);
    EXPECT_EQ(g_taskNoText, QStringLiteral("5"));
}

TEST_F(ValidatorsTest, ValidateRound) {
    struct Case {
        const char* text;
        std::optional<qint16> round;
    };
    const Case cases[] = {{"2", 2}, {" 3 ", 3}, {"", std::nullopt}, {"  ", std::nullopt}};
    for (const Case& c : cases) {
        const Validated<qint16> round = ValidateRound(QString::fromUtf8(c.text));
        EXPECT_EQ(round.value, c.round) << c.text;
        EXPECT_EQ(round.messages, c.round ? QStringList() : QStringList{QStringLiteral("比較回数設定")}) << c.text;
    }
}

TEST_F(ValidatorsTest, ValidateEvaluatorTakesTheNumberBeforeTheColon) {
    struct Case {
        const char* text;
        qint32 evaluatorNo;
    };
    const Case cases[] = {{"003:山田", 3}, {" 12 :佐藤", 12}, {"7:名:前", 7}};
    for (const Case& c : cases) {
        const Validated<qint32> evaluator = ValidateEvaluator(QString::fromUtf8(c.text));
        ASSERT_TRUE(evaluator) << c.text;
        EXPECT_EQ(*evaluator, c.evaluatorNo) << c.text;
    }
}

TEST_F(ValidatorsTest, AnEvaluatorTextThatIsNoSelectionIsRefused) {
    for (const char* text : {"", "山田", "abc:山田", ":山田", "   :x"}) {
        const Validated<qint32> evaluator = ValidateEvaluator(QString::fromUtf8(text));
        EXPECT_FALSE(evaluator) << text;
        EXPECT_EQ(evaluator.messages, QStringList{QStringLiteral("評価者が未選択です")}) << text;
    }
}

TEST_F(ValidatorsTest, RoundAndEvaluatorBothRunAndReportInOrder) {
    Validated<RoundAndEvaluators> both = ValidateRoundAndEvaluator(QString(), QString());
    EXPECT_FALSE(both);
    EXPECT_EQ(both.messages, (QStringList{QStringLiteral("比較回数設定"), QStringLiteral("評価者が未選択です")}));

    both = ValidateRoundAndEvaluator(QStringLiteral("1"), QString());
    EXPECT_FALSE(both);
    EXPECT_EQ(both.messages, QStringList{QStringLiteral("評価者が未選択です")});

    both = ValidateRoundAndEvaluator(QString(), QStringLiteral("004:鈴木"));
    EXPECT_FALSE(both);
    EXPECT_EQ(both.messages, QStringList{QStringLiteral("比較回数設定")});

    both = ValidateRoundAndEvaluator(QStringLiteral("2"), QStringLiteral("004:鈴木"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->round, 2);
    EXPECT_EQ(both->evaluators, std::vector<qint32>{4});
    EXPECT_TRUE(both.messages.isEmpty());
}

TEST_F(ValidatorsTest, ATaskNumberTooLargeIsAnOverflowError) {
    EXPECT_THROW(ValidateTask(QStringLiteral("99999999999:x")), Error);
    EXPECT_THROW(ValidateRound(QStringLiteral("40000")), Error);
}

TEST_F(ValidatorsTest, ATaskWithoutARoundIsInRoundOne) {
    Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (1, 0, 1, 3, NULL)");
    Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (2, 0, 1, 3, 4)");
    EXPECT_EQ(ReadCurrentRound(Db(), 1), std::optional<qint16>(1));
    EXPECT_EQ(ReadCurrentRound(Db(), 2), std::optional<qint16>(4));
    EXPECT_EQ(ReadCurrentRound(Db(), 3), std::nullopt);
}

// A stored round outside 1 … 32767 (written by another program, or by hand) is an error that
// names it, never a round cut down to 16 bits or taken for round 0.
TEST_F(ValidatorsTest, AStoredRoundOutsideItsRangeIsAnErrorThatNamesIt) {
    struct Case {
        QVariant stored;
        const char* shown;
    };
    const Case cases[] = {
        {0, "0"}, {-3, "-3"}, {32768, "32768"}, {65537, "65537"}, {QStringLiteral("二"), "二"},
    };
    Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (1, 0, 1, 3, 1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Exec("UPDATE 課題 SET 比較回数 = ? WHERE 課題番号 = 1", {c.stored});
        try {
            ReadCurrentRound(Db(), 1);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("課題の比較回数"))) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.shown))) << error.Message().toStdString();
        }
    }
    Exec("UPDATE 課題 SET 比較回数 = 32767 WHERE 課題番号 = 1");
    EXPECT_EQ(ReadCurrentRound(Db(), 1), std::optional<qint16>(32767));
}

}  // namespace
}  // namespace keo::common
