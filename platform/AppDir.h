#pragma once

#include <QString>

// The folder of the running program file, without a trailing separator; empty
// when the program path has none. Set once at start-up.
extern QString g_strAppDir;

// The full path of the running program file, from the system's record of the
// loaded module where it has one. Any thread, once QCoreApplication exists.
QString ProgramFilePath();

// Sets g_strAppDir from the program's path: the text before its last
// separator, with the system's separators.
void SetAppDirFromProgramPath(const QString& programPath);

// The configuration file: g_strAppDir + "/config.ini" unless replaced.
QString ConfigIniPath();

// Replaces the configuration file path (the command line's --config, tests);
// an empty path restores the default.
void SetConfigIniPath(const QString& path);
