#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/cp932.h"
#include "platform/error.h"
#include "support/file_faults.h"

namespace keo::common {
namespace {

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error.Message();
    }
    return QString();
}

TEST(Cp932Test, EncodesAndDecodesJapaneseText) {
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"abc", QByteArray("abc")},    {"評価", QByteArray("\x95\x5d\x89\xbf")},
        {"ｱ", QByteArray("\xb1")},     {"ソ表", QByteArray("\x83\x5c\x95\x5c")},  // trail byte 0x5C is not a backslash
        {"①", QByteArray("\x87\x40")}, {"", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ToCp932(text), c.bytes) << c.text;
        EXPECT_EQ(FromCp932(c.bytes), text) << c.text;
        EXPECT_EQ(Cp932Length(text), c.bytes.size()) << c.text;
    }
}

TEST(Cp932Test, ACharacterOutsideCp932IsAnErrorNamingIt) {
    EXPECT_EQ(Cp932Length(QStringLiteral("a😀")), -1);
    EXPECT_EQ(Cp932Length(QStringLiteral("한")), -1);
    const QString message = ErrorOf([] { ToCp932(QStringLiteral("評価한")); });
    EXPECT_TRUE(message.contains(QStringLiteral("「한」"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("U+D55C"))) << message.toStdString();
}

TEST(Cp932Test, BytesThatAreNotCp932AreAnError) {
    for (const QByteArray& bytes :
         {QByteArray("\x95"), QByteArray("ab\x85\x40"), QByteArray("\xa0"), QByteArray("\x81\x0a")}) {
        EXPECT_THROW(FromCp932(bytes), Error) << bytes.toHex().toStdString();
    }
}

TEST(Cp932Test, ReadsLinesWithCrLfOrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    WriteBytes(path, QByteArray("\x95\x5d\x89\xbf\r\nsecond\n\r\nlast"));
    EXPECT_EQ(ReadCp932Lines(path),
              (QStringList{QStringLiteral("評価"), QStringLiteral("second"), QString(), QStringLiteral("last")}));
    WriteBytes(path, QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(ReadCp932Lines(path), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    WriteBytes(path, QByteArray());
    EXPECT_EQ(ReadCp932Lines(path), QStringList());
}

TEST(Cp932Test, ReadingABadFileNamesTheFileAndLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    WriteBytes(path, QByteArray("ok\r\nok\r\nbad\x85\x40\r\n"));
    const QString message = ErrorOf([&] { ReadCp932Lines(path); });
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("3 行目"))) << message.toStdString();

    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const QString missingMessage = ErrorOf([&] { ReadCp932Lines(missing); });
    EXPECT_TRUE(missingMessage.contains(missing)) << missingMessage.toStdString();
}

TEST(Cp932Test, WritesLinesWithCrLfAndKeepsTheOldFileOnAnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    WriteCp932Lines(path, {QStringLiteral("課題,1"), QString(), QStringLiteral("ｶﾅ")});
    EXPECT_EQ(ReadBytes(path), QByteArray("\x89\xdb\x91\xe8,1\r\n\r\n\xb6\xc5\r\n"));
    EXPECT_EQ(ReadCp932Lines(path), (QStringList{QStringLiteral("課題,1"), QString(), QStringLiteral("ｶﾅ")}));

    const QString message = ErrorOf([&] { WriteCp932Lines(path, {QStringLiteral("ok"), QStringLiteral("x😀")}); });
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("2 行目"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("U+1F600"))) << message.toStdString();
    EXPECT_EQ(ReadBytes(path), QByteArray("\x89\xdb\x91\xe8,1\r\n\r\n\xb6\xc5\r\n"));

    const QString noFolder = dir.filePath(QStringLiteral("none/out.csv"));
    EXPECT_FALSE(ErrorOf([&] { WriteCp932Lines(noFolder, {QStringLiteral("a")}); }).isEmpty());

    // A file that cannot grow: an error naming the file, the old content stays, nothing is left.
    {
        const test::FileSizeLimit limit(64);
        const QString full = ErrorOf([&] { WriteCp932Lines(path, QStringList(20, QStringLiteral("評価値,1"))); });
        EXPECT_TRUE(full.contains(QDir::toNativeSeparators(path))) << full.toStdString();
        EXPECT_TRUE(full.contains(QStringLiteral("上限"))) << full.toStdString();
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("\x89\xdb\x91\xe8,1\r\n\r\n\xb6\xc5\r\n"));
    EXPECT_EQ(test::FolderEntries(dir.path()), QStringList{QStringLiteral("out.csv")});
}

}  // namespace
}  // namespace keo::common
