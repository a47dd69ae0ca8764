#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace keo::db {
class Connection;
}

// The names that screens, outputs and tools look up by number: a factor's name, the factor list and the
// task list. The values come as stored (a null name stays null) for the callers that must tell
// an empty column from a missing row.
namespace keo::common {

struct NumberedName {
    QVariant number;
    QVariant name;
};

struct NamedTask {
    QVariant number;
    QVariant name;  // the task factor's 要因名
    QVariant structureLevels;
};

// 要因名 of the factor; the empty text when the factor or its name is missing.
QString FactorName(db::Connection& db, qint64 factorNo);

// Every factor (or only the task factors, 要因区分 0), ascending number.
std::vector<NumberedName> ReadFactorNames(db::Connection& db, bool taskFactorsOnly);

// The tasks that have their task factor, ascending task number.
std::vector<NamedTask> ReadNamedTasks(db::Connection& db);

}  // namespace keo::common
