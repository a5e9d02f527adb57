#pragma once

#include <QString>

// The folder of the running program file, without a trailing separator; empty
// when the program path has none. Set once at start-up.
extern QString g_strAppDir;

// Sets g_strAppDir from the program's path: the text before its last separator.
void SetAppDirFromProgramPath(const QString& programPath);

// The configuration file: g_strAppDir + "/config.ini" unless replaced.
QString ConfigIniPath();

// Replaces the configuration file path (the command line's --config, tests);
// an empty path restores the default.
void SetConfigIniPath(const QString& path);
