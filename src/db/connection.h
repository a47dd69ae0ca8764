#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "db/rows.h"
#include "platform/error.h"

namespace keo::db {

using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// How long a server connection waits, in seconds: for the server to answer a new connection
// (unless the URL sets connect_timeout), for a lock (a row, a table, a set of KEO), and for one
// statement. A server that does not answer a statement within its time and the connection's is
// given up, and the next statement connects again.
struct ServerTimeouts {
    int connectSeconds = 10;
    int lockSeconds = 30;
    int statementSeconds = 300;
};

// The transaction of a connection ended by the engine while a savepoint of it was being undone:
// nothing of the transaction is kept, so the caller stops instead of going on outside it.
class TransactionLost : public Error {
  public:
    using Error::Error;
};

// The engine behind a connection: the database file (SQLCipher, the default) or a shared
// PostgreSQL server.
enum class Engine { File, Server };

// The sets that writers replace as a whole and lock while they do (LockSet), each named after
// the table or state it guards; SetName is the text the server's lock key is made of.
enum class LockedSet {
    一対比較,    // one evaluator's judgments of one objective factor in a round
    評価結果,    // one evaluator's results in a round
    総合係数,    // the group coefficients of a task
    要因構成,    // the children of one parent of a task
    構成表示,    // the derived display table
    課題評価者,  // the evaluators assigned to a task
    課題,        // a task's row (its round and its state)
    比較回,      // the state of one round of a task
    複写,        // a whole database being copied in
};
QString SetName(LockedSet set);

// A number bound to a statement as it is, without a QVariant: an integer or a real. It stores as a
// QVariant of the same value would (an integer of any width as a 64-bit integer).
class Number {
  public:
    // Implicit on purpose: a list of numbers reads as the row it is.
    Number(qint32 value) : integer_(value) {}
    Number(qint64 value) : integer_(value) {}
    Number(double value) : real_(value), isReal_(true) {}
    bool IsReal() const { return isReal_; }
    qint64 Integer() const { return integer_; }
    double Real() const { return real_; }
    QVariant ToVariant() const { return isReal_ ? QVariant(real_) : QVariant(static_cast<qlonglong>(integer_)); }

  private:
    qint64 integer_ = 0;
    double real_ = 0;
    bool isReal_ = false;
};

// The connection to KEO's database, the one interface the whole program uses. Statements are fixed
// SQL texts with "?" parameters; every value is bound, never written into the text, and the same
// text runs on both engines. Values come back as the same QVariant types on both: qlonglong for
// integers, double for reals, QString for texts, null for SQL NULL. Errors throw keo::Error.
class Connection {
  public:
    enum class Mode {
        OpenExisting,     // the file must exist
        CreateIfMissing,  // a missing file is created with the schema
        ReadOnly          // the file must exist and is never written (outputs on a read-only copy)
    };

    // Opens the file (with the SQLCipher key when password is not empty), checks that it can be
    // read, and creates or migrates the schema. Throws keo::Error and creates nothing on failure.
    static std::unique_ptr<Connection> Open(const QString& path, const QString& password, Mode mode);
    // Connects to a PostgreSQL server by its URL (postgresql://host:port/dbname?…); an empty
    // password leaves it to libpq's own sources (PGPASSWORD, ~/.pgpass). Creates the schema in an
    // empty database and migrates an older one.
    static std::unique_ptr<Connection> OpenServer(const QString& url, const QString& password,
                                                  const ServerTimeouts& timeouts = ServerTimeouts{});
    // A location is a server URL or a file path; Open or OpenServer accordingly.
    static std::unique_ptr<Connection> OpenLocation(const QString& location, const QString& password, Mode mode);
    // True for a connection string of the server: a postgresql:// (or postgres://) URL, or a
    // keyword string that libpq reads ("host=dbhost dbname=keo", "service=keo"). Anything else is
    // the path of a file.
    static bool IsServerUrl(const QString& location);
    // The connection string without its password, for the screen and for messages.
    static QString WithoutPassword(const QString& url);
    // True when the connection string itself carries a password, as libpq reads it (a user:pw@ of
    // the URL, a password parameter however it is percent-encoded, a password keyword).
    static bool UrlHasPassword(const QString& url);
    // Why libpq cannot read location as a connection string; empty when it can.
    static QString ConnectionStringError(const QString& location);

    // True when the file exists and does not begin with the plain SQLite header: it is encrypted
    // (or not a database at all, which opening then reports).
    static bool LooksEncrypted(const QString& path);
    // The reason given for a file that cannot be read with the key given (or without one).
    static QString NotAKeoDatabaseReason();

    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Rows QueryRows(const QString& sql, const QVariantList& params = {}) = 0;
    // Runs a query and hands each row to visit as it comes, without keeping the result: the file
    // steps its statement, the server reads the whole result first. visit must not run statements
    // on this connection; what it throws ends the query and is passed on.
    virtual void ForEachRow(const QString& sql, const QVariantList& params,
                            const std::function<void(const RowView&)>& visit);
    // Returns the number of rows changed.
    virtual int ExecuteStatement(const QString& sql, const QVariantList& params = {}) = 0;
    // Adds one row; the statement is built from the schema's own names, so an unknown table or
    // column is refused and no caller text becomes SQL. Columns not named stay null.
    void AppendRow(const QString& table, const ColumnValues& values);
    // Adds many rows of the same columns, checked as AppendRow checks them, in their order, with as
    // few statements as suit the engine: multi-row INSERTs, on the server of as many rows as the
    // 65 535 parameters of a statement hold, on the file of up to 256 rows within the engine's
    // parameter limit (blocks of a power of two rows, so that a few prepared statements serve
    // every count). Each row has a value per column.
    void AppendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);
    // The same with the rows one after another in values, a value per column each.
    void AppendRowValues(const QString& table, const QStringList& columns, std::span<const QVariant> values);
    // The same for rows of numbers only, bound without a QVariant each where the engine allows.
    void AppendNumberRows(const QString& table, const QStringList& columns, std::span<const Number> values);

    // Runs body in one transaction: all of its statements take effect, or (when it throws) none.
    // Nested calls join the outer transaction.
    template <typename Body>
    void InTransaction(Body&& body) {
        Begin();
        try {
            body();
        } catch (...) {
            NoteFailure();
            Rollback();
            throw;
        }
        Commit();
    }

    // Runs body inside a savepoint of the current transaction (one is begun when none is open):
    // when body throws, only its own statements are undone (ROLLBACK TO SAVEPOINT) and the
    // transaction goes on; the error is passed on. name is a fixed identifier of the caller.
    // When the engine has lost the transaction itself (a full disk may end it), the whole
    // transaction is rolled back and TransactionLost is thrown instead.
    template <typename Body>
    void InSavepoint(const QString& name, Body&& body) {
        Begin();
        const bool rollbackOnly = rollbackOnly_;
        try {
            ExecuteStatement(QStringLiteral("SAVEPOINT ") + name);
        } catch (...) {
            Rollback();
            throw;
        }
        try {
            body();
        } catch (...) {
            NoteFailure();
            LeaveFailedSavepoint(name, rollbackOnly);
            throw;
        }
        try {
            ExecuteStatement(QStringLiteral("RELEASE SAVEPOINT ") + name);
        } catch (...) {
            Rollback();
            throw;
        }
        Commit();
    }

    // Inside a transaction: waits until no other program is replacing the same set (the set's
    // set and key, e.g. 一対比較 of a task, evaluator, round and objective) and holds it to the
    // end of the transaction, so two writers of one set leave one whole set. Sets of other keys
    // never wait. The file engine takes its write lock for the whole file at BEGIN already.
    virtual void LockSet(LockedSet set, const QVariantList& key) = 0;
    // True while a transaction of InTransaction or InSavepoint is open on this connection.
    bool InsideTransaction() const { return transactionDepth_ > 0; }

    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual Engine Kind() const = 0;
    // The file path, or the server URL without its password.
    const QString& Path() const { return path_; }
    // Where the work goes, as the main menu shows it: the file path, or host/dbname.
    virtual QString Description() const = 0;

    // For the schema code: the engine's column type of INTEGER, REAL or TEXT; the recorded schema
    // version (0 for an empty database); whether any table exists; recording a version.
    virtual QString ColumnType(const QString& type) const = 0;
    virtual int StoredSchemaVersion() = 0;
    virtual bool HasTables() = 0;
    virtual void StoreSchemaVersion(int version) = 0;

  protected:
    explicit Connection(QString path) : path_(std::move(path)) {}

    // The most parameters one statement may take: SQLite's smallest limit unless an engine says more.
    virtual int MaxParameters() const { return 999; }
    // Runs a statement with numbers for its parameters; returns the number of rows changed. An
    // engine without a way of its own binds them as QVariants.
    virtual int ExecuteWithNumbers(const QString& sql, std::span<const Number> params);

    // For an engine that refuses the rest of a transaction after a failed statement: the rollback
    // message naming the failure caught in it, or empty when none was.
    QString FailedTransactionMessage() const;

    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    // Never throws: it runs while another error is on its way to the caller.
    virtual void RollbackTransaction() noexcept = 0;
    int TransactionDepth() const { return transactionDepth_; }

  private:
    // Checks table and columns as AppendRow does and hands run the INSERT text of `count` rows
    // with the first row's index, block by block as AppendRows describes, for valueCount values.
    void InsertInBlocks(const QString& table, const QStringList& columns, std::size_t valueCount,
                        const std::function<void(const QString& sql, std::size_t first, std::size_t count)>& run);
    void Begin();
    void Commit();
    void Rollback();
    // Undoes a savepoint whose body failed and leaves its level of the transaction; throws
    // TransactionLost when the savepoint can no longer be rolled back to.
    void LeaveFailedSavepoint(const QString& name, bool rollbackOnlyBefore);
    // Called inside a catch block: keeps the error's text, so that the message of a rollback it
    // causes names it.
    void NoteFailure();
    // "処理の途中でエラーが起きたため、変更を取り消しました。" and the text of the error that caused it.
    static QString RolledBackMessage(const QString& cause);

    QString path_;
    int transactionDepth_ = 0;
    bool rollbackOnly_ = false;
    QString lastFailure_;    // the error most recently caught inside the transaction
    QString rollbackCause_;  // the one that made it roll back
};

// A database file that its key does not open: a wrong password, or no database at all.
class NotDecrypted : public Error {
  public:
    using Error::Error;
};

// Whom a server connection was for, as libpq resolved it: for the question that asks for its
// password.
struct ServerLogin {
    QString server;  // host (and port when not the default), or the socket folder
    QString database;
    QString login;
};

// The server asked for a password and none was given: the caller may ask the user and retry.
class PasswordRequired : public Error {
  public:
    PasswordRequired(const QString& message, ServerLogin login) : Error(message), login_(std::move(login)) {}
    const ServerLogin& Login() const { return login_; }

  private:
    ServerLogin login_;
};

// The server refused the password that was given: the caller may ask again.
class PasswordRefused : public PasswordRequired {
  public:
    using PasswordRequired::PasswordRequired;
};

// The server refused to rewrite a row of its own catalog that another session rewrote at the same
// moment ("tuple concurrently updated", e.g. two grants changing the database's privileges, one
// of them from outside KEO). The statement changed nothing and may be tried again.
class ConcurrentlyUpdated : public Error {
  public:
    using Error::Error;
};

// A statement the server refused for want of a privilege (an evaluator's login doing what only an
// administrator may); nothing was changed.
class NotPermitted : public Error {
  public:
    using Error::Error;
};
QString NotPermittedMessage();

// A failed statement in the user's words, with the engine's own text for whoever looks into it.
QString StatementFailure(const QString& engineText);
// The same with the cause in the user's words first ("ディスクの空き容量が足りません。"); the plain
// form when cause is empty.
QString StatementFailure(const QString& cause, const QString& engineText);
// A table or column name quoted for SQL.
QString Quote(const QString& identifier);

// How both engines store a value bound to a statement: every integer type (and bool) as a 64-bit
// integer, a single or a double as a real, a byte array as a blob, anything else as its text.
enum class BoundKind { Null, Integer, Real, Blob, Text };
BoundKind BoundKindOf(const QVariant& value);
// The real a value of kind Real is stored as: a single as the double of the same value
// (1/3 → 0.3333333432674408).
double BoundReal(const QVariant& value);

}  // namespace keo::db
