#pragma once

#include "support/ScopedProcessSettings.h"

#include <QString>
#include <QStringList>

// Which file-changing call fails, and how. The calls are counted from 1 in
// the order they happen: the writes, flushes, truncations and deletions that
// SQLite makes on every file (databases, journals, write-ahead logs,
// temporary files), and the writes, flushes, renames and removals of the
// file operations done outside SQLite (copies, renames into place).
struct FaultPlan
{
    int failAt = 0;          // the number of the call that fails; 0: none fails
    int error = 0;           // the SQLite code it fails with (SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_FULL)
    bool persistent = false; // every later call fails too, as when the disk is gone
    // Power cuts: the layer keeps what each file held when it was last
    // flushed, for WriteFlushedFiles. A file that existed before counts as
    // flushed as it was when first opened; one made since, as absent.
    bool keepFlushed = false;
    // The flushes of the file of this name succeed without reaching the disk
    // (kept files only), as with a disk that acknowledges writes it has not
    // made.
    QString dropFlushesOf;
};

// The errors a failing call returns: SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC
// and SQLITE_FULL, and their names for failure messages.
QList<int> FaultErrors();
QString FaultErrorName(int error);

// Puts the fault layer under the encryption layer, once per process: a VFS
// over the platform's default one, registered as the default, with the
// encryption library's VFS created over it as the new default. Until a
// CScopedFaults exists it passes every call through.
void InstallFaultVfs();

// Counts and fails file-changing calls from construction to destruction; one
// at a time, on the thread of the run under test (the library's other
// connections are counted alike).
class CScopedFaults
{
public:
    explicit CScopedFaults(FaultPlan plan, bool describeCalls = false);
    ~CScopedFaults();
    CScopedFaults(const CScopedFaults&) = delete;
    CScopedFaults& operator=(const CScopedFaults&) = delete;

    // The file-changing calls so far, and how many of them were failed.
    int Calls() const;
    int Failed() const;
    // One line per call ("xWrite history.db3-wal"), with describeCalls.
    QStringList Descriptions() const;
    // With keepFlushed: writes into `folder` each kept file as a power cut
    // now would leave it, under its own name; one that would be absent is not
    // written. False when a file cannot be written.
    bool WriteFlushedFiles(const QString& folder) const;

private:
    CScopedProcessSettings m_settings; // the file-change hook
};
