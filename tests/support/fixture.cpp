#include "support/fixture.h"

#include <libpq-fe.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "app/menus.h"
#include "app/startup.h"
#include "common/common.h"
#include "db/opening.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace keo::test {

void KeoTest::SetUp() {
    common::ResetCommonState();
    folder_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(folder_->isValid());
    const QString root = folder_->path();
    QDir().mkpath(root + "/DB");
    QDir().mkpath(root + "/file");
    for (const QString& name : QDir(QStringLiteral(KEO_TEMPLATE_DIR)).entryList(QDir::Files)) {
        QFile::copy(QStringLiteral(KEO_TEMPLATE_DIR) + "/" + name, root + "/file/" + name);
    }
    settings = std::make_unique<platform::Settings>(root + "/settings.ini");
    printers = std::make_unique<RecordingPrinterCatalog>(QStringList{kPdfDevice, kPaperDevice});

    platform::Services& services = platform::CurrentServices();
    services.messageBox = &messages;
    services.settings = settings.get();
    services.clock = &clock;
    services.printers = printers.get();
    services.screens = &screens;

    db::SetProgramFolder(root);
    db::SetPasswordPrompt({});
    db::ForgetPassword();
    app::SetProgramEnd([](int) {});
    app::RegisterAllScreens();
    if (TestEngine() == db::Engine::Server) {
        const QString url = CreateServerSchema(&serverSchema_);
        ASSERT_FALSE(url.isEmpty()) << "the test server cannot be reached (KEO_TEST_PG_URL)";
        settings->SetValue(platform::setting::kDatabaseUrl, url);
    }
    app::OpenMainConnection();
}

void KeoTest::TearDown() {
    screens.UnloadAll();
    ProcessEvents();
    common::ResetCommonState();
    app::SetProgramEnd({});
    platform::CurrentServices() = platform::Services{};
    folder_.reset();
    if (!serverSchema_.isEmpty()) {
        DropServerSchema(serverSchema_);
        serverSchema_.clear();
    }
}

QString TestServerUrl() {
    return qEnvironmentVariable("KEO_TEST_PG_URL");
}

namespace {
// Runs one statement on the test server as its owner; false (with the reason as a test failure)
// when it fails.
bool RunOnServer(const QByteArray& sql) {
    const QByteArray url = TestServerUrl().toUtf8();
    if (url.isEmpty()) {
        ADD_FAILURE() << "KEO_TEST_PG_URL is not set: run the tests through ctest, which starts the test server "
                         "(scripts/pg-test-server.sh)";
        return false;
    }
    PGconn* connection = PQconnectdb(url.constData());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(
            connection, [](void*, const char*) {}, nullptr);
        PGresult* result = PQexec(connection, sql.constData());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) {
            ADD_FAILURE() << PQresultErrorMessage(result);
        }
        PQclear(result);
    } else {
        ADD_FAILURE() << PQerrorMessage(connection);
    }
    PQfinish(connection);
    return ok;
}
}  // namespace

QString CreateServerSchema(QString* schema) {
    static int serial = 0;
    *schema = QStringLiteral("keo_test_%1_%2_%3")
                  .arg(QCoreApplication::applicationPid())
                  .arg(++serial)
                  .arg(QRandomGenerator::global()->bounded(1000000));
    if (!RunOnServer("CREATE SCHEMA " + schema->toUtf8())) {
        schema->clear();
        return QString();
    }
    const QString url = TestServerUrl();
    return url + (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D") + *schema;
}

void DropServerSchema(const QString& schema) {
    RunOnServer("DROP SCHEMA " + schema.toUtf8() + " CASCADE");
}

void KeoTest::AllowOffScaleComparisons() {
    if (TestEngine() == db::Engine::Server) {
        Exec(QStringLiteral("ALTER TABLE 一対比較 DROP CONSTRAINT 比較値_尺度"));
    }
}

void KeoTest::Exec(const QString& sql, const QVariantList& params) {
    common::Db().ExecuteStatement(sql, params);
}

QVariant KeoTest::Scalar(const QString& sql, const QVariantList& params) {
    db::Rows rows = common::Db().QueryRows(sql, params);
    return rows.AtEnd() ? QVariant() : rows.Value(0);
}

int KeoTest::CountRows(const QString& table) {
    return Scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
}

QString KeoTest::RowsText(const QString& sql, const QVariantList& params) {
    QStringList lines;
    for (db::Rows rows = common::Db().QueryRows(sql, params); !rows.AtEnd(); rows.MoveNext()) {
        QStringList cells;
        for (int c = 0; c < rows.Columns().size(); ++c) {
            const QVariant value = rows.Value(c);
            cells << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        lines << cells.join(u' ');
    }
    return lines.join(u'\n');
}

QString KeoTest::Refuse(const QString& event, const QString& table, const QString& condition, const QString& message) {
    static int serial = 0;
    const QString name = QStringLiteral("refuse_%1").arg(++serial);
    if (TestEngine() == db::Engine::File) {
        Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON \"%3\" WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                 .arg(name, event, table, condition, message));
        return name;
    }
    Exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN IF %2 THEN "
                        "RAISE EXCEPTION '%3'; END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; "
                        "END $body$")
             .arg(name, condition, message));
    Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON \"%3\" FOR EACH ROW EXECUTE FUNCTION %1()")
             .arg(name, event, table));
    return name;
}

void KeoTest::Allow(const QString& table, const QString& refusal) {
    if (TestEngine() == db::Engine::File) {
        Exec(QStringLiteral("DROP TRIGGER %1").arg(refusal));
        return;
    }
    Exec(QStringLiteral("DROP TRIGGER %1 ON \"%2\"").arg(refusal, table));
}

void KeoTest::ProcessEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace keo::test
