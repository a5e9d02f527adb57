#include "migration/DryRun.h"

#include "db/CipherProbe.h"
#include "db/DBSqlite3.h"
#include "db/DatabaseFiles.h"
#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"
#include "platform/UserNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
struct struct_copy
{
    QString from;
    QString to;
};

// Watches the notices of the run on the copies, on their way to the user,
// for a file system that filled up.
class CFullDiskWatch : public IUserNotices
{
public:
    CFullDiskWatch() : m_next(UserNotices()) { SetUserNotices(this); }
    ~CFullDiskWatch() override { SetUserNotices(&m_next); }
    CFullDiskWatch(const CFullDiskWatch&) = delete;
    CFullDiskWatch& operator=(const CFullDiskWatch&) = delete;

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override
    {
        Watch(text);
        return m_next.MessageBox(text, caption, buttons);
    }
    void TrayNotice(const QString& title, const QString& text) override
    {
        Watch(text);
        m_next.TrayNotice(title, text);
    }
    bool Filled() const { return m_bFilled; }

private:
    void Watch(const QString& text) { m_bFilled = m_bFilled || TellsOfNoRoom(text); }

    IUserNotices& m_next;
    bool m_bFilled = false;
};

// The room the run on the copies takes at most, besides the copies. Opening
// a plain copy encrypts it as a second copy, whose re-key writes a rollback
// journal holding every page of it (8 bytes more per page, a page being 512
// bytes or more) and an index beside its write-ahead log; one file after the
// other. Later the history rows take about the room they take in the source,
// with the write-ahead log between two checkpoints.
qint64 RoomForTheRun(const std::vector<struct_copy>& copies, qint64 sourceBytes)
{
    constexpr qint64 kBeside = 4 * 1024 * 1024;
    qint64 largestPlain = 0;
    for (const struct_copy& copy : copies) {
        if (ReadAsItIs(copy.from) != FileReading::Plain)
            continue;
        // A plain file's committed changes in its log go into it first.
        const qint64 bytes = QFileInfo(copy.from).size() + QFileInfo(FilesOfDatabase(copy.from).wal).size();
        largestPlain = std::max(largestPlain, bytes);
    }
    const qint64 encryption = largestPlain > 0 ? 2 * largestPlain + largestPlain / 64 + kBeside : 0;
    return std::max(encryption, sourceBytes + kBeside);
}

// Adds the database `from` and its companions, those that are regular files,
// as copies to `to`. The write-ahead log and the journal change what the run
// reads, so they go along; the log's index is rebuilt from the log.
void AddDatabaseCopies(std::vector<struct_copy>& copies, const QString& from, const QString& to)
{
    const DatabaseFiles original = FilesOfDatabase(from);
    const DatabaseFiles copy = FilesOfDatabase(to);
    for (const auto& [file, copied] : {std::pair(original.file, copy.file),
                                       std::pair(original.wal, copy.wal),
                                       std::pair(original.journal, copy.journal)}) {
        if (QFileInfo(file).isFile())
            copies.push_back({file, copied});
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
    // Each copy's path in the separators of its original's, so that whatever
    // the run says of either form maps back (CPathMap).
    const auto styled = [](const QString& path, const QString& original) {
        return original.contains(QLatin1Char('\\')) ? QDir::toNativeSeparators(path) : QDir::fromNativeSeparators(path);
    };
    const QString sourceDir = temp.path() + QStringLiteral("/source");
    const QString sourceCopy =
        styled(sourceDir + QLatin1Char('/') + QFileInfo(run.m_strSource).fileName(), run.m_strSource);
    const QString targetCopy = styled(temp.path() + QStringLiteral("/target"), run.m_strTarget);

    std::vector<struct_copy> copies;
    AddDatabaseCopies(copies, run.m_strSource, sourceCopy);
    AddDatabaseCopies(copies, TargetConfigPath(run.m_strTarget), TargetConfigPath(targetCopy));
    AddDatabaseCopies(copies, TargetHistoryPath(run.m_strTarget), TargetHistoryPath(targetCopy));
    if (QFileInfo(RunJournalPath(run.m_strTarget)).isFile())
        copies.push_back({RunJournalPath(run.m_strTarget), RunJournalPath(targetCopy)});

    qint64 needed = RoomForTheRun(copies, QFileInfo(run.m_strSource).isFile() ? QFileInfo(run.m_strSource).size() : 0);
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
    run.m_paths.Add(sourceCopy, source);
    run.m_paths.Add(targetCopy, target);
    run.m_bDryRun = true;
    bool filled = false;
    {
        const CFullDiskWatch watch;
        RunMigration(run);
        filled = watch.Filled();
    }
    run.m_paths = CPathMap();
    run.m_strSource = source;
    run.m_strTarget = target;
    // What the run would say on a disk with room is unknown then: no
    // prediction rather than a wrong one.
    if (filled) {
        error = QStringLiteral("no room for the dry run in %1: the temporary folder filled up during the run (%2 "
                               "bytes were estimated)")
                    .arg(QDir::toNativeSeparators(tempParent))
                    .arg(needed);
        return false;
    }
    return true;
}
