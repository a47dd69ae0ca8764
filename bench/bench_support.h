#pragma once

#include <QString>
#include <QStringList>

// What the benchmark programs share.
namespace keo::bench {

// Runs one of KEO's programs (keo-sample, keo-batch) from the build's program folder to its end,
// headless, with the given settings folder and no database password or server URL of the
// environment. False, with the program's error output on stderr, when it did not end well.
bool RunTool(const QString& toolsFolder, const QString& program, const QStringList& arguments,
             const QString& configHome);

}  // namespace keo::bench
