#pragma once

#include <QHash>

#include "db/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keo::db {

// The database file: SQLite through SQLCipher's sqlite3 API, encrypted when a password is set.
// Prepared statements are kept per SQL text for the life of the connection.
class FileConnection final : public Connection {
  public:
    // Opens the file as Connection::Open describes.
    static std::unique_ptr<Connection> OpenFile(const QString& path, const QString& password, Mode mode);
    ~FileConnection() override;

    Rows QueryRows(const QString& sql, const QVariantList& params = {}) override;
    void ForEachRow(const QString& sql, const QVariantList& params,
                    const std::function<void(const RowView&)>& visit) override;
    int ExecuteStatement(const QString& sql, const QVariantList& params = {}) override;
    void LockSet(LockedSet set, const QVariantList& key) override;
    void Close() override;
    bool IsOpen() const override { return db_ != nullptr; }
    Engine Kind() const override { return Engine::File; }
    QString Description() const override { return Path(); }

    QString ColumnType(const QString& type) const override { return type; }
    int StoredSchemaVersion() override;
    bool HasTables() override;
    void StoreSchemaVersion(int version) override;

  protected:
    int MaxParameters() const override;
    int ExecuteWithNumbers(const QString& sql, std::span<const Number> params) override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

  private:
    FileConnection(sqlite3* db, QString path);
    // The statement of sql prepared (once per text) and reset, with parameterCount parameters.
    sqlite3_stmt* Statement(const QString& sql, qsizetype parameterCount);
    sqlite3_stmt* Prepare(const QString& sql, const QVariantList& params);
    // Steps a statement that returns no rows to its end; the number of rows changed.
    int Run(sqlite3_stmt* statement);

    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    sqlite3_stmt* stepping_ = nullptr;  // the statement ForEachRow is stepping through
};

}  // namespace keo::db
