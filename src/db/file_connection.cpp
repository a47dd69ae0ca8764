#include "db/file_connection.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>

#include "db/schema.h"
#include "platform/error.h"
#include "platform/file_writer.h"
#include "platform/logging.h"

namespace keo::db {

namespace {
QString SqliteMessage(sqlite3* db) {
    return db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// What a failed step means for the user, from SQLite's primary result code; empty when the
// engine's own text says it best (a constraint, a statement KEO got wrong).
QString SqliteCause(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("ディスクの空き容量が足りません。");
        case SQLITE_IOERR:
            return QStringLiteral("データベースファイルの読み書きに失敗しました。");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("データベースファイルに書き込む権限がありません。");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("データベースファイルを他のプログラムが使用中です。");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("データベースファイルが壊れています。");
        case SQLITE_CANTOPEN:
            return QStringLiteral("データベースファイルを開けません。");
        case SQLITE_NOMEM:
            return QStringLiteral("メモリが足りません。");
        default:
            return QString();
    }
}

QString SqliteFailure(sqlite3* db, int rc) {
    // A failed read or write says more by the system's error number: a full disk, a file that may
    // not grow, a folder that may not be written.
    const int systemError =
        db != nullptr && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_CANTOPEN)
            ? sqlite3_system_errno(db)
            : 0;
    const QString cause =
        systemError != 0 ? platform::FileErrorReason(systemError, QString()) + QStringLiteral("。") : SqliteCause(rc);
    return StatementFailure(cause, SqliteMessage(db));
}

void Bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    int rc = SQLITE_OK;
    switch (BoundKindOf(value)) {
        case BoundKind::Null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case BoundKind::Integer:
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case BoundKind::Real:
            rc = sqlite3_bind_double(statement, index, BoundReal(value));
            break;
        case BoundKind::Blob: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case BoundKind::Text: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        throw Error(QStringLiteral("値を設定できません（%1）。").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

// A cell of the row a statement stands on. One call of the engine per cell rather than one for its
// type and one for its value: each call takes the connection's mutex. The cell is read at once,
// on the thread that steps the statement, before the statement moves on.
sqlite3_value* Cell(sqlite3_stmt* statement, int column) {
    return sqlite3_column_value(statement, column);
}

QVariant CellValue(sqlite3_value* cell) {
    switch (sqlite3_value_type(cell)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_value_int64(cell)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_value_double(cell));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            return QVariant(QString::fromUtf8(text, sqlite3_value_bytes(cell)));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(cell));
            return QVariant(QByteArray(bytes, sqlite3_value_bytes(cell)));
        }
        default:
            return QVariant();
    }
}

// The row a statement stands on, read straight from it.
class SteppedRow final : public RowView {
  public:
    explicit SteppedRow(sqlite3_stmt* statement) : statement_(statement), columns_(sqlite3_column_count(statement)) {}
    QVariant Value(int column) const override { return CellValue(Cell(statement_, Checked(column))); }
    qint32 Int(int column) const override {
        sqlite3_value* cell = Cell(statement_, Checked(column));
        if (sqlite3_value_type(cell) == SQLITE_INTEGER) {
            const sqlite3_int64 value = sqlite3_value_int64(cell);
            if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
                return static_cast<qint32>(value);
            }
        }
        return CellValue(cell).toInt();
    }

  private:
    int Checked(int column) const {
        if (column < 0 || column >= columns_) {
            throw Error(QStringLiteral("結果に %1 番目の列はありません。").arg(column + 1));
        }
        return column;
    }
    sqlite3_stmt* statement_;
    int columns_;
};

void AddColumnValue(Rows& rows, sqlite3_stmt* statement, int column) {
    sqlite3_value* cell = Cell(statement, column);
    switch (sqlite3_value_type(cell)) {
        case SQLITE_INTEGER:
            rows.AddInteger(static_cast<qint64>(sqlite3_value_int64(cell)));
            break;
        case SQLITE_FLOAT:
            rows.AddReal(sqlite3_value_double(cell));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            rows.AddText(QString::fromUtf8(text, sqlite3_value_bytes(cell)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(cell));
            rows.AddBlob(QByteArray(bytes, sqlite3_value_bytes(cell)));
            break;
        }
        default:
            rows.AddNull();
            break;
    }
}
}  // namespace

std::unique_ptr<Connection> Connection::Open(const QString& path, const QString& password, Mode mode) {
    return FileConnection::OpenFile(path, password, mode);
}

FileConnection::FileConnection(sqlite3* db, QString path) : Connection(std::move(path)), db_(db) {}

FileConnection::~FileConnection() {
    Close();
}

std::unique_ptr<Connection> FileConnection::OpenFile(const QString& path, const QString& password, Mode mode) {
    const QFileInfo file(path);
    const bool exists = file.exists();
    if (!exists && mode != Mode::CreateIfMissing) {
        throw Error(QStringLiteral("データベースファイルがありません: %1").arg(path));
    }
    // An empty file is what a truncated database looks like: the engine would take it for a new
    // one and the schema code would fill it, hiding the loss.
    if (exists && file.isFile() && file.size() == 0) {
        throw Error(QStringLiteral("データベースファイルが空（0 バイト）です。壊れている可能性があるため開きません: %1")
                        .arg(path));
    }
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    if (!exists) {
        // A new database is its owner's alone (mode 0600); the engine gives its journal the same.
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            throw Error(QStringLiteral("データベースファイルを作成できません: %1（%2）")
                            .arg(path, platform::FileErrorReason(errno, QString())));
        }
        ::close(descriptor);
    }
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    std::unique_ptr<FileConnection> connection(new FileConnection(db, path));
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
            // SQLITE_NOTADB: a wrong key, or a file that is no database at all.
            const QString text = rc == SQLITE_NOTADB  ? NotAKeoDatabaseReason()
                                 : message != nullptr ? QString::fromUtf8(message)
                                                      : SqliteMessage(db);
            sqlite3_free(message);
            if (rc == SQLITE_NOTADB) {
                throw NotDecrypted(QStringLiteral("データベースを開けません: %1\n%2").arg(path, text));
            }
            throw Error(QStringLiteral("データベースを開けません: %1\n%2").arg(path, text));
        }
        sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
        // The scratch tables of a group report hold a row per link and evaluator (millions on a
        // large task): they live in a temporary file with a bounded cache, not in memory.
        sqlite3_exec(db, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr);
        if (mode == Mode::ReadOnly) {
            CheckSchemaVersion(*connection);
        } else {
            CreateOrMigrateSchema(*connection);
        }
        CreateScratchTables(*connection);
    } catch (...) {
        connection->Close();
        if (!exists) {
            QFile::remove(path);
        }
        throw;
    }
    qCDebug(platform::lcDb).noquote() << (exists ? "opened database file" : "created database file") << path
                                      << (password.isEmpty() ? "(not encrypted)" : "(encrypted)");
    return connection;
}

void FileConnection::Close() {
    for (sqlite3_stmt* statement : std::as_const(statements_)) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

sqlite3_stmt* FileConnection::Statement(const QString& sql, qsizetype parameterCount) {
    if (db_ == nullptr) {
        throw Error(QStringLiteral("データベースに接続されていません。"));
    }
    sqlite3_stmt* statement = statements_.value(sql);
    if (statement != nullptr && statement == stepping_) {
        // Running it again would start its rows over under the reader's feet.
        throw Error(QStringLiteral("結果を読んでいる途中の文は実行できません。"));
    }
    if (statement == nullptr) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
            throw Error(StatementFailure(SqliteMessage(db_)));
        }
        statements_.insert(sql, statement);
    } else {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (parameterCount != sqlite3_bind_parameter_count(statement)) {
        throw Error(QStringLiteral("文の引数の数が合いません（%1 個のところ %2 個）。")
                        .arg(sqlite3_bind_parameter_count(statement))
                        .arg(parameterCount));
    }
    return statement;
}

sqlite3_stmt* FileConnection::Prepare(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* statement = Statement(sql, params.size());
    for (int i = 0; i < params.size(); ++i) {
        Bind(statement, i + 1, params[i]);
    }
    return statement;
}

int FileConnection::Run(sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString message = SqliteFailure(db_, rc);
        sqlite3_reset(statement);
        throw Error(message);
    }
    sqlite3_reset(statement);
    return sqlite3_changes(db_);
}

Rows FileConnection::QueryRows(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* statement = Prepare(sql, params);
    const int columnCount = sqlite3_column_count(statement);
    QStringList columns;
    for (int c = 0; c < columnCount; ++c) {
        columns << QString::fromUtf8(sqlite3_column_name(statement, c));
    }
    Rows rows(std::move(columns));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columnCount; ++c) {
            AddColumnValue(rows, statement, c);
        }
        rows.EndRow();
    }
    if (rc != SQLITE_DONE) {
        const QString message = SqliteFailure(db_, rc);
        sqlite3_reset(statement);
        throw Error(message);
    }
    sqlite3_reset(statement);
    return rows;
}

void FileConnection::ForEachRow(const QString& sql, const QVariantList& params,
                                const std::function<void(const RowView&)>& visit) {
    sqlite3_stmt* statement = Prepare(sql, params);
    // Whatever ends the reading, the statement is reset and may run again.
    struct Stepping {
        FileConnection& connection;
        sqlite3_stmt* statement;
        sqlite3_stmt* outer;
        ~Stepping() {
            sqlite3_reset(statement);
            connection.stepping_ = outer;
        }
    } stepping{*this, statement, stepping_};
    stepping_ = statement;
    const SteppedRow row(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        visit(row);
    }
    if (rc != SQLITE_DONE) {
        throw Error(SqliteFailure(db_, rc));
    }
}

int FileConnection::MaxParameters() const {
    return db_ != nullptr ? sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1) : Connection::MaxParameters();
}

int FileConnection::ExecuteStatement(const QString& sql, const QVariantList& params) {
    return Run(Prepare(sql, params));
}

int FileConnection::ExecuteWithNumbers(const QString& sql, std::span<const Number> params) {
    sqlite3_stmt* statement = Statement(sql, static_cast<qsizetype>(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Number& number = params[i];
        const int index = static_cast<int>(i) + 1;
        const int rc = number.IsReal() ? sqlite3_bind_double(statement, index, number.Real())
                                       : sqlite3_bind_int64(statement, index, number.Integer());
        if (rc != SQLITE_OK) {
            throw Error(QStringLiteral("値を設定できません（%1）。").arg(QString::fromUtf8(sqlite3_errstr(rc))));
        }
    }
    return Run(statement);
}

void FileConnection::LockSet(LockedSet, const QVariantList&) {
    // BEGIN IMMEDIATE has taken the file's write lock: no other writer runs until the commit.
}

int FileConnection::StoredSchemaVersion() {
    return QueryRows(QStringLiteral("PRAGMA user_version")).Value(0).toInt();
}

bool FileConnection::HasTables() {
    return QueryRows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).Value(0).toInt() != 0;
}

void FileConnection::StoreSchemaVersion(int version) {
    // PRAGMA takes no parameters; the version is this build's own constant.
    ExecuteStatement(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void FileConnection::BeginTransaction() {
    // A file open for reading only still writes its scratch tables, which a deferred transaction
    // allows; any other file takes the write lock at once, so two writers never interleave.
    if (db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1) {
        ExecuteStatement(QStringLiteral("BEGIN"));
        return;
    }
    ExecuteStatement(QStringLiteral("BEGIN IMMEDIATE"));
}

void FileConnection::CommitTransaction() {
    ExecuteStatement(QStringLiteral("COMMIT"));
}

void FileConnection::RollbackTransaction() noexcept {
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace keo::db
