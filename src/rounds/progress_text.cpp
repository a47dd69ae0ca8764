#include "rounds/progress_text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/convert.h"
#include "common/cp932.h"
#include "common/csv.h"
#include "output/final_result.h"
#include "platform/file_writer.h"

namespace keo::rounds {

namespace {
QString Counts(int done, int missing, int stale) {
    return QStringLiteral("（済 %1 未 %2 要再比較 %3）").arg(done).arg(missing).arg(stale);
}

QString Evaluator(qint32 number) {
    return common::FormatNumber(number, QStringLiteral("000"));
}

QString Factor(qint32 number) {
    return common::FormatNumber(number, QStringLiteral("0000"));
}
}  // namespace

QStringList ProgressLines(const RoundProgress& progress, const QString& taskName) {
    QStringList lines;
    lines << QStringLiteral("課題 %1 %2 第%3回（%4）")
                 .arg(Factor(progress.task), taskName)
                 .arg(progress.round)
                 .arg(common::RoundStateText(progress.state));
    QStringList heading{QStringLiteral("評価者")};
    for (const Objective& objective : progress.objectives) {
        heading << Factor(objective.number) + objective.name;
    }
    lines << heading.join(u' ');
    for (const EvaluatorProgress& evaluator : progress.evaluators) {
        QStringList line{Evaluator(evaluator.evaluator) + u' ' + evaluator.name};
        for (const ProgressCell& cell : evaluator.cells) {
            line << CellText(cell);
        }
        line << Counts(evaluator.Count(CellState::Done), evaluator.Count(CellState::Missing),
                       evaluator.Count(CellState::Stale));
        if (!evaluator.lastStored.isEmpty()) {
            line << evaluator.lastStored;
        }
        lines << line.join(u' ');
    }
    lines << QStringLiteral("全体 評価者 %1 名").arg(progress.evaluators.size()) +
                 Counts(progress.Count(CellState::Done), progress.Count(CellState::Missing),
                        progress.Count(CellState::Stale));
    return lines;
}

QByteArray ProgressCsvBytes(const RoundProgress& progress) {
    common::CsvWriter csv(common::CsvWriter::Figures::Bare);
    csv.Plain(QStringLiteral("評価者番号")).Plain(QStringLiteral("評価者氏名"));
    for (const Objective& objective : progress.objectives) {
        csv.Plain(QString::number(objective.number));
    }
    csv.Plain(QStringLiteral("済")).Plain(QStringLiteral("未")).Plain(QStringLiteral("要再比較"));
    csv.Plain(QStringLiteral("最終登録日")).EndRow();
    for (const EvaluatorProgress& evaluator : progress.evaluators) {
        csv.Plain(QString::number(evaluator.evaluator)).Text(evaluator.name);
        for (const ProgressCell& cell : evaluator.cells) {
            csv.Plain(CellStateText(cell.state));
        }
        csv.Plain(QString::number(evaluator.Count(CellState::Done)))
            .Plain(QString::number(evaluator.Count(CellState::Missing)))
            .Plain(QString::number(evaluator.Count(CellState::Stale)))
            .Plain(evaluator.lastStored)
            .EndRow();
    }
    return csv.Bytes();
}

QString WriteProgressCsv(const RoundProgress& progress, const QString& taskName, const QString& fileFolder) {
    const QString path = QDir(fileFolder).filePath(output::FileNameComponent(taskName) + QStringLiteral("_進捗.csv"));
    const QByteArray bytes = ProgressCsvBytes(progress);
    QDir().mkpath(fileFolder);
    platform::WriteFileWhole(path, bytes, QStringLiteral("CSVファイル"));
    return path;
}

QByteArray ProgressJson(const RoundProgress& progress) {
    QJsonArray evaluators;
    for (const EvaluatorProgress& evaluator : progress.evaluators) {
        QJsonArray done, missing, stale, carried;
        for (std::size_t i = 0; i < evaluator.cells.size(); ++i) {
            const qint32 number = progress.objectives[i].number;
            switch (evaluator.cells[i].state) {
                case CellState::Done:
                    done.append(number);
                    if (evaluator.cells[i].carried) {
                        carried.append(number);
                    }
                    break;
                case CellState::Missing:
                    missing.append(number);
                    break;
                case CellState::Stale:
                    stale.append(number);
                    break;
            }
        }
        evaluators.append(QJsonObject{{QStringLiteral("評価者番号"), evaluator.evaluator},
                                      {QStringLiteral("評価者氏名"), evaluator.name},
                                      {QStringLiteral("済"), done},
                                      {QStringLiteral("未"), missing},
                                      {QStringLiteral("要再比較"), stale},
                                      {QStringLiteral("前回から"), carried},
                                      {QStringLiteral("最終登録日"), evaluator.lastStored}});
    }
    const QJsonObject root{{QStringLiteral("課題番号"), progress.task},
                           {QStringLiteral("比較回数"), progress.round},
                           {QStringLiteral("状態"), common::RoundStateText(progress.state)},
                           {QStringLiteral("評価者"), evaluators}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace keo::rounds
