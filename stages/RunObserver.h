#pragma once

#include <QString>

// The stages of a full import, in the order a run reaches them; a
// history-only import reaches History alone.
enum class RunStage
{
    Channels,
    Departments,
    Devices,
    History,
    Verification, // the target read back and checked against the source, after a run that succeeded
};

// The steps of a run before its first stage, which can take a while on a
// large file.
enum class RunPhase
{
    Opening,          // opening the three databases (and reading the source's fingerprint)
    EncryptingSource, // the plain source file is encrypted in place, on its first open
    EncryptingTarget, // a plain target file is encrypted in place, on its first open
    BackingUp,        // the two target files are copied into the backup folder
};

// What became of one source channel or warehouse.
enum class ItemOutcome
{
    Imported, // written to the target
    Present,  // the target already held it
    Skipped,  // left out, for the reason given with it
};

// What became of one source device.
enum class DeviceOutcome
{
    Imported,           // created in the target
    Existing,           // the target already held its tag
    UnsupportedType,    // its communication type or flags are not supported
    UnsupportedChannel, // one of its channels has no counterpart in the target
    Skipped,            // its channel settings were incomplete
};

// Where the history import is: device `device` of `devices` (from 1), its
// tag, the rows of its tables done so far and an estimate of their rows.
struct struct_history_progress
{
    int device = 0;
    int devices = 0;
    QString tag;
    qint64 rows_done = 0;
    qint64 rows_estimate = 0; // from the tables' largest rowid: a bound, not a count
};

// The rows of one source table that the history import read.
struct struct_table_counts
{
    QString source_table;  // empty: the source holds no such table
    qint64 read = 0;       // rows handed over by the source
    qint64 written = 0;    // rows of batches that committed to the target
    qint64 skipped = 0;    // rows left out because their time could not become a key
    QString first_skipped; // the time text of the first of them, as read
    bool complete = true;  // false when the transfer stopped on a failure or never reached the table
};

// One device whose source tables the history import read.
struct struct_device_history
{
    QString tag;
    QString target_table;        // the device history table in the target
    struct_table_counts history; // the source history table
    struct_table_counts alarms;  // the source alarm table
    qint64 rows_before = -1;     // rows of the target table before and after; -1: not known
    qint64 rows_after = -1;
};

// Watches one migration run: the stages call it as the rows pass, and the
// progress display and the report listen. Every call is made on the run's
// thread while the run waits; an observer must return quickly and must not
// touch the run's databases. The defaults do nothing.
class CRunObserver
{
public:
    virtual ~CRunObserver() = default;

    // A step before the stages begins or moves on; `percent` is the share
    // done (0 to 100) where the work is a copy of known size, else -1.
    virtual void OnPhase(RunPhase, int /*percent*/) {}
    // A stage begins.
    virtual void OnStage(RunStage) {}
    // One source channel (by mark, or by name when it has no mark) has been decided.
    virtual void OnChannel(ItemOutcome, const QString& /*mark*/, const QString& /*reason*/) {}
    // One source warehouse (by name) has been decided.
    virtual void OnDepartment(ItemOutcome, const QString& /*name*/, const QString& /*reason*/) {}
    // One source device has been decided; `id` is its machinfo id in the
    // target, or -1 when it has none there.
    virtual void OnDevice(DeviceOutcome, const QString& /*tag*/, const QString& /*name*/, qint64 /*id*/) {}
    // The history import moved on; called at each device's start and end
    // and in between at most a few times a second.
    virtual void OnHistoryProgress(const struct_history_progress&) {}
    // One device's source tables have been read (or the reading failed).
    virtual void OnDeviceHistory(const struct_device_history&) {}
    // The check after the run has compared `done` of its `tables` device
    // history tables, the last that of `tag`. Called on one of the check's
    // threads, one call at a time.
    virtual void OnVerifyProgress(int /*done*/, int /*tables*/, const QString& /*tag*/) {}
};

// An observer that ignores everything, for callers that do not watch.
CRunObserver& NoRunObserver();
