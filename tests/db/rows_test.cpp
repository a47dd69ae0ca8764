#include <gtest/gtest.h>

#include <limits>

#include "db/rows.h"
#include "platform/error.h"

namespace keo::db {
namespace {

// What a column of a result gives back, value and type, however its kinds follow one another: the
// narrow storage widens on the first value that needs it without changing the values before.
TEST(RowsTest, EveryValueComesBackAsItWasAddedWhateverTheColumnHeldBefore) {
    const qint64 wide = qint64{1} << 40;
    const std::vector<std::vector<QVariant>> columns = {
        {QVariant(), qlonglong(1), qlonglong(-7)},                  // nulls first, then narrow
        {qlonglong(3), qlonglong(wide), qlonglong(-2147483648LL)},  // narrow, then wide
        {qlonglong(3), 2.5, QVariant()},                            // an integer, then a real
        {0.1, qlonglong(std::numeric_limits<qint64>::max()), QStringLiteral("x")},
        {QStringLiteral("あ"), QVariant(), QByteArray("\0b", 2)},
        {QVariant(), QVariant(), QVariant()},
    };
    // Enough rows to pass a block of storage, each column repeating its three values.
    constexpr int kRows = 40000;
    QStringList names;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        names << QStringLiteral("c%1").arg(c);
    }
    Rows rows(names);
    for (int r = 0; r < kRows; ++r) {
        for (const auto& column : columns) {
            const QVariant& value = column[static_cast<std::size_t>(r % 3)];
            if (value.isNull()) {
                rows.AddNull();
            } else if (value.typeId() == QMetaType::LongLong) {
                rows.AddInteger(value.toLongLong());
            } else if (value.typeId() == QMetaType::Double) {
                rows.AddReal(value.toDouble());
            } else if (value.typeId() == QMetaType::QString) {
                rows.AddText(value.toString());
            } else {
                rows.AddBlob(value.toByteArray());
            }
        }
        rows.EndRow();
    }
    ASSERT_EQ(rows.Count(), kRows);
    for (int r = 0; !rows.AtEnd(); rows.MoveNext(), ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QVariant& expected = columns[c][static_cast<std::size_t>(r % 3)];
            const QVariant actual = rows.Value(static_cast<int>(c));
            ASSERT_EQ(actual.isNull(), expected.isNull()) << "row " << r << " column " << c;
            if (!expected.isNull()) {
                ASSERT_EQ(actual.typeId(), expected.typeId()) << "row " << r << " column " << c;
                ASSERT_EQ(actual, expected) << "row " << r << " column " << c;
            }
        }
    }
    rows.MoveFirst();
    EXPECT_EQ(rows.Value(QStringLiteral("C1")), QVariant(qlonglong(3)));  // a folded name matches too
    rows.Close();
    EXPECT_TRUE(rows.AtEnd());
}

TEST(RowsTest, ARowOfTheWrongWidthIsRefused) {
    Rows rows({QStringLiteral("a"), QStringLiteral("b")});
    rows.AddInteger(1);
    EXPECT_THROW(rows.EndRow(), Error);
    Rows other({QStringLiteral("a")});
    other.AddInteger(1);
    EXPECT_THROW(other.AddInteger(2), Error);
}

}  // namespace
}  // namespace keo::db
