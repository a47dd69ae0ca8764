#include "output/final_result.h"

#include <QDir>
#include <QSaveFile>
#include <cmath>

#include "common/common.h"
#include "common/convert.h"
#include "common/cp932.h"
#include "common/names.h"
#include "common/text.h"
#include "platform/error.h"

namespace keo::output {

using common::Db;

namespace {

QString FactorName(qint32 factorNo) {
    return common::FactorName(Db(), factorNo);
}

bool IsForbiddenInFileName(QChar c) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
}

}  // namespace

QString Quote(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString FileNameComponent(const QString& taskName) {
    QString component = taskName;
    for (QChar& c : component) {
        if (IsForbiddenInFileName(c)) {
            c = QLatin1Char('_');
        }
    }
    if (component.isEmpty() || component == QStringLiteral(".") || component == QStringLiteral("..")) {
        throw Error(QStringLiteral("課題名「%1」からはCSVファイルの名前を作れません。課題名を変更してください。")
                        .arg(taskName));
    }
    return component;
}

std::vector<Coefficient> ComputeCoefficients(qint32 taskNo, qint16 round) {
    db::Rows rows = Db().QueryRows(QStringLiteral("SELECT r.子要因番号, r.総合評価値, f.要因名 FROM 評価結果 AS r "
                                                  "LEFT JOIN 要因 AS f ON f.要因番号 = r.子要因番号 "
                                                  "WHERE r.課題番号 = ? AND r.比較回数 = ? AND r.レベル = 2 "
                                                  "ORDER BY r.子要因番号"),
                                   {taskNo, round});
    std::vector<Coefficient> coefficients;
    while (!rows.AtEnd()) {
        const qint32 factorNo = rows.Value(0).toInt();
        const QString name = common::NullToEmpty(rows.Value(2));
        // The geometric mean from the mean of the logarithms: a product of many values below 1
        // would lose its digits long before the mean does.
        double sumOfLogs = 0;
        int n = 0;
        while (!rows.AtEnd() && rows.Value(0).toInt() == factorNo) {
            const double value = common::NullToZero(rows.Value(1)).toDouble();
            if (!(value > 0)) {
                throw Error(QStringLiteral("要因 %1 の総合評価値が 0 以下のため、係数（幾何平均）を計算できません。")
                                .arg(common::FormatNumber(factorNo, QStringLiteral("0000"))));
            }
            sumOfLogs += std::log(value);
            ++n;
            rows.MoveNext();
        }
        Coefficient coefficient;
        coefficient.factorNo = factorNo;
        coefficient.name = name;
        coefficient.text = common::FormatNumber(std::exp(sumOfLogs / n), QStringLiteral("#0.0000"));
        coefficient.value = coefficient.text.toDouble();
        coefficients.push_back(coefficient);
    }
    return coefficients;
}

QByteArray CsvBytes(const std::vector<Coefficient>& coefficients) {
    QString names = Quote(QStringLiteral("要因名"));
    QString values = Quote(QStringLiteral("係数"));
    for (const Coefficient& coefficient : coefficients) {
        names += QLatin1Char(',') + Quote(coefficient.name);
        values += QLatin1Char(',') + coefficient.text;
    }
    return common::ToCp932(names) + "\r\n" + common::ToCp932(values) + "\r\n";
}

bool SetCoefficients(qint32 taskNo, qint16 round, const QString& fileFolder) {
    // The file name is checked first, so that a name that cannot be used changes nothing.
    const QString fileName = FileNameComponent(FactorName(taskNo)) + QStringLiteral(".csv");
    const std::vector<Coefficient> coefficients = ComputeCoefficients(taskNo, round);
    const QString deleteRows = QStringLiteral("DELETE FROM 総合係数 WHERE 課題番号 = ?");
    if (coefficients.empty()) {
        // Without results the task keeps no coefficients of an earlier round.
        Db().InTransaction([&] { Db().ExecuteStatement(deleteRows, {taskNo}); });
        common::ShowMessage(kNoResultsMessage);
        return false;
    }

    const QByteArray bytes = CsvBytes(coefficients);
    const QString path = QDir(fileFolder).filePath(fileName);
    QDir().mkpath(fileFolder);  // a program folder made by the tools may not have it yet
    QSaveFile file(path);
    const auto fileError = [&] {
        return Error(QStringLiteral("CSVファイル「%1」を書き込めません。%2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw fileError();
    }
    Db().InTransaction([&] {
        Db().ExecuteStatement(deleteRows, {taskNo});
        for (const Coefficient& coefficient : coefficients) {
            Db().AppendRow(QStringLiteral("総合係数"), {{QStringLiteral("課題番号"), taskNo},
                                                        {QStringLiteral("要因番号"), coefficient.factorNo},
                                                        {QStringLiteral("係数値"), coefficient.value}});
        }
        // The rename is the last step inside the transaction: if it fails, the rows roll back.
        if (!file.commit()) {
            throw fileError();
        }
    });
    return true;
}

}  // namespace keo::output
