#include "migration/DryRun.h"

#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"
#include "platform/UserNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace
{
// A database file and what SQLite may keep beside it: committed transactions
// not yet in the file, or a journal to roll back. Either changes what the run
// reads, so the copy takes them along; the shared-memory index is rebuilt.
const QString kDatabaseCompanions[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")};

struct struct_copy
{
    QString from;
    QString to;
};

// The notices of the run on the copies, told with the originals' paths, so
// that they read as the real run's would.
class CPathMappingNotices : public IUserNotices
{
public:
    CPathMappingNotices(IUserNotices& next, std::vector<std::pair<QString, QString>> paths)
        : m_next(next), m_paths(std::move(paths))
    {}

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override
    {
        return m_next.MessageBox(Map(text), caption, buttons);
    }
    void TrayNotice(const QString& title, const QString& text) override { m_next.TrayNotice(title, Map(text)); }

private:
    QString Map(QString text) const
    {
        for (const auto& [copy, original] : m_paths)
            text.replace(copy, original);
        return text;
    }

    IUserNotices& m_next;
    std::vector<std::pair<QString, QString>> m_paths; // copy's path, original's path
};

// Adds `from` and its companions, those that are regular files, as copies to `to`.
void AddDatabaseCopies(std::vector<struct_copy>& copies, const QString& from, const QString& to)
{
    for (const QString& suffix : kDatabaseCompanions) {
        if (QFileInfo(from + suffix).isFile())
            copies.push_back({from + suffix, to + suffix});
    }
}
} // namespace

bool DryRunMigration(MigrationRun& run, const QString& tempParent, QString& error)
{
    // The copies are taken while no run changes the originals.
    const CFolderLock lock(run.m_strTarget);
    if (lock.GetState() == CFolderLock::State::HeldElsewhere) {
        error = FormatMessage(150, {QDir::toNativeSeparators(run.m_strTarget)});
        return false;
    }
    QTemporaryDir temp(tempParent + QStringLiteral("/carrowick-dry-run-XXXXXX"));
    if (!temp.isValid()) {
        error = QStringLiteral("cannot make a temporary folder in %1: %2").arg(tempParent, temp.errorString());
        return false;
    }
    const QString sourceDir = temp.path() + QStringLiteral("/source");
    const QString sourceCopy = sourceDir + QLatin1Char('/') + QFileInfo(run.m_strSource).fileName();
    const QString targetCopy = temp.path() + QStringLiteral("/target");

    std::vector<struct_copy> copies;
    AddDatabaseCopies(copies, run.m_strSource, sourceCopy);
    AddDatabaseCopies(copies, TargetConfigPath(run.m_strTarget), TargetConfigPath(targetCopy));
    AddDatabaseCopies(copies, TargetHistoryPath(run.m_strTarget), TargetHistoryPath(targetCopy));
    if (QFileInfo(RunJournalPath(run.m_strTarget)).isFile())
        copies.push_back({RunJournalPath(run.m_strTarget), RunJournalPath(targetCopy)});

    // Room for the copies and for the source once more: encrypting a plain
    // copy writes it a second time, and the history rows need about the room
    // they take in the source.
    qint64 needed = QFileInfo(run.m_strSource).isFile() ? QFileInfo(run.m_strSource).size() : 0;
    for (const struct_copy& copy : copies)
        needed += QFileInfo(copy.from).size();
    const qint64 available = AvailableBytes(temp.path());
    if (available >= 0 && available < needed) {
        error = QStringLiteral("no room for the dry run in %1: %2 bytes needed, %3 available")
                    .arg(QDir::toNativeSeparators(tempParent))
                    .arg(needed)
                    .arg(available);
        return false;
    }
    // A target folder that is not there stays missing, as it is for the real run.
    if (!QDir().mkdir(sourceDir) || (QFileInfo(run.m_strTarget).isDir() && !QDir().mkdir(targetCopy))) {
        error = QStringLiteral("cannot make a folder in %1").arg(QDir::toNativeSeparators(temp.path()));
        return false;
    }
    for (const struct_copy& copy : copies) {
        if (!QFile::copy(copy.from, copy.to)) {
            error = QStringLiteral("cannot copy %1 for the dry run into %2 (is there room?)")
                        .arg(QDir::toNativeSeparators(copy.from), QDir::toNativeSeparators(temp.path()));
            return false;
        }
    }

    const QString source = std::exchange(run.m_strSource, sourceCopy);
    const QString target = std::exchange(run.m_strTarget, targetCopy);
    IUserNotices& notices = UserNotices();
    CPathMappingNotices mapped(notices, {{sourceCopy, source}, {targetCopy, target}});
    SetUserNotices(&mapped);
    run.m_bDryRun = true;
    run.m_strReportSource = source;
    run.m_strReportTarget = target;
    RunMigration(run);
    SetUserNotices(&notices);
    run.m_strSource = source;
    run.m_strTarget = target;
    run.m_strReportSource.clear();
    run.m_strReportTarget.clear();
    return true;
}
