#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace keo::db {

class Connection;

// The rows of each stored table that a copy wrote, in the order of Tables().
using TableCounts = std::vector<std::pair<QString, qint64>>;

// Copies every stored table of source into target, which must hold no rows, in one transaction
// of the target; the row counts of both are compared at the end and a difference undoes the copy.
// The scratch tables are not copied. Works between any two engines.
TableCounts CopyDatabase(Connection& source, Connection& target);

}  // namespace keo::db
