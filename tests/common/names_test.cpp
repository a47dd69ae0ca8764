#include "common/names.h"

#include <QStringList>

#include "common/common.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

class NamesTest : public KeoTest {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        Exec(
            QStringLiteral("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (30, 0, '工場立地'), "
                           "(12, 0, '新製品選定'), (20, 1, '価格'), (40, 0, NULL), (50, NULL, '区分なし')"));
        Exec(QStringLiteral("INSERT INTO 課題 (課題番号, 構成レベル) VALUES (40, NULL), (99, 2), (30, 3), (12, 2)"));
    }
    static QStringList Texts(const std::vector<common::NumberedName>& entries) {
        QStringList out;
        for (const common::NumberedName& e : entries) {
            out << e.number.toString() + (e.name.isNull() ? QStringLiteral("(null)") : e.name.toString());
        }
        return out;
    }
};

TEST_F(NamesTest, FactorNameIsEmptyForAMissingFactorOrName) {
    struct Case {
        qint64 factor;
        QString name;
    };
    for (const Case& c : {Case{12, "新製品選定"}, Case{20, "価格"}, Case{40, ""}, Case{41, ""}}) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(common::FactorName(common::Db(), c.factor), c.name);
    }
}

TEST_F(NamesTest, FactorListsInNumberOrderWithTheirNullsKept) {
    EXPECT_EQ(Texts(common::ReadFactorNames(common::Db(), false)),
              (QStringList{"12新製品選定", "20価格", "30工場立地", "40(null)", "50区分なし"}));
    EXPECT_EQ(Texts(common::ReadFactorNames(common::Db(), true)),
              (QStringList{"12新製品選定", "30工場立地", "40(null)"}));
}

TEST_F(NamesTest, TasksAreThoseWithTheirTaskFactorInNumberOrder) {
    QStringList out;
    for (const common::NamedTask& task : common::ReadNamedTasks(common::Db())) {
        out << QStringLiteral("%1:%2:%3")
                   .arg(task.number.toString(), task.name.toString(),
                        task.structureLevels.isNull() ? "null" : task.structureLevels.toString());
    }
    EXPECT_EQ(out, (QStringList{"12:新製品選定:2", "30:工場立地:3", "40::null"}));
}

}  // namespace
}  // namespace keo::test
