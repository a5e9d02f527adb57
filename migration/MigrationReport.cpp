/*
 * Stands between the import stages and the next observer: events are handed on unchanged, and the
 * outcomes of channels, departments, devices and device histories are first recorded in the
 * report. With a journal set, the report may count an item as imported while the next observer
 * still hears that it was present.
 */
#include "migration/MigrationReport.h"

#include "migration/RunJournal.h"

namespace
{
// Keeps read equal to imported plus present plus the number of skipped entries; name and reason
// are kept for skipped items only.
void Count(struct_item_counts& counts, ItemOutcome outcome, const QString& name, const QString& reason)
{
    ++counts.read;
    switch (outcome) {
    case ItemOutcome::Imported:
        ++counts.imported;
        break;
    case ItemOutcome::Present:
        ++counts.present;
        break;
    case ItemOutcome::Skipped:
        counts.skipped.push_back({name, reason});
        break;
    }
}
} // namespace

// Both references are kept, so the report and the next observer must outlive the builder.
CReportBuilder::CReportBuilder(MigrationReport& report, CRunObserver& next) : m_report(report), m_next(next) {}

void CReportBuilder::OnPhase(RunPhase phase, int percent)
{
    m_next.OnPhase(phase, percent);
}

void CReportBuilder::OnStage(RunStage stage)
{
    m_next.OnStage(stage);
}

void CReportBuilder::OnChannel(ItemOutcome outcome, const QString& mark, const QString& reason)
{
    // If a resumed run finds three channels present and the journal lists two of them, the report
    // counts two imported and one present.
    const bool earlier = outcome == ItemOutcome::Present && m_pJournal && m_pJournal->ChannelImported(mark);
    Count(m_report.channels, earlier ? ItemOutcome::Imported : outcome, mark, reason);
    m_next.OnChannel(outcome, mark, reason);
}

void CReportBuilder::OnDepartment(ItemOutcome outcome, const QString& name, const QString& reason)
{
    const bool earlier = outcome == ItemOutcome::Present && m_pJournal && m_pJournal->DepartmentImported(name);
    Count(m_report.departments, earlier ? ItemOutcome::Imported : outcome, name, reason);
    m_next.OnDepartment(outcome, name, reason);
}

void CReportBuilder::OnDevice(DeviceOutcome outcome, const QString& tag, const QString& name, qint64 id)
{
    // The outcome is stored as it came, without asking the journal: VerifyAfterRun picks the
    // Existing entries from this list.
    m_report.devices.push_back({tag, name, outcome, id});
    m_next.OnDevice(outcome, tag, name, id);
}

void CReportBuilder::OnHistoryProgress(const struct_history_progress& progress)
{
    m_next.OnHistoryProgress(progress);
}

void CReportBuilder::OnDeviceHistory(const struct_device_history& counts)
{
    m_report.history.push_back(counts);
    m_next.OnDeviceHistory(counts);
}

void CReportBuilder::OnVerifyProgress(int done, int tables, const QString& tag)
{
    m_next.OnVerifyProgress(done, tables, tag);
}
