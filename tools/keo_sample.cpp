// keo-sample: writes a new KEO database with data ready for evaluation.
//
//   keo-sample example ([DB] [--home DIR] [--force] | --db URL)
//   keo-sample synthetic ([DB] [--home DIR] [--force] | --db URL) --levels L --branching B --evaluators E
//              --rounds R [--seed S] [--noise P]
//
// Without DB the database is DB/KEO.db of the program folder (--home, KEO_HOME, the build tree's
// folder or the per-user data folder), as KEO and keo-batch find it.
// The file is written through KEO's own schema and structure registration, into a temporary file
// beside DB that replaces DB by one rename only when everything is written; the run holds DB's
// instance lock, so a database that KEO or keo-batch has open is not replaced.

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "db/opening.h"
#include "db/schema.h"
#include "platform/file_writer.h"
#include "platform/instance_lock.h"
#include "tools/sample_data.h"
#include "tools/tool_support.h"

namespace keo::tools {
namespace {

const QString kProgram = QStringLiteral("keo-sample");

const QString kUsage = QStringLiteral(
    "使い方:\n"
    "  keo-sample example ([DB] [--home DIR] [--force] | --db URL)\n"
    "  keo-sample synthetic ([DB] [--home DIR] [--force] | --db URL) --levels L --branching B --evaluators E "
    "--rounds R [--seed S] [--noise P]\n"
    "詳しくは keo-sample --help");

std::vector<OptionDefinition> Options() {
    return {
        {QStringLiteral("force"), QString(), QStringLiteral("既存のデータベースファイルを置き換えます")},
        {QStringLiteral("home"), QStringLiteral("DIR"),
         QStringLiteral("DB を省いたときのプログラムフォルダ（既定: KEO_HOME など KEO と同じ規則）")},
        {QStringLiteral("db"), QStringLiteral("URL"),
         QStringLiteral("空のサーバーのデータベースに書き込みます（postgresql://…、パスワードは書けません）")},
        {QStringLiteral("levels"), QStringLiteral("L"), QStringLiteral("synthetic: 課題の下のレベル数（1〜10）")},
        {QStringLiteral("branching"), QStringLiteral("B"), QStringLiteral("synthetic: 親ごとの子の数（2〜20）")},
        {QStringLiteral("evaluators"), QStringLiteral("E"), QStringLiteral("synthetic: 評価者数（1〜500）")},
        {QStringLiteral("rounds"), QStringLiteral("R"), QStringLiteral("synthetic: 評価回数（1〜100）")},
        {QStringLiteral("seed"), QStringLiteral("S"), QStringLiteral("synthetic: 乱数の種（既定: 1）")},
        {QStringLiteral("noise"), QStringLiteral("P"),
         QStringLiteral("synthetic: 一対比較のうち尺度から無作為に選んだ値にする割合（0〜100 %、既定: 0）")},
        {QStringLiteral("quiet"), QString(), QStringLiteral("完了の行を表示しません（エラーは表示します）")},
        {QStringLiteral("help"), QString(), QStringLiteral("この説明を表示します")},
        {QStringLiteral("version"), QString(), QStringLiteral("版を表示します")},
    };
}

QString Help() {
    return QStringLiteral(
               "使い方:\n"
               "  keo-sample example ([DB] [--home DIR] [--force] | --db URL)\n"
               "  keo-sample synthetic ([DB] [--home DIR] [--force] | --db URL) --levels L --branching B "
               "--evaluators E --rounds R [--seed S] [--noise P]\n\n"
               "評価計算のできるデータの入った KEO の新しいデータベースを作成します。example は例題（リーダーの選任、"
               "評価者 3 人、評価回数 2）、synthetic は指定した形の合成データです。DB は一時ファイルに書いてから一度の"
               "名前変更で置き換えられます。DB を省くとプログラムフォルダ（--home、KEO_HOME、ビルドのフォルダ、または"
               "利用者のデータフォルダ ~/.local/share/KEO/KEO）の DB/KEO.db です。KEO_DB_PASSWORD "
               "があれば暗号化されます。\n\n"
               "オプション:\n") +
           OptionHelp(Options()) + QLatin1Char('\n') + ExitCodeHelp();
}

// This program's temporary files beside the target: "<name>.keo-sample-XXXXXX" and the engine's
// journal of it. A run that was killed leaves them; the next run removes them under the lock.
QString TemporaryPrefix(const QFileInfo& target) {
    return target.fileName() + QStringLiteral(".keo-sample-");
}

void RemoveLeftovers(const QFileInfo& target) {
    QDir folder(target.absolutePath());
    const QStringList names =
        folder.entryList({TemporaryPrefix(target) + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!folder.remove(name)) {
            throw Error(QStringLiteral("前回の一時ファイルを削除できません: %1")
                            .arg(QDir::toNativeSeparators(folder.filePath(name))));
        }
    }
}

// A database left in the middle of a write (a program killed with its transaction open) has its
// rollback journal beside it, which the engine plays back into whatever file next bears the name:
// after the rename, into the new database. So the old database is recovered first, by opening it
// (the engine rolls its journal back and removes it); the journal of one that cannot be opened
// (another password, no database) is removed, since that database is being replaced whole.
void SettleInterruptedWrite(const QFileInfo& target, const QString& password) {
    const QString journal = target.absoluteFilePath() + QStringLiteral("-journal");
    if (!QFileInfo::exists(journal)) {
        return;
    }
    if (target.exists()) {
        try {
            db::Connection::Open(target.absoluteFilePath(), password, db::Connection::Mode::OpenExisting)->Close();
        } catch (const Error&) {
            // Nothing of it can be recovered; the replacement goes on.
        }
    }
    if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
        throw Error(QStringLiteral("中断された書き込みのジャーナルを削除できません: %1")
                        .arg(QDir::toNativeSeparators(journal)));
    }
}

// Puts what was written on the disk: the file's data before the rename, the folder's entry after.
void Synchronize(const QString& path, const QString& shownPath) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 || ::fsync(descriptor) != 0) {
        const int errorNumber = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        throw Error(QStringLiteral("データベースファイル「%1」に書き込めません（%2）。")
                        .arg(QDir::toNativeSeparators(shownPath), platform::FileErrorReason(errorNumber, QString())));
    }
    ::close(descriptor);
}

// Writes through body into a temporary file beside path, then puts it in place with one rename,
// so that path is at every moment either the old database whole or the new one whole. The same
// lock as KEO and keo-batch is held throughout: a database that a program has open is refused.
void WriteDatabase(const QString& path, bool force, const std::function<void(db::Connection&)>& body) {
    const QFileInfo target(path);
    const auto lock = db::AcquireDatabaseLock(target.absoluteFilePath());
    RemoveLeftovers(target);
    if (target.exists() && !force) {
        throw Error(QStringLiteral("ファイルがすでにあります（上書きするには --force を指定してください）: %1")
                        .arg(QDir::toNativeSeparators(path)));
    }
    if (target.exists() && !target.isFile()) {
        throw Error(QStringLiteral("ファイルではありません: %1").arg(QDir::toNativeSeparators(path)));
    }
    const QString password = QString::fromUtf8(qgetenv("KEO_DB_PASSWORD"));
    SettleInterruptedWrite(target, password);
    QString temporary;
    {
        QTemporaryFile reserve(target.absolutePath() + QLatin1Char('/') + TemporaryPrefix(target) +
                               QStringLiteral("XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) {
            throw Error(QStringLiteral("ファイルを作成できません: %1（%2）")
                            .arg(QDir::toNativeSeparators(path), reserve.errorString()));
        }
        temporary = reserve.fileName();
    }
    // The engine creates the file itself (an empty file is not a database).
    QFile::remove(temporary);
    try {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(temporary, password, db::Connection::Mode::CreateIfMissing);
        db->InTransaction([&] { body(*db); });
        db->Close();
        Synchronize(temporary, path);
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
            throw Error(QStringLiteral("ファイルを置き換えられません: %1（%2）")
                            .arg(QDir::toNativeSeparators(path), platform::FileErrorReason(errno, QString())));
        }
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
    Synchronize(target.absolutePath(), target.absolutePath());
}

// Writes through body into an empty KEO database on a server, in one transaction.
void WriteServer(const QString& url, const std::function<void(db::Connection&)>& body) {
    std::unique_ptr<db::Connection> db = db::Connection::OpenServer(url, QString());
    db->InTransaction([&] {
        db->LockSet(db::LockedSet::複写, {});
        for (const db::TableDef& table : db::Tables()) {
            if (db->QueryRows(QStringLiteral("SELECT count(*) FROM %1").arg(db::Quote(table.name)))
                    .Value(0)
                    .toLongLong() != 0) {
                throw Error(QStringLiteral("データベースが空ではありません（表 %1 に行があります）: %2")
                                .arg(table.name, db->Description()));
            }
        }
        body(*db);
    });
}

// The database file given as the word after the kind, or the server of --db.
void Write(const CommandLine& options, const std::function<void(db::Connection&)>& body, const QString& done) {
    if (const std::optional<QString> url = options.Value(QStringLiteral("--db"))) {
        DatabaseOption(url);  // refuses what is not a connection string or carries a password
        options.ExpectWords(1);
        ToolServices services(QDir::currentPath());
        WriteServer(*url, body);
        PrintLine(done.arg(db::Connection::WithoutPassword(*url)));
        return;
    }
    options.ExpectWords(2);
    const std::optional<QString> home = options.Value(QStringLiteral("--home"));
    QString path;
    QString programFolder;
    if (options.Words().size() >= 2) {
        if (home) {
            throw UsageError(QStringLiteral("DB と --home は同時に指定できません"));
        }
        path = options.Words()[1];
        programFolder = QFileInfo(path).absolutePath();
    } else {
        // The program folder's own database, as KEO finds it, with the templates its letters need.
        programFolder = ProgramFolderFrom(home);
        db::PrepareProgramFolder(programFolder, db::TemplateSource());
        path = db::DatabaseFilePath(programFolder);
    }
    ToolServices services(programFolder);
    WriteDatabase(path, options.Flag(QStringLiteral("--force")), body);
    PrintLine(done.arg(QDir::toNativeSeparators(path)));
}

int Run(const QStringList& words) {
    const CommandLine options(kProgram, words, Options());
    SetQuiet(options.Flag(QStringLiteral("--quiet")));
    if (options.Flag(QStringLiteral("--help"))) {
        PrintText(Help());
        return 0;
    }
    if (options.Flag(QStringLiteral("--version"))) {
        PrintText(VersionText(kProgram));
        return 0;
    }
    if (options.Words().isEmpty()) {
        throw UsageError(QStringLiteral("example か synthetic を指定してください"));
    }
    const QString kind = options.Words().first();
    if (kind == QStringLiteral("example")) {
        for (const char* shape : {"--levels", "--branching", "--evaluators", "--rounds", "--seed", "--noise"}) {
            if (options.Value(QString::fromLatin1(shape))) {
                throw UsageError(QStringLiteral("不明な引数です: %1").arg(QString::fromLatin1(shape)));
            }
        }
        Write(options, WriteExample, QStringLiteral("例題のデータベースを作成しました: %1"));
        return 0;
    }
    if (kind == QStringLiteral("synthetic")) {
        SyntheticShape shape;
        shape.levels = static_cast<int>(options.RequiredInteger(QStringLiteral("--levels"), 1, 10));
        shape.branching = static_cast<int>(options.RequiredInteger(QStringLiteral("--branching"), 2, 20));
        shape.evaluators = static_cast<int>(options.RequiredInteger(QStringLiteral("--evaluators"), 1, 500));
        shape.rounds = static_cast<int>(options.RequiredInteger(QStringLiteral("--rounds"), 1, 100));
        if (const std::optional<qint64> seed = options.Integer(QStringLiteral("--seed"), 0, 4294967295LL)) {
            shape.seed = static_cast<quint32>(*seed);
        }
        if (const std::optional<qint64> noise = options.Integer(QStringLiteral("--noise"), 0, 100)) {
            shape.noise = static_cast<double>(*noise) / 100.0;
        }
        // Factor numbers are 16-bit on the registration screens: the task and its factors must fit.
        qint64 factors = 0;
        qint64 width = 1;
        for (int l = 0; l < shape.levels; ++l) {
            width *= shape.branching;
            factors += width;
            if (factors > 32766) {
                throw UsageError(
                    QStringLiteral("要因が多すぎます（32766 まで）: --levels と --branching を小さくしてください"));
            }
        }
        Write(
            options, [&](db::Connection& db) { WriteSynthetic(db, shape); },
            QStringLiteral("合成データのデータベースを作成しました: %1（要因 %2）")
                .arg(QStringLiteral("%1"), QString::number(factors)));
        return 0;
    }
    throw UsageError(QStringLiteral("不明な種類です: %1").arg(kind));
}

}  // namespace
}  // namespace keo::tools

int main(int argc, char** argv) {
    return keo::tools::RunProgram(argc, argv, keo::tools::kUsage, keo::tools::Run);
}
