#pragma once

#include <QString>
#include <QStringList>

// Logins (roles) made on the test server by one test. Roles belong to the whole server, not to the
// test's schema, so each name is new to the run and every one is dropped at the end.
namespace keo::test {

class ServerLogins {
  public:
    ServerLogins() = default;
    ~ServerLogins();
    ServerLogins(const ServerLogins&) = delete;
    ServerLogins& operator=(const ServerLogins&) = delete;

    // A role name not used before in this run, beginning with stem; dropped at the end.
    QString NewName(const QString& stem);
    // A name made elsewhere (by keo-batch grant) that must be dropped at the end as well.
    void Adopt(const QString& name) { names_ << name; }

  private:
    QStringList names_;
};

// The server URL with its user replaced by login (and everything else, the schema among it, kept).
QString UrlAs(const QString& url, const QString& login);

}  // namespace keo::test
