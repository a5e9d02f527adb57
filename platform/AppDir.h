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

// Whether this is an installed copy (the install tree, the Debian package or
// the Windows installer): no config.ini beside the program, and the shipped
// default in the data folder of the install tree (share/carrowick beside
// bin/; on Windows defaults\ beside the programs). An installed copy
// keeps what it writes and what the user changes in per-user folders, never
// beside the program. Any thread, after g_strAppDir is set.
bool IsInstalledCopy();

// The data folder of the install tree, whether or not it exists.
QString InstalledDataFolder();

// The per-user folders of an installed copy: its configuration folder (for
// config.ini) and its data folder (for the run log). Any thread.
QString UserConfigFolder();
QString UserDataFolder();

// The configuration file: the one set with SetConfigIniPath; else, for an
// installed copy, config.ini in UserConfigFolder() when there is one there,
// otherwise the shipped default in InstalledDataFolder(); else config.ini
// beside the program.
QString ConfigIniPath();

// Replaces the configuration file path (the command line's --config, tests);
// an empty path restores the default. What is read from the file and kept
// (the cipher settings) is read again on its next use. Not during a run.
void SetConfigIniPath(const QString& path);

// The path given to SetConfigIniPath; empty while the default is in force.
QString GivenConfigIniPath();

// How many times SetConfigIniPath has been called: what keeps settings read
// from the file compares it with the count it read them at. Any thread.
int ConfigIniPathChanges();
