#include "hierarchy/structure_display.h"

#include <QStringList>

#include "common/common.h"
#include "platform/error.h"
#include "support/fixture.h"

namespace keo::hierarchy {
namespace {

// Links and occurrences as short texts, so that a whole table compares in one assertion.
class StructureDisplayTest : public test::KeoTest {
  protected:
    db::Connection& Db() { return common::Db(); }

    void Factor(qint32 number, int kind = 1) {
        Exec(QStringLiteral("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (?, ?, ?)"),
             {number, kind, QStringLiteral("要因%1").arg(number)});
    }
    void Factors(std::initializer_list<qint32> numbers) {
        for (qint32 n : numbers) {
            Factor(n);
        }
    }
    TaskEntry Task(qint32 number, int levels) {
        Factor(number, 0);
        Exec(QStringLiteral("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) "
                            "VALUES (?, 1, ?, 5, 1)"),
             {number, levels});
        return {number, QStringLiteral("要因%1").arg(number), static_cast<qint16>(levels)};
    }
    void Link(qint32 task, qint32 parent, qint32 child, int order, const QString& done = QStringLiteral("0")) {
        Exec(QStringLiteral("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {task, parent, child, order, done});
    }
    // "parent>child:order:flag" in parent, order, child order.
    QStringList Links(qint32 task) {
        db::Rows rows = Db().QueryRows(
            QStringLiteral("SELECT 親要因番号, 子要因番号, 子要因表示順, 子作成済 FROM 要因構成 WHERE 課題番号 = ? "
                           "ORDER BY 親要因番号, 子要因表示順, 子要因番号"),
            {task});
        QStringList out;
        for (; !rows.AtEnd(); rows.MoveNext()) {
            out << QStringLiteral("%1>%2:%3:%4")
                       .arg(rows.Value("親要因番号").toString(), rows.Value("子要因番号").toString(),
                            rows.Value("子要因表示順").toString(), rows.Value("子作成済").toString());
        }
        return out;
    }
    // "factor@level.sequence<parent@level.sequence" in display order.
    QStringList Occurrences() {
        db::Rows rows = Db().QueryRows(QStringLiteral(
            "SELECT 親要因番号, 親レベル, 親シーケンス, 子要因番号, 子レベル, 子シーケンス FROM 構成表示 "
            "ORDER BY 親レベル, 親シーケンス, 子レベル, 子シーケンス"));
        QStringList out;
        for (; !rows.AtEnd(); rows.MoveNext()) {
            out << QStringLiteral("%1@%2.%3<%4@%5.%6")
                       .arg(rows.Value("子要因番号").toString(), rows.Value("子レベル").toString(),
                            rows.Value("子シーケンス").toString(), rows.Value("親要因番号").toString(),
                            rows.Value("親レベル").toString(), rows.Value("親シーケンス").toString());
        }
        return out;
    }
    static ChildRows Grid(std::initializer_list<qint32> factors) {
        ChildRows rows;
        int row = 1;
        for (qint32 f : factors) {
            if (f != 0) {
                rows[row] = {f, QStringLiteral("要因%1").arg(f)};
            }
            ++row;
        }
        return rows;
    }
    static QList<qint32> ParentNumbers(const ParentList& list) {
        QList<qint32> out;
        for (const ParentEntry& e : list.entries) {
            out << e.factorNo;
        }
        return out;
    }
};

TEST_F(StructureDisplayTest, RegisterReplacesTheParentsLinksUpToTheFirstEmptyRow) {
    Task(100, 3);
    Task(200, 3);
    Factors({1, 2, 3, 4, 5, 6});
    Link(100, 100, 1, 1);
    Link(100, 1, 6, 1);
    Link(100, 1, 5, 2);
    Link(200, 200, 1, 1);  // the same factor leads to a parent in another task
    // Row 3 empty: row 4 is not stored, and its factor 2 repeats nothing that is stored.
    const RegisterResult result = RegisterChildren(Db(), 100, 1, Grid({2, 3, 0, 2}));
    EXPECT_EQ(result.outcome, RegisterOutcome::Registered);
    EXPECT_EQ(Links(100), (QStringList{"1>2:1:0", "1>3:2:0", "100>1:1:1"}));
    EXPECT_EQ(Links(200), (QStringList{"200>1:1:0"}));

    RegisterChildren(Db(), 100, 1, Grid({3, 2, 4}));
    EXPECT_EQ(Links(100), (QStringList{"1>3:1:0", "1>2:2:0", "1>4:3:0", "100>1:1:1"}));
}

TEST_F(StructureDisplayTest, AFactorTwiceUnderOneParentIsRefusedAtItsSecondRow) {
    Task(100, 3);
    Factors({1, 2, 3, 4});
    Link(100, 100, 1, 1);
    Link(100, 1, 4, 1);
    const QStringList before = Links(100);
    struct Case {
        std::initializer_list<qint32> grid;
        int refusedRow;
    };
    for (const Case& c : {Case{{2, 2}, 2}, Case{{2, 3, 4, 3}, 4}, Case{{4, 3, 2, 4, 4}, 4}}) {
        SCOPED_TRACE(c.refusedRow);
        const RegisterResult result = RegisterChildren(Db(), 100, 1, Grid(c.grid));
        EXPECT_EQ(result.outcome, RegisterOutcome::DuplicateRefused);
        EXPECT_EQ(result.row, c.refusedRow);
        EXPECT_EQ(Links(100), before);
    }
}

TEST_F(StructureDisplayTest, RowHoldingFindsTheFactorInAnotherRowOnly) {
    const ChildRows rows = Grid({5, 6, 0, 7});
    struct Case {
        qint32 factor;
        int row;
        int holding;
    };
    for (const Case c : {Case{5, 1, 0}, Case{5, 2, 1}, Case{7, 3, 4}, Case{7, 4, 0}, Case{8, 1, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.factor).arg(c.row).toStdString());
        EXPECT_EQ(RowHolding(rows, c.factor, c.row), c.holding);
    }
}

TEST_F(StructureDisplayTest, RegisterStructureReplacesPrunesAndRebuildsInOneTransaction) {
    const TaskEntry task = Task(100, 3);
    Factors({1, 2, 3, 4});
    Link(100, 100, 1, 1);
    Link(100, 100, 2, 2);
    Link(100, 2, 4, 1);
    RebuildStructureDisplay(Db(), 100, 3);
    const QStringList linksBefore = Links(100);
    const QStringList occurrencesBefore = Occurrences();

    // The rebuild fails after the children were replaced and 2's subtree was pruned: all of it goes.
    Exec(
        QStringLiteral("CREATE TRIGGER 失敗 BEFORE INSERT ON 構成表示 WHEN NEW.子要因番号 = 3 "
                       "BEGIN SELECT RAISE(ABORT, '書き込めません'); END"));
    EXPECT_THROW(RegisterStructure(Db(), task, 100, Grid({1, 3})), Error);
    EXPECT_EQ(Links(100), linksBefore);
    EXPECT_EQ(Occurrences(), occurrencesBefore);

    Exec(QStringLiteral("DROP TRIGGER 失敗"));
    EXPECT_EQ(RegisterStructure(Db(), task, 100, Grid({1, 3})).outcome, RegisterOutcome::Registered);
    EXPECT_EQ(Links(100), (QStringList{"100>1:1:0", "100>3:2:0"}));
    EXPECT_EQ(Occurrences(), (QStringList{"1@1.1<100@0.0", "3@1.2<100@0.0"}));
}

TEST_F(StructureDisplayTest, ARefusedRegisterStructureStillPrunesAndRebuilds) {
    const TaskEntry task = Task(100, 3);
    Factors({1, 2, 3});
    Link(100, 100, 1, 1);
    Link(100, 3, 2, 1);  // 3 is no child of any link: pruned
    EXPECT_EQ(RegisterStructure(Db(), task, 1, Grid({2, 2})).outcome, RegisterOutcome::DuplicateRefused);
    EXPECT_EQ(Links(100), (QStringList{"100>1:1:0"}));
    EXPECT_EQ(Occurrences(), (QStringList{"1@1.1<100@0.0"}));
}

TEST_F(StructureDisplayTest, AFailedRegistrationKeepsTheOldLinks) {
    Task(100, 3);
    Factors({1, 2, 3});
    Link(100, 100, 1, 1);
    Exec(
        QStringLiteral("CREATE TRIGGER 失敗 BEFORE INSERT ON 要因構成 WHEN NEW.子要因番号 = 3 "
                       "BEGIN SELECT RAISE(ABORT, '書き込めません'); END"));
    EXPECT_THROW(RegisterChildren(Db(), 100, 100, Grid({2, 3})), Error);
    EXPECT_EQ(Links(100), (QStringList{"100>1:1:0"}));
}

TEST_F(StructureDisplayTest, RowOneEmptyIsRefusedAndKeepsTheLinks) {
    Task(100, 3);
    Factors({1, 2});
    Link(100, 100, 1, 1);
    Link(100, 100, 2, 2);
    EXPECT_EQ(RegisterChildren(Db(), 100, 100, Grid({0, 2})).outcome, RegisterOutcome::FirstRowEmpty);
    EXPECT_EQ(Links(100), (QStringList{"100>1:1:0", "100>2:2:0"}));
}

TEST_F(StructureDisplayTest, TheParentOrAnAncestorIsRefusedAsChild) {
    Task(100, 5);
    Factors({1, 2, 3, 4});
    Link(100, 100, 1, 1);
    Link(100, 1, 2, 1);
    Link(100, 2, 3, 1);
    const QStringList before = Links(100);
    struct Case {
        qint32 refused;
        int row;
    };
    for (const Case c : {Case{3, 1}, Case{1, 2}, Case{100, 2}, Case{2, 2}}) {
        SCOPED_TRACE(c.refused);
        const ChildRows grid = c.row == 1 ? Grid({c.refused, 4}) : Grid({4, c.refused});
        const RegisterResult result = RegisterChildren(Db(), 100, 3, grid);
        EXPECT_EQ(result.outcome, RegisterOutcome::AncestorRefused);
        EXPECT_EQ(result.row, c.row);
        EXPECT_EQ(Links(100), before);
    }
    EXPECT_EQ(SelfAndAncestors(Db(), 100, 3), (QSet<qint32>{3, 2, 1, 100}));
    // Ancestors count in this task only.
    Task(200, 5);
    Link(200, 4, 3, 1);
    EXPECT_EQ(RegisterChildren(Db(), 100, 3, Grid({4})).outcome, RegisterOutcome::Registered);
    // Looping data from elsewhere still ends.
    Link(100, 4, 1, 1);  // with 3 → 4 above: 1 → 2 → 3 → 4 → 1
    EXPECT_EQ(SelfAndAncestors(Db(), 100, 2), (QSet<qint32>{1, 2, 3, 4, 100}));
}

TEST_F(StructureDisplayTest, PruneRemovesARemovedChildsSubtreeInOnePass) {
    Task(100, 5);
    Factors({5, 10, 20, 30, 40});
    Link(100, 100, 10, 1);
    Link(100, 100, 40, 2);
    Link(100, 10, 20, 1);  // 20 is examined after 10: goes in the same pass
    Link(100, 20, 30, 1);
    Link(100, 40, 5, 1);  // 5 is examined before 40 loses its link: stays for this pass
    Link(100, 5, 30, 1);
    RegisterChildren(Db(), 100, 100, Grid({30}));
    PruneOrphanLinks(Db(), 100);
    EXPECT_EQ(Links(100), (QStringList{"5>30:1:0", "100>30:1:0"}));
    PruneOrphanLinks(Db(), 100);
    EXPECT_EQ(Links(100), (QStringList{"100>30:1:0"}));
}

TEST_F(StructureDisplayTest, DeletingRowFiveOfTwelveMovesTheRestUp) {
    ChildRows rows = Grid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    DeleteChildRow(rows, 5);
    for (int r = 1; r <= kChildRowCount; ++r) {
        const qint32 expected = r < 5 ? r : (r <= 11 ? r + 1 : 0);
        EXPECT_EQ(rows[r].factorNo, expected) << r;
        EXPECT_EQ(rows[r].IsEmpty(), expected == 0) << r;
    }
}

TEST_F(StructureDisplayTest, SequencesNumberEachLevelInBaseTwenty) {
    Task(100, 3);
    Factors({1, 2, 3, 11, 12, 21, 22, 31, 32, 40});
    Link(100, 100, 1, 1);
    Link(100, 100, 2, 2);
    Link(100, 100, 3, 3);
    Link(100, 1, 11, 1);
    Link(100, 1, 12, 2);
    Link(100, 2, 21, 1);
    Link(100, 2, 22, 2);
    Link(100, 2, 40, 20);
    Link(100, 3, 31, 1);
    Link(100, 3, 32, 2);
    RebuildStructureDisplay(Db(), 100, 3);
    EXPECT_EQ(Occurrences(),
              (QStringList{"1@1.1<100@0.0", "2@1.2<100@0.0", "3@1.3<100@0.0", "11@2.1<1@1.1", "12@2.2<1@1.1",
                           "21@2.21<2@1.2", "22@2.22<2@1.2", "40@2.40<2@1.2", "31@2.41<3@1.3", "32@2.42<3@1.3"}));
    // A rebuild replaces everything, whatever the task.
    Task(200, 3);
    RebuildStructureDisplay(Db(), 200, 3);
    EXPECT_EQ(CountRows(QStringLiteral("構成表示")), 0);
}

TEST_F(StructureDisplayTest, LevelFourSequencesPassSixteenBitsAndTheLevelsBoundTheTable) {
    Task(100, 3);
    Factors({1, 2, 3, 4, 5});
    Link(100, 100, 1, 20);
    Link(100, 1, 2, 20);
    Link(100, 2, 3, 20);
    Link(100, 3, 4, 20);
    Link(100, 4, 5, 20);  // level 5: below 構成レベル + 1, not shown
    RebuildStructureDisplay(Db(), 100, 3);
    EXPECT_EQ(Occurrences(),
              (QStringList{"1@1.20<100@0.0", "2@2.400<1@1.20", "3@3.8000<2@2.400", "4@4.160000<3@3.8000"}));
}

TEST_F(StructureDisplayTest, AStructureTooDeepForSixtyFourBitsIsRefusedAndTheTableKept) {
    Task(100, 20);
    Task(200, 1);
    Factor(1);
    Link(200, 200, 1, 1);
    RebuildStructureDisplay(Db(), 200, 1);
    // A chain of display orders 20 has sequence 20^level: level 15 passes 2^63.
    for (qint32 level = 1; level <= 15; ++level) {
        Factor(1000 + level);
        Link(100, level == 1 ? 100 : 999 + level, 1000 + level, 20);
    }
    EXPECT_THROW(RebuildStructureDisplay(Db(), 100, 20), Error);
    EXPECT_EQ(Occurrences(), (QStringList{"1@1.1<200@0.0"}));
}

TEST_F(StructureDisplayTest, ParentListFollowsLevelsFirstOccurrenceAndTheFlag) {
    const TaskEntry task = Task(100, 2);
    Factors({1, 2, 7, 8});
    // 7 hangs under both criteria; level-2 factors take no children with 構成レベル 2.
    Link(100, 100, 1, 1, "1");
    Link(100, 100, 2, 2, "0");
    Link(100, 1, 7, 1, "0");
    Link(100, 2, 7, 1, "0");
    Link(100, 2, 8, 2, "0");
    RebuildStructureDisplay(Db(), 100, task.structureLevels);
    ParentList list = ReadParentList(Db(), task, QStringLiteral("0100要因100"));
    EXPECT_EQ(ParentNumbers(list), (QList<qint32>{100, 1, 2}));
    EXPECT_EQ(list.texts, (QStringList{"0100要因100", "0001要因1", "0002要因2"}));
    EXPECT_EQ(list.defaultIndex, 2);

    // With 構成レベル 3 the shared factor is listed once, at its first occurrence (under 1), and
    // that occurrence's flag decides; the default walks down and ends on the task.
    TaskEntry deeper = task;
    deeper.structureLevels = 3;
    RebuildStructureDisplay(Db(), 100, 3);
    list = ReadParentList(Db(), deeper, QStringLiteral("0100要因100"));
    EXPECT_EQ(ParentNumbers(list), (QList<qint32>{100, 1, 2, 7, 8}));
    EXPECT_EQ(list.defaultIndex, 2);
    RegisterChildren(Db(), 100, 2, Grid({7, 8}));
    RebuildStructureDisplay(Db(), 100, 3);
    EXPECT_EQ(ReadParentList(Db(), deeper, QString()).defaultIndex, 3);
    Exec(QStringLiteral("UPDATE 要因構成 SET 子作成済 = '1'"));
    RebuildStructureDisplay(Db(), 100, 3);
    EXPECT_EQ(ReadParentList(Db(), deeper, QString()).defaultIndex, 0);
}

TEST_F(StructureDisplayTest, ATaskWithoutLinksOffersOnlyItselfAndNoTree) {
    const TaskEntry task = Task(100, 3);
    RebuildStructureDisplay(Db(), 100, 3);
    const ParentList list = ReadParentList(Db(), task, QStringLiteral("0100要因100"));
    EXPECT_EQ(ParentNumbers(list), (QList<qint32>{100}));
    EXPECT_EQ(list.defaultIndex, 0);
    EXPECT_TRUE(ReadStructureTree(Db(), 100).empty());
}

TEST_F(StructureDisplayTest, TreeNodesHaveDistinctKeysAndComeParentsFirst) {
    EXPECT_NE(NodeKey(1, 2, 21), NodeKey(12, 2, 1));
    Task(100, 3);
    Factors({1, 2, 3, 12});
    // Factor 12 at level 2 with sequence 1 and factor 1 at level 2 with sequence 21.
    Link(100, 100, 2, 1);
    Link(100, 100, 3, 2);
    Link(100, 2, 12, 1);
    Link(100, 3, 1, 1);
    RebuildStructureDisplay(Db(), 100, 3);
    const std::vector<TreeNode> nodes = ReadStructureTree(Db(), 100);
    QStringList shown;
    QSet<QString> keys;
    for (const TreeNode& n : nodes) {
        EXPECT_TRUE(n.parentKey.isEmpty() || keys.contains(n.parentKey)) << n.key.toStdString();
        keys.insert(n.key);
        shown << n.text;
    }
    EXPECT_EQ(keys.size(), static_cast<qsizetype>(nodes.size()));
    EXPECT_EQ(shown, (QStringList{" 0100 要因100 ", " 0002 要因2 ", " 0003 要因3 ", " 0012 要因12 ", " 0001 要因1 "}));
    EXPECT_EQ(nodes[4].key, NodeKey(1, 2, 21));
    EXPECT_EQ(nodes[4].parentKey, NodeKey(3, 1, 2));
}

}  // namespace
}  // namespace keo::hierarchy
