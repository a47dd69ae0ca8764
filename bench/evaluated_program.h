#pragma once

// The program folder that the in-process output benchmarks print from: the templates, settings of
// its own, a silent message box, the system clock, and the synthetic 3 × 10 task of one round
// evaluated for every evaluator, opened as KEO opens its database. The folder and the services go
// with the object. Needs KEO_TEMPLATE_DIR.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/common.h"
#include "db/connection.h"
#include "evaluation/evaluation_run.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "tools/sample_data.h"

namespace keo::bench {

class SilentMessageBox : public platform::MessageBox {
  public:
    platform::Answer Show(const QString&, const QString&, platform::Buttons, platform::Icon) override {
        return platform::Answer::Ok;
    }
};

class EvaluatedProgram {
  public:
    EvaluatedProgram(qint32 task, qint32 evaluators) {
        const QString root = folder_.path();
        QDir().mkpath(root + "/DB");
        QDir().mkpath(root + "/file");
        for (const QString& name : QDir(QStringLiteral(KEO_TEMPLATE_DIR)).entryList(QDir::Files)) {
            QFile::copy(QStringLiteral(KEO_TEMPLATE_DIR) + "/" + name, root + "/file/" + name);
        }
        settings_ = std::make_unique<platform::Settings>(root + "/settings.ini");
        platform::Services& services = platform::CurrentServices();
        services.messageBox = &messages_;
        services.settings = settings_.get();
        services.clock = &clock_;
        common::g_appPath = root;
        common::g_connection =
            db::Connection::Open(root + "/DB/KEO.db", QString(), db::Connection::Mode::CreateIfMissing);
        db::Connection& db = common::Db();
        db.InTransaction([&] { tools::WriteSynthetic(db, tools::SyntheticShape{3, 10, evaluators, 1, 1}); });
        // Every evaluator evaluated, as 評価計算 would leave the round.
        std::vector<qint32> all;
        for (qint32 evaluator = 1; evaluator <= evaluators; ++evaluator) {
            all.push_back(evaluator);
        }
        evaluation::RunEvaluation(db, task, 1, all, {});
    }
    ~EvaluatedProgram() {
        common::g_connection.reset();
        platform::CurrentServices() = platform::Services{};
    }
    EvaluatedProgram(const EvaluatedProgram&) = delete;
    EvaluatedProgram& operator=(const EvaluatedProgram&) = delete;

    QString Root() const { return folder_.path(); }
    QString PdfFolder() const { return folder_.path() + "/PDF"; }
    platform::Settings& Settings() { return *settings_; }

  private:
    QTemporaryDir folder_;
    SilentMessageBox messages_;
    platform::SystemClock clock_;
    std::unique_ptr<platform::Settings> settings_;
};

}  // namespace keo::bench
