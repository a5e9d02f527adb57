#pragma once

#include <QString>

// Whether a file or folder exists at `path`.
bool FileExists(const QString& path);

// Creates one folder level. Fails when the folder exists already or its parent
// does not exist.
bool CreateDirectoryOneLevel(const QString& path);

// Copies `source` to `target`, replacing a file of that name. The target is
// written beside itself first and renamed into place, so it is never half a
// copy.
bool CopyFileOverwrite(const QString& source, const QString& target);

// Renames `source` over `target` in one step (same file system), after
// flushing `source` to disk. Returns false and leaves both alone on failure.
bool ReplaceFileAtomically(const QString& source, const QString& target);

// Removes a file if it exists; returns false only when it exists and stays.
bool RemoveFileIfExists(const QString& path);
