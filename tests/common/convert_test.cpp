/*
 * Fixes in tables of examples how text is read as numbers and dates and how numbers and dates are
 * written as text. Reading takes full-width characters as well as ASCII ones. A number too large
 * for its target throws an Error that names the value, while text that is no date gives an empty
 * optional. The tests share no state, so a new case is simply a new row.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <cmath>
#include <limits>
#include <optional>

#include "common/convert.h"
#include "platform/error.h"

namespace keo::common {
namespace {

// The whole text must be a number, apart from blanks around it, the full-width blank included.
// Both the mantissa and a started exponent need a digit, so ".5" and "5." pass while "." and "1e"
// do not.
TEST(NumericTest, AcceptsNumbersAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"12", true},   {" 12 ", true},     {"\t-3\t", true},   {"+4", true},      {"3.5", true},
        {".5", true},   {"5.", true},       {"1e3", true},      {"1E-3", true},    {"-2.5e+2", true},
        {"１２", true}, {"－３．５", true}, {"＋１Ｅ２", true}, {"　７　", true},  {"", false},
        {" ", false},   {".", false},       {"-", false},       {"+.", false},     {"1e", false},
        {"e3", false},  {"1.2.3", false},   {"12a", false},     {"a12", false},    {"1 2", false},
        {"--1", false}, {"1e3.5", false},   {"12:名前", false}, {"１２ａ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumeric(QString::fromUtf8(c.text)), c.numeric) << c.text;
    }
}

// ＡＢ stays wide because these letters do not occur in a number, while ｅ can start an exponent and
// is narrowed.
TEST(NumericTest, NarrowsOnlyTheNumberCharacters) {
    EXPECT_EQ(NarrowNumberText(QStringLiteral("－１２．５ｅ＋３ＡＢ名")), QStringLiteral("-12.5e+3ＡＢ名"));
}

// Reading stops where the text ceases to be a number, and what came before counts: "2e+" gives 2
// because the exponent has no digits, and "1,000" gives 1 because the comma ends it. Text without
// a leading number gives 0 and no error.
TEST(LeadingNumberTest, TakesAsMuchOfANumberAsTheTextHolds) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"12:名前", 12},  {" 3.5abc", 3.5}, {"abc", 0},       {"", 0},    {"   ", 0},   {"-7", -7},
        {"+2.25", 2.25},  {".5x", 0.5},     {"1e3kg", 1000},  {"2e", 2},  {"2e+", 2},   {"1.5.2", 1.5},
        {"１２：名", 12}, {"　－４", -4},   {"0003:氏名", 3}, {"- 5", 0}, {"1,000", 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

// The text is a well-formed number, but a double ends near 1.8e308, so it must be reported and not
// turned into infinity.
TEST(LeadingNumberTest, AValueBeyondDoubleIsAnOverflow) {
    try {
        LeadingNumber(QStringLiteral("1e999"));
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("オーバーフローしました（1e999 は数値として大きすぎます）。"));
    }
}

// Halves go to the even side, so 2.5 gives 2 and 3.5 gives 4.
TEST(RoundingTest, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        qint32 rounded;
    };
    const Case cases[] = {{0.5, 0},   {1.5, 2},        {2.5, 2},         {3.5, 4},          {-0.5, 0},
                          {-1.5, -2}, {-2.5, -2},      {2.4, 2},         {2.6, 3},          {-2.6, -3},
                          {7, 7},     {0.49999999, 0}, {32767.4, 32767}, {-32768.5, -32768}};
    for (const Case& c : cases) {
        // Both functions run on each value, so a row added to this table has to fit into 16 bits.
        // -32768.5 still does, because it rounds to the even -32768.
        EXPECT_EQ(ToInt32(c.value), c.rounded) << c.value;
        EXPECT_EQ(ToInt16(c.value), c.rounded) << c.value;
    }
    EXPECT_EQ(ToInt32(2147483647.4), 2147483647);
    // The smallest value is written as a difference because 2147483648 does not fit into an int
    // literal.
    EXPECT_EQ(ToInt32(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(ToInt32(40000), 40000);
}

TEST(RoundingTest, ValuesOutsideTheRangeAreAnOverflowThatNamesTheValue) {
    struct Case {
        bool sixteenBits;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {true, 32767.5, "オーバーフローしました（32767.5 は -32768 から 32767 までの範囲を超えています）。"},
        {true, 32768.0, "オーバーフローしました（32768 は -32768 から 32767 までの範囲を超えています）。"},
        {true, -32769.0, "オーバーフローしました（-32769 は -32768 から 32767 までの範囲を超えています）。"},
        {true, -32768.6, "オーバーフローしました（-32768.6 は -32768 から 32767 までの範囲を超えています）。"},
        {true, 1e300, "オーバーフローしました（1e+300 は -32768 から 32767 までの範囲を超えています）。"},
        {true, std::nan(""), "オーバーフローしました（nan は数値として扱えません）。"},
        {false, 2147483647.5,
         "オーバーフローしました（2147483647.5 は -2147483648 から 2147483647 までの範囲を超えています）。"},
        {false, 2147483648.0,
         "オーバーフローしました（2147483648 は -2147483648 から 2147483647 までの範囲を超えています）。"},
        {false, -2147483649.0,
         "オーバーフローしました（-2147483649 は -2147483648 から 2147483647 までの範囲を超えています）。"},
        {false, std::numeric_limits<double>::infinity(), "オーバーフローしました（inf は数値として扱えません）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            // The results are dropped on purpose, since only the thrown error counts here.
            if (c.sixteenBits) {
                ToInt16(c.value);
            } else {
                ToInt32(c.value);
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.message));
        }
    }
}

// Halves go away from zero here, unlike in ToInt32: 8.5 with "0000" gives 0009. Rounding goes by
// the decimal digits, for 2.675 is stored slightly below that value and must still give 2.68.
// Zeros in a format are a minimum width, # drops trailing zeros but leaves the point, as in "1.",
// and a value that rounds to zero loses its minus sign.
TEST(FormatNumberTest, WritesTheProgramsFormats) {
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {7, "0000", "0007"},
        {12345, "0000", "12345"},
        {0, "0000", "0000"},
        {-12, "0000", "-0012"},
        {7.5, "0000", "0008"},
        {8.5, "0000", "0009"},
        {5, "000", "005"},
        {1, "0.####", "1."},
        {0.5, "0.####", "0.5"},
        {0, "0.####", "0."},
        {1.23456, "0.####", "1.2346"},
        {0.33333333, "0.####", "0.3333"},
        {-0.25, "0.####", "-0.25"},
        {0.99996, "0.####", "1."},
        {1, "#0.####", "1."},
        {0.5, "#0.####", "0.5"},
        {12.125, "#0.####", "12.125"},
        {0.00005, "0.0000", "0.0001"},
        {-0.00005, "0.0000", "-0.0001"},
        {0.00004, "0.0000", "0.0000"},
        {-0.00004, "0.0000", "0.0000"},
        {1, "0.0000", "1.0000"},
        {1.0 / 3.0, "0.0000", "0.3333"},
        {2.675, "0.00", "2.68"},
        {1.005, "0.00", "1.01"},
        {9.99995, "#0.0000", "10.0000"},
        {0.1, "#0.0000", "0.1000"},
        {0, "##0", "0"},
        {42.5, "##0", "43"},
        {1234, "##0", "1234"},
        {1e20, "0000", "100000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.value << " " << c.format;
    }
}

TEST(FormatNumberTest, RefusesAnUnknownFormat) {
    EXPECT_THROW(FormatNumber(1, QStringLiteral("yyyy")), Error);
    EXPECT_THROW(FormatNumber(1, QString()), Error);
}

// The blank stands where a minus sign would. At most 15 significant digits are written, as 1/3
// shows, and very small or large values switch to an exponent: 0.0001 is still written out,
// 0.00001 becomes 1E-05.
TEST(StrNumberTest, PutsOneBlankBeforeANumberThatIsNotNegative) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {12, " 12"},
        {-3, "-3"},
        {0, " 0"},
        {0.5, " 0.5"},
        {-0.25, "-0.25"},
        {100, " 100"},
        {3.75, " 3.75"},
        {1.0 / 3.0, " 0.333333333333333"},
        {0.0001, " 0.0001"},
        {0.00001, " 1E-05"},
        {1e20, " 1E+20"},
        {-1.5e-7, "-1.5E-07"},
        {123456789012345, " 123456789012345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrNumber(c.value), QString::fromUtf8(c.text)) << c.value;
    }
}

TEST(DateTest, FormatsAndParsesDates) {
    EXPECT_EQ(FormatDate(QDate(2026, 1, 5)), QStringLiteral("2026/01/05"));
    EXPECT_EQ(FormatDate(QDate()), QString());

    struct Case {
        const char* text;
        QDate date;
    };
    // An invalid QDate marks text that must be refused. The year needs four digits, both
    // separators must be the same, and a time may follow; it is checked, so 24:00 is refused, and
    // then dropped.
    const Case cases[] = {
        {"2005/3/7", QDate(2005, 3, 7)},
        {"2005/03/07", QDate(2005, 3, 7)},
        {"2005-3-7", QDate(2005, 3, 7)},
        {" 2005/12/31 ", QDate(2005, 12, 31)},
        {"2005/12/31 9:05", QDate(2005, 12, 31)},
        {"2005-12-31 23:59:59", QDate(2005, 12, 31)},
        {"２００５／３／７", QDate(2005, 3, 7)},
        {"2004/2/29", QDate(2004, 2, 29)},
        {"2005/13/40", QDate()},
        {"2005/2/29", QDate()},
        {"2005/0/1", QDate()},
        {"abc", QDate()},
        {"2005/3/x", QDate()},
        {"2005/3-7", QDate()},
        {"05/3/7", QDate()},
        {"2005/3/7 24:00", QDate()},
        {"2005/3/7 10:60", QDate()},
        {"2005/3/7x", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> parsed = ParseDate(QString::fromUtf8(c.text));
        if (c.date.isValid()) {
            // An ASSERT, because the next line reads the optional, which is undefined when it is
            // empty.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.date) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

}  // namespace
}  // namespace keo::common
