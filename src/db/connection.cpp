#include "db/connection.h"

#include <QFile>
#include <algorithm>

#include "db/schema.h"
#include "platform/error.h"

namespace keo::db {

QString SetName(LockedSet set) {
    switch (set) {
        case LockedSet::一対比較:
            return QStringLiteral("一対比較");
        case LockedSet::評価結果:
            return QStringLiteral("評価結果");
        case LockedSet::総合係数:
            return QStringLiteral("総合係数");
        case LockedSet::要因構成:
            return QStringLiteral("要因構成");
        case LockedSet::構成表示:
            return QStringLiteral("構成表示");
        case LockedSet::課題評価者:
            return QStringLiteral("課題評価者");
        case LockedSet::課題:
            return QStringLiteral("課題");
        case LockedSet::比較回:
            return QStringLiteral("比較回");
        case LockedSet::複写:
            return QStringLiteral("複写");
    }
    throw Error(QStringLiteral("ロックする集合の種類が不正です。"));
}

QString StatementFailure(const QString& engineText) {
    return QStringLiteral("データベースの処理に失敗しました。（%1）").arg(engineText);
}

QString StatementFailure(const QString& cause, const QString& engineText) {
    if (cause.isEmpty()) {
        return StatementFailure(engineText);
    }
    return QStringLiteral("データベースの処理に失敗しました。%1（%2）").arg(cause, engineText);
}

QString NotPermittedMessage() {
    return QStringLiteral("この操作を行う権限がありません。");
}

QString Quote(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

BoundKind BoundKindOf(const QVariant& value) {
    if (value.isNull()) {
        return BoundKind::Null;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return BoundKind::Integer;
        case QMetaType::Float:
        case QMetaType::Double:
            return BoundKind::Real;
        case QMetaType::QByteArray:
            return BoundKind::Blob;
        default:
            return BoundKind::Text;
    }
}

double BoundReal(const QVariant& value) {
    return value.typeId() == QMetaType::Float ? static_cast<double>(value.toFloat()) : value.toDouble();
}

std::unique_ptr<Connection> Connection::OpenLocation(const QString& location, const QString& password, Mode mode) {
    if (IsServerUrl(location)) {
        return OpenServer(location, password);
    }
    return Open(location, password, mode);
}

QString Connection::NotAKeoDatabaseReason() {
    return QStringLiteral("暗号化されているか、KEO のデータベースではありません");
}

bool Connection::LooksEncrypted(const QString& path) {
    QFile file(path);
    if (!file.exists() || file.size() == 0 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.read(16) != QByteArray("SQLite format 3\0", 16);
}

void Connection::AppendRow(const QString& table, const ColumnValues& values) {
    const TableDef* def = FindTable(table);
    if (def == nullptr) {
        throw Error(QStringLiteral("表 %1 はありません。").arg(table));
    }
    QStringList names;
    QStringList marks;
    QVariantList params;
    for (const auto& [column, value] : values) {
        const ColumnDef* found = nullptr;
        for (const ColumnDef& candidate : def->columns) {
            if (candidate.name == column) {
                found = &candidate;
            }
        }
        if (found == nullptr) {
            throw Error(QStringLiteral("表 %1 に列 %2 はありません。").arg(table, column));
        }
        names << Quote(found->name);
        marks << QStringLiteral("?");
        params << value;
    }
    if (names.isEmpty()) {
        ExecuteStatement(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quote(def->name)));
        return;
    }
    ExecuteStatement(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Quote(def->name), names.join(", "), marks.join(", ")),
        params);
}

void Connection::AppendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows) {
    std::vector<QVariant> values;
    values.reserve(rows.size() * static_cast<std::size_t>(columns.size()));
    for (const QVariantList& row : rows) {
        if (row.size() != columns.size()) {
            throw Error(QStringLiteral("表 %1 の行の値の数が列の数と合いません（%2 列、%3 個）。")
                            .arg(table)
                            .arg(columns.size())
                            .arg(row.size()));
        }
        values.insert(values.end(), row.begin(), row.end());
    }
    AppendRowValues(table, columns, values);
}

void Connection::AppendRowValues(const QString& table, const QStringList& columns, std::span<const QVariant> values) {
    InsertInBlocks(table, columns, values.size(), [&](const QString& sql, std::size_t first, std::size_t count) {
        const auto from = values.begin() + static_cast<std::ptrdiff_t>(first);
        ExecuteStatement(sql, QVariantList(from, from + static_cast<std::ptrdiff_t>(count)));
    });
}

void Connection::AppendNumberRows(const QString& table, const QStringList& columns, std::span<const Number> values) {
    InsertInBlocks(table, columns, values.size(), [&](const QString& sql, std::size_t first, std::size_t count) {
        ExecuteWithNumbers(sql, values.subspan(first, count));
    });
}

int Connection::ExecuteWithNumbers(const QString& sql, std::span<const Number> params) {
    QVariantList values;
    values.reserve(static_cast<qsizetype>(params.size()));
    for (const Number& number : params) {
        values << number.ToVariant();
    }
    return ExecuteStatement(sql, values);
}

void Connection::InsertInBlocks(
    const QString& table, const QStringList& columns, std::size_t valueCount,
    const std::function<void(const QString& sql, std::size_t first, std::size_t count)>& run) {
    const TableDef* def = FindTable(table);
    if (def == nullptr) {
        throw Error(QStringLiteral("表 %1 はありません。").arg(table));
    }
    QStringList names;
    for (const QString& column : columns) {
        const ColumnDef* found = nullptr;
        for (const ColumnDef& candidate : def->columns) {
            if (candidate.name == column) {
                found = &candidate;
            }
        }
        if (found == nullptr) {
            throw Error(QStringLiteral("表 %1 に列 %2 はありません。").arg(table, column));
        }
        names << Quote(found->name);
    }
    const std::size_t width = static_cast<std::size_t>(columns.size());
    if (width == 0) {
        throw Error(QStringLiteral("表 %1 に加える列がありません。").arg(table));
    }
    if (valueCount % width != 0) {
        throw Error(QStringLiteral("表 %1 の行の値の数が列の数と合いません（%2 列、%3 個）。")
                        .arg(table)
                        .arg(width)
                        .arg(valueCount));
    }
    const std::size_t rowCount = valueCount / width;
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(Quote(def->name), names.join(", "));
    QStringList marks(static_cast<qsizetype>(width), QStringLiteral("?"));
    const QString oneRow = QLatin1Char('(') + marks.join(", ") + QLatin1Char(')');
    const auto insert = [&](std::size_t first, std::size_t count) {
        QString sql = head;
        sql.reserve(sql.size() + static_cast<qsizetype>(count) * (oneRow.size() + 2));
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                sql += QStringLiteral(", ");
            }
            sql += oneRow;
        }
        run(sql, first * width, count * width);
    };
    const std::size_t byLimit = std::max<std::size_t>(1, static_cast<std::size_t>(MaxParameters()) / width);
    if (Kind() == Engine::Server) {
        // Every statement is a round trip: as many rows as a statement holds.
        for (std::size_t first = 0; first < rowCount; first += byLimit) {
            insert(first, std::min(byLimit, rowCount - first));
        }
        return;
    }
    // In this process a statement costs its preparing, not a round trip: blocks of a power of two
    // rows, the largest first, so that whatever the count at most nine texts are prepared.
    std::size_t block = 256;
    while (block > byLimit) {
        block /= 2;
    }
    for (std::size_t first = 0; first < rowCount;) {
        while (block > rowCount - first) {
            block /= 2;
        }
        insert(first, block);
        first += block;
    }
}

void Connection::ForEachRow(const QString& sql, const QVariantList& params,
                            const std::function<void(const RowView&)>& visit) {
    // A row of a result read whole.
    class ResultRow final : public RowView {
      public:
        explicit ResultRow(const Rows& rows) : rows_(rows) {}
        QVariant Value(int column) const override { return rows_.Value(column); }

      private:
        const Rows& rows_;
    };
    Rows rows = QueryRows(sql, params);
    const ResultRow row(rows);
    for (; !rows.AtEnd(); rows.MoveNext()) {
        visit(row);
    }
}

void Connection::Begin() {
    // The depth counts only a transaction that has begun: a refused BEGIN (the file locked by
    // another program) must not leave later sets running outside a transaction.
    if (transactionDepth_ == 0) {
        rollbackOnly_ = false;
        lastFailure_.clear();
        rollbackCause_.clear();
        BeginTransaction();
    }
    ++transactionDepth_;
}

void Connection::Commit() {
    if (--transactionDepth_ == 0) {
        if (rollbackOnly_) {
            RollbackTransaction();
            throw Error(RolledBackMessage(rollbackCause_));
        }
        try {
            CommitTransaction();
        } catch (...) {
            RollbackTransaction();
            throw;
        }
    }
}

void Connection::Rollback() {
    if (--transactionDepth_ == 0) {
        RollbackTransaction();
    } else {
        // An inner failure that the outer body catches must not commit half of the set.
        if (!rollbackOnly_) {
            rollbackCause_ = lastFailure_;
        }
        rollbackOnly_ = true;
    }
}

void Connection::NoteFailure() {
    try {
        throw;
    } catch (const Error& error) {
        lastFailure_ = error.Message();
    } catch (const std::exception& error) {
        lastFailure_ = QString::fromLocal8Bit(error.what());
    } catch (...) {
        lastFailure_.clear();
    }
}

QString Connection::RolledBackMessage(const QString& cause) {
    const QString rolledBack = QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。");
    return cause.isEmpty() ? rolledBack : rolledBack + QStringLiteral("\n原因: ") + cause;
}

QString Connection::FailedTransactionMessage() const {
    const QString& cause = rollbackCause_.isEmpty() ? lastFailure_ : rollbackCause_;
    return cause.isEmpty() ? QString() : RolledBackMessage(cause);
}

void Connection::LeaveFailedSavepoint(const QString& name, bool rollbackOnlyBefore) {
    // An engine that ended the transaction on the error (SQLite does on a full disk) no longer
    // knows the savepoint: then nothing of the transaction is left to go on with.
    try {
        ExecuteStatement(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        ExecuteStatement(QStringLiteral("RELEASE SAVEPOINT ") + name);
    } catch (const Error&) {
        Rollback();
        throw TransactionLost(RolledBackMessage(lastFailure_));
    }
    // What failed inside the savepoint is gone with it: the rest of the transaction may commit.
    rollbackOnly_ = rollbackOnlyBefore;
    if (transactionDepth_ == 1) {
        Rollback();
    } else {
        --transactionDepth_;
    }
}

}  // namespace keo::db
