#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/instance_lock.h"

// Where KEO keeps its files and how it opens its database.
namespace keo::app {

// The folder of the executable, or the per-user data folder when that is not writable. Tests
// and the tools name a folder of their own with SetProgramFolder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// Creates DB/ and file/ below the program folder and copies into file/ every template of the
// installation (share/keo/file beside bin/) that is not there yet; the user's own templates are
// never replaced.
void PrepareProgramFolder(const QString& appPath, const QString& installedTemplates = QString());
// share/keo/file of an installation, seen from the executable; empty when there is none.
QString InstalledTemplateFolder();

// g_appPath followed by "/DB/KEO.db".
QString DatabaseFilePath(const QString& appPath);
// Where KEO's data is: KEO_DB_URL, else [Database] Url of the settings, else the file of
// DatabaseFilePath. A URL in the settings that carries a password is refused.
QString DatabaseLocation(const QString& appPath);

// Asks the user for the password of an encrypted database; nothing when the user cancels.
using PasswordPrompt = std::function<std::optional<QString>()>;
void SetPasswordPrompt(PasswordPrompt prompt);
// Forgets the password given earlier in this run (tests).
void ForgetPassword();

// DatabasePassword: KEO_DB_PASSWORD when set; otherwise, for an encrypted file, the prompt's
// answer, asked once per run; otherwise empty (a plain file). Held in memory only.
QString DatabasePassword(const QString& databasePath);

// The main menu's load, steps 1 to 5: g_appPath, DB/ and a new g_connection on DB/KEO.db
// (created with its schema on first start). Throws keo::Error.
void OpenMainConnection();

// One KEO (or keo-batch) per database file: the advisory lock on DB/KEO.lock, which ends with the
// process that holds it. Throws keo::Error with a message for the user when another program holds
// it or the lock file cannot be created.
std::unique_ptr<platform::InstanceLock> AcquireInstanceLock(const QString& appPath);
// The lock file of a database file: KEO.lock beside it.
QString InstanceLockPath(const QString& databasePath);

// Ends the program with the exit code (the event loop quits as soon as it runs). Tests replace it.
using ProgramEnd = std::function<void(int)>;
void SetProgramEnd(ProgramEnd end);
void EndProgram(int exitCode);

}  // namespace keo::app
