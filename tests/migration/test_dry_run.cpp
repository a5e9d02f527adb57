#include "MigrationFixture.h"

#include "support/RecordingRunLog.h"

#include "db/DBSqlite3.h"
#include "db/DatabaseKey.h"
#include "migration/DryRun.h"
#include "migration/MigrationRun.h"
#include "platform/AppDir.h"
#include "platform/FileChangeHook.h"
#include "platform/FileOps.h"
#include "platform/RecordingNotices.h"
#include "platform/RunLogger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

// Fork and _exit leave a write-ahead log behind as a killed writer does; the
// dry run's copies are the same on every platform, so no counterpart is needed
// and that test is left out on Windows, which has no fork.
// Readable failure messages for texts (gtest finds it by argument lookup).
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class DryRunTest : public ::testing::Test
{
protected:
    DryRunTest()
    {
        SetConfigIniPath(m_fixture.ConfigIniPath());
        // The reports of the runs go where the test can forget them.
        SetRunLogFolder(m_logs.Path());
        ReloadDatabaseKey();
        EXPECT_TRUE(m_fixture.Write());
    }
    ~DryRunTest() override
    {
        SetAvailableBytesForTests({});
        SetRunLogFolder(QString());
        SetConfigIniPath(QString());
        ReloadDatabaseKey();
    }

    MigrationRun& Prepare()
    {
        m_run.m_strSource = m_fixture.SourcePath();
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_strResult.clear();
        m_run.m_bBusy = 1;
        return m_run;
    }

    QStringList TempEntries() const
    {
        return QDir(m_temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    CMigrationFixture m_fixture;
    CTempDir m_temp;
    CTempDir m_logs;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    MigrationRun m_run;
};

#ifndef _WIN32
// A target whose latest commit lives only in its write-ahead log, as a killed
// writer leaves it: the dry run sees that commit, and leaves log and file as
// they were.
TEST_F(DryRunTest, CopiesTheWriteAheadLogAndLeavesEveryByte)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<CDBOperator> config = OpenDatabase(nullptr, m_fixture.ConfigPath(), false, false, false);
        const bool ok =
            config && config->Execute(QStringLiteral("pragma wal_autocheckpoint = 0;")) != -1 &&
            config->Execute(QStringLiteral("insert into machinfo (id, tag, name) values (7, '03-01', 'x');")) != -1;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo(m_fixture.ConfigPath() + QStringLiteral("-wal")).size() > 0);
    const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());

    QString error;
    ASSERT_TRUE(DryRunMigration(Prepare(), m_temp.Path(), error)) << error.toStdString();
    EXPECT_TRUE(m_run.m_bDryRun);
    EXPECT_FALSE(m_run.m_bSucceeded);
    EXPECT_EQ(m_run.m_strResult,
              S("没有设备导入成功，导入终止\r\n设备类型不符合的设备：旧记录仪\r\n已经存在设备：冷库探头\r\n"));
    EXPECT_EQ(m_run.m_strSource, m_fixture.SourcePath());
    EXPECT_EQ(m_run.m_strTarget, m_fixture.TargetDir());
    EXPECT_EQ(m_run.m_bBusy, 0);
    EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    EXPECT_EQ(TempEntries(), QStringList());
    EXPECT_EQ(m_notices.Lines(), QStringList());
}
#endif

TEST_F(DryRunTest, NoRoomForTheCopiesIsAnErrorWithNothingTouched)
{
    const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());
    // The copies, then the largest plain file encrypted as a second copy whose
    // re-key journals every page of it (8 bytes more per page of at least 512
    // bytes), with 4 MiB beside for the logs.
    const qint64 source = QFileInfo(m_fixture.SourcePath()).size();
    const qint64 config = QFileInfo(m_fixture.ConfigPath()).size();
    const qint64 largest = std::max(source, config);
    const qint64 needed = source + config + 2 * largest + largest / 64 + 4 * 1024 * 1024;
    QStringList asked;
    SetAvailableBytesForTests([&](const QString& folder) {
        asked.append(folder);
        return needed - 1;
    });

    QString error;
    EXPECT_FALSE(DryRunMigration(Prepare(), m_temp.Path(), error));
    EXPECT_EQ(error,
              QStringLiteral("no room for the dry run in %1: %2 bytes needed, %3 available")
                  .arg(QDir::toNativeSeparators(m_temp.Path()))
                  .arg(needed)
                  .arg(needed - 1));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.value(0).startsWith(m_temp.Path() + QStringLiteral("/carrowick-dry-run-")));
    EXPECT_EQ(m_run.m_strResult, QString());
    EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    EXPECT_EQ(TempEntries(), QStringList());
    EXPECT_EQ(m_notices.Lines(), QStringList());

    SetAvailableBytesForTests([&](const QString&) { return needed; });
    ASSERT_TRUE(DryRunMigration(Prepare(), m_temp.Path(), error));
    EXPECT_EQ(m_run.m_strResult, FullImportResult());
    EXPECT_TRUE(m_run.m_bSucceeded);
    EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
}
// Room that goes while the run works (another program fills the disk): the
// dry run says so instead of predicting the failure a full disk makes.
TEST_F(DryRunTest, TemporaryFolderThatFillsDuringTheRunIsSaid)
{
    const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());
    int asked = 0;
    SetAvailableBytesForTests([&](const QString&) { return ++asked == 1 ? qint64(1) << 40 : 0; });
    // Every copy from the run's first on fails for want of room: the copy of
    // the plain source that its encryption makes is the first.
    SetFileChangeHookForTests([](FileChange change) { return change != FileChange::Write; });
    QString error;
    const bool ran = DryRunMigration(Prepare(), m_temp.Path(), error);
    SetFileChangeHookForTests({});

    EXPECT_FALSE(ran);
    EXPECT_TRUE(error.startsWith(QStringLiteral("no room for the dry run in %1: the temporary folder filled up during "
                                                "the run (")
                                     .arg(QDir::toNativeSeparators(m_temp.Path()))))
        << error.toStdString();
    // The encryption of the source's copy finds no room beside it.
    EXPECT_TRUE(TellsOfNoRoom(m_notices.Lines().value(0))) << m_notices.Lines().value(0).toStdString();
    EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    EXPECT_EQ(TempEntries(), QStringList());
}
} // namespace
