#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

#include "db/connection.h"
#include "platform/screen_registry.h"
#include "platform/settings.h"
#include "support/fakes.h"
#include "support/recording_printer.h"

namespace keo::test {

inline const QString kPdfDevice = QStringLiteral("いきなりPDF 2");
inline const QString kPaperDevice = QStringLiteral("SHARP AR-266FP SPDL2_T1");

// The base of every test that touches KEO's state: a temporary program folder (DB/ with a fresh
// database made by the schema code, file/ with the templates), Common reset, scripted message
// boxes, recording printers ("いきなりPDF 2", then "SHARP AR-266FP SPDL2_T1"), a temporary settings
// file, a fixed clock (2026-12-18) and a registry with every screen of KEO.
class KeoTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The engine of the test's database: the file, unless the test runs on both (OnBothEngines),
    // where the server instance works in a schema of its own on the test server.
    virtual db::Engine TestEngine() const { return db::Engine::File; }

    // A database stored before the server refused comparison values off the scale: the server
    // instance drops that rule, so that a test can store such values as an older KEO (or psql) did.
    void AllowOffScaleComparisons();
    // Statements on the open connection.
    void Exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row (null when there is no row).
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    int CountRows(const QString& table);
    // Every row of the query, the columns' values separated by a blank (NULL for null) and one row a
    // line: a refusal that changed nothing leaves the same text.
    QString RowsText(const QString& sql, const QVariantList& params = {});
    // A failure of the engine itself: every insert into table whose new row meets condition
    // (written with NEW., e.g. "NEW.レベル = 2") fails with message, as a full disk would.
    void RefuseInserts(const QString& table, const QString& condition, const QString& message) {
        Refuse(QStringLiteral("INSERT"), table, condition, message);
    }
    // The same for event INSERT, UPDATE or DELETE (conditions on NEW. or OLD.); returns the
    // refusal's name for Allow, which lifts it.
    QString Refuse(const QString& event, const QString& table, const QString& condition, const QString& message);
    void Allow(const QString& table, const QString& refusal);
    // The column that orders a table's rows as they were inserted (rowid, or ctid on the server).
    QString InsertionOrder() const { return TestEngine() == db::Engine::File ? "rowid" : "ctid"; }

    // Lets deleteLater and queued work run, as returning to the event loop would.
    static void ProcessEvents();

    // The loaded screen of that name cast to its class, or null.
    template <typename T>
    T* Loaded(const QString& name) {
        return dynamic_cast<T*>(screens.Find(name));
    }
    template <typename T>
    T* Show(const QString& name) {
        return dynamic_cast<T*>(screens.Show(name));
    }

    QString ProgramFolder() const { return folder_->path(); }

    ScriptedMessageBox messages;
    FixedClock clock{QDate(2026, 12, 18)};
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<RecordingPrinterCatalog> printers;
    platform::ScreenRegistry screens;

  private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString serverSchema_;
};

// The test server's URL (KEO_TEST_PG_URL, set by CTest, which starts the server); a test of the
// server engine fails when it is not set.
QString TestServerUrl();
// A new empty schema on the test server and the URL that works in it; DropServerSchema removes it.
QString CreateServerSchema(QString* schema);
void DropServerSchema(const QString& schema);

// A fixture run once on each engine: TEST_P(Suite, …) and KEO_ON_BOTH_ENGINES(Suite).
template <typename Base>
class OnBothEngines : public Base, public ::testing::WithParamInterface<db::Engine> {
  protected:
    db::Engine TestEngine() const override { return this->GetParam(); }
};

#define KEO_ON_BOTH_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(::keo::db::Engine::File, ::keo::db::Engine::Server))

}  // namespace keo::test

namespace keo::db {
// The engine's name in a test's name: …/File, …/Server.
inline void PrintTo(Engine engine, std::ostream* out) {
    *out << (engine == Engine::File ? "File" : "Server");
}
}  // namespace keo::db
