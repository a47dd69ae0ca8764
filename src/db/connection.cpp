#include "db/connection.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "db/schema.h"
#include "platform/error.h"

namespace keo::db {

Rows::Rows(QStringList columns, std::vector<QVariantList> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

QVariant Rows::Value(const QString& column) const {
    const int index = columns_.indexOf(column);
    if (index < 0) {
        throw Error(QStringLiteral("列 %1 は結果にありません。").arg(column));
    }
    return Value(index);
}

QVariant Rows::Value(int index) const {
    if (AtEnd()) {
        throw Error(QStringLiteral("結果の行の終わりを越えて読み取ろうとしました。"));
    }
    if (index < 0 || index >= columns_.size()) {
        throw Error(QStringLiteral("結果に %1 番目の列はありません。").arg(index + 1));
    }
    return rows_[position_][index];
}

void Rows::Close() {
    rows_.clear();
    position_ = 0;
}

namespace {
QString SqliteMessage(sqlite3* db) {
    return db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

void Bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Float:
                // A single is stored as the double of the same value (1/3 → 0.3333333432674408).
                rc = sqlite3_bind_double(statement, index, static_cast<double>(value.toFloat()));
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        throw Error(QStringLiteral("値を設定できません（%1）。").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

QVariant ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                              sqlite3_column_bytes(statement, column)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                       sqlite3_column_bytes(statement, column)));
        default:
            return QVariant();
    }
}

QString Quote(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// A failed statement in the user's words, with the engine's own text for whoever looks into it.
QString StatementFailure(const QString& engineText) {
    return QStringLiteral("データベースの処理に失敗しました。（%1）").arg(engineText);
}
}  // namespace

Connection::Connection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

Connection::~Connection() {
    Close();
}

bool Connection::LooksEncrypted(const QString& path) {
    QFile file(path);
    if (!file.exists() || file.size() == 0 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.read(16) != QByteArray("SQLite format 3\0", 16);
}

std::unique_ptr<Connection> Connection::Open(const QString& path, const QString& password, Mode mode) {
    const bool exists = QFileInfo::exists(path);
    if (!exists && mode == Mode::OpenExisting) {
        throw Error(QStringLiteral("データベースファイルがありません: %1").arg(path));
    }
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    std::unique_ptr<Connection> connection(new Connection(db, path));
    try {
        if (rc != SQLITE_OK) {
            throw Error(QStringLiteral("データベースを開けません: %1\n%2").arg(path, SqliteMessage(db)));
        }
        if (!password.isEmpty()) {
            const QByteArray key = password.toUtf8();
            if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) {
                throw Error(QStringLiteral("データベースを開けません: %1\n%2").arg(path, SqliteMessage(db)));
            }
        }
        // A wrong or missing key shows on the first statement that reads the file.
        char* message = nullptr;
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const QString text = message != nullptr ? QString::fromUtf8(message) : SqliteMessage(db);
            sqlite3_free(message);
            throw Error(QStringLiteral("データベースを開けません: %1\n%2").arg(path, text));
        }
        sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
        CreateOrMigrateSchema(*connection);
    } catch (...) {
        connection->Close();
        if (!exists) {
            QFile::remove(path);
        }
        throw;
    }
    return connection;
}

void Connection::Close() {
    for (sqlite3_stmt* statement : std::as_const(statements_)) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void Connection::Fail(const QString& context) const {
    Q_UNUSED(context);
    throw Error(StatementFailure(SqliteMessage(db_)));
}

sqlite3_stmt* Connection::Prepare(const QString& sql, const QVariantList& params) {
    if (db_ == nullptr) {
        throw Error(QStringLiteral("データベースに接続されていません。"));
    }
    sqlite3_stmt* statement = statements_.value(sql);
    if (statement == nullptr) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
            Fail(sql);
        }
        statements_.insert(sql, statement);
    } else {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (params.size() != sqlite3_bind_parameter_count(statement)) {
        throw Error(QStringLiteral("文の引数の数が合いません（%1 個のところ %2 個）。")
                        .arg(sqlite3_bind_parameter_count(statement))
                        .arg(params.size()));
    }
    for (int i = 0; i < params.size(); ++i) {
        Bind(statement, i + 1, params[i]);
    }
    return statement;
}

Rows Connection::QueryRows(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* statement = Prepare(sql, params);
    const int columnCount = sqlite3_column_count(statement);
    QStringList columns;
    for (int c = 0; c < columnCount; ++c) {
        columns << QString::fromUtf8(sqlite3_column_name(statement, c));
    }
    std::vector<QVariantList> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            row << ColumnValue(statement, c);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        const QString message = SqliteMessage(db_);
        sqlite3_reset(statement);
        throw Error(StatementFailure(message));
    }
    sqlite3_reset(statement);
    return Rows(std::move(columns), std::move(rows));
}

int Connection::ExecuteStatement(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* statement = Prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString message = SqliteMessage(db_);
        sqlite3_reset(statement);
        throw Error(StatementFailure(message));
    }
    sqlite3_reset(statement);
    return sqlite3_changes(db_);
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

void Connection::Begin() {
    // The depth counts only a transaction that has begun: a refused BEGIN (the file locked by
    // another program) must not leave later sets running outside a transaction.
    if (transactionDepth_ == 0) {
        rollbackOnly_ = false;
        ExecuteStatement(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ++transactionDepth_;
}

void Connection::Commit() {
    if (--transactionDepth_ == 0) {
        if (rollbackOnly_) {
            ExecuteStatement(QStringLiteral("ROLLBACK"));
            throw Error(QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。"));
        }
        try {
            ExecuteStatement(QStringLiteral("COMMIT"));
        } catch (...) {
            if (!sqlite3_get_autocommit(db_)) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    }
}

void Connection::Rollback() {
    if (--transactionDepth_ == 0) {
        if (db_ != nullptr && !sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } else {
        // An inner failure that the outer body catches must not commit half of the set.
        rollbackOnly_ = true;
    }
}

void Connection::LeaveFailedSavepoint(const QString& name, bool rollbackOnlyBefore) {
    bool undone = false;
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) {
        try {
            ExecuteStatement(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            ExecuteStatement(QStringLiteral("RELEASE SAVEPOINT ") + name);
            undone = true;
        } catch (const Error&) {
            undone = false;
        }
    }
    if (!undone) {
        Rollback();
        throw TransactionLost(QStringLiteral("処理の途中でエラーが起きたため、変更を取り消しました。"));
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
