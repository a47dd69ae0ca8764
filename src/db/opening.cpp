#include "db/opening.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>

#include "platform/error.h"
#include "platform/file_writer.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace keo::db {

namespace {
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

bool IsWritableFolder(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.keo-write-test-XXXXXX"));
    return probe.open();
}

QString MadeFolder(const QString& folder, const QString& what) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QDir().mkpath(clean)) {
        throw Error(QStringLiteral("フォルダを作成できません: %1（%2）").arg(QDir::toNativeSeparators(clean), what));
    }
    return clean;
}

// DB/ is made readable by its owner alone: the database holds every evaluator's judgments.
void MakeDatabaseFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        throw Error(QStringLiteral("フォルダを作成できません: %1（%2）")
                        .arg(QDir::toNativeSeparators(folder), platform::FileErrorReason(errno, QString())));
    }
}
}  // namespace

void SetProgramFolder(const QString& folder) {
    FolderOverride() = folder;
}

QString ProgramFolder() {
    if (!FolderOverride().isEmpty()) {
        return QDir::cleanPath(QFileInfo(FolderOverride()).absoluteFilePath());
    }
    const QString home = qEnvironmentVariable("KEO_HOME");
    if (!home.isEmpty()) {
        return MadeFolder(home, QStringLiteral("KEO_HOME"));
    }
    // A build tree or a portable folder keeps its files beside the programs; an installation
    // (bin/ beside share/keo) never gets them written into its prefix, whoever runs it.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (InstalledTemplateFolder().isEmpty() && IsWritableFolder(executableFolder)) {
        return executableFolder;
    }
    return MadeFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                      QStringLiteral("利用者のデータフォルダ"));
}

QString InstalledTemplateFolder() {
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/keo/file"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString TemplateSource() {
    const QString installed = InstalledTemplateFolder();
    if (!installed.isEmpty()) {
        return installed;
    }
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/file");
    return QFileInfo(own).isDir() ? own : QString();
}

void PrepareProgramFolder(const QString& appPath, const QString& installedTemplates) {
    MakeDatabaseFolder(appPath + QStringLiteral("/DB"));
    const QString files = appPath + QStringLiteral("/file");
    if (!QDir().mkpath(files)) {
        throw Error(QStringLiteral("フォルダを作成できません: %1").arg(files));
    }
    if (installedTemplates.isEmpty() || QDir::cleanPath(installedTemplates) == QDir::cleanPath(files)) {
        return;
    }
    const QDir source(installedTemplates);
    for (const QString& name : source.entryList(QDir::Files)) {
        const QString target = files + QLatin1Char('/') + name;
        if (!QFileInfo::exists(target) && !QFile::copy(source.filePath(name), target)) {
            throw Error(QStringLiteral("ファイルを複写できません: %1").arg(target));
        }
    }
}

QString DatabaseFilePath(const QString& appPath) {
    return appPath + QStringLiteral("/DB/KEO.db");
}

namespace {
// A location of one source: a connection string of the server, or the path of an existing file.
DatabaseLocation LocationFrom(const QString& text, const QString& source) {
    if (Connection::IsServerUrl(text)) {
        const QString error = Connection::ConnectionStringError(text);
        if (!error.isEmpty()) {
            // The text itself is not shown: it may hold a password that libpq could not read.
            throw Error(QStringLiteral("%1 の接続先を読み取れません（%2）。").arg(source, error));
        }
        if (Connection::UrlHasPassword(text)) {
            throw Error(QStringLiteral("%1 の接続先にパスワードは書けません。パスワードは PGPASSWORD、~/.pgpass、"
                                       "KEO_DB_PASSWORD のいずれか、または起動時の入力で指定してください。")
                            .arg(source));
        }
        return {Engine::Server, text, false};
    }
    const QFileInfo file(text);
    if (!file.isFile()) {
        // A keyword string with a typing error is no path either: say what libpq made of it.
        const QString error = text.contains(QLatin1Char('=')) ? Connection::ConnectionStringError(text) : QString();
        QString message = QStringLiteral("%1 のデータベースファイルがありません: %2")
                              .arg(source, QDir::toNativeSeparators(file.absoluteFilePath()));
        if (!error.isEmpty()) {
            message += QStringLiteral("\n接続文字列としても読み取れません（%1）。").arg(error);
        }
        throw Error(message);
    }
    return {Engine::File, QDir::cleanPath(file.absoluteFilePath()), false};
}
}  // namespace

DatabaseLocation LocateDatabase(const QString& appPath, const QString& given) {
    if (!given.trimmed().isEmpty()) {
        return LocationFrom(given.trimmed(), QStringLiteral("--db"));
    }
    const QString fromEnvironment = qEnvironmentVariable("KEO_DB_URL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        return LocationFrom(fromEnvironment, QStringLiteral("KEO_DB_URL"));
    }
    const platform::Settings* settings = platform::CurrentServices().settings;
    const QString fromSettings =
        settings != nullptr ? settings->TextValue(platform::setting::kDatabaseUrl).trimmed() : QString();
    if (!fromSettings.isEmpty()) {
        return LocationFrom(fromSettings, QStringLiteral("設定ファイルの [Database] Url"));
    }
    return {Engine::File, QDir::cleanPath(DatabaseFilePath(appPath)), true};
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
    if (file.size() % 512 != 0 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(16);
    const bool text = std::all_of(head.begin(), head.end(), [](char c) {
        return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
    });
    return head.size() == 16 && !text;
}

// Asks the prompt; without one (keo-batch has none) the message says where a program without a
// window takes its password from.
QString AskPassword(const QString& question, const QString& withoutPrompt) {
    if (!Prompt()) {
        throw Error(withoutPrompt);
    }
    std::optional<QString> answer = Prompt()(question);
    if (!answer || answer->isEmpty()) {
        throw Error(QStringLiteral("データベースのパスワードが入力されなかったため、KEO を終了します。"));
    }
    GivenPassword() = answer;
    return *answer;
}

QString FileQuestion(const QString& databasePath) {
    return QStringLiteral("データベース %1 のパスワードを入力してください。")
        .arg(QDir::toNativeSeparators(databasePath));
}

QString ServerQuestion(const ServerLogin& login, bool wrongBefore) {
    return (wrongBefore ? QStringLiteral("パスワードが違います。\n") : QString()) +
           QStringLiteral(
               "データベースサーバー %1 のデータベース %2 にログイン %3 で接続します。\n"
               "パスワードを入力してください。")
               .arg(login.server, login.database, login.login);
}
}  // namespace

QString DatabasePassword(const QString& databasePath) {
    const QByteArray fromEnvironment = qgetenv("KEO_DB_PASSWORD");
    const bool encrypted = Connection::LooksEncrypted(databasePath);
    if (!fromEnvironment.isEmpty()) {
        const QFileInfo file(databasePath);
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
        throw Error(
            QStringLiteral("データベースを開けません: %1\n%2").arg(databasePath, Connection::NotAKeoDatabaseReason()));
    }
    return AskPassword(FileQuestion(databasePath),
                       QStringLiteral("データベースを開けません: %1\nこのデータベースは暗号化されています。"
                                      "パスワードを KEO_DB_PASSWORD に設定してから実行してください。")
                           .arg(databasePath));
}

namespace {
// The waits of a server connection, from the settings (each at least one second).
ServerTimeouts TimeoutsFromSettings() {
    ServerTimeouts timeouts;
    if (const platform::Settings* settings = platform::CurrentServices().settings) {
        timeouts.connectSeconds = std::max(1, settings->IntValue(platform::setting::kConnectTimeout));
        timeouts.lockSeconds = std::max(1, settings->IntValue(platform::setting::kLockTimeout));
        timeouts.statementSeconds = std::max(1, settings->IntValue(platform::setting::kStatementTimeout));
    }
    return timeouts;
}

// The server takes its password from libpq's sources (PGPASSWORD, ~/.pgpass) or KEO_DB_PASSWORD;
// only when it still asks for one is the user prompted, once per run.
std::unique_ptr<Connection> OpenServerConnection(const QString& url) {
    const QString fromEnvironment = qEnvironmentVariable("KEO_DB_PASSWORD");
    QString password = fromEnvironment;
    if (password.isEmpty() && GivenPassword()) {
        password = *GivenPassword();
    }
    for (int asked = 0;;) {
        try {
            return Connection::OpenServer(url, password, TimeoutsFromSettings());
        } catch (const PasswordRequired& required) {
            const bool refused = dynamic_cast<const PasswordRefused*>(&required) != nullptr;
            if (!fromEnvironment.isEmpty()) {
                // The variable is not asked again: it would be wrong the next time as well.
                if (refused) {
                    throw Error(required.Message() + QStringLiteral("\nKEO_DB_PASSWORD のパスワードが違います。"));
                }
                throw;
            }
            if (asked == kPasswordAttempts) {
                throw;
            }
            ForgetPassword();
            password = AskPassword(
                ServerQuestion(required.Login(), refused),
                required.Message() + QStringLiteral("\nパスワードは PGPASSWORD、~/.pgpass、KEO_DB_PASSWORD の"
                                                    "いずれかで指定してください。"));
            ++asked;
        }
    }
}
}  // namespace

std::unique_ptr<Connection> OpenDatabase(const DatabaseLocation& location) {
    try {
        if (location.IsServer()) {
            return OpenServerConnection(location.target);
        }
        if (location.createIfMissing) {
            MakeDatabaseFolder(QFileInfo(location.target).absolutePath());
        }
        QString password = DatabasePassword(location.target);
        for (int asked = 1;; ++asked) {
            try {
                return Connection::Open(
                    location.target, password,
                    location.createIfMissing ? Connection::Mode::CreateIfMissing : Connection::Mode::OpenExisting);
            } catch (const NotDecrypted&) {
                // Whole pages of random-looking bytes that the key does not open: the key is wrong.
                if (password.isEmpty() || !CouldBeEncryptedDatabase(location.target)) {
                    throw;
                }
                const bool fromEnvironment = !qEnvironmentVariableIsEmpty("KEO_DB_PASSWORD");
                const QString wrong =
                    QStringLiteral("データベースを開けません: %1\n%2")
                        .arg(location.target, fromEnvironment
                                                  ? QStringLiteral("KEO_DB_PASSWORD のパスワードが違います。")
                                                  : QStringLiteral("パスワードが違います。"));
                // A password typed at the prompt is asked again, as the server's is; the variable
                // would be wrong the next time as well.
                if (fromEnvironment || !Prompt() || asked >= kPasswordAttempts) {
                    throw Error(wrong);
                }
                ForgetPassword();
                password =
                    AskPassword(QStringLiteral("パスワードが違います。\n") + FileQuestion(location.target), wrong);
            }
        }
    } catch (const Error&) {
        // A wrong password must be asked again on the next start, not reused.
        ForgetPassword();
        throw;
    }
}

QString DatabaseLockPath(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteFilePath() + QStringLiteral(".lock");
}

std::unique_ptr<platform::InstanceLock> AcquireDatabaseLock(const QString& databasePath) {
    const QString lockPath = DatabaseLockPath(databasePath);
    try {
        return platform::InstanceLock::Acquire(lockPath);
    } catch (const Error&) {
        // Where the lock file is missing and cannot be made, nobody can have it: every program
        // then locks the database file itself, which nothing here can rename or replace.
        const QFileInfo database(databasePath);
        if (QFileInfo::exists(lockPath) || !database.isFile() || IsWritableFolder(database.absolutePath())) {
            throw;
        }
        return platform::InstanceLock::AcquireExisting(database.absoluteFilePath());
    }
}

}  // namespace keo::db
