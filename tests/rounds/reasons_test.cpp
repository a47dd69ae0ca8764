// The evaluators' reasons on both engines: stored and replaced with the comparisons of an
// objective factor as a whole, refused with nothing changed, reviewed by the administrator, and
// shown to the group only from a closed round, only when reviewed and not hidden, without names
// and sorted by their text; older databases get the table.

#include "common/reasons.h"

#include "common/common.h"
#include "common/round_state.h"
#include "comparison/comparison_store.h"
#include "db/schema.h"
#include "platform/settings.h"
#include "rounds/round_control.h"
#include "rounds/round_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using common::ObjectiveReasons;
using common::ReviewState;

class ReasonsTest : public OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kRoundData) {
            Exec(QString::fromUtf8(sql));
        }
        values[0][1] = 3.0f;
        values[0][2] = 5.0f;
        values[1][2] = 2.0f;
    }

    static comparison::ComparisonContext Context(qint32 evaluator, qint16 round = 2) {
        return {10, QStringLiteral("立地"), evaluator, QString(), QStringLiteral("2026/12/18"), round};
    }
    void Store(qint32 evaluator, const ObjectiveReasons& reasons) {
        comparison::StoreComparisons(common::Db(), Context(evaluator), 10, {21, 22, 23}, values, reasons);
    }

    // Every row of 理由 and the comparisons of objective factor 10, to show a refusal changed nothing.
    QString Stored() {
        return RowsText(
                   QStringLiteral("SELECT 評価者番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較回数, 理由, "
                                  "確認 FROM 理由 ORDER BY 1, 2, 3, 4, 5")) +
               u'\n' +
               RowsText(
                   QStringLiteral("SELECT 評価者番号, 比較元要因番号, 比較対象要因番号, 比較値 FROM 一対比較 WHERE "
                                  "目的要因番号 = 10 AND 比較回数 = 2 ORDER BY 1, 2, 3"));
    }

    static QString Text(const ObjectiveReasons& reasons) {
        QStringList parts{reasons.whole};
        for (const common::PairReason& pair : reasons.pairs) {
            parts << QStringLiteral("%1/%2:%3").arg(pair.rowFactor).arg(pair.columnFactor).arg(pair.text);
        }
        return parts.join(u'|');
    }

    comparison::ValueMatrix values{};
};

TEST_P(ReasonsTest, ReasonsAreStoredAndReplacedWithTheComparisonsAsAWhole) {
    // A pair given the other way round is kept as the pair is stored; blanks around a text go.
    Store(1, {QStringLiteral(" 交通を最も重く見た "),
              {{21, 22, QStringLiteral("駅が近い")}, {23, 21, QStringLiteral("環境は二の次")}, {22, 23, QString()}}});
    EXPECT_EQ(Text(common::ReadOwnReasons(common::Db(), 10, 10, 2, 1)),
              QStringLiteral("交通を最も重く見た|21/22:駅が近い|21/23:環境は二の次"));
    // Stored again, the new set replaces the old one whole: the reasons left out are gone, and the
    // other evaluators' reasons and other rounds stay.
    Store(3, {QStringLiteral("鈴木の理由"), {}});
    Store(1, {QString(), {{22, 23, QStringLiteral("費用の差は小さい")}}});
    EXPECT_EQ(Text(common::ReadOwnReasons(common::Db(), 10, 10, 2, 1)), QStringLiteral("|22/23:費用の差は小さい"));
    EXPECT_EQ(Text(common::ReadOwnReasons(common::Db(), 10, 10, 2, 3)), QStringLiteral("鈴木の理由"));
    // Comparisons stored without reasons take the old ones away.
    Store(1, {});
    EXPECT_EQ(Text(common::ReadOwnReasons(common::Db(), 10, 10, 2, 1)), QString());
    EXPECT_EQ(CountRows(QStringLiteral("理由")), 1);
    // 200 characters are taken, with one counted as one however wide it is.
    Store(1, {QString(common::kMaxReasonLength, u'理'), {}});
    EXPECT_EQ(common::ReadOwnReasons(common::Db(), 10, 10, 2, 1).whole.size(), common::kMaxReasonLength);
}

TEST_P(ReasonsTest, AReasonThatCannotBeStoredLeavesComparisonsAndReasonsAsTheyWere) {
    Store(1, {QStringLiteral("前の理由"), {{21, 22, QStringLiteral("前の組の理由")}}});
    const QString before = Stored();
    const struct {
        const char* what;
        ObjectiveReasons reasons;
        qint16 round;
        QString message;
    } refused[] = {
        {"a whole reason too long",
         {QString(201, u'a'), {}},
         2,
         "理由は200文字以内で入力してください（201文字あります）。"},
        {"a pair's reason too long",
         {QString(), {{21, 23, QString(250, u'字')}}},
         2,
         "理由は200文字以内で入力してください（250文字あります）。"},
        {"a pair that is not compared",
         {QString(), {{21, 31, QStringLiteral("別の親の子")}}},
         2,
         "要因 21 と 31 の組は比較されていないため、理由を登録できません。"},
        {"a factor with itself",
         {QString(), {{22, 22, QStringLiteral("同じ")}}},
         2,
         "要因 22 と 22 の組は比較されていないため、理由を登録できません。"},
        {"one pair twice, once turned round",
         {QString(), {{21, 22, QStringLiteral("一")}, {22, 21, QStringLiteral("二")}}},
         2,
         "要因 21 と 22 の組に理由が二つあります。"},
        {"a closed round (round 1 lies before the current one)",
         {QStringLiteral("遅すぎる理由"), {}},
         1,
         common::ClosedRoundMessage(1)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            comparison::StoreComparisons(common::Db(), Context(1, c.round), 10, {21, 22, 23}, values, c.reasons);
            ADD_FAILURE() << "stored";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        EXPECT_EQ(Stored(), before);
    }
}

// Three evaluators give reasons in round 2; their texts sort in another order than the evaluators'
// numbers and than they were stored. Only the reviewed and shown ones of the closed round reach the
// group, without the evaluator.
TEST_P(ReasonsTest, TheGroupSeesOnlyReviewedReasonsOfAClosedRoundWithoutNamesSortedByText) {
    Store(2, {QStringLiteral("そ：全体"), {{21, 22, QStringLiteral("あ：駅")}, {22, 23, QStringLiteral("ん：隠す")}}});
    Store(3, {QStringLiteral("い：全体"), {{21, 23, QStringLiteral("う：未確認のまま")}}});
    Store(1, {QString(), {{21, 22, QStringLiteral("か：道路")}}});
    comparison::StoreComparisons(common::Db(), Context(1), 21, {31, 32}, values, {QStringLiteral("別の目的要因"), {}});
    EXPECT_EQ(common::CountReasons(common::Db(), 10, 2), (QHash<qint32, int>{{10, 6}, {21, 1}}));

    // The administrator's list: every reason of the round, by objective factor and text.
    std::vector<common::StoredReason> review = common::ReadRoundReasons(common::Db(), 10, 2);
    QStringList listed;
    for (const common::StoredReason& reason : review) {
        listed << QStringLiteral("%1 %2").arg(reason.key.objective).arg(reason.text);
        EXPECT_EQ(reason.review, ReviewState::Unreviewed);
    }
    EXPECT_EQ(listed.join(u','), QStringLiteral("10 あ：駅,10 い：全体,10 う：未確認のまま,10 か：道路,10 そ：全体,10 "
                                                "ん：隠す,21 別の目的要因"));
    std::vector<common::StoredReason> decided;
    for (common::StoredReason reason : review) {
        if (reason.text != QStringLiteral("う：未確認のまま")) {
            reason.review = reason.text == QStringLiteral("ん：隠す") ? ReviewState::Hidden : ReviewState::Shown;
            decided.push_back(reason);
        }
    }
    common::StoreReview(common::Db(), 10, 2, decided);

    const auto published = [&](qint16 round) {
        QStringList texts;
        for (const common::StoredReason& reason : common::ReadPublishedReasons(common::Db(), 10, 10, round)) {
            EXPECT_EQ(reason.key.evaluator, 0);
            texts << QStringLiteral("%1/%2:%3").arg(reason.key.rowFactor).arg(reason.key.columnFactor).arg(reason.text);
        }
        return texts.join(u',');
    };
    // While the round takes comparisons nobody sees the others' reasons.
    EXPECT_EQ(published(2), QString());
    rounds::SetRoundState(common::Db(), 10, 2, common::RoundState::Closed, QStringLiteral("2026/12/18"));
    EXPECT_EQ(published(2), QStringLiteral("21/22:あ：駅,0/0:い：全体,21/22:か：道路,0/0:そ：全体"));
    EXPECT_EQ(published(1), QString());

    // A review naming no stored reason changes nothing.
    const QString before = Stored();
    common::StoredReason missing = decided.front();
    missing.key.evaluator = 9;
    std::vector<common::StoredReason> withMissing{decided.back(), missing};
    withMissing.front().review = ReviewState::Unreviewed;
    try {
        common::StoreReview(common::Db(), 10, 2, withMissing);
        ADD_FAILURE() << "stored";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("確認する理由が見つかりません。一覧を開き直してください。"));
    }
    EXPECT_EQ(Stored(), before);
}

// A database of version 8 had no reasons: opened, it gets 理由 and takes them; its comparisons stay.
TEST_P(ReasonsTest, AVersionEightDatabaseGetsTheReasons) {
    const bool file = GetParam() == db::Engine::File;
    Exec(QStringLiteral("DROP TABLE \"理由\""));
    common::Db().StoreSchemaVersion(8);
    const QString where = file ? common::Db().Path() : settings->TextValue(platform::setting::kDatabaseUrl);
    auto reopened = file ? db::Connection::Open(where, QString(), db::Connection::Mode::OpenExisting)
                         : db::Connection::OpenServer(where, QString());
    EXPECT_EQ(reopened->StoredSchemaVersion(), db::kSchemaVersion);
    EXPECT_EQ(reopened->QueryRows(QStringLiteral("SELECT COUNT(*) FROM 一対比較")).Value(0).toInt(), 12);
    comparison::StoreComparisons(*reopened, Context(2), 10, {21, 22, 23}, values, {QStringLiteral("移行後の理由"), {}});
    EXPECT_EQ(common::ReadOwnReasons(*reopened, 10, 10, 2, 2).whole, QStringLiteral("移行後の理由"));
}

KEO_ON_BOTH_ENGINES(ReasonsTest);

}  // namespace
}  // namespace keo::test
