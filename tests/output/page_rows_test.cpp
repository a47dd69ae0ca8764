#include "output/page_rows.h"

#include <gtest/gtest.h>

namespace keo::output {
namespace {

// A note wider than the page is broken into lines that each fit, nothing lost or doubled, with a
// closing mark kept at the end of the line before; one that fits stays one line.
TEST(PageRowsTest, ANoteWiderThanThePageIsBrokenIntoLinesThatFit) {
    struct Case {
        QString text;
        double width;  // millimetres: 1.5 a half-width column
        QStringList lines;
    };
    const Case cases[] = {
        {QStringLiteral("合計は 1 になりません。"), 195, {QStringLiteral("合計は 1 になりません。")}},
        {QString(), 195, {QString()}},
        // Six columns: three kanji a line.
        {QStringLiteral("優先度集約判断"),
         9,
         {QStringLiteral("優先度"), QStringLiteral("集約判"), QStringLiteral("断")}},
        // The 。 that would open a line stays with the line before.
        {QStringLiteral("幾何平。判断（組）"),
         9,
         {QStringLiteral("幾何平。"), QStringLiteral("判断（"), QStringLiteral("組）")}},
        // Half-width text counts one column a character.
        {QStringLiteral("abcdefgh"), 4.5, {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("gh")}},
        // A character wider than the line still goes, one a line, and a pair of surrogates stays whole.
        {QStringLiteral("字\U0001F600"), 1.5, {QStringLiteral("字"), QStringLiteral("\U0001F600")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList lines = WrapToWidth(c.text, c.width);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(lines.join(QString()), c.text);
    }
}

// The longest note of 合意度分析 fits the page between its margins once broken.
TEST(PageRowsTest, TheLongestConsensusNoteFitsBetweenTheMargins) {
    const QString note = QStringLiteral(
        "優先度集約: 各評価者の分配合成（合計 1）の幾何平均。判断集約: 一対比較の幾何平均から固有ベクトル（未設定"
        "の比較は、その組を比較した評価者だけの幾何平均）。");
    const double width = page_rows::kRight - page_rows::kLeft;
    ASSERT_GT(TextWidth(note), width) << "the note no longer needs breaking";
    const QStringList lines = WrapToWidth(note, width);
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_LE(TextWidth(line), width + 2 * page_rows::kColumnWidth) << line.toStdString();
    }
}

}  // namespace
}  // namespace keo::output
