#include "support/server_logins.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include "db/access_rights.h"
#include "support/fixture.h"

namespace keo::test {

ServerLogins::~ServerLogins() {
    if (names_.isEmpty()) {
        return;
    }
    PGconn* connection = PQconnectdb(TestServerUrl().toUtf8().constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        ADD_FAILURE() << "the test logins cannot be dropped: " << PQerrorMessage(connection);
        PQfinish(connection);
        return;
    }
    for (const QString& name : std::as_const(names_)) {
        const QByteArray bytes = name.toUtf8();
        char* quoted = PQescapeIdentifier(connection, bytes.constData(), static_cast<size_t>(bytes.size()));
        const QByteArray role(quoted);
        PQfreemem(quoted);
        char* literal = PQescapeLiteral(connection, bytes.constData(), static_cast<size_t>(bytes.size()));
        const QByteArray text(literal);
        PQfreemem(literal);
        // DROP OWNED takes back every grant (the database's TEMPORARY too) so that DROP ROLE can go.
        // It rewrites the database's privileges as grants do, so it holds their lock (one implicit
        // transaction for both statements) and never makes another test's grant fail.
        const QByteArray sql = db::DatabasePrivilegesLock().toUtf8() +
                               "; DO $keo$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = " + text +
                               ") THEN DROP OWNED BY " + role + "; DROP ROLE " + role + "; END IF; END $keo$";
        // Shared catalog rows the role appears in may still be rewritten by a session that does
        // not take the lock ("tuple concurrently updated"): try again.
        bool dropped = false;
        for (int attempt = 0; attempt < 50 && !dropped; ++attempt) {
            PGresult* result = PQexec(connection, sql.constData());
            dropped = PQresultStatus(result) == PGRES_COMMAND_OK;
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            const bool transient = state != nullptr && qstrcmp(state, "XX000") == 0;
            PQclear(result);
            if (!dropped && !transient) {
                break;
            }
            if (!dropped) {
                QThread::msleep(20);
            }
        }
        if (!dropped) {
            ADD_FAILURE() << "the test login " << bytes.constData()
                          << " cannot be dropped: " << PQerrorMessage(connection);
        }
    }
    PQfinish(connection);
}

QString ServerLogins::NewName(const QString& stem) {
    // The process number and a random part: a role left behind by a killed run never meets a later
    // process that was given the same number.
    static int serial = 0;
    names_ << QStringLiteral("%1%2_%3_%4")
                  .arg(stem)
                  .arg(QCoreApplication::applicationPid())
                  .arg(++serial)
                  .arg(QRandomGenerator::global()->bounded(1000000));
    return names_.back();
}

QString UrlAs(const QString& url, const QString& login) {
    static const QRegularExpression user(QStringLiteral("([?&])user=[^&]*"));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(login));
    QString result = url;
    if (result.contains(user)) {
        return result.replace(user, QStringLiteral("\\1user=") + encoded);
    }
    return result + (result.contains(u'?') ? u'&' : u'?') + QStringLiteral("user=") + encoded;
}

}  // namespace keo::test
