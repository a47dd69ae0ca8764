#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "db/connection.h"
#include "platform/instance_lock.h"

// Where KEO keeps its files and how it opens its database: one rule for keo, keo-batch and
// keo-sample alike.
namespace keo::db {

// ---- The program folder: DB/, file/ and PDF/ live below it.

// The folder named by SetProgramFolder (--home, tests), else KEO_HOME, else the folder of the
// executable when it is writable and not the bin/ of an installation (a build tree or a portable
// folder), else the per-user data folder (~/.local/share/KEO/KEO). No trailing separator.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// share/keo/file of an installation, seen from the executable; empty when there is none.
QString InstalledTemplateFolder();
// The templates a new program folder gets: the installation's, or those of the program folder
// the executable itself runs in; empty when there are none.
QString TemplateSource();

// Creates DB/ (mode 0700: only its owner reads the database) and file/ below the program folder
// and copies into file/ every template of installedTemplates that is not there yet; the user's
// own templates are never replaced.
void PrepareProgramFolder(const QString& appPath, const QString& installedTemplates = QString());

// appPath followed by "/DB/KEO.db".
QString DatabaseFilePath(const QString& appPath);

// ---- The database: a file or a server.

struct DatabaseLocation {
    Engine engine = Engine::File;
    // The absolute path of the file, or the connection string for libpq (URL or keyword form).
    QString target;
    // Only the program folder's own file is created when missing; any other path must exist.
    bool createIfMissing = false;

    bool IsServer() const { return engine == Engine::Server; }
};

// Where KEO's data is: given (keo-batch --db) when not empty, else KEO_DB_URL, else the settings'
// [Database] Url, else DB/KEO.db of the program folder. A connection string is read by libpq's own
// parser (postgresql:// URLs, keyword strings "host=… dbname=…", service=…); one that carries a
// password is refused. Any other text is the path of an existing database file. Throws
// keo::Error naming the source of a location that cannot be used.
DatabaseLocation LocateDatabase(const QString& appPath, const QString& given = QString());

// ---- The password.

// Asks the user for the password of an encrypted database or of a server, with the question to
// show (it names the file, or the server, database and login, and says when the password given
// before was wrong); nothing when the user cancels.
using PasswordPrompt = std::function<std::optional<QString>(const QString& question)>;
void SetPasswordPrompt(PasswordPrompt prompt);
// Forgets the password given earlier in this run (a wrong one; tests).
void ForgetPassword();

// The password of a database file: KEO_DB_PASSWORD when set; otherwise, for an encrypted file,
// the prompt's answer, asked once per run; otherwise empty (a plain file). Held in memory only.
QString DatabasePassword(const QString& databasePath);

// Opens the database of location: a file with its password (created with its schema when the
// location allows it), or the server with the password of libpq's own sources, KEO_DB_PASSWORD
// or, when the server still asks for one, the prompt. A password given at the prompt, the file's or
// the server's, is asked again after a wrong one, up to kPasswordAttempts times in all. Without a prompt (keo-batch)
// the message names where the password is to be given instead. Throws keo::Error; a wrong password is forgotten so that
// it is asked again.
inline constexpr int kPasswordAttempts = 3;
std::unique_ptr<Connection> OpenDatabase(const DatabaseLocation& location);

// ---- The lock: one program per database file.

// The lock file of a database file: "<file>.lock" beside it (KEO.db.lock), so two databases in
// one folder never block each other.
QString DatabaseLockPath(const QString& databasePath);
// Takes the lock of a database file; it ends with the process that holds it. In a folder that
// may not be written where the lock file cannot be made, the database file itself is locked,
// so outputs still run on a read-only copy. Throws keo::Error with the second-instance message
// when another program holds it.
std::unique_ptr<platform::InstanceLock> AcquireDatabaseLock(const QString& databasePath);

}  // namespace keo::db
