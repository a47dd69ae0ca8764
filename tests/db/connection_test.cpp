/*
 * Checks the database connection against real engines: values are written one way, read back
 * another and compared in type and value, and refused calls are followed by a read showing what
 * was left behind. The TEST_P cases share the connection behind Db() and run once per engine,
 * while the plain TEST cases open their own files in a temporary directory, sometimes two
 * connections on one file. The transaction and savepoint cases throw at chosen points and then
 * list the rows that survive. The upgrade cases rebuild an older table layout in a current
 * database, lower the stored version and open it again, since opening is what brings it up to
 * date.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <bit>

#include "common/common.h"
#include "db/connection.h"
#include "db/schema.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "support/file_faults.h"
#include "support/fixture.h"

namespace keo::db {
namespace {

using common::Db;
using test::KeoTest;

class ConnectionTest : public test::OnBothEngines<KeoTest> {
  protected:
    // A null name becomes a null QString here, and that compares equal to an empty one, so this
    // list cannot tell the two apart. Tests that care about the difference read the value itself
    // through Scalar.
    QStringList FactorNames() {
        Rows rows = Db().QueryRows(QStringLiteral("SELECT 要因名 FROM 要因 ORDER BY 要因番号"));
        QStringList names;
        for (; !rows.AtEnd(); rows.MoveNext()) {
            names << rows.Value(QStringLiteral("要因名")).toString();
        }
        return names;
    }
    // The number must be new: a second row with the same 要因番号 breaks the unique index and throws,
    // which the transaction tests use as their failing statement.
    void AddFactor(int number, const QVariant& name) {
        Db().AppendRow(
            QStringLiteral("要因"),
            {{QStringLiteral("要因番号"), number}, {QStringLiteral("要因区分"), 1}, {QStringLiteral("要因名"), name}});
    }
};

TEST_P(ConnectionTest, ValuesAreStoredAsTypedNeverAsSql) {
    // Each name would come back changed, or do harm, if it were pasted into the SQL or retyped:
    // quotes of both kinds, a text that closes the statement and drops the table, leading zeros
    // that a number loses (0012 would become 12), a placeholder sign and an empty text.
    const QStringList names = {QStringLiteral("O'Brien \"係長\""), QStringLiteral("x'); DROP TABLE 要因; --"),
                               QStringLiteral("0012"), QStringLiteral("?"), QStringLiteral("")};
    for (int i = 0; i < names.size(); ++i) {
        AddFactor(i + 1, names[i]);
    }
    AddFactor(6, QVariant());
    // The value is bound as a float, not a double, so the read at the end can check that it was
    // widened without rounding.
    Exec(QStringLiteral("INSERT INTO 一対比較 (課題番号, 比較日付, 比較値) VALUES (?, ?, ?)"),
         {qint32(3), QStringLiteral("2026/12/18"), QVariant(1.0f / 3.0f)});

    // The null of row 6 matches the QString() at the end; that it really is a null is asserted
    // separately below.
    EXPECT_EQ(FactorNames(), names + QStringList{QString()});
    // The bound text has to match its own row literally, which is number 2 because the numbers
    // start at 1 while the list starts at 0.
    Rows rows = Db().QueryRows(QStringLiteral("SELECT 要因番号, 要因名 FROM 要因 WHERE 要因名 = ?"), {names[1]});
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Value(QStringLiteral("要因番号")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(rows.Value(QStringLiteral("要因番号")).toInt(), 2);
    // An empty text stays a text and "0012" is not made a number.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 要因名 FROM 要因 WHERE 要因番号 = 5")).typeId(), QMetaType::QString);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT 要因名 FROM 要因 WHERE 要因番号 = 6")).isNull());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 要因名 FROM 要因 WHERE 要因番号 = 3")), QVariant(QStringLiteral("0012")));
    // Aggregates come back as the types of the file: count and an integer sum as integers.
    Rows totals =
        Db().QueryRows(QStringLiteral("SELECT count(*) AS c, sum(要因番号) AS s, avg(要因番号) AS a FROM 要因"));
    // The rows are numbered 1 to 6, the null name included, so the count is 6, the sum 1+2+3+4+5+6
    // = 21 and the average 21 / 6 = 3.5.
    EXPECT_EQ(totals.Value(QStringLiteral("c")), QVariant(qlonglong(6)));
    EXPECT_EQ(totals.Value(QStringLiteral("s")), QVariant(qlonglong(21)));
    EXPECT_EQ(totals.Value(QStringLiteral("a")), QVariant(3.5));

    Rows comparison = Db().QueryRows(QStringLiteral("SELECT 課題番号, 比較日付, 比較値 FROM 一対比較"));
    EXPECT_EQ(comparison.Value(QStringLiteral("課題番号")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(comparison.Value(QStringLiteral("比較日付")).toString(), QStringLiteral("2026/12/18"));
    EXPECT_EQ(comparison.Value(QStringLiteral("比較値")).typeId(), QMetaType::Double);
    // The float nearest to 1/3 is about 0.33333334327 and the double nearest to it about
    // 0.33333333333. Comparing with the widened float therefore fails if the value was recomputed
    // or passed through a shortened decimal text.
    EXPECT_EQ(comparison.Value(QStringLiteral("比較値")).toDouble(), static_cast<double>(1.0f / 3.0f));
}

// Without GROUP BY an aggregate has one row even when nothing matches, with a null maximum and a
// count of 0. A caller therefore has to test the value for null and cannot rely on AtEnd.
TEST_P(ConnectionTest, AnAggregateOverAnEmptyTableGivesOneRow) {
    Rows rows = Db().QueryRows(QStringLiteral("SELECT max(要因番号) AS m, count(*) AS c FROM 要因"));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_TRUE(rows.Value(QStringLiteral("m")).isNull());
    EXPECT_EQ(rows.Value(QStringLiteral("c")).toInt(), 0);
    // An unknown column name throws even though the row is valid; after MoveNext the column is
    // valid but the row is gone, and that throws too.
    EXPECT_THROW(rows.Value(QStringLiteral("x")), Error);
    rows.MoveNext();
    EXPECT_TRUE(rows.AtEnd());
    EXPECT_THROW(rows.Value(0), Error);
}

// Many rows at once: more than one statement of the server holds (21 845 rows of 3 values), every
// value stored as given, a null too; names and widths checked before anything is added.
TEST_P(ConnectionTest, AppendRowsStoresEveryRowAndRefusesBadNamesAndWidthsFirst) {
    const QStringList columns = {QStringLiteral("課題番号"), QStringLiteral("要因番号"), QStringLiteral("係数値")};
    std::vector<QVariantList> rows;
    // 21850 rows of 3 values are 65550 parameters, above the 65535 one server statement can carry.
    // The null sits at index 21846, past the first 21845 rows, so it is stored from beyond the
    // point where a full first statement ends.
    for (int i = 0; i < 21850; ++i) {
        rows.push_back({7, i, i == 21846 ? QVariant() : QVariant(1.0 / (i + 3))});
    }
    Db().InTransaction([&] { Db().AppendRows(QStringLiteral("総合係数"), columns, rows); });
    EXPECT_EQ(CountRows(QStringLiteral("総合係数")), 21850);
    Rows stored =
        Db().QueryRows(QStringLiteral("SELECT 要因番号, 係数値 FROM 総合係数 WHERE 課題番号 = 7 ORDER BY 要因番号"));
    // The counter is kept apart from the stored number, so a gap or a repeated row fails at once,
    // and its final value catches rows missing at the end.
    int i = 0;
    for (; !stored.AtEnd(); stored.MoveNext(), ++i) {
        ASSERT_EQ(stored.Value(0).toInt(), i);
        if (i == 21846) {
            EXPECT_TRUE(stored.Value(1).isNull());
        } else {
            // Compared exactly, not within a tolerance: a double has to survive the round trip to
            // its last bit.
            ASSERT_EQ(stored.Value(1).toDouble(), 1.0 / (i + 3)) << i;
        }
    }
    EXPECT_EQ(i, 21850);

    // The table is emptied first so that the final count of 0 proves that none of the refused
    // calls below added a row.
    Db().ExecuteStatement(QStringLiteral("DELETE FROM 総合係数"));
    EXPECT_THROW(
        Db().AppendRows(QStringLiteral("総合係数"), {QStringLiteral("課題番号"), QStringLiteral("氏名")}, {{1, 2}}),
        Error);
    EXPECT_THROW(Db().AppendRows(QStringLiteral("総合係数; DROP TABLE 要因"), columns, {{1, 2, 0.5}}), Error);
    // The first row is well formed and just the second is short. The count of 0 afterwards shows
    // that the widths of the whole batch are checked before the first row goes in.
    EXPECT_THROW(Db().AppendRows(QStringLiteral("総合係数"), columns, {{1, 2, 0.5}, {1, 3}}), Error);
    EXPECT_EQ(CountRows(QStringLiteral("総合係数")), 0);
}

// The rows of one call come back in the order given, whether they fill blocks of the file's
// multi-row statements exactly, leave a few over or fit in one: the file keeps them in its row
// order, which every later read of equal keys follows.
// The file only: the server keeps no row order of its own.
class FileConnectionTest : public KeoTest {};

TEST_F(FileConnectionTest, AppendRowsKeepsTheGivenOrderAcrossItsStatements) {
    ASSERT_EQ(Db().Kind(), Engine::File);
    const QStringList columns = {QStringLiteral("課題番号"), QStringLiteral("要因番号"), QStringLiteral("係数値")};
    // The counts lie just below, on and just above 256, with 1 and 2 as the smallest cases and 700
    // = 2 × 256 + 188 for several full blocks and a remainder.
    for (const int count : {1, 2, 255, 256, 257, 700}) {
        SCOPED_TRACE(count);
        std::vector<QVariant> values;
        QStringList given;
        for (int i = 0; i < count; ++i) {
            // The sequence starts 0, 856, 703, 550. As 1009 is prime and i stays below it, no
            // factor repeats within a run, so a misplaced row cannot hide behind an equal one.
            const int factor = (i * 7919) % 1009;  // not ascending, so the order is the given one
            // The count doubles as the 課題番号, which keeps the rows of one run apart from those of
            // earlier runs; nothing is deleted in between.
            values.insert(values.end(), {count, factor, 0.5 / (i + 1)});
            given << QString::number(factor);
        }
        Db().InTransaction([&] { Db().AppendRowValues(QStringLiteral("総合係数"), columns, values); });
        // Ordering by rowid makes the storage order visible, where sorting by a data column would
        // hide a wrong one.
        Rows stored = Db().QueryRows(
            QStringLiteral("SELECT 要因番号, 係数値 FROM 総合係数 WHERE 課題番号 = ? ORDER BY rowid"), {count});
        QStringList read;
        int i = 0;
        for (; !stored.AtEnd(); stored.MoveNext(), ++i) {
            read << stored.Value(0).toString();
            ASSERT_EQ(stored.Value(1).toDouble(), 0.5 / (i + 1)) << i;
        }
        EXPECT_EQ(read, given);
    }
    // Four values do not divide into rows of three columns, so the flat list is refused.
    EXPECT_THROW(Db().AppendRowValues(QStringLiteral("総合係数"), columns, std::vector<QVariant>{1, 2, 0.5, 1}), Error);
}

// Numbers bound without a QVariant are stored as their QVariants would be: integers past 32 and
// past 53 bits, negative ones, reals to the last bit, an integer in a real column; in blocks as
// AppendRows writes them.
TEST_P(ConnectionTest, AppendNumberRowsStoresEachNumberAsItsQVariantWould) {
    const QStringList columns = {QStringLiteral("課題番号"), QStringLiteral("要因番号"), QStringLiteral("係数値")};
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, and 4294967296 is
    // 2^32. Among the reals, 0.1 + 0.2 differs from 0.3 in its last bits, 5e-324 is the smallest
    // positive double, and -0.0 equals 0.0 in everything but its sign bit.
    const std::vector<std::pair<qint64, double>> cases = {
        {9007199254740993LL, 0.1 + 0.2}, {-5, 1.0 / 3}, {4294967296LL, 5e-324}, {0, -0.0}, {7, 1e300}};
    std::vector<Number> numbers;
    std::vector<QVariant> variants;
    for (int copy = 0; copy < 60; ++copy) {  // 300 rows: more than one block on the file
        for (const auto& [factor, value] : cases) {
            // The same numbers go in twice, under 課題番号 1 by the path being tested and under 2 by
            // way of QVariants, so the second set serves as the reference for the first.
            numbers.insert(numbers.end(), {1, factor + copy, value});
            variants.insert(variants.end(), {2, QVariant(static_cast<qlonglong>(factor + copy)), QVariant(value)});
        }
    }
    // One more row puts an integer into the real column. That makes 60 × 5 + 1 = 301 rows for each
    // of the two sets.
    numbers.insert(numbers.end(), {1, qint64(-1), qint32(3)});
    variants.insert(variants.end(), {2, QVariant(qlonglong(-1)), QVariant(3)});
    Db().InTransaction([&] {
        Db().AppendNumberRows(QStringLiteral("総合係数"), columns, numbers);
        Db().AppendRowValues(QStringLiteral("総合係数"), columns, variants);
    });
    // The second sort key is needed because the shifted factors overlap: 0 arises from 0 + 0 and
    // also from -5 + 5. Ordered by the number alone, equal rows could pair up differently in the
    // two results.
    const QString sql =
        QStringLiteral("SELECT 要因番号, 係数値 FROM 総合係数 WHERE 課題番号 = ? ORDER BY 要因番号, 係数値");
    Rows bound = Db().QueryRows(sql, {1});
    Rows reference = Db().QueryRows(sql, {2});
    ASSERT_EQ(bound.Count(), 301);
    ASSERT_EQ(reference.Count(), 301);
    for (; !bound.AtEnd(); bound.MoveNext(), reference.MoveNext()) {
        ASSERT_EQ(bound.Value(0), reference.Value(0));
        ASSERT_EQ(bound.Value(1).typeId(), reference.Value(1).typeId());
        // Comparing the bits catches a lost sign of zero, since -0.0 == 0.0 is true.
        ASSERT_EQ(std::bit_cast<quint64>(bound.Value(1).toDouble()),
                  std::bit_cast<quint64>(reference.Value(1).toDouble()))
            << bound.Value(0).toLongLong();
    }
    // A number that had gone through a double would have been stored as 9007199254740992, and this
    // lookup would not find it.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 係数値 FROM 総合係数 WHERE 課題番号 = 1 AND 要因番号 = 9007199254740993")),
              QVariant(0.1 + 0.2));
    // Two values for three columns: refused before anything is added.
    EXPECT_THROW(Db().AppendNumberRows(QStringLiteral("総合係数"), columns, std::span<const Number>(numbers).first(2)),
                 Error);
    // Twice 301 rows; the refused call above added nothing.
    EXPECT_EQ(CountRows(QStringLiteral("総合係数")), 602);
}

// Reading row by row gives the values a whole result gives, of every kind, and Int the value's
// toInt also where the engine holds no integer (a real, a text, a number past 32 bits).
TEST_P(ConnectionTest, ForEachRowGivesTheValuesOfTheWholeResult) {
    AddFactor(1, QStringLiteral("0012"));
    AddFactor(2, QVariant());
    AddFactor(3, QStringLiteral("名前"));
    // The columns cover an integer, a text or null, a real (0.75, 1.5, 2.25), an integer above 32
    // bits (from 4294967297) and a constant null.
    const QString sql = QStringLiteral(
        "SELECT 要因番号, 要因名, 要因番号 * 0.75, 要因番号 + 4294967296, NULL FROM 要因 WHERE 要因番号 >= ? "
        "ORDER BY 要因番号");
    Rows whole = Db().QueryRows(sql, {1});
    int seen = 0;
    Db().ForEachRow(sql, {1}, [&](const RowView& row) {
        // The whole result moves forward in step with the reader. A failing ASSERT leaves the
        // lambda, not the test, so the reading itself would go on to the next row.
        ASSERT_FALSE(whole.AtEnd());
        for (int c = 0; c < whole.Columns().size(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(seen).arg(c).toStdString());
            EXPECT_EQ(row.Value(c).typeId(), whole.Value(c).typeId());
            EXPECT_EQ(row.Value(c), whole.Value(c));
            EXPECT_EQ(row.Int(c), whole.Value(c).toInt());
        }
        // The query has columns 0 to 4, which makes 5 the first index out of range.
        EXPECT_THROW(row.Value(5), Error);
        whole.MoveNext();
        ++seen;
    });
    // Both checks are needed for equal lengths: three rows were passed to the reader, and the
    // whole result has none left over.
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(whole.AtEnd());
}

// What the reader throws ends the reading and reaches the caller; the same query then reads
// from its first row again. On the file, running the query being read from inside the reader
// is refused instead of starting its rows over.
TEST_P(ConnectionTest, ForEachRowPassesOnWhatTheReaderThrowsAndRunsAgain) {
    for (int i = 1; i <= 3; ++i) {
        AddFactor(i, QStringLiteral("要因%1").arg(i));
    }
    const QString sql = QStringLiteral("SELECT 要因番号 FROM 要因 ORDER BY 要因番号");
    QList<int> read;
    EXPECT_THROW(Db().ForEachRow(sql, {},
                                 [&](const RowView& row) {
                                     read << row.Int(0);
                                     // Thrown while the second row is being read, so a list of 1
                                     // and 2 shows that the third was not delivered.
                                     if (read.size() == 2) {
                                         throw Error(QStringLiteral("途中で止めます"));
                                     }
                                 }),
                 Error);
    EXPECT_EQ(read, (QList<int>{1, 2}));
    read.clear();
    // Starting at 1 again shows that the broken-off reading left no position behind from which the
    // same SQL would continue.
    Db().ForEachRow(sql, {}, [&](const RowView& row) { read << row.Int(0); });
    EXPECT_EQ(read, (QList<int>{1, 2, 3}));
    if (Db().Kind() == Engine::File) {
        read.clear();
        EXPECT_THROW(Db().ForEachRow(sql, {},
                                     [&](const RowView& row) {
                                         read << row.Int(0);
                                         // The inner query uses the very same SQL text as the one
                                         // being read. It is refused on the first row, so the list
                                         // holds just 1, and the query works again once the outer
                                         // reading has ended.
                                         Db().QueryRows(sql);
                                     }),
                     Error);
        EXPECT_EQ(read, QList<int>{1});
        EXPECT_EQ(Db().QueryRows(sql).Count(), 3);
    }
}

// Table and column names become part of the SQL text and cannot be bound like values, so AppendRow
// has to reject the ones it does not know. The third case closes the quoted identifier early to
// smuggle in a second column.
TEST_P(ConnectionTest, AppendRowRefusesUnknownNames) {
    EXPECT_THROW(Db().AppendRow(QStringLiteral("要因; DROP TABLE 要因"), {{QStringLiteral("要因番号"), 1}}), Error);
    EXPECT_THROW(Db().AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号"), 1}, {QStringLiteral("氏名"), 2}}),
                 Error);
    EXPECT_THROW(Db().AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号\" , \"要因名"), 1}}), Error);
    // Counting also proves that the table still exists after the name with DROP TABLE in it.
    EXPECT_EQ(CountRows(QStringLiteral("要因")), 0);
}

TEST_P(ConnectionTest, StatementErrorsAreReported) {
    try {
        Exec(QStringLiteral("SELECT * FROM 無い表"));
        ADD_FAILURE() << "a statement on a missing table ran";
    } catch (const Error& error) {
        // The user's words first, the engine's own text kept for whoever looks into it.
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("データベースの処理に失敗しました。（"))) << error.what();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("無い表"))) << error.what();
    }
    // One placeholder with no value and, next, with two: the number of values has to match exactly
    // in both directions. A missing value is not taken as null.
    EXPECT_THROW(Exec(QStringLiteral("DELETE FROM 要因 WHERE 要因番号 = ?")), Error);
    EXPECT_THROW(Exec(QStringLiteral("DELETE FROM 要因 WHERE 要因番号 = ?"), {1, 2}), Error);
    AddFactor(1, QStringLiteral("a"));
    EXPECT_THROW(AddFactor(1, QStringLiteral("b")), Error);  // the unique number index
    EXPECT_EQ(FactorNames(), QStringList{QStringLiteral("a")});
    // The return value is the number of rows the statement changed.
    EXPECT_EQ(Db().ExecuteStatement(QStringLiteral("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = ?"),
                                    {QStringLiteral("c"), 1}),
              1);
}

// Each failing replace below has already deleted the old rows when it fails, so finding them again
// can only come from the rollback.
TEST_P(ConnectionTest, AReplaceThatFailsHalfWayLeavesTheOldRows) {
    AddFactor(1, QStringLiteral("旧1"));
    AddFactor(2, QStringLiteral("旧2"));
    const auto replace = [&](const QStringList& names, bool failHalfWay) {
        Db().InTransaction([&] {
            Exec(QStringLiteral("DELETE FROM 要因"));
            for (int i = 0; i < names.size(); ++i) {
                // Fails once the delete and the first new row have run and before the second row
                // is added, so there is work of both kinds to undo.
                if (failHalfWay && i == 1) {
                    throw Error(QStringLiteral("途中の失敗"));
                }
                AddFactor(i + 1, names[i]);
            }
        });
    };
    EXPECT_THROW(replace({QStringLiteral("新1"), QStringLiteral("新2")}, true), Error);
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("旧1"), QStringLiteral("旧2")}));

    // A failing statement half-way (duplicate number) rolls back as well.
    EXPECT_THROW(Db().InTransaction([&] {
        Exec(QStringLiteral("DELETE FROM 要因"));
        AddFactor(1, QStringLiteral("新1"));
        AddFactor(1, QStringLiteral("新1の重複"));
    }),
                 Error);
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("旧1"), QStringLiteral("旧2")}));

    // An inner failure that the outer body swallows still discards the whole set.
    EXPECT_THROW(Db().InTransaction([&] {
        Exec(QStringLiteral("DELETE FROM 要因"));
        try {
            // The replace opens a transaction inside the one already running. Catching its error
            // does not rescue the outer set: the outer call throws at its end even though its own
            // body returned normally.
            replace({QStringLiteral("新1"), QStringLiteral("新2")}, true);
        } catch (const Error&) {
        }
    }),
                 Error);
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("旧1"), QStringLiteral("旧2")}));

    // A replace that succeeds shows that the connection is usable after three rollbacks and that
    // no earlier failure still marks the new set.
    replace({QStringLiteral("新1"), QStringLiteral("新2"), QStringLiteral("新3")}, false);
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("新1"), QStringLiteral("新2"), QStringLiteral("新3")}));
}

TEST_P(ConnectionTest, AFailingSavepointUndoesOnlyItsOwnStatements) {
    AddFactor(1, QStringLiteral("旧1"));
    // Each part replaces one factor's name inside a savepoint; the parts marked to fail throw after
    // their update, or fail in a statement of their own (a duplicate number).
    struct Part {
        int factor;
        const char* name;
        enum { Succeeds, Throws, FailingStatement } how;
    };
    // Only factor 1 exists beforehand, so for the others the delete finds nothing. Parts 2 and 3
    // fail after their insert, and part 4 shows that the transaction still accepts work after two
    // failures.
    const Part parts[] = {{1, "新1", Part::Succeeds},
                          {2, "新2", Part::Throws},
                          {3, "新3", Part::FailingStatement},
                          {4, "新4", Part::Succeeds}};
    QStringList failed;
    Db().InTransaction([&] {
        for (const Part& part : parts) {
            try {
                // The same savepoint name is used for each part, one after the other. The catch
                // stands outside the savepoint, which therefore sees the error and undoes its
                // part, but inside the transaction, which does not see it and commits the rest. A
                // nested InTransaction in this place would doom the whole set.
                Db().InSavepoint(QStringLiteral("part"), [&] {
                    Exec(QStringLiteral("DELETE FROM 要因 WHERE 要因番号 = ?"), {part.factor});
                    AddFactor(part.factor, QString::fromUtf8(part.name));
                    if (part.how == Part::Throws) {
                        throw Error(QStringLiteral("途中の失敗"));
                    }
                    if (part.how == Part::FailingStatement) {
                        AddFactor(part.factor, QStringLiteral("重複"));
                    }
                });
            } catch (const Error&) {
                failed << QString::fromUtf8(part.name);
            }
        }
    });
    EXPECT_EQ(failed, (QStringList{QStringLiteral("新2"), QStringLiteral("新3")}));
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("新1"), QStringLiteral("新4")}));

    // Outside a transaction a savepoint is a transaction of its own.
    EXPECT_THROW(Db().InSavepoint(QStringLiteral("alone"),
                                  [&] {
                                      Exec(QStringLiteral("DELETE FROM 要因"));
                                      throw Error(QStringLiteral("途中の失敗"));
                                  }),
                 Error);
    EXPECT_EQ(FactorNames(), (QStringList{QStringLiteral("新1"), QStringLiteral("新4")}));
    Db().InSavepoint(QStringLiteral("alone"), [&] { Exec(QStringLiteral("DELETE FROM 要因 WHERE 要因番号 = 4")); });
    EXPECT_EQ(FactorNames(), QStringList{QStringLiteral("新1")});

    // A failure of the outer transaction after a released savepoint still discards everything.
    EXPECT_THROW(Db().InTransaction([&] {
        // Completing a savepoint commits nothing while a transaction is open around it, so the
        // delete is undone together with the outer set.
        Db().InSavepoint(QStringLiteral("part"), [&] { Exec(QStringLiteral("DELETE FROM 要因")); });
        throw Error(QStringLiteral("後の失敗"));
    }),
                 Error);
    EXPECT_EQ(FactorNames(), QStringList{QStringLiteral("新1")});
}

// A set that must roll back because an inner part failed names that part's error as the cause,
// not only that something went wrong: here a duplicate number caught by the outer body.
TEST_P(ConnectionTest, ARollbackNamesTheErrorThatCausedIt) {
    AddFactor(1, QStringLiteral("旧1"));
    QString inner;
    QString message;
    try {
        Db().InTransaction([&] {
            AddFactor(2, QStringLiteral("新2"));
            try {
                // The duplicate number fails inside the nested set, and its message is kept to be
                // compared with what the outer set reports.
                Db().InTransaction([&] { AddFactor(1, QStringLiteral("重複")); });
            } catch (const Error& error) {
                inner = error.Message();
            }
            // Whatever becomes of this statement, the set is already bound to be undone, and the
            // reported cause has to stay the duplicate number that came first.
            AddFactor(3, QStringLiteral("新3"));
        });
    } catch (const Error& error) {
        message = error.Message();
    }
    ASSERT_FALSE(inner.isEmpty());
    // The outer message is a fixed sentence followed by the whole inner message, so the user reads
    // the actual reason and not just that changes were undone.
    EXPECT_EQ(message, QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。\n原因: ") + inner);
    EXPECT_EQ(FactorNames(), QStringList{QStringLiteral("旧1")});

    // The next set starts without the cause of the one before.
    AddFactor(4, QStringLiteral("旧4"));
    try {
        Db().InTransaction([&] {
            try {
                // A different error from the first set's, so a cause left over from before would
                // show up in the message.
                Db().InTransaction([&] { throw Error(QStringLiteral("二つ目の失敗")); });
            } catch (const Error&) {
            }
        });
        ADD_FAILURE() << "committed";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。\n原因: 二つ目の失敗"));
    }
}

TEST_P(ConnectionTest, TheSchemaVersionIsRecorded) {
    // The file engine keeps the version in SQLite's user_version field, the server in a table of
    // its own.
    EXPECT_EQ(Scalar(GetParam() == Engine::File ? QStringLiteral("PRAGMA user_version")
                                                : QStringLiteral("SELECT 版 FROM スキーマ版"))
                  .toInt(),
              kSchemaVersion);
    // A fresh database has each table of the schema, and none of them starts with rows.
    for (const TableDef& table : Tables()) {
        EXPECT_EQ(CountRows(table.name), 0) << table.name.toStdString();
    }
}

// A database of version 2 has 評価結果_回 with every evaluator's rows of a link side by side; opened,
// it gets the index by evaluator before the link, the new version, and keeps its rows.
TEST_P(ConnectionTest, AVersionTwoDatabaseGetsTheResultIndexByEvaluator) {
    const bool file = GetParam() == Engine::File;
    // The current index is dropped and rebuilt under the same name with the old column list, so an
    // upgrade that looks just at the name would leave the wrong one in place.
    Db().ExecuteStatement(QStringLiteral("DROP INDEX \"評価結果_回\""));
    Db().ExecuteStatement(QStringLiteral(
        "CREATE INDEX \"評価結果_回\" ON \"評価結果\" (\"課題番号\", \"比較回数\", \"親要因番号\", \"子要因番号\")"));
    Db().ExecuteStatement(
        QStringLiteral("INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, "
                       "評価値) VALUES (1, 1, 2, 3, 1, 0.5)"));
    // Has to come before reopening: with the current number still stored, nothing would mark the
    // database as an old one.
    Db().StoreSchemaVersion(2);
    // The second connection goes to the same database as the fixture's own, by its path for a file
    // and by the address in the settings for the server.
    const QString where = file ? Db().Path() : settings->TextValue(platform::setting::kDatabaseUrl);
    auto reopened = file ? Connection::Open(where, QString(), Connection::Mode::OpenExisting)
                         : Connection::OpenServer(where, QString());
    EXPECT_EQ(reopened->StoredSchemaVersion(), kSchemaVersion);
    QStringList columns;
    // Both queries give the indexed columns in key order under the heading "name". On the server
    // indkey holds column numbers, and WITH ORDINALITY keeps their position, which the join with
    // pg_attribute would otherwise lose.
    Rows rows = reopened->QueryRows(
        file ? QStringLiteral("PRAGMA index_info('評価結果_回')")
             : QStringLiteral(
                   "SELECT a.attname AS name FROM pg_index AS i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, n), "
                   "pg_attribute AS a WHERE i.indexrelid = to_regclass('\"評価結果_回\"') AND "
                   "a.attrelid = i.indrelid AND a.attnum = k.attnum ORDER BY k.n"));
    for (; !rows.AtEnd(); rows.MoveNext()) {
        columns << rows.Value(QStringLiteral("name")).toString();
    }
    // The order is the point here: 評価者番号 must stand before the two factor columns of the link,
    // where the old index did not have it at all.
    EXPECT_EQ(columns.join(u' '), QStringLiteral("課題番号 比較回数 評価者番号 親要因番号 子要因番号"));
    EXPECT_EQ(
        reopened->QueryRows(QStringLiteral("SELECT 評価値 FROM 評価結果 WHERE 評価者番号 = 3")).Value(0).toDouble(),
        0.5);
}

// A database of version 4 has 課題評価者 without 重み; opened, every assignment gets the weight 1
// and keeps its other columns.
TEST_P(ConnectionTest, AVersionFourDatabaseGivesEveryAssignmentTheWeightOne) {
    const bool file = GetParam() == Engine::File;
    Db().ExecuteStatement(QStringLiteral("DROP TABLE \"課題評価者\""));
    // The types come from ColumnType because the engines name them differently; %1 stands for the
    // integer type in both number columns and %2 for the text type.
    Db().ExecuteStatement(
        QStringLiteral("CREATE TABLE \"課題評価者\" (\"課題番号\" %1, \"評価者番号\" %1, \"役割\" %2)")
            .arg(Db().ColumnType(QStringLiteral("INTEGER")), Db().ColumnType(QStringLiteral("TEXT"))));
    // There is no column list, so the values follow the three columns of the old layout. The
    // assignments of evaluators 2 and 3 are the ones expected back in that order.
    Db().ExecuteStatement(QStringLiteral("INSERT INTO 課題評価者 VALUES (1, 2, ''), (1, 3, '')"));
    Db().StoreSchemaVersion(4);
    const QString where = file ? Db().Path() : settings->TextValue(platform::setting::kDatabaseUrl);
    auto reopened = file ? Connection::Open(where, QString(), Connection::Mode::OpenExisting)
                         : Connection::OpenServer(where, QString());
    EXPECT_EQ(reopened->StoredSchemaVersion(), kSchemaVersion);
    Rows rows = reopened->QueryRows(
        QStringLiteral("SELECT 課題番号, 評価者番号, 役割, 重み FROM 課題評価者 ORDER BY 評価者番号"));
    ASSERT_EQ(rows.Count(), 2);
    for (int evaluator : {2, 3}) {
        EXPECT_EQ(rows.Value(1).toInt(), evaluator);
        EXPECT_EQ(rows.Value(2).toString(), QString());
        // The weight was not in the inserted rows, so the 1 can only have been filled in by the
        // upgrade.
        EXPECT_EQ(rows.Value(3).toDouble(), 1.0);
        rows.MoveNext();
    }
}

// A database of version 9 has 課題 without 未設定許可; opened, every task gets it off (0), so that
// its evaluators still give every judgment, and keeps its other columns.
TEST_P(ConnectionTest, AVersionNineDatabaseKeepsEveryJudgmentRequired) {
    const bool file = GetParam() == Engine::File;
    Db().ExecuteStatement(QStringLiteral("DROP TABLE \"課題\""));
    Db().ExecuteStatement(QStringLiteral("CREATE TABLE \"課題\" (\"課題番号\" %1, \"課題区分\" %1, \"構成レベル\" %1, "
                                         "\"最大分岐数\" %1, \"比較回数\" %1)")
                              .arg(Db().ColumnType(QStringLiteral("INTEGER"))));
    // The fifth value is the 比較回数: 2 for task 10 and 1 for task 11. The two differ so that
    // mixed-up rows would be noticed.
    Db().ExecuteStatement(QStringLiteral("INSERT INTO 課題 VALUES (10, 1, 2, 3, 2), (11, 0, 1, 4, 1)"));
    Db().StoreSchemaVersion(9);
    const QString where = file ? Db().Path() : settings->TextValue(platform::setting::kDatabaseUrl);
    auto reopened = file ? Connection::Open(where, QString(), Connection::Mode::OpenExisting)
                         : Connection::OpenServer(where, QString());
    EXPECT_EQ(reopened->StoredSchemaVersion(), kSchemaVersion);
    Rows rows =
        reopened->QueryRows(QStringLiteral("SELECT 課題番号, 比較回数, 未設定許可 FROM 課題 ORDER BY 課題番号"));
    ASSERT_EQ(rows.Count(), 2);
    for (const auto& [task, round] : {std::pair{10, 2}, std::pair{11, 1}}) {
        EXPECT_EQ(rows.Value(0).toInt(), task);
        EXPECT_EQ(rows.Value(1).toInt(), round);
        // Checked apart from the number because toInt gives 0 for a null as well, and a column
        // added without a value would pass the next line.
        EXPECT_FALSE(rows.Value(2).isNull());
        EXPECT_EQ(rows.Value(2).toInt(), 0);
        rows.MoveNext();
    }
}

// TEST_P cases run only for a suite that is instantiated. The tests below take no engine parameter
// and build their own files.
KEO_ON_BOTH_ENGINES(ConnectionTest);

TEST(ConnectionFileTest, AnEncryptedDatabaseOpensOnlyWithItsPassword) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KEO.mdb"));
    {
        // The enclosing block closes the connection, so the file is complete and free before it is
        // examined and opened again.
        auto connection = Connection::Open(path, QStringLiteral("正しい鍵"), Connection::Mode::CreateIfMissing);
        connection->AppendRow(QStringLiteral("評価者"), {{QStringLiteral("評価者番号"), 1},
                                                         {QStringLiteral("評価者氏名"), QStringLiteral("山田")}});
    }
    EXPECT_TRUE(Connection::LooksEncrypted(path));
    // No password and a wrong one are both refused, and neither attempt may remove or replace the
    // file.
    for (const QString& password : {QString(), QStringLiteral("違う鍵")}) {
        EXPECT_THROW(Connection::Open(path, password, Connection::Mode::OpenExisting), Error) << password.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
    auto connection = Connection::Open(path, QStringLiteral("正しい鍵"), Connection::Mode::OpenExisting);
    Rows rows = connection->QueryRows(QStringLiteral("SELECT 評価者氏名 FROM 評価者"));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Value(0).toString(), QStringLiteral("山田"));
    rows = connection->QueryRows(QStringLiteral("PRAGMA user_version"));
    EXPECT_EQ(rows.Value(0).toInt(), kSchemaVersion);
}

TEST(ConnectionFileTest, ATransactionRefusedByALockedFileLeavesLaterSetsWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KEO.mdb"));
    auto connection = Connection::Open(path, QString(), Connection::Mode::CreateIfMissing);
    auto other = Connection::Open(path, QString(), Connection::Mode::OpenExisting);
    connection->AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号"), 1}});

    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
    // other connection cannot start its own transaction.
    other->ExecuteStatement(QStringLiteral("BEGIN IMMEDIATE"));
    bool ran = false;
    // The refusal comes before the body is called, as the flag shows, so a caller can be sure that
    // none of its work was half done.
    EXPECT_THROW(connection->InTransaction([&] { ran = true; }), Error);
    EXPECT_FALSE(ran);
    other->ExecuteStatement(QStringLiteral("ROLLBACK"));

    // Guards the connection's own bookkeeping: if the refused start had left it believing that a
    // transaction was open, this delete would run without one and the row would stay lost after
    // the throw.
    EXPECT_THROW(connection->InTransaction([&] {
        connection->ExecuteStatement(QStringLiteral("DELETE FROM 要因"));
        throw Error(QStringLiteral("途中の失敗"));
    }),
                 Error);
    EXPECT_EQ(connection->QueryRows(QStringLiteral("SELECT 要因番号 FROM 要因")).Count(), 1);
}

// A full disk in the middle of a set is named as such: the file cannot grow (EFBIG, as a full disk
// refuses a write), and the message says why the set was undone, with SQLite's text as detail.
TEST(ConnectionFileTest, AFullDiskIsNamedInTheMessageOfTheUndoneSet) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/full.db");
    std::unique_ptr<Connection> db = Connection::Open(path, QString(), Connection::Mode::CreateIfMissing);
    const QString big(200000, QLatin1Char('x'));
    QString message;
    {
        // The limit is taken from the file's size once its tables exist, which leaves 8192 bytes
        // of room against 50 names of 200000 characters each. It is held in an inner block, so it
        // ends before the closing query reads the database.
        const test::FileSizeLimit limit(QFileInfo(path).size() + 8192);
        try {
            db->InTransaction([&] {
                for (int i = 1; i <= 50; ++i) {
                    // Each row has its own savepoint inside the set, so the cause of the failure
                    // has to pass through both levels to reach the message.
                    db->InSavepoint(QStringLiteral("part"), [&] {
                        db->AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号"), i},
                                                               {QStringLiteral("要因区分"), 1},
                                                               {QStringLiteral("要因名"), big}});
                    });
                }
            });
        } catch (const Error& error) {
            message = error.Message();
        }
    }
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。\n原因: "
                                          "データベースの処理に失敗しました。ファイルの大きさが上限を超えます。（")))
        << message.toStdString();
    // SQLite's own wording, which speaks of a disk I/O error, is kept inside the message as the
    // detail.
    EXPECT_TRUE(message.contains(QStringLiteral("I/O"))) << message.toStdString();
    // Rows whose savepoints had completed before the failure are gone as well.
    EXPECT_EQ(db->QueryRows(QStringLiteral("SELECT 要因番号 FROM 要因")).Count(), 0);
}

TEST(ConnectionFileTest, OpeningRefusesWhatIsNotAKeoDatabase) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
    EXPECT_THROW(Connection::Open(missing, QString(), Connection::Mode::OpenExisting), Error);
    // SQLite by default creates a file that does not exist, so a mistyped path must be shown not
    // to leave an empty database behind.
    EXPECT_FALSE(QFile::exists(missing));

    const QString plain = dir.filePath(QStringLiteral("plain.mdb"));
    // The reset closes the connection at once, leaving an unencrypted file as the counterpart for
    // LooksEncrypted.
    Connection::Open(plain, QString(), Connection::Mode::CreateIfMissing).reset();
    EXPECT_FALSE(Connection::LooksEncrypted(plain));
    {
        auto connection = Connection::Open(plain, QString(), Connection::Mode::OpenExisting);
        // Marks the file with a schema version the program does not know; opening it must fail,
        // not treat it as current.
        connection->ExecuteStatement(QStringLiteral("PRAGMA user_version = 99"));
    }
    EXPECT_THROW(Connection::Open(plain, QString(), Connection::Mode::OpenExisting), Error);

    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a database file at all, only some text");
    }
    EXPECT_THROW(Connection::Open(other, QString(), Connection::Mode::OpenExisting), Error);
    // A refused foreign file stays where it is.
    EXPECT_TRUE(QFile::exists(other));
}

TEST(ConnectionFileTest, ScratchTablesBelongToEachConnectionAndAreNeverStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KEO.mdb"));
    auto one = Connection::Open(path, QString(), Connection::Mode::CreateIfMissing);
    auto two = Connection::Open(path, QString(), Connection::Mode::OpenExisting);
    // Each connection fills a different scratch table, so both directions can be checked: what one
    // has written, the other does not see.
    one->ExecuteStatement(QStringLiteral("INSERT INTO tempfac (parent, child) VALUES (1, 2)"));
    two->ExecuteStatement(QStringLiteral("INSERT INTO workfac (factor, work1) VALUES (3, 4)"));
    EXPECT_EQ(one->QueryRows(QStringLiteral("SELECT parent FROM tempfac")).Count(), 1);
    EXPECT_EQ(two->QueryRows(QStringLiteral("SELECT parent FROM tempfac")).Count(), 0);
    EXPECT_EQ(one->QueryRows(QStringLiteral("SELECT factor FROM workfac")).Count(), 0);
    // sqlite_master lists what is stored in the file itself, while temporary tables have a list of
    // their own. Asking by tbl_name also covers indexes on these tables.
    Rows stored =
        one->QueryRows(QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name IN ('tempfac', 'workfac')"));
    EXPECT_TRUE(stored.AtEnd());
}

TEST(ConnectionFileTest, AFileOfVersionOneLosesItsStoredScratchTablesAndKeepsItsData) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KEO.mdb"));
    {
        // A file as version 1 wrote it: the scratch tables stored beside the data.
        auto connection = Connection::Open(path, QString(), Connection::Mode::CreateIfMissing);
        // The prefix main. places the tables in the file. Without it the name in the later insert
        // would find the connection's own temporary table first, as SQLite looks there before the
        // file.
        connection->ExecuteStatement(QStringLiteral("CREATE TABLE main.tempfac (parent INTEGER, child INTEGER)"));
        connection->ExecuteStatement(QStringLiteral("CREATE INDEX main.tempfac_parent ON tempfac (parent)"));
        connection->ExecuteStatement(QStringLiteral("CREATE TABLE main.workfac (factor INTEGER, work1 INTEGER)"));
        connection->ExecuteStatement(QStringLiteral("INSERT INTO main.tempfac VALUES (7, 8)"));
        connection->AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号"), 5}});
        connection->ExecuteStatement(QStringLiteral("PRAGMA user_version = 1"));
    }
    // A read-only connection cannot carry out the upgrade, so the old file is refused, and it is
    // still of version 1 for the next opening.
    EXPECT_THROW(Connection::Open(path, QString(), Connection::Mode::ReadOnly), Error);
    auto connection = Connection::Open(path, QString(), Connection::Mode::OpenExisting);
    EXPECT_EQ(connection->QueryRows(QStringLiteral("PRAGMA user_version")).Value(0).toInt(), kSchemaVersion);
    EXPECT_TRUE(
        connection->QueryRows(QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name IN ('tempfac', 'workfac')"))
            .AtEnd());
    // The stored row (7, 8) is not carried over: the name now leads to the new connection's own
    // empty scratch table, while the factor numbered 5 is kept.
    EXPECT_EQ(connection->QueryRows(QStringLiteral("SELECT parent FROM tempfac")).Count(), 0);
    EXPECT_EQ(connection->QueryRows(QStringLiteral("SELECT 要因番号 FROM 要因")).Value(0).toInt(), 5);
}

}  // namespace
}  // namespace keo::db
