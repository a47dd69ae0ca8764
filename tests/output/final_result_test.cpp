#include "output/final_result.h"
#include "output/round_results.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <limits>
#include <vector>

#include "common/common.h"
#include "common/cp932.h"
#include "common/csv.h"
#include "output/final_result_screen.h"
#include "platform/error.h"
#include "platform/file_writer.h"
#include "support/file_faults.h"
#include "support/fixture.h"
#include "support/hooked_connection.h"

namespace keo::test {
namespace {

class FinalResultTest : public ::keo::test::OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        common::g_msgTitle = QStringLiteral("最終結果");
        AddFactor(10, QStringLiteral("評価/課題"));
        Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (10, 1, 2, 3, 1)");
    }

    void AddFactor(int number, const QString& name) {
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (?, 1, ?)", {number, name});
    }
    // One level-2 row per value: evaluators 1, 2, 3 … in order.
    void AddOverallValues(int round, int factor, const QList<double>& values) {
        for (int i = 0; i < values.size(); ++i) {
            Exec(
                "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, "
                "総合評価値) "
                "VALUES (10, 10, ?, ?, ?, 1, 2, ?)",
                {factor, i + 1, round, values[i]});
        }
    }
    QString CsvPath() const { return ProgramFolder() + "/file/評価_課題.csv"; }
    // The completion message: the note on the weights, then the CSV file and the coefficients' count.
    QString Completed(int coefficients, const QString& weightsNote = QString()) const {
        return QStringLiteral(" 係数設定終了") + weightsNote +
               QStringLiteral("\nCSV ファイル：%1（係数 %2 件）")
                   .arg(QDir::toNativeSeparators(CsvPath()))
                   .arg(coefficients);
    }
    QByteArray CsvFile() const {
        QFile file(CsvPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // (要因番号, 係数値) of the task in ascending factor number.
    QList<QPair<int, double>> StoredCoefficients() {
        QList<QPair<int, double>> stored;
        db::Rows rows =
            common::Db().QueryRows("SELECT 要因番号, 係数値 FROM 総合係数 WHERE 課題番号 = 10 ORDER BY 要因番号");
        for (; !rows.AtEnd(); rows.MoveNext()) {
            stored.append({rows.Value(0).toInt(), rows.Value(1).toDouble()});
        }
        return stored;
    }
    QString Folder() const { return ProgramFolder() + "/file"; }
    // The core on the open connection: true when it stored coefficients.
    bool SetCoefficients(int task, int round, const QString& folder) {
        return !output::SetCoefficients(common::Db(), task, round, folder).coefficients.empty();
    }
};

KEO_ON_BOTH_ENGINES(FinalResultTest);

// 0.5, 0.4, 0.2 → 0.3420; equal values 1 → 1.0000; factors in ascending number whatever order the
// rows were written in; a double quote in a name doubled; the exact CP932 bytes with CR LF.
TEST_P(FinalResultTest, StoresGeometricMeansAndWritesTheCsvBytes) {
    AddFactor(300, "Y");
    AddFactor(200, QStringLiteral("品\"質"));
    AddFactor(250, "Z");
    AddOverallValues(1, 300, {0.5, 0.4, 0.2});
    AddOverallValues(1, 200, {1, 1, 1});
    AddOverallValues(1, 250, {0.3, 0.3, 0.3});

    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));

    const QList<QPair<int, double>> expected = {{200, 1.0}, {250, 0.3}, {300, 0.342}};
    EXPECT_EQ(StoredCoefficients(), expected);
    const unsigned char bytes[] = {0x22, 0x97, 0x76, 0x88, 0xf6, 0x96, 0xbc, 0x22, 0x2c, 0x22, 0x95, 0x69, 0x22, 0x22,
                                   0x8e, 0xbf, 0x22, 0x2c, 0x22, 0x5a, 0x22, 0x2c, 0x22, 0x59, 0x22, 0x0d, 0x0a, 0x22,
                                   0x8c, 0x57, 0x90, 0x94, 0x22, 0x2c, 0x31, 0x2e, 0x30, 0x30, 0x30, 0x30, 0x2c, 0x30,
                                   0x2e, 0x33, 0x30, 0x30, 0x30, 0x2c, 0x30, 0x2e, 0x33, 0x34, 0x32, 0x30, 0x0d, 0x0a};
    EXPECT_EQ(CsvFile(), QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_TRUE(messages.Shown().empty());
    // Only the file itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ(QDir(Folder()).entryList({"*.csv*", "*評価*"}, QDir::Files), QStringList{"評価_課題.csv"});
}

TEST_P(FinalResultTest, SingleEvaluatorGivesItsOwnValueRounded) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.123456});
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.1235}}));
    EXPECT_TRUE(CsvFile().endsWith("\"\x8c\x57\x90\x94\",0.1235\r\n"));
}

// A second run replaces the rows and the file; after the round has advanced the new round's values
// replace the old ones; a round without results leaves no rows and writes no file.
TEST_P(FinalResultTest, RunsReplaceRowsAndFileAndNoResultsLeavesNone) {
    AddFactor(20, "A");
    AddFactor(30, "B");
    AddOverallValues(1, 20, {0.5, 0.5});
    AddOverallValues(1, 30, {0.25, 0.25});
    AddOverallValues(2, 20, {0.8, 0.2});

    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.5}, {30, 0.25}}));

    ASSERT_TRUE(SetCoefficients(10, 2, Folder()));
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.4}}));
    EXPECT_TRUE(CsvFile().endsWith("\"\x8c\x57\x90\x94\",0.4000\r\n")) << CsvFile().toHex().constData();

    QFile::remove(CsvPath());
    EXPECT_FALSE(SetCoefficients(10, 3, Folder()));
    EXPECT_TRUE(StoredCoefficients().isEmpty());
    EXPECT_FALSE(QFile::exists(CsvPath()));
    EXPECT_TRUE(messages.Shown().empty());  // the screen or keo-batch tells the user
}

// A failing run leaves the previous rows and the previous file: an overall value of 0, a name that
// CP932 cannot hold, a file that cannot be created.
TEST_P(FinalResultTest, FailureKeepsThePreviousRowsAndFile) {
    AddFactor(20, "A");
    AddFactor(30, "B");
    AddOverallValues(1, 20, {0.5});
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    const QByteArray before = CsvFile();

    AddOverallValues(2, 20, {0.0});
    EXPECT_THROW(SetCoefficients(10, 2, Folder()), Error);
    Exec("UPDATE 評価結果 SET 総合評価値 = 0.3 WHERE 比較回数 = 2");
    AddOverallValues(2, 30, {0.3});
    Exec("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = 30", {QStringLiteral("B😀")});
    try {
        SetCoefficients(10, 2, Folder());
        ADD_FAILURE() << "stored";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("要因 0030 の要因名の 2 文字目「😀」（U+1F600）")))
            << error.what();
    }
    Exec("UPDATE 要因 SET 要因名 = 'B' WHERE 要因番号 = 30");
    ASSERT_TRUE(QFile::remove(CsvPath()));
    ASSERT_TRUE(QDir().mkdir(CsvPath()));
    EXPECT_THROW(SetCoefficients(10, 2, Folder()), Error);

    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.5}}));
    ASSERT_TRUE(QDir().rmdir(CsvPath()));
    ASSERT_TRUE(SetCoefficients(10, 2, Folder()));
    EXPECT_NE(CsvFile(), before);
}

TEST_P(FinalResultTest, TaskNameBecomesOneFileNameComponent) {
    const struct {
        QString name;
        QString component;
    } cases[] = {
        {QStringLiteral("課題"), QStringLiteral("課題")},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"../x", ".._x"},
        {QStringLiteral("行\t改\n行\x7f"), QStringLiteral("行_改_行_")},
        {"...", "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output::FileNameComponent(c.name), c.component) << c.name.toStdString();
    }
    for (const QString& refused : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(output::FileNameComponent(refused), Error) << refused.toStdString();
    }
    // The longest file name of a task, an evaluator's questionnaire "<name>_第<round>回_評価者<number>.xlsx",
    // stays within 255 bytes for every round and number: 218 bytes of name (72 kanji of 3 bytes, or
    // 218 ASCII characters) and no more.
    const struct {
        QString name;
        bool taken;
    } lengths[] = {
        {QString(72, QChar(0x8ab2)), true},     {QString(73, QChar(0x8ab2)), false},
        {QString(218, QLatin1Char('a')), true}, {QString(219, QLatin1Char('a')), false},
        {QString(109, QChar(0xe9)), true},  // é: 2 bytes each
        {QString(110, QChar(0xe9)), false},
    };
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.name.size());
        if (c.taken) {
            EXPECT_EQ(output::FileNameComponent(c.name), c.name);
            EXPECT_LE((c.name + QStringLiteral("_第32767回_評価者2147483647.xlsx")).toUtf8().size(), 255);
        } else {
            try {
                output::FileNameComponent(c.name);
                ADD_FAILURE() << "taken";
            } catch (const Error& error) {
                EXPECT_TRUE(error.Message().contains(QStringLiteral("長すぎます"))) << error.what();
            }
        }
    }
}

// A stored name that cannot be a file name (registered before names were checked) is refused
// before anything is committed: too short, or too long once the longest ending is added.
TEST_P(FinalResultTest, RefusedTaskNameChangesNothing) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5});
    Exec("INSERT INTO 総合係数 (課題番号, 要因番号, 係数値) VALUES (10, 20, 0.9)");
    for (const QString& name : {QStringLiteral(".."), QString(84, QChar(0x8ab2))}) {
        Exec("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = 10", {name});
        EXPECT_THROW(SetCoefficients(10, 1, Folder()), Error);
        EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.9}}));
        EXPECT_EQ(QDir(Folder()).entryList({"*.csv*"}, QDir::Files), QStringList());
    }
}

// The CSV file is what 総合係数 says: a missing file or one of other bytes is written from the
// table and said so, one that agrees is left alone; the writer's temporary files of the task's
// name (six letters or digits after "<name>.csv.") are removed, nothing else is; a task without
// coefficients keeps its file.
TEST_P(FinalResultTest, TheCsvIsBroughtInLineWithTheStoredCoefficients) {
    AddFactor(20, "A");
    AddFactor(21, QStringLiteral("品質"));
    const QByteArray fromTable =
        common::ToCp932(QStringLiteral("\"要因名\",\"A\",\"品質\"\r\n\"係数\",0.5000,1.2500\r\n"));
    const QStringList kept = {"評価_課題.csv.bak", "評価_課題.csv.abcdefg", "評価_課題.csv.ab-def", "他.csv.qgDlJR",
                              "評価_課題.xlsx.qgDlJR"};
    const struct {
        const char* name;
        bool rows;             // 総合係数 holds the task's two rows
        const char* file;      // the CSV before: nullptr none, "@table" the table's bytes, else these bytes
        const char* leftover;  // a temporary file before, or nullptr
        const char* said;      // a part of what is said about the CSV, or nullptr when nothing is
    } cases[] = {
        {"missing", true, nullptr, nullptr, "がなかったため、総合係数から書き出しました"},
        {"other bytes", true, "old", nullptr, "が総合係数と一致しなかったため、総合係数から書き直しました"},
        {"agrees", true, "@table", nullptr, nullptr},
        {"agrees, a leftover", true, "@table", "評価_課題.csv.qgDlJR", nullptr},
        {"old, a leftover", true, "old", "評価_課題.csv.abc123", "一致しなかった"},
        {"no rows", false, "old", "評価_課題.csv.ZZZZZZ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM 総合係数");
        if (c.rows) {
            Exec("INSERT INTO 総合係数 (課題番号, 要因番号, 係数値) VALUES (10, 21, 1.25), (10, 20, 0.5)");
        }
        QDir(Folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Folder()));
        for (const QString& name : kept) {
            platform::WriteFileWhole(Folder() + "/" + name, "keep");
        }
        const QByteArray before = c.file == nullptr                ? QByteArray()
                                  : qstrcmp(c.file, "@table") == 0 ? fromTable
                                                                   : QByteArray(c.file);
        if (c.file != nullptr) {
            platform::WriteFileWhole(CsvPath(), before);
        }
        if (c.leftover != nullptr) {
            platform::WriteFileWhole(Folder() + "/" + QString::fromUtf8(c.leftover), "half");
        }

        QStringList said = output::ReconcileCoefficientCsv(common::Db(), 10, Folder());

        EXPECT_EQ(CsvFile(), c.rows ? fromTable : before);
        QStringList expectedSaid;
        if (c.leftover != nullptr) {
            expectedSaid << QStringLiteral("書きかけのまま残っていた一時ファイル「%1」を削除しました。")
                                .arg(Folder() + "/" + QString::fromUtf8(c.leftover));
        }
        if (c.said != nullptr) {
            ASSERT_EQ(said.size(), expectedSaid.size() + 1) << said.join('\n').toStdString();
            EXPECT_TRUE(said.last().startsWith(QStringLiteral("CSVファイル「%1」").arg(CsvPath())));
            EXPECT_TRUE(said.last().contains(QString::fromUtf8(c.said))) << said.last().toStdString();
            said.removeLast();
        }
        EXPECT_EQ(said, expectedSaid);
        QStringList expectedFiles = kept;
        if (c.rows || c.file != nullptr) {
            expectedFiles << QStringLiteral("評価_課題.csv");
        }
        expectedFiles.sort();
        QStringList files = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        EXPECT_EQ(files, expectedFiles);
        for (const QString& name : kept) {
            EXPECT_EQ(FileBytes(Folder() + "/" + name), "keep") << name.toStdString();
        }
    }
}

// NaN and infinity in an evaluator's overall values are named with the evaluator and the factor,
// and nothing is stored (the file engine keeps no NaN: SQLite stores it as null).
TEST_P(FinalResultTest, NanAndInfinityAreNamedWithTheEvaluatorAndTheRow) {
    AddFactor(20, "A");
    AddFactor(30, "B");
    Exec("INSERT INTO 総合係数 (課題番号, 要因番号, 係数値) VALUES (10, 20, 0.9)");
    struct Case {
        double value;
        const char* told;
    };
    std::vector<Case> cases = {{std::numeric_limits<double>::infinity(), "無限大"},
                               {-std::numeric_limits<double>::infinity(), "負の無限大"}};
    if (GetParam() == db::Engine::Server) {
        cases.push_back({std::numeric_limits<double>::quiet_NaN(), "NaN"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        Exec("DELETE FROM 評価結果");
        AddOverallValues(1, 20, {0.5, 0.5});
        AddOverallValues(1, 30, {0.5, 0.5});
        Exec("UPDATE 評価結果 SET 総合評価値 = ? WHERE 評価者番号 = 2 AND 子要因番号 = 30", {c.value});
        try {
            SetCoefficients(10, 1, Folder());
            ADD_FAILURE() << "stored";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(),
                      QStringLiteral("評価者 002 の要因 0030 の総合評価値に数値でない値「%1」が記録されています。")
                          .arg(QString::fromUtf8(c.told)));
        }
        EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.9}}));
    }
}

TEST_P(FinalResultTest, QuoteDoublesInnerQuotes) {
    EXPECT_EQ(common::CsvQuoted(QStringLiteral("要因名")), QStringLiteral("\"要因名\""));
    EXPECT_EQ(common::CsvQuoted("a\"b\"\""), "\"a\"\"b\"\"\"\"\"");
    EXPECT_EQ(common::CsvQuoted(""), "\"\"");
}

// The screen takes the round from Label6: after the task's round has advanced, the new round's
// coefficients replace the old ones. A failure shows its text under the screen's title and keeps
// the rows.
TEST_P(FinalResultTest, ScreenRunsOnTheTasksCurrentRound) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5});
    AddOverallValues(2, 20, {0.8, 0.2});
    AddOverallValues(3, 20, {0.0});
    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Combo2, nullptr);
    EXPECT_EQ(screen->Command17, nullptr);
    EXPECT_EQ(screen->Command12->objectName(), "Command12");
    EXPECT_EQ(screen->Command12->text(), QStringLiteral("最終結果"));

    screen->Command12->click();  // no task chosen: the validator's message, nothing stored
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_TRUE(StoredCoefficients().isEmpty());

    screen->Combo1->setCurrentIndex(0);
    ASSERT_EQ(screen->Label6->text(), "1");
    messages.Clear();
    screen->Command12_Click();
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.5}}));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, Completed(1));
    EXPECT_EQ(messages.Last().icon, platform::Icon::None);
    EXPECT_EQ(messages.Last().title, QStringLiteral("最終結果"));

    // Round 2 has two coefficients: the message counts them.
    AddFactor(21, "B");
    AddOverallValues(2, 21, {0.5, 0.5});
    Exec("UPDATE 課題 SET 比較回数 = 2");
    screen->Combo1_Click();
    messages.Clear();
    screen->Command12_Click();
    const QList<QPair<int, double>> second{{20, 0.4}, {21, 0.5}};
    EXPECT_EQ(StoredCoefficients(), second);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, Completed(2));

    Exec("UPDATE 課題 SET 比較回数 = 3");
    screen->Combo1_Click();
    messages.Clear();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("0 以下"))) << messages.Last().text.toStdString();
    EXPECT_EQ(messages.Last().title, QStringLiteral("最終結果"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(StoredCoefficients(), second);

    // A round without results: the screen says so under its title and shows no completion.
    Exec("UPDATE 課題 SET 比較回数 = 4");
    screen->Combo1_Click();
    messages.Clear();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, output::kNoResultsMessage);
    EXPECT_EQ(messages.Last().title, QStringLiteral("最終結果"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_TRUE(StoredCoefficients().isEmpty());
}

// A name that a spreadsheet would run as a formula keeps an apostrophe inside its quotes; every
// other name is written as it is, also with those characters further in.
TEST_P(FinalResultTest, FormulaNamesAreWrittenAsText) {
    const struct {
        QString name;
        QString field;
    } cases[] = {
        {"=SUM(A1:A9)", "\"'=SUM(A1:A9)\""},
        {"+81", "\"'+81\""},
        {"-1", "\"'-1\""},
        {"@cmd", "\"'@cmd\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=\"a\"", "\"'=\"\"a\"\"\""},
        {"a=b-c", "\"a=b-c\""},
        {QStringLiteral("＝全角"), QStringLiteral("\"＝全角\"")},
        {" =x", "\" =x\""},
        {"'x", "\"'x\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::CsvText(c.name), c.field) << c.name.toStdString();
    }

    AddFactor(20, "=1+1");
    AddFactor(30, "B-2");
    AddOverallValues(1, 20, {0.5});
    AddOverallValues(1, 30, {0.5});
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    EXPECT_TRUE(CsvFile().startsWith("\"\x97\x76\x88\xf6\x96\xbc\",\"'=1+1\",\"B-2\"\r\n"))
        << CsvFile().toHex().constData();
}

// A file that cannot be written completely stores nothing: the previous rows and the previous
// file stay and no temporary file is left. The screen shows the error, never its completion.
TEST_P(FinalResultTest, AFailedWriteStoresNothing) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5});
    AddOverallValues(2, 20, {0.8, 0.2});
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    const QByteArray before = CsvFile();
    const QStringList entries = FolderEntries(Folder());

    {
        const FileSizeLimit limit(16);  // the CSV is longer
        QString message;
        try {
            SetCoefficients(10, 2, Folder());
        } catch (const Error& error) {
            message = error.Message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("CSVファイル「%1」に書き込めません（").arg(CsvPath())))
            << message.toStdString();
    }
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.5}}));
    EXPECT_EQ(CsvFile(), before);
    EXPECT_EQ(FolderEntries(Folder()), entries);

    Exec("UPDATE 課題 SET 比較回数 = 2");
    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    messages.Clear();
    {
        const FileSizeLimit limit(16);
        screen->Command12_Click();
    }
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains(CsvPath())) << messages.Last().text.toStdString();
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.5}}));
}

// The rename comes after the rows are committed. When it fails there, the message says that the
// coefficients are stored and the file is not; the old file is not overwritten by a half.
TEST_P(FinalResultTest, ARenameThatFailsAfterTheCommitSaysTheRowsAreStored) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5});
    AddOverallValues(2, 20, {0.8, 0.2});
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    const QByteArray before = CsvFile();

    HookedConnection hooked(common::Db());
    const QString moved = Folder() + "/old.keep";
    hooked.afterCommit = [&] {
        // The target becomes a folder that is not empty: the rename over it is refused.
        ASSERT_TRUE(QFile::rename(CsvPath(), moved));
        ASSERT_TRUE(QDir().mkpath(CsvPath() + "/inside"));
    };
    QString message;
    try {
        output::SetCoefficients(hooked, 10, 2, Folder());
    } catch (const Error& error) {
        message = error.Message();
    }
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("総合係数は保存しましたが、CSVファイルは書き込めませんでした。CSVファイル「%1」")
            .arg(CsvPath())))
        << message.toStdString();
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.4}}));
    ASSERT_TRUE(QDir(CsvPath()).removeRecursively());
    EXPECT_EQ(FileBytes(moved), before);
    EXPECT_EQ(FolderEntries(Folder()), (QStringList{QStringLiteral("errmsg.txt"), QStringLiteral("message.txt"),
                                                    QStringLiteral("old.keep"), QStringLiteral("remind.txt")}));
}

// Results computed for an earlier structure are named before the coefficients are made from them:
// the task's parent 10 has gained a third child since evaluator 1's run; evaluator 2 ran after the
// change, and a parent left with one child needs no result. いいえ (the default) stores nothing and
// writes no CSV; はい goes on.
TEST_P(FinalResultTest, ScreenAsksBeforeUsingResultsOfAnEarlierStructure) {
    for (const auto& [number, name] : {std::pair{1, "一郎"}, {2, "二郎"}}) {
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (?, ?)", {number, QString::fromUtf8(name)});
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (10, ?)", {number});
    }
    const QString link = QStringLiteral(
        "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (10, ?, ?, ?, '0')");
    const QString result = QStringLiteral(
        "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, 総合評価値) "
        "VALUES (10, ?, ?, ?, 1, 1, ?, ?)");
    for (int child : {20, 21, 22}) {
        AddFactor(child, "子");
        Exec(link, {10, child, child - 19});
    }
    AddFactor(30, "孫");
    Exec(link, {22, 30, 1});
    for (int child : {20, 21}) {  // evaluator 1: the two children of before
        Exec(result, {10, child, 1, 1, 0.5});
        Exec(result, {10, child, 1, 2, 0.5});
    }
    for (int child : {20, 21, 22}) {  // evaluator 2: the structure of now
        Exec(result, {10, child, 2, child == 22 ? 0 : 1, 0.3});
        Exec(result, {10, child, 2, 2, 0.3});
    }
    Exec(result, {22, 30, 2, 1, 0.3});
    EXPECT_EQ(output::WithResultsOfAnEarlierStructure(common::Db(), 10, 1),
              (std::vector<output::EvaluatorName>{{1, QStringLiteral("一郎")}}));
    EXPECT_TRUE(output::WithResultsOfAnEarlierStructure(common::Db(), 10, 1, {2}).empty());
    // Asked about some evaluators, it names those of them with results of before, each once, and
    // passes over one without results (3).
    const std::vector<std::pair<std::vector<qint32>, std::vector<output::EvaluatorName>>> asked = {
        {{1}, {{1, QStringLiteral("一郎")}}},
        {{2, 1, 1}, {{1, QStringLiteral("一郎")}}},
        {{3}, {}},
        {{3, 2}, {}},
    };
    for (const auto& [among, named] : asked) {
        EXPECT_EQ(output::WithResultsOfAnEarlierStructure(common::Db(), 10, 1, among), named)
            << "among " << among.size() << " evaluators, the first " << among.front();
    }

    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    messages.Clear();
    messages.AnswerNo();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("次の評価者の評価結果は、要因構成が変更される前に計算されたものです。\n"
                             "1:一郎\n評価計算をやり直さずに続けますか？"));
    EXPECT_TRUE(StoredCoefficients().isEmpty());
    EXPECT_FALSE(QFile::exists(CsvPath()));

    messages.Clear();
    messages.AnswerYes();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_FALSE(StoredCoefficients().isEmpty());
    EXPECT_TRUE(QFile::exists(CsvPath()));
}

// Coefficients from fewer evaluators than assigned are asked for first, naming the evaluators
// without results: No stores nothing, Yes goes on with the evaluators that have results.
TEST_P(FinalResultTest, ScreenAsksBeforeGoingOnWithoutAssignedEvaluators) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5, 0.2});  // evaluators 1 and 2
    for (const auto& [number, name] : {std::pair{1, "一郎"}, {2, "二郎"}, {3, "三郎"}, {5, "五郎"}}) {
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (?, ?)", {number, QString::fromUtf8(name)});
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (10, ?)", {number});
    }
    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    ASSERT_NE(screen, nullptr);
    screen->Combo1->setCurrentIndex(0);
    messages.Clear();

    messages.AnswerNo();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("3:三郎、5:五郎"))) << messages.Last().text.toStdString();
    EXPECT_FALSE(messages.Last().text.contains(QStringLiteral("一郎")));
    EXPECT_TRUE(StoredCoefficients().isEmpty());
    EXPECT_FALSE(QFile::exists(CsvPath()));

    messages.Clear();
    messages.AnswerYes();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Last().text, Completed(1));
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.3162}}));

    // With every assigned evaluator's results there is nothing to ask.
    for (int evaluator : {3, 5}) {
        Exec(
            "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, 総合評価値) "
            "VALUES (10, 10, 20, ?, 1, 1, 2, 0.1)",
            {evaluator});
    }
    messages.Clear();
    screen->Command12_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, Completed(1));
}

// The coefficient is the weighted geometric mean (Π vᵢ^wᵢ)^(1/Σwᵢ) by 課題評価者.重み, worked by
// hand: 0.5, 0.4, 0.2 with weights 2, 1, 1 give (0.25 · 0.4 · 0.2)^(1/4) = 0.02^(1/4) = 0.3761;
// weights 0.5, 1, 3 give (0.5^0.5 · 0.4 · 0.2³)^(1/4.5) = 0.2583. Weights of 1, stored or never
// set, give the plain mean's file byte for byte; the screen names the weights other than 1.
TEST_P(FinalResultTest, EvaluatorWeightsGiveTheWeightedGeometricMean) {
    AddFactor(20, "A");
    AddOverallValues(1, 20, {0.5, 0.4, 0.2});
    Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (1, '山田'), (2, '佐藤'), (3, '鈴木')");
    Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号, 役割) VALUES (10, 1, ''), (10, 2, ''), (10, 3, '')");
    ASSERT_TRUE(SetCoefficients(10, 1, Folder()));
    const QByteArray plain = CsvFile();
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.342}}));

    const struct {
        double w1, w2, w3;
        double stored;
        const char* line;
        const char* note;
    } cases[] = {
        {1, 1, 1, 0.342, ",0.3420\r\n", ""},
        {2, 1, 1, 0.3761, ",0.3761\r\n", "001 山田 2"},
        {0.5, 1, 3, 0.2583, ",0.2583\r\n", "001 山田 0.5、003 鈴木 3"},
    };
    auto* screen = Show<output::最終結果>(QStringLiteral("最終結果"));
    screen->Combo1->setCurrentIndex(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        Exec("UPDATE 課題評価者 SET 重み = ? WHERE 評価者番号 = 1", {c.w1});
        Exec("UPDATE 課題評価者 SET 重み = ? WHERE 評価者番号 = 2", {c.w2});
        Exec("UPDATE 課題評価者 SET 重み = ? WHERE 評価者番号 = 3", {c.w3});
        messages.Clear();
        screen->Command12_Click();
        EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, c.stored}}));
        EXPECT_TRUE(CsvFile().endsWith(c.line)) << CsvFile().toStdString();
        ASSERT_EQ(messages.Shown().size(), 1u);
        const QString note = QString::fromUtf8(c.note);
        EXPECT_EQ(messages.Last().text,
                  Completed(1, note.isEmpty() ? QString() : QStringLiteral("\n評価者の重み（1 以外）: ") + note));
        if (note.isEmpty()) {
            EXPECT_EQ(CsvFile(), plain);
        }
    }

    // A stored weight that is no positive number stops the run and keeps the last coefficients.
    Exec("UPDATE 課題評価者 SET 重み = 0 WHERE 評価者番号 = 2");
    EXPECT_THROW(SetCoefficients(10, 1, Folder()), Error);
    EXPECT_EQ(StoredCoefficients(), (QList<QPair<int, double>>{{20, 0.2583}}));
}

}  // namespace
}  // namespace keo::test
