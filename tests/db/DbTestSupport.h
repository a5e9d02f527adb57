#pragma once

#include "db/DBSqlite3.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// A temp folder and a notice recorder; the process-wide settings a test
// changes through m_settings are put back after it.
class CDbTest : public ::testing::Test
{
protected:
    // Writes `ini` as the configuration file, whose key settings are then in
    // force.
    void UseConfig(const QString& ini);

    CScopedProcessSettings m_settings;
    CTempDir m_dir;
    CScopedRecordingNotices m_notices;
};

// A connection straight to `path`, bypassing the factory: with or without the
// key, reporting nothing.
std::unique_ptr<CDBSqlite3> Connect(const QString& path, bool keyed);

// Makes an unencrypted database at `path` from `sql`, left in WAL or DELETE
// journal mode.
void MakePlainDatabase(const QString& path, const QString& sql, bool walMode);

// Runs `sql` and returns the rows, each row's values joined by "|" (NULL as
// "<null>"). `ok` tells whether Execute succeeded.
QStringList QueryRowsText(CDBOperator& db, const QString& sql, bool* ok = nullptr);

// The first bytes of a file (empty when it cannot be read).
QByteArray FileHead(const QString& path, int bytes);

// Whether the file starts with SQLite's plain header.
bool IsPlainSqliteFile(const QString& path);

// The whole file.
QByteArray FileBytes(const QString& path);

// Writes `bytes` as the whole file.
void WriteFile(const QString& path, const QByteArray& bytes);

// Runs the factory on `path` where no privilege passes a read-only file or
// folder: in a child process that has given up root (root writes any file
// whatever its mode), on Windows in this process. Returns "object" or
// "none" and the notices it showed, or nothing when the child could not
// report.
QStringList OpenWithoutRoot(const QString& path, CRecordingNotices& notices);

// Makes a file or a folder read-only (no new files in a folder) or writable
// again: its POSIX mode, on Windows a file's read-only attribute or a
// folder's access list. False when that fails.
bool SetWritable(const QString& path, bool writable);

// Why this system does not keep OpenWithoutRoot from writing the read-only
// `path` (a file or a folder); empty when it does.
QString ReadOnlyNotEnforced(const QString& path);
