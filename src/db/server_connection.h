#pragma once

#include <QByteArray>
#include <QHash>
#include <optional>

#include "db/connection.h"

struct pg_conn;
struct pg_result;

namespace keo::db {

// A shared PostgreSQL server through libpq. Each statement text is prepared once per connection
// (with its "?" marks numbered $1, $2, …) and run with its values bound as text. A connection
// lost mid-session is reported as such and connected again on the next statement outside a
// transaction, with its scratch tables made again.
class ServerConnection final : public Connection {
  public:
    static std::unique_ptr<Connection> OpenUrl(const QString& url, const QString& password,
                                               const ServerTimeouts& timeouts);
    ~ServerConnection() override;

    Rows QueryRows(const QString& sql, const QVariantList& params = {}) override;
    int ExecuteStatement(const QString& sql, const QVariantList& params = {}) override;
    void LockSet(LockedSet set, const QVariantList& key) override;
    void Close() override;
    bool IsOpen() const override { return connection_ != nullptr; }
    Engine Kind() const override { return Engine::Server; }
    QString Description() const override { return description_; }

    QString ColumnType(const QString& type) const override;
    int StoredSchemaVersion() override;
    bool HasTables() override;
    void StoreSchemaVersion(int version) override;

    // The text with its "?" marks numbered for PostgreSQL ($1, $2, …; a "?" inside quotes
    // stays) and, in count, how many there are.
    static QString NumberedParameters(const QString& sql, int* count = nullptr);

  protected:
    int MaxParameters() const override { return 65535; }
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

  private:
    ServerConnection(QString url, QString password, const ServerTimeouts& timeouts);
    void Connect();
    // Waits for the answer of the statement sent, at most the statement's time and the
    // connection's; returns its result (the first error, when there is one), or null when the
    // connection broke. A server that does not answer in time is given up (lost_).
    pg_result* Await();
    [[noreturn]] void ThrowFailed(const pg_result* result);
    // Runs the statement and returns libpq's result (the caller clears it); throws on failure.
    struct Result;
    Result Run(const QString& sql, const QVariantList& params);

    QString url_;
    QString password_;
    ServerTimeouts timeouts_;
    QString description_;
    pg_conn* connection_ = nullptr;
    bool lost_ = false;
    QHash<QByteArray, QByteArray> prepared_;  // statement text and parameter types → name
    // The schema that holds KEO's tables for this connection, read once per connection: the sets
    // locked with LockSet belong to it.
    std::optional<QString> schema_;
};

}  // namespace keo::db
