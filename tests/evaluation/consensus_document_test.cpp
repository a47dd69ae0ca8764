#include "evaluation/consensus_document.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "common/common.h"
#include "common/convert.h"
#include "common/cp932.h"
#include "consensus_data.h"
#include "evaluation/consensus_analysis_screen.h"
#include "evaluation/consensus_judgment_simulation.h"
#include "output/final_result.h"
#include "output/output_frame.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/services.h"
#include "support/file_faults.h"

namespace keo::test {
namespace {

using evaluation::ConsensusAnalysis;

class ConsensusDocumentTest : public OnBothEngines<ConsensusDataTest> {
  protected:
    void SetUp() override {
        // The print and CSV tests open no screen, so the global message title is given here, once
        // the base fixture is ready.
        ConsensusDataTest::SetUp();
        common::g_msgTitle = evaluation::kConsensusAnalysisTitle;
    }
    // Analyses round 1 of task 1 from the database at each call, so a row changed with Exec shows
    // in the next analysis. The CSV test relies on this when it renames factors between two
    // writes.
    ConsensusAnalysis Analyse() { return evaluation::AnalyseConsensus(common::Db(), 1, 1); }
    // Covers the PDF device alone. Tests that also print on paper ask printers for kPaperDevice
    // themselves.
    const std::vector<PrintedDocument>& Documents() { return printers->Get(kPdfDevice).Documents(); }
    // The texts of every line of the documents whose first text is first.
    QList<QStringList> LinesStartingWith(const QString& first) {
        // The whole first text has to match, not its beginning: "0001" finds a table row but not
        // the chart row "0001 二基準". Several tables may have a row with the same first text, hence
        // a list of lines and not a single one.
        QList<QStringList> found;
        for (const PrintedDocument& document : Documents()) {
            for (const auto& [y, texts] : Lines(document)) {
                if (!texts.isEmpty() && texts[0] == first) {
                    found << texts;
                }
            }
        }
        return found;
    }
    QStringList CsvLines(const QString& path) {
        QFile file(path);
        // EXPECT and not ASSERT, as a function that returns a value cannot use ASSERT. A file that
        // does not open reads as empty and gives a list of one empty text, which the caller's
        // check of the line count then stops.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return common::FromCp932(file.readAll()).split(QStringLiteral("\r\n"));
    }

    output::OutputFrame frame;
};
KEO_ON_BOTH_ENGINES(ConsensusDocumentTest);

TEST_P(ConsensusDocumentTest, TablesShowTheWorkedExample) {
    TwoCriteriaJudgedAlike();
    evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), Analyse(), platform::AppClock().Today());

    ASSERT_GE(Documents().size(), 1u);
    const PrintedDocument& page = Documents()[0];
    EXPECT_EQ(page.name, QStringLiteral("合意度分析 0001"));
    EXPECT_EQ(page.TextAt(35, 5), QStringLiteral("合意度分析"));
    EXPECT_EQ(page.TextAt(85, 5), QStringLiteral("二基準（1回）"));
    EXPECT_EQ(page.TextAt(135, 13), QStringLiteral("2026/12/18"));
    EXPECT_EQ(page.TextAt(165, 13), QStringLiteral(" 1"));
    const struct {
        const char* first;
        QStringList row;
    } rows[] = {
        {"0001", {"0001", "二基準", "2", "2", "100.0", "非常に高い", "―", "―"}},
        {"1.0000", {"1.0000", "2", "2"}},
        {"0021", {"0021", "A", "1.1250", "1", "0.6000", "1", "0.6000", "1"}},
        {"0011", {"0011", "C1", "0.6667", "-0.1667", "0.5000", "0022", "B"}},
        {"0012", {"0012", "C2", "0.3333", "+0.1667", "0.5000", "0022", "B"}},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(LinesStartingWith(QString::fromUtf8(r.first)).contains(r.row)) << r.first;
    }
}

// The bars stand for the aggregated individual priorities 0.6 and 0.4 from one origin; both
// evaluators' marks sit at the ends of the bars, as they judge alike. Alike, they also leave the
// bootstrap's intervals without width: each interval's ends and its square at the bar's end.
TEST_P(ConsensusDocumentTest, ChartsAreDrawnWithLinesAndBoxes) {
    TwoCriteriaJudgedAlike();
    evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), Analyse(), platform::AppClock().Today());
    std::vector<PrintOp> bars, squares, uprights;
    for (const PrintedDocument& document : Documents()) {
        for (const PrintOp& op : document.ops) {
            if (op.kind == PrintOp::Kind::Box) {
                (op.y2 - op.y > 2 ? bars : squares).push_back(op);
            } else if (op.kind == PrintOp::Kind::Line && op.x == op.x2) {
                uprights.push_back(op);
            }
        }
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].x, bars[1].x);
    EXPECT_LT(bars[0].y, bars[1].y);
    EXPECT_NEAR((bars[0].x2 - bars[0].x) / (bars[1].x2 - bars[1].x), 0.6 / 0.4, 1e-4);
    for (const PrintOp& box : bars) {
        int marks = 0;
        for (const PrintOp& line : uprights) {
            marks += std::abs(line.x - box.x2) < 1e-9 && line.y < box.y && line.y2 > box.y2 ? 1 : 0;
        }
        EXPECT_EQ(marks, 2);
    }
    ASSERT_EQ(squares.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const double centre = (squares[i].x + squares[i].x2) / 2;
        const double middle = (squares[i].y + squares[i].y2) / 2;
        EXPECT_NEAR(centre, bars[i].x2, 1e-9) << i;
        int ends = 0;
        for (const PrintOp& line : uprights) {
            ends += std::abs(line.x - centre) < 1e-9 && line.y < middle && line.y2 > middle ? 1 : 0;
        }
        EXPECT_EQ(ends, 2) << i;
    }
    // S* of 100 % in round 1: the round's number at the right end of the scale (kept inside its
    // frame), in the row of the parent; the scale runs from 99.9 to 100 %.
    for (const PrintedDocument& page : Documents()) {
        for (const PrintOp& op : page.ops) {
            if (op.kind == PrintOp::Kind::Text && op.text == QStringLiteral("0001 二基準")) {
                EXPECT_EQ(page.TextAt(195 - 1.5, op.y - 0.7), "1");
            }
        }
    }
    EXPECT_EQ(LinesStartingWith(QStringLiteral("0001 二基準")).size(), 1);
    EXPECT_EQ(
        LinesStartingWith(
            QStringLiteral("6.3 親要因ごとの AHP 合意度 S*（数字は評価回数、目盛 99.9～100.0 %、縦線は判定の境界）"))
            .size(),
        1);
}

// Every heading is printed whole in its column, no two texts of a line overlap (round numbers of
// equal S* and the numbers of evaluators who judge alike included), and the evaluator numbers of
// the priority chart have their legend.
TEST_P(ConsensusDocumentTest, HeadingsFitAndMarksNeverOverlap) {
    TwoCriteriaJudgedAlike();
    for (int e : {1, 2}) {
        Judge(1, 1, e, {11, 12}, {2}, 2);
        Judge(1, 11, e, {21, 22}, {4}, 2);
        Judge(1, 12, e, {21, 22}, {0.25}, 2);
    }
    Evaluate(1, {1, 2}, 2);
    Exec("UPDATE 課題評価者 SET 重み = 2 WHERE 評価者番号 = 1");
    const ConsensusAnalysis a = evaluation::AnalyseConsensus(common::Db(), 1, 2);
    evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), a, platform::AppClock().Today());

    QList<QStringList> lines;
    for (const PrintedDocument& document : Documents()) {
        for (const auto& [y, texts] : Lines(document)) {
            lines << texts;
        }
        // Texts of one line, left to right, each as wide as its CP932 columns at 1.5 mm.
        std::map<double, std::map<double, QString>> byLine;
        for (const PrintOp& op : document.ops) {
            if (op.kind == PrintOp::Kind::Text) {
                byLine[op.y][op.x] = op.text;
            }
        }
        for (const auto& [y, texts] : byLine) {
            double right = -1;
            QString before;
            for (const auto& [x, text] : texts) {
                EXPECT_GE(x, right) << y << ": " << before.toStdString() << " / " << text.toStdString();
                right = x + 1.5 * static_cast<double>(common::ToCp932(text).size());
                before = text;
            }
        }
    }
    for (const evaluation::ConsensusTable& table : evaluation::ConsensusTables(a)) {
        EXPECT_TRUE(lines.contains(table.headings)) << table.headings.join('|').toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringList{QStringLiteral("縦線の下の数字は評価者番号: 1 甲、2 乙")}));
}

// A chart starts on a new page when the rest of the page cannot hold it, whatever the length of
// the tables before it: with 2 to 13 evaluators (one more row of table 3 each), every row of each
// chart is on the page of its title.
TEST_P(ConsensusDocumentTest, AChartIsNeverSplitAcrossPages) {
    OneLevelTask(13);
    for (int e = 1; e <= 13; ++e) {
        Judge(1, 1, e, {11, 12, 13}, {static_cast<double>(1 + e % 5), 1.0 / (1 + e % 3), 2});
    }
    Evaluate(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    // The rows of each chart: the final-level factors in 6.1 and 6.2, the parent in 6.3.
    const QStringList factors = {QStringLiteral("0011 基準11"), QStringLiteral("0012 基準12"),
                                 QStringLiteral("0013 基準13")};
    const std::map<QString, QStringList> charts = {{QStringLiteral("6.1"), factors},
                                                   {QStringLiteral("6.2"), factors},
                                                   {QStringLiteral("6.3"), {QStringLiteral("0001 課題")}}};
    for (int k = 13; k >= 2; --k) {
        SCOPED_TRACE(k);
        const std::size_t first = Documents().size();
        evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), Analyse(), platform::AppClock().Today());
        // Walking the texts in print order, each row belongs to the chart whose title came last.
        QString chart;
        std::size_t titlePage = 0;
        std::map<QString, int> rowsSeen;
        for (std::size_t d = first; d < Documents().size(); ++d) {
            for (const PrintOp& op : Documents()[d].ops) {
                if (op.kind != PrintOp::Kind::Text) {
                    continue;
                }
                const QString number = op.text.section(QLatin1Char(' '), 0, 0);
                if (op.x < 10 && QRegularExpression(QStringLiteral("^\\d\\.\\d?$")).match(number).hasMatch()) {
                    chart = charts.count(number) ? number : QString();
                    titlePage = d;
                } else if (!chart.isEmpty() && charts.at(chart).contains(op.text)) {
                    EXPECT_EQ(d, titlePage) << chart.toStdString() << " " << op.text.toStdString();
                    ++rowsSeen[chart];
                }
            }
        }
        for (const auto& [title, rows] : charts) {
            EXPECT_EQ(rowsSeen[title], rows.size()) << title.toStdString();
        }
        Exec("DELETE FROM 評価結果 WHERE 評価者番号 = ?", {k});
    }
}

// Five criteria with ten alternatives each: the tables and charts run over several pages, each a
// document with the heading, a table continued on a new page under its column headings again,
// and nothing below the printable area.
TEST_P(ConsensusDocumentTest, LongTablesContinueOnNewPagesUnderTheirHeadings) {
    AddTask(1, QStringLiteral("大きな課題"), 10);
    std::vector<int> criteria;
    for (int c = 0; c < 5; ++c) {
        criteria.push_back(11 + c);
        AddFactor(11 + c, QStringLiteral("基準%1").arg(c));
        AddLink(1, 1, 11 + c, c + 1);
        std::vector<int> alternatives;
        for (int i = 0; i < 10; ++i) {
            const int factor = 100 + 10 * c + i;
            alternatives.push_back(factor);
            AddFactor(factor, QStringLiteral("代替案%1").arg(factor));
            AddLink(1, 11 + c, factor, i + 1);
        }
        for (int e : {1, 2}) {
            Judge(1, 11 + c, e, alternatives, std::vector<double>(45, e == 1 ? 1 : 2));
        }
    }
    for (int e : {1, 2}) {
        AddEvaluator(1, e, QStringLiteral("評価者%1").arg(e));
        Judge(1, 1, e, criteria, std::vector<double>(10, 1));
    }
    Evaluate(1, {1, 2});
    evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), Analyse(), platform::AppClock().Today());

    const std::vector<PrintedDocument>& documents = Documents();
    ASSERT_GE(documents.size(), 3u);
    EXPECT_EQ(frame.PageNo(), static_cast<qint16>(documents.size()));
    const QRegularExpression startOfBody(QStringLiteral("^(\\d\\.|番号$|順位$|W$|\\d+(\\.\\d+)?%$|0\\.000?$)"));
    const double bottom = printers->Get(kPdfDevice).PrintableHeight();
    for (std::size_t p = 0; p < documents.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(documents[p].TextAt(35, 5), QStringLiteral("合意度分析"));
        EXPECT_EQ(documents[p].TextAt(165, 13), common::StrNumber(static_cast<double>(p + 1)));
        const std::map<double, QStringList> lines = Lines(documents[p]);
        const auto body = lines.upper_bound(20);
        ASSERT_NE(body, lines.end());
        EXPECT_TRUE(startOfBody.match(body->second.value(0)).hasMatch()) << body->second.join('|').toStdString();
        for (const PrintOp& op : documents[p].ops) {
            EXPECT_LE(std::max(op.y, op.y2) + (op.kind == PrintOp::Kind::Text ? 5 : 0), bottom);
        }
    }
    // Every alternative once in the priority table, in factor order, whatever the page.
    QStringList listed;
    for (const PrintedDocument& document : documents) {
        for (const auto& [y, texts] : Lines(document)) {
            if (texts.size() == 8 && texts[0].startsWith("01") && !texts[3].contains('.')) {
                listed << texts[0];
            }
        }
    }
    QStringList expected;
    for (int factor = 100; factor < 150; ++factor) {
        expected << common::FormatNumber(factor, "0000");
    }
    EXPECT_EQ(listed, expected);
}

TEST_P(ConsensusDocumentTest, CsvHoldsTheTablesInCp932AndKeepsTheOldFileOnFailure) {
    TwoCriteriaJudgedAlike();
    const QString folder = ProgramFolder() + "/file";
    const QString path = evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder);
    EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("二基準_合意度_1.csv")));
    const QStringList lines = CsvLines(path);
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("\"合意度分析\",\"二基準\",\"1回\",\"2026/12/18\""));
    EXPECT_TRUE(lines.last().isEmpty());  // every line ends with CR LF
    EXPECT_TRUE(lines.contains(QStringLiteral("\"0021\",\"A\",\"1.1250\",\"1\",\"0.6000\",\"1\",\"0.6000\",\"1\"")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\"0011\",\"C1\",\"0.6667\",\"-0.1667\",\"0.5000\",\"0022\",\"B\"")));

    // Names that a spreadsheet would run as formulas stay texts; the figures beside them stay numbers.
    Exec("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = 21", {QStringLiteral("=HYPERLINK(\"x\")")});
    Exec("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = 22", {QStringLiteral("-B")});
    evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder);
    const QStringList guarded = CsvLines(path);
    EXPECT_TRUE(guarded.contains(
        QStringLiteral("\"0021\",\"'=HYPERLINK(\"\"x\"\")\",\"1.1250\",\"1\",\"0.6000\",\"1\",\"0.6000\",\"1\"")))
        << guarded.join('\n').toStdString();
    EXPECT_TRUE(guarded.contains(QStringLiteral("\"0011\",\"C1\",\"0.6667\",\"-0.1667\",\"0.5000\",\"0022\",\"'-B\"")))
        << guarded.join('\n').toStdString();
    Exec("UPDATE 要因 SET 要因名 = 'A' WHERE 要因番号 = 21");
    Exec("UPDATE 要因 SET 要因名 = 'B' WHERE 要因番号 = 22");
    evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder);

    // A factor name CP932 cannot hold: an error naming the factor, the character and its place,
    // and the file of the last run stays as it was.
    const QByteArray old = FileBytes(path);
    Exec("UPDATE 要因 SET 要因名 = ? WHERE 要因番号 = 21", {QStringLiteral("A\U0001F600")});
    try {
        evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder);
        ADD_FAILURE() << "written";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().startsWith(
            QStringLiteral("要因 0021 の要因名の 2 文字目「\U0001F600」（U+1F600）は CP932 で表せません。")))
            << error.what();
    }
    EXPECT_EQ(FileBytes(path), old);

    // A disk that fills up during the write: an error, the old file whole, no temporary file.
    Exec("UPDATE 要因 SET 要因名 = 'A' WHERE 要因番号 = 21");
    {
        const FileSizeLimit limit(64);
        EXPECT_THROW(evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder), Error);
    }
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(FolderEntries(folder).filter(QStringLiteral("合意度")),
              QStringList{QStringLiteral("二基準_合意度_1.csv")});

    // A task name with a path separator stays one file name in the folder.
    Exec("UPDATE 要因 SET 要因名 = '../外' WHERE 要因番号 = 1");
    EXPECT_EQ(evaluation::WriteConsensusCsv(Analyse(), platform::AppClock().Today(), folder),
              QDir(folder).filePath(QStringLiteral(".._外_合意度_1.csv")));
}

// Weights of 1, stored or never set, leave the CSV byte for byte as it was; a weight other than 1
// adds the table of weights to the CSV and to the printout, after the charts.
TEST_P(ConsensusDocumentTest, WeightsOtherThanOneArePrintedAndWritten) {
    TwoCriteriaJudgedApart();
    const QDate today = platform::AppClock().Today();
    const QByteArray unset = evaluation::ConsensusCsvBytes(Analyse(), today);
    Exec("UPDATE 課題評価者 SET 重み = 1");
    EXPECT_EQ(evaluation::ConsensusCsvBytes(Analyse(), today), unset);

    Exec("UPDATE 課題評価者 SET 重み = 3 WHERE 評価者番号 = 2");
    const QStringList lines = common::FromCp932(evaluation::ConsensusCsvBytes(Analyse(), today)).split("\r\n");
    const qsizetype title = lines.indexOf(QStringLiteral("\"7. 評価者の重み（1 以外の評価者。ほかの評価者は 1）\""));
    ASSERT_GE(title, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(title + 1, 3),
              (QStringList{"\"番号\",\"評価者\",\"重み\"", "\"002\",\"乙\",\"3\"", QString()}));

    evaluation::PrintConsensusAnalysis(frame, printers->Get(kPdfDevice), Analyse(), today);
    EXPECT_EQ(LinesStartingWith(QStringLiteral("002")).size(), 1);
    EXPECT_EQ(LinesStartingWith(QStringLiteral("002")).value(0), (QStringList{"002", QStringLiteral("乙"), "3"}));
}

// グループ on the screen (by key, as a user picks it) adds the subgroups' tables to the printout:
// 甲 and 乙 of 企画部 form G1, 丙 alone in 営業部 is named and left out.
TEST_P(ConsensusDocumentTest, TheGroupChoiceAddsTheSubgroupTables) {
    TwoCriteriaJudgedAlike();
    AddEvaluator(1, 3, "丙");
    Judge(1, 1, 3, {11, 12}, {0.5});
    Judge(1, 11, 3, {21, 22}, {1});
    Judge(1, 12, 3, {21, 22}, {2});
    Evaluate(1, {3});
    Exec("UPDATE 評価者 SET 所属部門 = '企画部' WHERE 評価者番号 IN (1, 2)");
    Exec("UPDATE 評価者 SET 所属部門 = '営業部' WHERE 評価者番号 = 3");
    auto* screen = Show<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle);
    screen->Combo1->setCurrentIndex(0);
    screen->Combo4->setFocus();
    QTest::keyClick(screen->Combo4, Qt::Key_Down);
    EXPECT_EQ(screen->Combo4->currentText(), QStringLiteral("所属部門"));
    if (screen->Command17->text() != QStringLiteral("PDF")) {
        screen->Command17->click();
    }
    screen->Command13->click();
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral(" 合意度分析終了")))
        << messages.Last().text.toStdString();
    EXPECT_TRUE(LinesStartingWith(QStringLiteral("G1"))
                    .contains((QStringList{"G1", QStringLiteral("企画部"), "2", QStringLiteral("1、2"), QString()})))
        << LinesStartingWith(QStringLiteral("G1")).value(0).join('|').toStdString();
    EXPECT_TRUE(LinesStartingWith(QStringLiteral("―"))
                    .contains((QStringList{QStringLiteral("―"), QStringLiteral("営業部"), "1", QString(),
                                           QStringLiteral("2 人未満のため除外")})));
    // Within 企画部 both judge alike; with one group there is nothing between groups.
    EXPECT_TRUE(
        LinesStartingWith(QStringLiteral("0011")).contains((QStringList{"0011", "C1", "100.0", QStringLiteral("―")})));
}

// 判断の揺らぎ on the screen adds table 5.4 before the charts and its interval chart 6.4, A's interval
// around its 0.6; the CSV holds the same table right after 5.3, and the rest stays as it was.
TEST_P(ConsensusDocumentTest, TheJudgmentSimulationIsPrintedAndWrittenWhenChosen) {
    TwoCriteriaJudgedAlike();
    const QString title = QStringLiteral(
        "5.4 各判断を尺度の 1 段階以内で揺らしたときの 95 % 区間と 1 位の確率（1000 回、乱数の種は固定）");
    const QString chart =
        QStringLiteral("6.4 優先度集約の 95 % 区間（各判断を尺度の 1 段階以内で 1000 回揺らした結果、四角は元の値）");
    auto* screen = Show<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle);
    screen->Combo1->setCurrentIndex(0);
    if (screen->Command17->text() != QStringLiteral("PDF")) {
        screen->Command17->click();
    }
    screen->Command13->click();
    EXPECT_TRUE(LinesStartingWith(title).isEmpty());
    EXPECT_FALSE(screen->Check1->isChecked());
    screen->Check1->click();
    screen->Command13->click();
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral(" 合意度分析終了")));
    EXPECT_EQ(LinesStartingWith(title).size(), 1);
    EXPECT_EQ(LinesStartingWith(chart).size(), 1);
    // A's rows: 4.'s, 5.3's (without width: the evaluators judge alike) and 5.4's.
    const QList<QStringList> rows = LinesStartingWith(QStringLiteral("0021"));
    bool found = false;
    for (const QStringList& row : rows) {
        if (row.size() == 8 && row[3].contains(u'.') && row[2] != row[3]) {
            found = true;
            EXPECT_LT(row[2].toDouble(), 0.6) << row.join('|').toStdString();
            EXPECT_GT(row[3].toDouble(), 0.6) << row.join('|').toStdString();
        }
    }
    EXPECT_TRUE(found);

    const QDate today = platform::AppClock().Today();
    ConsensusAnalysis a = Analyse();
    const QStringList plain = common::FromCp932(evaluation::ConsensusCsvBytes(a, today)).split("\r\n");
    evaluation::AddJudgmentSimulation(common::Db(), a);
    QStringList simulated = common::FromCp932(evaluation::ConsensusCsvBytes(a, today)).split("\r\n");
    const qsizetype at = simulated.indexOf(u'"' + title + u'"');
    ASSERT_GE(at, 0);
    EXPECT_TRUE(simulated[at + 1].startsWith(QStringLiteral("\"番号\",\"要因\",\"集約 2.5%\"")));
    EXPECT_TRUE(simulated[at + 2].startsWith(QStringLiteral("\"0021\",\"A\",")));
    EXPECT_TRUE(simulated[at + 3].startsWith(QStringLiteral("\"0022\",\"B\",")));
    simulated.remove(at, 4);
    EXPECT_EQ(simulated, plain);
}

// Three tasks cover the three outcomes: task 1 can be analysed, task 2 was never evaluated and
// task 3 has results of a single evaluator.
TEST_P(ConsensusDocumentTest, ScreenPrintsOrTellsWhyNot) {
    TwoCriteriaJudgedAlike();
    AddTask(2, QStringLiteral("未評価"), 2);
    AddTask(3, QStringLiteral("一人"), 3);
    AddEvaluator(3, 1, "甲");
    for (int c = 31; c <= 32; ++c) {
        AddFactor(c, QStringLiteral("基準%1").arg(c));
        // Factors 31 and 32 take places 1 and 2 below the root, factor 3.
        AddLink(3, 3, c, c - 30);
    }
    Judge(3, 3, 1, {31, 32}, {3});
    Evaluate(3, {1});

    auto* screen = Show<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Combo2, nullptr);
    EXPECT_EQ(screen->Command13->objectName(), "Command13");
    EXPECT_EQ(screen->Command13->text(), evaluation::kConsensusAnalysisTitle);

    const struct {
        const char* task;
        bool pdf;
        QString message;
        bool printed;
    } cases[] = {
        {" 1:二基準", false, QStringLiteral(" 合意度分析終了"), true},
        {" 1:二基準", true, QStringLiteral(" 合意度分析終了"), true},
        {" 2:未評価", true, output::kNoResultsMessage, false},
        {" 3:一人", true, evaluation::kOneEvaluatorMessage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        // Without clearing, the pages and messages of the case before would count for this one.
        printers->Get(kPdfDevice).Clear();
        printers->Get(kPaperDevice).Clear();
        messages.Clear();
        // findText gives -1 for an entry that is missing, which would leave the box without a
        // choice. The ASSERT below catches that before the button is pressed.
        screen->Combo1->setCurrentIndex(screen->Combo1->findText(QString::fromUtf8(c.task)));
        ASSERT_GE(screen->Combo1->currentIndex(), 0);
        // Command17 switches between paper and PDF and shows the device in use as its text. It is
        // clicked just when the device differs from the wanted one; a click too many would switch
        // away from it.
        if ((screen->Command17->text() == QStringLiteral("PDF")) != c.pdf) {
            screen->Command17->click();
        }
        screen->Command13->click();
        ASSERT_EQ(messages.Shown().size(), 1u);
        // A printed analysis says below the message where it went.
        const QStringList lines = messages.Last().text.split(u'\n');
        EXPECT_EQ(lines.first(), c.message);
        // The size is tested first, as a message of one line has no second element. The comparison
        // works both ways: a case that prints nothing must not name a destination.
        EXPECT_EQ(lines.size() > 1 && lines[1].startsWith(QStringLiteral("出力先：")), c.printed)
            << messages.Last().text.toStdString();
        EXPECT_EQ(messages.Last().title, evaluation::kConsensusAnalysisTitle);
        EXPECT_EQ(screen->NoResults, !c.printed);
        // The device not chosen has to stay empty in each case, so output sent to the wrong one
        // fails even if the message is right.
        const RecordingPrinter& used = printers->Get(c.pdf ? kPdfDevice : kPaperDevice);
        const RecordingPrinter& other = printers->Get(c.pdf ? kPaperDevice : kPdfDevice);
        EXPECT_EQ(used.Documents().empty(), !c.printed);
        EXPECT_TRUE(other.Documents().empty());
    }

    // Results that cannot be analysed: the reason with the exclamation icon, nothing printed.
    Exec("DELETE FROM 評価結果 WHERE 評価者番号 = 2 AND 子要因番号 = 22 AND レベル = 2");
    printers->Get(kPdfDevice).Clear();
    messages.Clear();
    screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 1:二基準")));
    screen->Command13->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("評価者 002 の要因 0022（B） の総合評価値がない")))
        << messages.Last().text.toStdString();
    EXPECT_EQ(messages.Last().title, evaluation::kConsensusAnalysisTitle);
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_TRUE(printers->Get(kPdfDevice).Documents().empty());
    // A document begun and not finished would be pending, so this shows that the failure came
    // before any page was opened.
    EXPECT_TRUE(printers->Get(kPdfDevice).Pending().empty());
}

// The round selector lists the rounds with results and the current round, starts on the current
// one, follows the task, and the action analyses the round chosen there.
TEST_P(ConsensusDocumentTest, ScreenAnalysesTheRoundChosenInItsRoundSelector) {
    TwoCriteriaJudgedAlike();
    for (int e : {1, 2}) {
        // Adds a second round to task 1, judged alike by both evaluators. The last argument is the
        // round; the results must exist before the task is moved on to round 2.
        Judge(1, 1, e, {11, 12}, {3}, 2);
        Judge(1, 11, e, {21, 22}, {5}, 2);
        Judge(1, 12, e, {21, 22}, {0.5}, 2);
    }
    Evaluate(1, {1, 2}, 2);
    Exec("UPDATE 課題 SET 比較回数 = 2 WHERE 課題番号 = 1");
    AddTask(2, QStringLiteral("未評価"), 2);
    // Results of round 1 only, the task being in its third round.
    AddTask(3, QStringLiteral("三回目"), 2, 3);
    for (int c = 31; c <= 32; ++c) {
        AddFactor(c, QStringLiteral("基準%1").arg(c));
        AddLink(3, 3, c, c - 30);
    }
    for (int e : {1, 2}) {
        AddEvaluator(3, e, e == 1 ? "甲" : "乙");
        // The evaluators take opposite sides, 3 against 1/2. Both calls here leave out the round,
        // so the results belong to round 1 although the task stands at round 3.
        Judge(3, 3, e, {31, 32}, {e == 1 ? 3.0 : 0.5});
    }
    Evaluate(3, {1, 2});

    auto* screen = Show<evaluation::合意度分析>(evaluation::kConsensusAnalysisTitle);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->Combo3, nullptr);
    EXPECT_EQ(screen->Combo3->objectName(), "Combo3");
    EXPECT_TRUE(screen->Combo3->isVisibleTo(screen));
    EXPECT_EQ(screen->Combo3->count(), 0);  // nothing until a task is chosen
    screen->Command17->click();             // PDF
    ASSERT_EQ(screen->Command17->text(), QStringLiteral("PDF"));

    // Looks for the text as a whole on each page, so "二基準（1回）" is not mistaken for the heading of
    // round 2.
    const auto printedHeading = [&](const QString& heading) {
        for (const PrintedDocument& document : Documents()) {
            for (const PrintOp& op : document.ops) {
                if (op.kind == PrintOp::Kind::Text && op.text == heading) {
                    return true;
                }
            }
        }
        return false;
    };
    // Task 3 shows the rule of the list: results exist for round 1 and the current round is 3, so
    // it offers "1" and "3" and skips 2. Round 3 is preselected but gives the message that there
    // are no results, while round 1 can be printed.
    const struct {
        const char* task;
        QStringList rounds;
        const char* current;
        const char* chosen;
        const char* heading;      // nothing when the round has no results
        QStringList roundLabels;  // the rounds of the S* chart
    } cases[] = {
        {" 1:二基準", {"1", "2"}, "2", "1", "二基準（1回）", {"1"}},
        {" 1:二基準", {"1", "2"}, "2", "2", "二基準（2回）", {"1", "2"}},
        {" 2:未評価", {"1"}, "1", "1", nullptr, {}},
        {" 3:三回目", {"1", "3"}, "3", "3", nullptr, {}},
        {" 3:三回目", {"1", "3"}, "3", "1", "三回目（1回）", {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.task) + " round " + c.chosen);
        // Another task first, so that every case sees the list refilled for its own task.
        screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 2:未評価")));
        screen->Combo1->setCurrentIndex(screen->Combo1->findText(QString::fromUtf8(c.task)));
        ASSERT_GE(screen->Combo1->currentIndex(), 0);
        QStringList listed;
        for (int i = 0; i < screen->Combo3->count(); ++i) {
            listed << screen->Combo3->itemText(i);
        }
        EXPECT_EQ(listed, c.rounds);
        EXPECT_EQ(screen->Combo3->currentText(), QString::fromUtf8(c.current));

        screen->Combo3->setCurrentIndex(screen->Combo3->findText(QString::fromUtf8(c.chosen)));
        printers->Get(kPdfDevice).Clear();
        messages.Clear();
        screen->Command13->click();
        ASSERT_EQ(messages.Shown().size(), 1u);
        // The chosen round has to arrive in the global round number, also when there is nothing to
        // print.
        EXPECT_EQ(common::g_round, QString::fromUtf8(c.chosen).toShort());
        if (c.heading == nullptr) {
            EXPECT_EQ(messages.Last().text, output::kNoResultsMessage);
            EXPECT_TRUE(Documents().empty());
            continue;
        }
        EXPECT_EQ(messages.Last().text.section(u'\n', 0, 0), QStringLiteral(" 合意度分析終了"));
        EXPECT_TRUE(printedHeading(QString::fromUtf8(c.heading)));
        // The S* history runs up to the chosen round: its rounds are the numbers printed in the
        // chart's rows, right of the parent's name.
        const QString parent = screen->Combo1->currentText().section(u':', 1);
        QStringList labels;
        for (const PrintedDocument& document : Documents()) {
            // Set back for each page, so a page without the parent's row adds no labels. The row
            // is found first and its labels are gathered in a second pass, as they may have been
            // drawn before the name.
            double rowY = -1;
            for (const PrintOp& op : document.ops) {
                if (op.kind == PrintOp::Kind::Text && op.text.endsWith(QStringLiteral(" ") + parent) &&
                    op.text.startsWith(QStringLiteral("000"))) {
                    rowY = op.y;
                }
            }
            for (const PrintOp& op : document.ops) {
                // The labels stand slightly above the name's line, hence the tolerance of 2.5. The
                // limit on x keeps out the name itself at the left.
                if (rowY > 0 && op.kind == PrintOp::Kind::Text && std::abs(op.y - rowY) < 2.5 && op.x > 75) {
                    labels << op.text;
                }
            }
        }
        // Labels come in drawing order, which is of no interest here; sorted, they can be compared
        // with the expected rounds.
        labels.sort();
        EXPECT_EQ(labels, c.roundLabels);
    }
}

}  // namespace
}  // namespace keo::test
