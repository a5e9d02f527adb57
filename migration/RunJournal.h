#pragma once

#include "stages/ResumeJournal.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

class CDBOperator;

// The journal of one migration, a small file beside the target databases:
// which source it migrates, what the target held before it began, the
// devices its runs create and the source tables they have completed. It is
// written durably as a run goes (a whole new file renamed into place each
// time), so that a run that is killed or loses power can be finished by the
// next run with the same source and target. Used on the run's thread only.
class CRunJournal : public IResumeJournal
{
public:
    // The journal at `path` of a run into `config` and `history` (open).
    CRunJournal(const QString& path, CDBOperator& config, CDBOperator& history);

    // How Begin found the path.
    enum class Start
    {
        Fresh,       // no journal to take up; this run's journal is written
        Resumed,     // an interrupted run's journal was taken up
        OtherSource, // the journal of another source's interrupted run: left as it is, nothing written
        Unreadable,  // a journal of a version this program cannot read: left as it is, nothing written
        Finished,    // the migration of this source has finished and its report is on disk
        Unwritable,  // this run's journal cannot be written (WriteProblem says why)
    };

    // Takes up the journal that an interrupted run left at the path when it
    // belongs to the source of `sourceIdentity` and the same kind of import,
    // then writes this run's journal, carrying over what was taken up. Each
    // entry is judged against the target on its own: a device entry whose id
    // the target holds under another tag, and a table entry that the target
    // no longer holds whole, are dropped (that table is read again). A
    // journal of another source (or kind of import) is left in place and
    // nothing is written, unless `takeOver`: this source then finishes that
    // migration, its devices stay the migration's and every table is read
    // again. A damaged journal, or anything but a regular file, is renamed
    // aside (to the path with ".set-aside", "-2" ... after it), never
    // deleted. Each case has its run-log entry.
    Start Begin(const QByteArray& sourceIdentity, const QString& sourcePath, bool fullImport, bool takeOver);

    // Marks the journal finished, naming the report of the run that finished
    // the migration: written once that report is on disk, so that a run
    // after a kill before the removal finds the migration complete.
    bool MarkFinished(const QString& reportPath);
    // Removes the file: the run ended with nothing left to finish.
    void Remove();

    // The source path the journal's migration was begun with (OtherSource).
    QString JournalSource() const { return m_strSourcePath; }
    // The version of a journal this program cannot read (Unreadable).
    QString UnreadableVersion() const { return m_strUnreadableVersion; }
    // The report of the finished migration (Finished).
    QString FinishedReport() const { return m_strReport; }
    // Why the journal could not be written; empty while every write succeeded.
    QString WriteProblem() const { return m_strWriteProblem; }
    // How many runs took up the migration before this one.
    int EarlierRuns() const { return m_nRuns - 1; }

    // Whether the channel of `mark` or the department of `name` that the
    // target holds now was put there by this migration.
    bool ChannelImported(const QString& mark) const;
    bool DepartmentImported(const QString& name) const;

    JournaledDevice TakeDevice(const QString& tag, qint64& id) override;
    bool RecordDevices(const std::vector<struct_created_device>& devices) override;
    bool TableDone(int device, const QString& table, const QString& targetTable, struct_table_counts& counts) override;
    bool RowsBefore(int device, const QString& targetTable, qint64& rows) override;
    bool RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts) override;

private:
    struct struct_device
    {
        qint64 id = 0;
        QString tag;
        bool present = false; // the target holds a device of this id and tag
        bool taken = false;   // a source device of this run has been matched to it
    };
    struct struct_table
    {
        int device = 0;             // place in the device list
        QString target;             // the device history table it went into
        qint64 rowid = 0;           // the target table's largest rowid once it was done
        struct_table_counts counts; // the source table and its rows
    };
    struct struct_rows_before
    {
        int device = 0;
        QString target;
        qint64 rows = 0;
    };
    enum class ReadResult
    {
        Read,
        Damaged,        // `problem` says why
        UnknownVersion, // m_strUnreadableVersion names it
    };

    ReadResult Read(QString& problem);
    // Notes what the target holds before the migration's first write.
    void ReadTargetBefore();
    // Judges each device and table entry against the target as it is; drops
    // those that do not fit (logged).
    void JudgeEntries();
    // Renames the file aside and logs `entry` with where it went.
    void SetAside(const QString& entry);
    bool Write();

    QString m_strPath;
    CDBOperator& m_config;
    CDBOperator& m_history;
    QByteArray m_strSourceIdentity; // the source's identity
    QString m_strSourcePath;        // the source's path when the migration began
    QString m_strImport;            // "full" or "history"
    int m_nRuns = 0;                // the runs that began or took up the migration, this one included
    bool m_bFinished = false;
    QString m_strReport; // the report of the finishing run
    bool m_bKnowsBefore = false;
    QSet<QString> m_channelsBefore;    // channel marks the target held before the migration
    QSet<QString> m_departmentsBefore; // department names the target held before the migration
    bool m_bTargetRead = false;        // the target's devices could be read
    QSet<QString> m_otherTags;         // tags of target devices that are not this migration's
    std::vector<struct_device> m_devices;
    std::vector<struct_table> m_tables;
    std::vector<struct_rows_before> m_rowsBefore;
    QString m_strUnreadableVersion;
    QString m_strWriteProblem;
};

// An identity of an open source database that its encryption in place does
// not change: a digest of its schema, of the rows of its configuration tables
// and of the first and last row of every other table (cheap on tables of
// millions of rows). Reads without reporting errors; a query that fails
// counts as such in the digest. Returns the digest as hexadecimal text.
QByteArray SourceIdentity(CDBOperator& source);
