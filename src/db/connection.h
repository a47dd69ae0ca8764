#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

#include "platform/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keo::db {

// A query result fetched completely: its row count is exact as soon as the query has run. It is
// read forward one row at a time; a column is read by name (case as in the select list).
class Rows {
  public:
    Rows() = default;
    Rows(QStringList columns, std::vector<QVariantList> rows);

    int Count() const { return static_cast<int>(rows_.size()); }
    bool AtEnd() const { return position_ >= rows_.size(); }
    void MoveNext() { ++position_; }
    void MoveFirst() { position_ = 0; }

    // The current row's value, null for SQL NULL. An unknown column or reading past the end is
    // an error.
    QVariant Value(const QString& column) const;
    QVariant Value(int index) const;
    const QStringList& Columns() const { return columns_; }

    // Releases the rows; the result reads as empty afterwards.
    void Close();

  private:
    QStringList columns_;
    std::vector<QVariantList> rows_;
    std::size_t position_ = 0;
};

using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// The transaction of a connection ended by the engine while a savepoint of it was being undone:
// nothing of the transaction is kept, so the caller stops instead of going on outside it.
class TransactionLost : public Error {
  public:
    using Error::Error;
};

// The one connection to the database file. Statements are fixed SQL texts with "?" parameters;
// every value is bound, never written into the text. Errors throw keo::Error with SQLite's text.
class Connection {
  public:
    enum class Mode {
        OpenExisting,    // the file must exist
        CreateIfMissing  // a missing file is created with the schema
    };

    // Opens the file (with the SQLCipher key when password is not empty), checks that it can be
    // read, and creates or migrates the schema. Throws keo::Error and creates nothing on failure.
    static std::unique_ptr<Connection> Open(const QString& path, const QString& password, Mode mode);

    // True when the file exists and does not begin with the plain SQLite header: it is encrypted
    // (or not a database at all, which opening then reports).
    static bool LooksEncrypted(const QString& path);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Rows QueryRows(const QString& sql, const QVariantList& params = {});
    // Returns the number of rows changed.
    int ExecuteStatement(const QString& sql, const QVariantList& params = {});
    // Adds one row; the statement is built from the schema's own names, so an unknown table or
    // column is refused and no caller text becomes SQL. Columns not named stay null.
    void AppendRow(const QString& table, const ColumnValues& values);

    // Runs body in one transaction: all of its statements take effect, or (when it throws) none.
    // Nested calls join the outer transaction.
    template <typename Body>
    void InTransaction(Body&& body) {
        Begin();
        try {
            body();
        } catch (...) {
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

    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const QString& Path() const { return path_; }

  private:
    explicit Connection(sqlite3* db, QString path);
    sqlite3_stmt* Prepare(const QString& sql, const QVariantList& params);
    void Fail(const QString& context) const;
    void Begin();
    void Commit();
    void Rollback();
    // Undoes a savepoint whose body failed and leaves its level of the transaction; throws
    // TransactionLost when the savepoint can no longer be rolled back to.
    void LeaveFailedSavepoint(const QString& name, bool rollbackOnlyBefore);

    sqlite3* db_ = nullptr;
    QString path_;
    QHash<QString, sqlite3_stmt*> statements_;
    int transactionDepth_ = 0;
    bool rollbackOnly_ = false;
};

}  // namespace keo::db
