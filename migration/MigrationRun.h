#pragma once

#include "migration/PathMap.h"

#include <QString>

#include <atomic>

class CRunObserver;

// What one migration run reads and leaves: the window and the command line
// each own one and hand it to RunMigration.
struct MigrationRun
{
    QString m_strSource;           // the source database file
    QString m_strTarget;           // the 2021 edition's database folder
    QString m_strBackupDir;        // where to back up the two target files; empty: no backup
    QString m_strResult;           // the run result text, written by the run
    std::atomic<int> m_bBusy{0};   // set by the caller before the run, cleared by the run at its end
    bool m_bSucceeded = false;     // the run reached its end with the history import's summary line
    bool m_bResumed = false;       // the run finished what an interrupted run with the same files began
    bool m_bDryRun = false;        // the run works on temporary copies: set by DryRunMigration, left set after it
    CPathMap m_paths;              // the copies the run works on and the files they stand for; empty: none
    bool m_bVerify = false;        // check the target against the source once the run has succeeded
    bool m_bVerified = false;      // written by the run: that check ran and found no difference
    QString m_strVerification;     // written by the run: the check's lines (VerificationText); empty: none ran
    QString m_strVerificationLine; // written by the run: the check's one line for the result box

    // An interrupted migration in the target.
    int m_nEarlierRuns = 0;         // written by the run: the runs of the migration it resumed before it
    bool m_bTakeOver = false;       // take up another source's interrupted migration with this source
    QString m_strInterruptedSource; // written by the run: that source, when its migration stopped the run (128)

    // Written by the run: the source held nothing the run imports, and it stayed plain.
    bool m_bNothingToImport = false;

    // The run's observers and its report.
    CRunObserver* m_pObserver = nullptr; // hears the run's progress besides the report; not owned; may be nullptr
    QString m_strReportPath;             // where the report's JSON goes, the HTML beside it; empty: the run-log folder
    QString m_strReportWritten;          // written by the run: the JSON path of the report it wrote; empty: none
    QString m_strReportError;            // written by the run: why the report could not be written; empty: no failure
};

// Runs one migration: holds the lock on the target folder (a folder another
// run holds ends the run with message 150 and nothing touched), opens the
// three databases, makes the optional backup, checks the source and runs the
// import stages in order. Everything it has to say ends up in
// run.m_strResult; database errors also reach the user through the notices,
// which for the run's duration also go into its report and its run log (the
// run installs a notices observer of its own, so it is started with no other
// run in progress). Clears run.m_bBusy on every path. Every run, also one that
// ends early, then writes its report (JSON and HTML) and records where, or
// why it could not, in run.m_strReportWritten / m_strReportError; a report
// that cannot be written is logged and changes nothing else. The messages the
// run shows are kept for the report: for the run's duration it installs a
// notices observer of its own that passes them on to the one installed. A run
// refuses, before it opens anything, the files CheckRunFiles refuses. Runs on the
// calling thread (the window starts it on a worker); run.m_pObserver is
// called on that thread. With run.m_bVerify, a run that succeeded is checked
// against its source once its files are closed (VerifyMigration), and the
// check goes into the same report.
void RunMigration(MigrationRun& run);

// The run result text as the window and the command line show it: the text
// itself, and a line saying so when the source held nothing the run imports.
QString ShownRunResult(const MigrationRun& run);

// The files of a target folder: the configuration database, the history
// database and the journal of a run in progress, each the folder text
// followed by "/" and the file's name.
QString TargetConfigPath(const QString& targetDir);
QString TargetHistoryPath(const QString& targetDir);
QString RunJournalPath(const QString& targetDir);
