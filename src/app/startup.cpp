/*
 * Decides where KEO keeps its files and its data, finds the password and opens the global
 * connection. OpenMainConnection joins the steps: program folder, database location, then either
 * the server or the file with its own password rules. The folder override, the prompt, the
 * remembered password and the end handler are kept for the whole run in function-local statics,
 * without locking. An Error while opening drops the remembered password and goes on to the caller.
 */
#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>

#include "common/common.h"
#include "platform/error.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace keo::app {

namespace {
// Here and in the three functions below, the static is created on first use, so a setter works
// however early it is called.
QString& FolderOverride() {
    static QString folder;
    return folder;
}
PasswordPrompt& Prompt() {
    static PasswordPrompt prompt;
    return prompt;
}
std::optional<QString>& GivenPassword() {
    static std::optional<QString> password;
    return password;
}
ProgramEnd& End() {
    static ProgramEnd end;
    return end;
}

// Creates a real file, which also catches a read-only file system that permission bits would not
// show. QTemporaryFile replaces the XXXXXX with a unique ending and deletes the file when probe
// goes out of scope.
bool IsWritableFolder(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.keo-write-test-XXXXXX"));
    return probe.open();
}
}  // namespace

void SetProgramFolder(const QString& folder) {
    FolderOverride() = folder;
}

QString ProgramFolder() {
    if (!FolderOverride().isEmpty()) {
        return QDir::cleanPath(FolderOverride());
    }
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (IsWritableFolder(executableFolder)) {
        return executableFolder;
    }
    // This path contains the organization and application names, so main sets both before it calls
    // ProgramFolder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

QString InstalledTemplateFolder() {
    // For an executable in /opt/keo/bin this gives /opt/keo/share/keo/file.
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/keo/file"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

void PrepareProgramFolder(const QString& appPath, const QString& installedTemplates) {
    for (const QString& name : {QStringLiteral("DB"), QStringLiteral("file")}) {
        const QString folder = appPath + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder)) {
            throw Error(QStringLiteral("フォルダを作成できません: %1").arg(folder));
        }
    }
    // Needed because a QDir on an empty path means the working directory, whose files would then
    // be copied as templates.
    if (installedTemplates.isEmpty()) {
        return;
    }
    const QDir source(installedTemplates);
    for (const QString& name : source.entryList(QDir::Files)) {
        const QString target = appPath + QStringLiteral("/file/") + name;
        // The existence test comes first, so a template that is already there is neither copied
        // nor counted as a failure. A later start thus adds just the missing ones.
        if (!QFileInfo::exists(target) && !QFile::copy(source.filePath(name), target)) {
            throw Error(QStringLiteral("ファイルを複写できません: %1").arg(target));
        }
    }
}

QString DatabaseFilePath(const QString& appPath) {
    return appPath + QStringLiteral("/DB/KEO.db");
}

// Both sources are trimmed, so a value of blanks counts as not set. The result is either a server
// URL or a file path; callers tell them apart with IsServerUrl.
QString DatabaseLocation(const QString& appPath) {
    const QString fromEnvironment = qEnvironmentVariable("KEO_DB_URL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    // Null when no settings service has been installed; the database file is then used.
    const platform::Settings* settings = platform::CurrentServices().settings;
    const QString fromSettings =
        settings != nullptr ? settings->TextValue(platform::setting::kDatabaseUrl).trimmed() : QString();
    if (fromSettings.isEmpty()) {
        return DatabaseFilePath(appPath);
    }
    if (db::Connection::UrlHasPassword(fromSettings)) {
        throw Error(
            QStringLiteral("設定ファイルの接続先 [Database] Url にパスワードは書けません。パスワードは "
                           "PGPASSWORD、~/.pgpass、KEO_DB_PASSWORD のいずれか、または起動時の入力で指定して"
                           "ください。"));
    }
    return fromSettings;
}

void SetPasswordPrompt(PasswordPrompt prompt) {
    Prompt() = std::move(prompt);
}

void ForgetPassword() {
    GivenPassword().reset();
}

namespace {
// An encrypted database is whole pages (a multiple of 512 bytes) of bytes that look random; a
// file that is neither that nor a plain database (a text, a truncated copy) is no KEO database,
// and asking for its password would only mislead.
bool CouldBeEncryptedDatabase(const QString& path) {
    QFile file(path);
    // A file of 1000 bytes leaves 488 and is refused; one of 4096 leaves 0 and is read. An empty
    // file also leaves 0, but fails the test for 16 bytes below.
    if (file.size() % 512 != 0 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(16);
    // One byte outside printable ASCII, tab and line ends is enough to make the head count as not
    // text. Bytes from 0x80 up fail the range test whether char is signed or not.
    const bool text = std::all_of(head.begin(), head.end(), [](char c) {
        return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
    });
    return head.size() == 16 && !text;
}
}  // namespace

QString DatabasePassword(const QString& databasePath) {
    const QByteArray fromEnvironment = qgetenv("KEO_DB_PASSWORD");
    const bool encrypted = db::Connection::LooksEncrypted(databasePath);
    if (!fromEnvironment.isEmpty()) {
        const QFileInfo file(databasePath);
        // A password for an existing plain file is refused, but a missing or empty file passes, so
        // that a new database can be created with the password.
        if (file.exists() && file.size() > 0 && !encrypted) {
            throw Error(QStringLiteral("データベースを開けません: %1\nこのファイルは暗号化されていません。"
                                       "KEO_DB_PASSWORD を設定せずに開いてください。")
                            .arg(databasePath));
        }
        return QString::fromUtf8(fromEnvironment);
    }
    if (GivenPassword()) {
        return *GivenPassword();
    }
    if (!encrypted) {
        return QString();
    }
    if (!CouldBeEncryptedDatabase(databasePath)) {
        throw Error(QStringLiteral("データベースを開けません: %1\n%2")
                        .arg(databasePath, db::Connection::NotAKeoDatabaseReason()));
    }
    // A missing prompt, a cancelled one and an empty answer all end in the same error.
    std::optional<QString> answer = Prompt() ? Prompt()() : std::nullopt;
    if (!answer || answer->isEmpty()) {
        throw Error(QStringLiteral("データベースのパスワードが入力されなかったため、KEO を終了します。"));
    }
    // Remembered before it has been tried; if opening then fails with an Error, OpenMainConnection
    // forgets it again.
    GivenPassword() = answer;
    return *answer;
}

namespace {
// The server takes its password from libpq's sources (PGPASSWORD, ~/.pgpass) or KEO_DB_PASSWORD;
// only when it still asks for one is the user prompted, once per run.
std::unique_ptr<db::Connection> OpenServerConnection(const QString& url) {
    QString password = qEnvironmentVariable("KEO_DB_PASSWORD");
    if (password.isEmpty() && GivenPassword()) {
        password = *GivenPassword();
    }
    try {
        return db::Connection::OpenServer(url, password);
    } catch (const db::PasswordRequired&) {
        // A password was sent and the server still asks for one, so the error goes to the caller.
        // With no password sent, control leaves the handler and reaches the prompt below.
        if (!password.isEmpty()) {
            throw;
        }
    }
    std::optional<QString> answer = Prompt() ? Prompt()() : std::nullopt;
    if (!answer || answer->isEmpty()) {
        throw Error(QStringLiteral("データベースのパスワードが入力されなかったため、KEO を終了します。"));
    }
    GivenPassword() = answer;
    return db::Connection::OpenServer(url, *answer);
}
}  // namespace

// After a failure g_connection is empty, because the old connection is released before the new one
// is tried.
void OpenMainConnection() {
    using namespace keo::common;
    g_appPath = ProgramFolder();
    // The connection held before is released first: one connection at a time.
    g_connection.reset();
    try {
        const QString location = DatabaseLocation(g_appPath);
        if (db::Connection::IsServerUrl(location)) {
            g_connection = OpenServerConnection(location);
            return;
        }
        const QString folder = g_appPath + QStringLiteral("/DB");
        if (!QDir().mkpath(folder)) {
            throw Error(QStringLiteral("フォルダを作成できません: %1").arg(folder));
        }
        const QString password = DatabasePassword(location);
        g_connection = db::Connection::Open(location, password, db::Connection::Mode::CreateIfMissing);
    } catch (const Error&) {
        // A wrong password must be asked again on the next start, not reused.
        ForgetPassword();
        // Rethrows the original exception, so its exact type and message reach the menu's load.
        throw;
    }
}

// The lock lies in DB/, so PrepareProgramFolder has to create that folder first, as main does.
std::unique_ptr<platform::InstanceLock> AcquireInstanceLock(const QString& appPath) {
    return platform::InstanceLock::Acquire(InstanceLockPath(DatabaseFilePath(appPath)));
}

// /srv/keo/DB/KEO.db gives /srv/keo/DB/KEO.lock. A relative path is resolved against the working
// directory, so two programs started in different folders would get different lock files for it.
QString InstanceLockPath(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/KEO.lock");
}

void SetProgramEnd(ProgramEnd end) {
    End() = std::move(end);
}

// A handler set with SetProgramEnd replaces the exit and runs at once. In both cases control can
// return, so callers must stop their own work.
void EndProgram(int exitCode) {
    if (End()) {
        End()(exitCode);
        return;
    }
    // Queued, so that an end requested before the event loop runs still ends it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

}  // namespace keo::app
