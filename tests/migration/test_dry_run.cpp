#include "MigrationFixture.h"

#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "db/DBSqlite3.h"
#include "migration/DryRun.h"
#include "migration/MigrationRun.h"
#include "migration/RunJournal.h"
#include "platform/FileChangeHook.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <functional>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

// Fork and _exit leave a write-ahead log behind as a killed writer does; the
// dry run's copies are the same on every platform, so no counterpart is needed
// and that test is left out on Windows, which has no fork.
namespace
{
class DryRunTest : public ::testing::Test
{
protected:
    DryRunTest()
    {
        m_settings.SetConfigIniPath(m_fixture.ConfigIniPath());
        // The reports of the runs go where the test can forget them.
        m_settings.SetRunLogFolder(m_logs.Path());
        EXPECT_TRUE(m_fixture.Write());
    }

    MigrationRun& Prepare()
    {
        m_run.m_strSource = m_fixture.SourcePath();
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_strResult.clear();
        m_run.m_bBusy = 1;
        return m_run;
    }

    // Everything a run said: its outcome, result texts, notices, run-log
    // entries and its report without the times, which differ between runs.
    struct struct_outputs
    {
        bool succeeded = false;
        QString result;
        QString verification;
        QString interrupted_source;
        QStringList notices;
        QList<CRecordingRunLog::Entry> log;
        std::string report; // the JSON, indented
    };

    struct_outputs Outputs()
    {
        struct_outputs outputs{m_run.m_bSucceeded,
                               m_run.m_strResult,
                               m_run.m_strVerification,
                               m_run.m_strInterruptedSource,
                               m_notices.Lines(),
                               m_log.Entries(),
                               {}};
        QFile report(m_run.m_strReportWritten);
        if (report.open(QIODevice::ReadOnly))
            outputs.report = QJsonDocument(WithoutTimes(QJsonDocument::fromJson(report.readAll()).object()).toObject())
                                 .toJson()
                                 .toStdString();
        m_notices.Clear();
        m_log.Clear();
        return outputs;
    }

    static QJsonValue WithoutTimes(const QJsonValue& value)
    {
        if (value.isArray()) {
            QJsonArray array;
            for (const QJsonValue& item : value.toArray())
                array.append(WithoutTimes(item));
            return array;
        }
        if (!value.isObject())
            return value;
        QJsonObject object = value.toObject();
        for (const char* key : {"started", "finished", "seconds", "dry_run"})
            object.remove(QLatin1String(key));
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = WithoutTimes(*it);
        return object;
    }

    QStringList TempEntries() const
    {
        return QDir(m_temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    CScopedProcessSettings m_settings;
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
        std::unique_ptr<CDBOperator> config =
            OpenDatabase(nullptr, m_fixture.ConfigPath(), kMustExist, kCheckExistence, kNoMessage);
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

// A dry run says what the real run on the same files then says, in every
// channel, with the paths of the files and never those of its copies.
TEST_F(DryRunTest, SaysWhatTheRealRunSays)
{
    struct Case
    {
        const char* name;
        std::function<bool(const CMigrationFixture&)> make; // after Write()
        bool verify = false;
    };
    const QList<Case> cases = {
        {"a full import, checked after", [](const CMigrationFixture&) { return true; }, true},
        {"another source's interrupted migration in the target",
         [](const CMigrationFixture& fixture) {
             std::unique_ptr<CDBOperator> config =
                 OpenDatabase(nullptr, fixture.ConfigPath(), kMustExist, kCheckExistence, kNoMessage);
             std::unique_ptr<CDBOperator> history =
                 OpenDatabase(nullptr, fixture.HistoryPath(), kCreateWhenMissing, kCheckExistence, kNoMessage);
             if (!config || !history)
                 return false;
             CRunJournal journal(RunJournalPath(fixture.TargetDir()), *config, *history);
             return journal.Begin("another export", fixture.m_dir.File(QStringLiteral("other.gdb")), true, false) ==
                    CRunJournal::Start::Fresh;
         }},
        {"the target's configuration database missing",
         [](const CMigrationFixture& fixture) { return QFile::remove(fixture.ConfigPath()); }},
        {"a source that is no database",
         [](const CMigrationFixture& fixture) {
             QFile source(fixture.SourcePath());
             return source.open(QIODevice::WriteOnly) && source.write(QByteArray(4096, 'x')) == 4096;
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(m_fixture.Write());
        ASSERT_TRUE(testCase.make(m_fixture));
        m_notices.Clear();
        m_log.Clear();
        Prepare().m_bVerify = testCase.verify;
        m_run.m_strReportPath = m_logs.File(QStringLiteral("dry.json"));
        QString error;
        ASSERT_TRUE(DryRunMigration(m_run, m_temp.Path(), error)) << error.toStdString();
        const struct_outputs dry = Outputs();

        Prepare().m_bDryRun = false;
        m_run.m_strReportPath = m_logs.File(QStringLiteral("real.json"));
        RunMigration(m_run);
        const struct_outputs real = Outputs();

        EXPECT_EQ(dry.succeeded, real.succeeded);
        EXPECT_EQ(dry.result, real.result);
        EXPECT_FALSE(real.result.isEmpty());
        EXPECT_EQ(dry.verification, real.verification);
        EXPECT_EQ(dry.interrupted_source, real.interrupted_source);
        EXPECT_EQ(dry.notices, real.notices);
        EXPECT_EQ(dry.log, real.log);
        EXPECT_EQ(dry.report, real.report);
        EXPECT_NE(real.report, "{\n}\n");
        EXPECT_EQ(TempEntries(), QStringList());
        if (HasFailure())
            return;
        ASSERT_TRUE(QDir(m_fixture.TargetDir()).removeRecursively());
    }
}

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
    m_settings.SetAvailableBytes([&](const QString& folder) {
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

    m_settings.SetAvailableBytes([&](const QString&) { return needed; });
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
    m_settings.SetAvailableBytes([&](const QString&) { return ++asked == 1 ? qint64(1) << 40 : 0; });
    // Every copy from the run's first on fails for want of room: the copy of
    // the plain source that its encryption makes is the first.
    m_settings.SetFileChangeHook([](FileChange change) { return change != FileChange::Write; });
    QString error;
    const bool ran = DryRunMigration(Prepare(), m_temp.Path(), error);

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
