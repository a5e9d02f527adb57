#pragma once

#include <QString>

// Why a folder cannot take the files a run writes into it.
enum class FolderProblem
{
    None,
    NotAFolder,   // something else has that name
    Missing,      // no such folder, and the run does not make it
    NotWritable,  // the folder exists but cannot be written
    CannotBeMade, // missing, and the nearest folder above it cannot be written
};

// Whether `folder` can take what a run writes into it. A missing folder is
// fine when `made` says the run makes it and the nearest existing folder
// above it can be written. Only looks. Any thread.
FolderProblem CheckFolder(const QString& folder, bool made);

// Whether `path` is `database` or one of the files SQLite keeps beside it:
// its write-ahead log with the index, and its rollback journal, which hold
// what the database reads as. Compared as files. Only looks. Any thread.
bool IsDatabaseOrCompanion(const QString& database, const QString& path);

// Whether `path` is a run journal set aside in the target folder `target`,
// there or yet to be: they are kept for good under the journal's name
// followed by ".set-aside" and a number. Only looks. Any thread.
bool IsSetAsideJournal(const QString& target, const QString& path);

// Whether `path` is one of the files of the target folder `target` that a run
// reads or writes: the two databases with the companions SQLite makes beside
// them, and the run journal. Compared as files, so that another spelling or a
// link is caught too. Only looks. Any thread.
bool IsFileOfTheTarget(const QString& target, const QString& path);

// Why a run with these files would go wrong before it starts, found by
// looking only, so that the window and the command line refuse it before
// anything is opened (an open may encrypt the source in place).
struct RunRefusal
{
    enum class Kind
    {
        None,
        SourceInTarget, // the source is a file of the target folder
        BackupFolder,   // the backup folder cannot take the copies; see `folder`
    } kind = Kind::None;
    FolderProblem folder = FolderProblem::None;
    QString path; // the file or folder it is about, native separators

    bool Refused() const { return kind != Kind::None; }
};

// Checks the source against the target folder, then the backup folder (when
// not empty). Any thread.
RunRefusal CheckRunFiles(const QString& source, const QString& target, const QString& backupDir);

// What the user reads about a refusal, in Chinese: what is wrong, with the
// path, and what to do. A backup folder's refusal starts with message 116, the
// text of a failed backup. Empty for none. Any thread.
QString RefusalText(const RunRefusal& refusal);
