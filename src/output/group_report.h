#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "output/group_values.h"
#include "output/page_table.h"

namespace keo::platform {
class Clock;
class Printer;
}  // namespace keo::platform

namespace keo::output {

class OutputFrame;

inline const QString kGroupReportTitle = QStringLiteral("報告作成");

// The values that the evaluators of a round gave to one link (a statistic group) and where the
// selected evaluator stands among them. Values arrive in the order of the report's rows (value
// descending); the rank is 1 + the number of values strictly greater than the evaluator's, so
// equal values (equal as stored) share the best rank. The geometric mean is taken
// from the mean of the logarithms, so that many small values cannot underflow to 0.
class ReportStatistics {
  public:
    // Throws keo::Error when the value is 0 or negative: its logarithm is undefined. factorName
    // names the link in that message.
    void Add(double value, bool ownRow, const QString& factorName);

    int Count() const { return count_; }
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double ArithmeticMean() const { return sum_ / count_; }
    double GeometricMean() const;
    // Nothing when the evaluator has no row in the group.
    std::optional<double> OwnValue() const { return ownValue_; }
    int OwnRank() const { return ownRank_; }

  private:
    int count_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double sum_ = 0;
    keo::output::GeometricMean logMean_;
    std::optional<double> ownValue_;
    int ownRank_ = 0;
    double previous_ = 0;  // the value added last
    int runStart_ = 0;     // the place of the first value equal to it
};

// The feedback report of 報告作成 without widgets: the cover page from message.txt, then every
// link of the task with the evaluator's own value and rank beside the group's minimum, maximum
// and means. The screen and keo-batch print through it.
class GroupReport {
  public:
    // Reads through db and prints with the frame's state and primitives on printer, the cover
    // letters dated by clock.
    GroupReport(db::Connection& db, OutputFrame& frame, platform::Printer& printer, const platform::Clock& clock);

    // True when the evaluator has overall results (レベル 2) in the task's round.
    static bool HasOverallResults(db::Connection& db, qint32 task, qint32 evaluator, qint16 round);

    // Refills workfac with the task's expanded links and reads the round's results evaluator by
    // evaluator into memory: per link of the expansion its 評価値 (レベル 0 and 1), per leaf its
    // 総合評価値 (レベル 2), each in descending order as the engines sort them (a text before the
    // numbers, a null after them).
    void BuildReportRows(qint32 task, qint16 round);
    // SetupPage and one report per evaluator (one print run each) from the rows BuildReportRows
    // read; returns the number of reports printed. The statistics of every link are computed
    // once, in one pass over the rows while the first report is printed, and every report is
    // printed from them. A failure on the way ends the document in progress and is thrown on.
    int PrintGroupReports(qint32 task, const QList<qint32>& evaluators, qint16 round);
    void SetupPage();
    // Ends the current document; with withFrame the heading and frame of a new table page follow.
    void PageBreak(bool withFrame);

    PageLayout Layout;

  private:
    // One line of the table: a link (or an overall value) with what every evaluator gave it.
    struct OwnValue {
        qint32 evaluator;
        double value;
        int rank;
    };
    struct ReportGroup {
        QString factorName;                               // cut to its column
        QString minimum, maximum, arithmetic, geometric;  // formatted, the same for every evaluator
        std::vector<OwnValue> own;                        // the run's evaluators, ascending
    };
    // The groups of one objective factor as they stand together on a page.
    struct ReportBlock {
        QString objective;
        std::vector<ReportGroup> groups;
    };

    // One stored value of the round: a link's 評価値 or a leaf's 総合評価値, as the engine gave it.
    // A number (an integer taken as a real) is kept here; a null, a text or a blob in others_.
    struct RoundValue {
        double number;
        qint32 evaluator;
        qint32 parent;
        qint32 other;  // the index in others_, or -1 for a number
    };
    // The rows of the report in its order: every expanded link in display order with its values,
    // then the overall values by leaf, each list in descending order of value.
    struct RowSegment {
        qint32 child;
        bool overall;
        const std::vector<RoundValue>* values;
    };

    // The cover page and the table of one evaluator of the run. A block that fits on the rest of
    // the page stays there, one that does not starts a new page; a block longer than a page (the
    // overall values of many final-level factors) runs on over the next pages.
    void PrintEvaluatorReport(qint32 task, qint32 evaluator, qint16 round);
    PageCursor Cursor();
    // One pass over the rows: the blocks with each group's statistics and the own value and rank
    // of each evaluator of the run, as ReportStatistics gives them; the factor names read once.
    void ComputeStatistics();

    db::Connection& db_;
    OutputFrame& frame_;
    platform::Printer& printer_;
    const platform::Clock& clock_;
    std::map<std::pair<qint32, qint32>, std::vector<RoundValue>> linkValues_;  // (parent, child) → values
    std::map<qint32, std::vector<RoundValue>> overallValues_;                  // leaf → values
    std::vector<QVariant> others_;                                             // the stored values that are no number
    std::vector<RowSegment> segments_;
    std::vector<ReportBlock> blocks_;
    bool computed_ = false;       // blocks_ holds the statistics of the run's rows
    std::vector<qint32> wanted_;  // the evaluators of the run, ascending: blocks_ holds their own values
};

}  // namespace keo::output
