#pragma once

#include "migration/Verification.h"
#include "stages/RunObserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// One source channel or warehouse that a stage left out.
struct struct_skipped_item
{
    QString name;   // the channel's mark (its name when it has none), the warehouse's name
    QString reason; // why, in the words of the run log
};

// What a configuration stage did with the source rows it read.
struct struct_item_counts
{
    qint64 read = 0;     // source rows the stage decided on
    qint64 imported = 0; // written to the target
    qint64 present = 0;  // already in the target
    std::vector<struct_skipped_item> skipped;
};

// One source device as the device import decided it.
struct struct_device_entry
{
    QString tag;
    QString name;
    DeviceOutcome outcome = DeviceOutcome::Skipped;
    qint64 id = -1; // its machinfo id in the target; -1: none
};

// One message the run showed the user while it worked.
struct struct_report_message
{
    bool box = true; // a message box; false: a short notice (tray balloon)
    QString title;   // the box's caption or the notice's title
    QString text;
    int id = 0; // the catalogue id of its text; 0: a text of no catalogue entry
};

// Everything a run's report says. The run and its observer fill it; the
// writers only render it.
struct MigrationReport
{
    QString version;
    QDateTime started; // local time with its UTC offset
    QDateTime finished;
    double seconds = 0; // from a monotonic clock, so a clock change cannot make it negative

    QString sourcePath;
    qint64 sourceBytes = -1; // -1: the file could not be read
    QByteArray sourceSha256; // hexadecimal, of the file before the run opened it; empty: unknown
    QString targetPath;      // the target folder
    QString backup;          // the backup folder made; empty: none
    QString cipher;          // the cipher's name, never the key

    QString resultText;
    bool succeeded = false;
    bool resumed = false; // the run finished an interrupted run of the same source and target
    int earlierRuns = 0;  // the runs of that migration before this one
    bool dryRun = false;  // the run worked on temporary copies
    // The source held nothing the run imports (and stayed plain): no success to show.
    bool nothingImported = false;

    struct_item_counts channels;
    struct_item_counts departments;
    std::vector<struct_device_entry> devices;
    std::vector<struct_device_history> history;
    std::vector<struct_report_message> messages; // in the order shown

    bool hasVerification = false;    // a verification ran (or was attempted) after the run, or alone
    VerificationResult verification; // its outcome
};

class CRunJournal;

// Fills a report from the run's events and hands every event on to `next`
// (the front end's progress display). The run's thread.
class CReportBuilder : public CRunObserver
{
public:
    CReportBuilder(MigrationReport& report, CRunObserver& next);

    // The journal of the interrupted migration the run finishes: a channel
    // or department that an earlier run of it imported counts as imported.
    void SetJournal(const CRunJournal* journal) { m_pJournal = journal; }

    void OnPhase(RunPhase phase, int percent) override;
    void OnStage(RunStage stage) override;
    void OnChannel(ItemOutcome outcome, const QString& mark, const QString& reason) override;
    void OnDepartment(ItemOutcome outcome, const QString& name, const QString& reason) override;
    void OnDevice(DeviceOutcome outcome, const QString& tag, const QString& name, qint64 id) override;
    void OnHistoryProgress(const struct_history_progress& progress) override;
    void OnDeviceHistory(const struct_device_history& counts) override;
    void OnVerifyProgress(int done, int tables, const QString& tag) override;

private:
    MigrationReport& m_report;
    CRunObserver& m_next;
    const CRunJournal* m_pJournal = nullptr;
};
