#pragma once

#include "stages/ResumeJournal.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CDBOperator;

// The journal of one run, a small file beside the target databases: which
// source it migrates, the devices the run creates and the source tables it
// has completed. It is written durably as the run goes (a whole new file
// renamed into place each time), so that a run that is killed or loses power
// can be finished by the next run with the same source and target. Used on
// the run's thread only.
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
    };

    // Takes up the journal that an interrupted run left at the path when it
    // belongs to the source of `sourceIdentity`, the same kind of import and
    // the target as it is, then writes this run's journal, carrying over what
    // was taken up. A journal of another source (or kind of import) is left
    // in place and nothing is written: only a run with that source can finish
    // its migration, and this run must not begin one beside it. A damaged
    // journal, or one the target no longer fits (restored from a backup), is
    // renamed aside (to the path with ".set-aside", "-2" ... after it), never
    // deleted. Each case has its run-log entry.
    Start Begin(const QByteArray& sourceIdentity, bool fullImport);

    // Removes the file: the run ended with nothing left to finish.
    void Remove();

    JournaledDevice TakeDevice(const QString& tag, qint64& id) override;
    void RecordDevices(const std::vector<struct_created_device>& devices) override;
    bool TableDone(int device, const QString& table, struct_table_counts& counts) override;
    void RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts) override;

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

    // Reads the file into the members; false with `problem` when it is
    // damaged.
    bool Read(QString& problem);
    // Whether the recorded devices and tables fit the target as it is; sets
    // each device's `present`. False with `problem` when they do not.
    bool FitsTarget(QString& problem);
    // Renames the file aside and logs `entry` with where it went.
    void SetAside(const QString& entry);
    void Write();

    QString m_strPath;
    CDBOperator& m_config;
    CDBOperator& m_history;
    QByteArray m_source; // the source's identity
    QString m_strImport; // "full" or "history"
    std::vector<struct_device> m_devices;
    std::vector<struct_table> m_tables;
    bool m_bWriteFailed = false; // a write failed and has been logged
};

// An identity of an open source database that its encryption in place does
// not change: a digest of its schema, of the rows of its configuration tables
// and of the first and last row of every other table (cheap on tables of
// millions of rows). Reads without reporting errors; a query that fails
// counts as such in the digest. Returns the digest as hexadecimal text.
QByteArray SourceIdentity(CDBOperator& source);
