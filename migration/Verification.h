#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What the check found for one table of the target.
struct struct_table_check
{
    QString kind;         // "history" (a device history table), "channels", "departments", "devices", "devicechannel"
    QString table;        // the target table; for history the device history table's name
    QString tag;          // history: the device's tag
    qint64 expected = 0;  // rows the import's rules give from the source
    qint64 target = 0;    // rows of the target compared with them
    qint64 compared = 0;  // expected rows found in the target under their key
    qint64 missing = 0;   // expected rows without a target row of their key
    qint64 different = 0; // found, but with other values
    qint64 extra = 0;     // target rows of no expected row (present before, or added since)
    qint64 invalid_times = 0;   // history: source rows left out because their time is no time
    qint64 present_before = 0;  // devices: the target held the tag before the migration, which left it alone
    QString first_key;          // the first key that differs; empty when none does
    QString first_difference;   // what differs there, for example "missing" or "reason: 'a' / 'b'"
    QByteArray expected_sha256; // history: SHA-256 of the expected rows in the canonical encoding
    QByteArray target_sha256;   // history: SHA-256 of the target table's rows in the same encoding
    bool Differs() const { return missing > 0 || different > 0 || extra > 0; }
    // Keeps `key` and `what` as the first difference, unless one is kept.
    void NoteDifference(const QString& key, const QString& what);
};

// The outcome of a verification of a migrated target against its source.
struct VerificationResult
{
    bool ran = false;   // the check could read the files; false: `error` says why
    QString error;      // why it could not run
    QDateTime started;  // local time with its UTC offset
    double seconds = 0; // how long it took
    std::vector<struct_table_check> tables;

    qint64 RowsCompared() const;
    qint64 RowsMissing() const;
    qint64 RowsDifferent() const;
    qint64 RowsExtra() const;
    int TablesDiffering() const;
    // Ran, and no table differs.
    bool Verified() const;
};

// Called as each device history table has been checked, with the number of
// tables done, the number of tables and the device's tag. On one of the
// checking threads, one call at a time.
using VerifyProgress = std::function<void(int table, int tables, const QString& name)>;

// Checks the target folder `targetDir` (kvx2020_main.db3 and history.db3)
// against the old edition's export `source`, with the rules of the import
// computed a second way, in SQL over the three files and SQL functions of the
// check's own: every configuration row and every history and alarm row those
// rules import must be in the target with the values they give it. The files
// are only read (attached read-only and immutable: nothing beside them is
// made, rolled back or removed, nothing is encrypted). Memory stays flat:
// each table is compared as two streams in key order, a few tables at a time
// on threads of the check's own. Any thread.
// What the run that just migrated knows of its own work.
struct struct_run_account
{
    QStringList existing; // tags of the devices the target held before (note 120)
    QString result_text;  // the run's result text, whose notes must name what the rules leave out
};

// A device whose tag the target held before the migration is left as it was,
// without its history (note 120): `run`, when the caller is the run that just
// migrated, names those devices, and its result text is checked as a table
// "result text" (kind "notes"). Without it, a device of the source whose tag
// the target holds with other values and a lower id than every device the
// migration made counts as one of them.
VerificationResult VerifyMigration(const QString& source,
                                   const QString& targetDir,
                                   const VerifyProgress& progress,
                                   const struct_run_account* run = nullptr);

// The SQL that gives the canonical encoding of the rows of the device history
// table `table`: one text per row, hex(quote(column)) of time, data, reason,
// status, his_interval, solve, solve_time and solve_user joined by ",", in
// the order of `time` (binary collation). Their SHA-256, each row followed by
// a line feed, is the table's digest: the output of sqlite3 FILE "<this>" piped
// through sha256sum.
QString CanonicalRowsSql(const QString& table);

// The line the window's result box ends with: "校验通过：N 张表、M 条记录与源数据一致",
// or what differs, or why the check could not run.
QString VerificationResultLine(const VerificationResult& result);

// The lines a person reads: one per table that differs, then the summary.
QString VerificationText(const VerificationResult& result);
