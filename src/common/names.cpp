#include "common/names.h"

#include "common/text.h"
#include "db/connection.h"

namespace keo::common {

QString FactorName(db::Connection& db, qint64 factorNo) {
    db::Rows rows = db.QueryRows(QStringLiteral("SELECT 要因名 FROM 要因 WHERE 要因番号 = ?"), {factorNo});
    return rows.AtEnd() ? QString() : NullToEmpty(rows.Value(0));
}

std::vector<NumberedName> ReadFactorNames(db::Connection& db, bool taskFactorsOnly) {
    db::Rows rows = db.QueryRows(
        taskFactorsOnly ? QStringLiteral("SELECT 要因番号, 要因名 FROM 要因 WHERE 要因区分 = 0 ORDER BY 要因番号")
                        : QStringLiteral("SELECT 要因番号, 要因名 FROM 要因 ORDER BY 要因番号"));
    std::vector<NumberedName> factors;
    for (; !rows.AtEnd(); rows.MoveNext()) {
        factors.push_back({rows.Value(0), rows.Value(1)});
    }
    return factors;
}

std::vector<NamedTask> ReadNamedTasks(db::Connection& db) {
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT 課題.課題番号 AS 課題番号, 要因.要因名 AS 要因名, 課題.構成レベル AS 構成レベル "
                       "FROM 課題, 要因 WHERE 課題.課題番号 = 要因.要因番号 ORDER BY 課題.課題番号"));
    std::vector<NamedTask> tasks;
    for (; !rows.AtEnd(); rows.MoveNext()) {
        tasks.push_back({rows.Value(0), rows.Value(1), rows.Value(2)});
    }
    return tasks;
}

}  // namespace keo::common
