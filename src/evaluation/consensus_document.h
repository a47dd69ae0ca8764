#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "evaluation/consensus_analysis.h"

namespace keo::output {
class OutputFrame;
}
namespace keo::platform {
class Printer;
}

namespace keo::evaluation {

inline const QString kOneEvaluatorMessage =
    QStringLiteral("選択された課題、評価回数の評価結果は評価者 1 人分のため、合意度を分析できません。");
// Why an analysis that is not Done could not be made: no results, or those of one evaluator.
QString NotAnalysedMessage(ConsensusAnalysis::Status status);

// The texts of the analysis as its tables show them, shared by the printout and the CSV file.
QString PercentText(const std::optional<double>& sStar);     // "87.5", or "―" without a value
QString ChangeText(const std::optional<double>& change);     // "+0.1234", "-0.0500", or "なし"
QString RangeText(const QString& low, const QString& high);  // "low～high", or one text when equal

// The tables of the analysis, each a title, a column heading and rows of texts.
struct ConsensusTable {
    QString title;
    QStringList headings;
    std::vector<QStringList> rows;
    // The printout's column positions (mm from the left edge) of a table whose columns vary;
    // empty for the fixed tables, whose positions the printout knows.
    std::vector<double> columns{};
};
std::vector<ConsensusTable> ConsensusTables(const ConsensusAnalysis& analysis);

// The CSV file's content in CP932, each line ended by CR LF: a first line with the task and the
// round, then per table its title, its headings and its rows, every text between double quotes.
// Throws keo::Error for a name that CP932 cannot hold.
QByteArray ConsensusCsvBytes(const ConsensusAnalysis& analysis, const QDate& today);
// FileFolder/<task name>_合意度_<round>.csv, written whole through the file writer, so a failed write
// leaves the old file. Returns the path. Throws keo::Error.
QString WriteConsensusCsv(const ConsensusAnalysis& analysis, const QDate& today, const QString& fileFolder);

// Prints the analysis on printer through the frame: the tables, with their
// headings repeated on every page, then the two charts drawn with the printer's lines and boxes.
// One document per page, as every table printout of KEO. A failure ends the page in progress
// and is thrown on.
void PrintConsensusAnalysis(output::OutputFrame& frame, platform::Printer& printer, const ConsensusAnalysis& analysis,
                            const QDate& today);

}  // namespace keo::evaluation
