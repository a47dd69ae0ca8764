#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include "common/text.h"

namespace keo::common {
namespace {

TEST(WidthTest, ConvertsBetweenHalfAndFullWidth) {
    struct Case {
        const char* half;
        const char* full;
    };
    const Case cases[] = {
        {"abc", "ａｂｃ"},    {"AB12", "ＡＢ１２"}, {"a b", "ａ　ｂ"},
        {"(#%)", "（＃％）"}, {"ｱｲｳ", "アイウ"},    {"漢字", "漢字"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToFullWidth(QString::fromUtf8(c.half)), QString::fromUtf8(c.full)) << c.half;
    }
    EXPECT_EQ(ToHalfWidth(QStringLiteral("ＡＢ１２　ａ（＃）")), QStringLiteral("AB12 a(#)"));
    EXPECT_EQ(ToHalfWidth(QStringLiteral("漢字")), QStringLiteral("漢字"));
}

TEST(FitWidthTest, CutsOrPadsToTheWidth) {
    struct Case {
        const char* text;
        int width;
        bool wide;
        const char* fitted;
    };
    const Case cases[] = {
        {"abc", 20, true, "ａｂｃ　　　　　　　"},
        {"情報システム部門の担当者", 20, true, "情報システム部門の担"},
        {"ＡＢ", 4, false, "AB  "},
        {"abcdefghij", 20, true, "ａｂｃｄｅｆｇｈｉｊ"},
        {"abc", 7, true, "ａｂｃ"},
        {"abcd", 7, true, "ａｂｃ"},
        {"a b", 8, true, "ａ　ｂ　"},
        {"", 4, true, "　　"},
        {"", 3, false, "   "},
        {"ａｂｃｄｅ", 3, false, "abc"},
        {"abc", 3, false, "abc"},
        {"abc", 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitWidth(QString::fromUtf8(c.text), c.width, c.wide), QString::fromUtf8(c.fitted))
            << c.text << " " << c.width << " " << c.wide;
    }
}

TEST(RightAlignTest, PadsOnTheLeftOrKeepsTheLeftPart) {
    struct Case {
        const char* text;
        int width;
        const char* aligned;
    };
    const Case cases[] = {
        {"5", 4, "   5"}, {"12345", 4, "1234"}, {"1234", 4, "1234"},
        {"", 2, "  "},    {"名前", 3, " 名前"}, {"007", 4, " 007"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RightAlign(QString::fromUtf8(c.text), c.width), QString::fromUtf8(c.aligned)) << c.text;
    }
}

TEST(NullTest, NullToZeroAndNullToEmpty) {
    EXPECT_EQ(NullToZero(QVariant()), QVariant(0));
    EXPECT_EQ(NullToZero(QVariant(QString())), QVariant(0));
    EXPECT_EQ(NullToZero(QVariant(QStringLiteral(""))), QVariant(0));
    EXPECT_EQ(NullToZero(QVariant(7)), QVariant(7));
    EXPECT_EQ(NullToZero(QVariant(QStringLiteral(" "))), QVariant(QStringLiteral(" ")));
    EXPECT_EQ(NullToZero(QVariant(2.5)), QVariant(2.5));

    EXPECT_EQ(NullToEmpty(QVariant()), QString());
    EXPECT_EQ(NullToEmpty(QVariant(qlonglong(3))), QStringLiteral("3"));
    EXPECT_EQ(NullToEmpty(QVariant(QStringLiteral("名"))), QStringLiteral("名"));
}

TEST(IsBlankTest, HalfAndFullWidthSpacesAndTabsOnly) {
    for (const QChar c : QStringLiteral(" \t　")) {
        EXPECT_TRUE(IsBlank(c)) << static_cast<int>(c.unicode());
    }
    // No-break space, newline, CR and the half-width katakana middle dot are text.
    for (const QChar c : QStringLiteral("\u00A0\n\r･a0")) {
        EXPECT_FALSE(IsBlank(c)) << static_cast<int>(c.unicode());
    }
}

TEST(TrimBlanksTest, RemovesHalfAndFullWidthBlanksAndTabsAround) {
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t　a b　 ")), QStringLiteral("a b"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("　 ")), QString());
    EXPECT_EQ(TrimBlanks(QStringLiteral("x")), QStringLiteral("x"));
}

}  // namespace
}  // namespace keo::common
