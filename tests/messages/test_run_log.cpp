/*
 * Checks how WriteRunLog makes, reuses and survives its logger, and where the log files end up.
 * The first entry asks the installed factory for a logger; later entries call UpdateLogFile on
 * that same logger and then Write. Some tests install loggers that note their calls in a Journal,
 * while others use the file logger and read its files back. Factory, clock and folders are set
 * through CScopedProcessSettings before the entries that depend on them are written. The last test
 * covers the order in which RunLogFolder chooses a folder.
 */
#include "messages/RunLog.h"
#include "platform/AutoResetEvent.h"
#include "platform/Log.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <new>
#include <vector>

namespace
{
// What happened to the loggers, in order, across all of them.
struct Journal
{
    // Counts the loggers made and also numbers them, so every event tells which logger it came
    // from.
    int made = 0;
    QStringList events;
};

class CCountingLogger : public CLog
{
public:
    explicit CCountingLogger(Journal& journal) : CLog(QStringLiteral("Carrowick")), m_journal(journal)
    {
        m_nNumber = ++m_journal.made;
    }
    void UpdateLogFile() override { m_journal.events.append(QStringLiteral("%1 update").arg(m_nNumber)); }
    void Write(const QString& tag, const QString& text) override
    {
        m_journal.events.append(QStringLiteral("%1 write [%2] %3").arg(m_nNumber).arg(tag, text));
    }

private:
    // Held by reference, so the journal must outlive the logger.
    Journal& m_journal;
    int m_nNumber = 0;
};

class RunLogTest : public ::testing::Test
{
protected:
    Journal m_journal;
    CScopedProcessSettings m_settings; // before the journal its loggers write to goes
};

TEST_F(RunLogTest, FirstEntryMakesTheLoggerLaterOnesRefreshIt)
{
    m_settings.SetLogFactory([this] { return std::make_unique<CCountingLogger>(m_journal); });

    WriteRunLog(QStringLiteral("CCarrowickDlg::ImportChan"), QStringLiteral("first"));
    WriteRunLog(QStringLiteral("CCarrowickDlg::ImportDevice"), QString());
    WriteRunLog(QStringLiteral("import"), QStringLiteral("third\r\nline"));

    EXPECT_EQ(m_journal.made, 1);
    // Three entries give five events, because a new logger is not refreshed before its first
    // write. The empty text of the second entry is still written.
    EXPECT_EQ(m_journal.events,
              QStringList({QStringLiteral("1 write [CCarrowickDlg::ImportChan] first"),
                           QStringLiteral("1 update"),
                           QStringLiteral("1 write [CCarrowickDlg::ImportDevice] "),
                           QStringLiteral("1 update"),
                           QStringLiteral("1 write [import] third\r\nline")}));
    // The log lock is free again.
    ASSERT_TRUE(g_logLock.Take(0));
    // A successful Take leaves the auto-reset event taken, so it has to be set again for the next
    // writer.
    g_logLock.Set();
}

TEST_F(RunLogTest, LoggerThatCannotBeMadeIsTriedAgain)
{
    int attempts = 0;
    m_settings.SetLogFactory([&]() -> std::unique_ptr<CLog> {
        // The first attempt throws inside WriteRunLog, which must neither pass the exception on
        // nor remember a logger. The second entry therefore calls the factory again.
        if (++attempts == 1)
            throw std::bad_alloc();
        return std::make_unique<CCountingLogger>(m_journal);
    });

    WriteRunLog(QStringLiteral("import"), QStringLiteral("lost"));
    WriteRunLog(QStringLiteral("import"), QStringLiteral("kept"));

    EXPECT_EQ(attempts, 2);
    // The number is 1 and there is no update, since the failed attempt never constructed a logger.
    EXPECT_EQ(m_journal.events, QStringList({QStringLiteral("1 write [import] kept")}));
    ASSERT_TRUE(g_logLock.Take(0));
    g_logLock.Set();
}

class CThrowingLogger : public CCountingLogger
{
public:
    using CCountingLogger::CCountingLogger;
    // Only Write fails; UpdateLogFile is inherited and still records its event.
    void Write(const QString&, const QString&) override { throw std::bad_alloc(); }
};

TEST_F(RunLogTest, FailedWriteIsDropped)
{
    m_settings.SetLogFactory([this] { return std::make_unique<CThrowingLogger>(m_journal); });
    WriteRunLog(QStringLiteral("import"), QStringLiteral("a"));
    WriteRunLog(QStringLiteral("import"), QStringLiteral("b"));
    // The logger stays; the entries are gone.
    EXPECT_EQ(m_journal.made, 1);
    // The first entry throws with a fresh logger and records nothing. The second refreshes the
    // same logger before it throws, which gives the single update.
    EXPECT_EQ(m_journal.events, QStringList({QStringLiteral("1 update")}));
    ASSERT_TRUE(g_logLock.Take(0));
    g_logLock.Set();
}

TEST_F(RunLogTest, FileLoggerWritesOneFilePerDay)
{
    const CTempDir dir;
    const QString folder = dir.File(QStringLiteral("logs"));
    m_settings.SetRunLogFolder(folder);
    QDateTime now(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    // The clock captures now by reference, so changing the variable below moves the time of the
    // next entry.
    m_settings.SetClock([&now] { return now; });
    // An empty factory selects the file logger.
    m_settings.SetLogFactory({});

    WriteRunLog(QStringLiteral("import"), QStringLiteral("设备A01的历史数据导入成功"));
    // 23:59:58.007 plus 1.234 seconds is 23:59:59.241, still 29 February. The further second leads
    // to 00:00:00.241 on 1 March and so to a second file.
    now = now.addMSecs(1234);
    WriteRunLog(QStringLiteral("CCarrowickDlg::ImportChan"), QString());
    now = now.addSecs(1);
    WriteRunLog(QStringLiteral("import"), QStringLiteral("没有设备导入成功，导入终止\r\n表[x]不存在！"));

    const auto read = [&](const char* name) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        // A file that cannot be opened gives a marker, so it is not mistaken for an empty one.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    };
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({QStringLiteral("Carrowick_20240229.log"), QStringLiteral("Carrowick_20240301.log")}));
    // Each entry ends with one \n, and the entry without text keeps the blank after its tag. A
    // \r\n inside an entry is kept as it is.
    EXPECT_EQ(read("Carrowick_20240229.log"),
              QStringLiteral("2024-02-29 23:59:58.007 [import] 设备A01的历史数据导入成功\n"
                             "2024-02-29 23:59:59.241 [CCarrowickDlg::ImportChan] \n"));
    EXPECT_EQ(read("Carrowick_20240301.log"),
              QStringLiteral("2024-03-01 00:00:00.241 [import] 没有设备导入成功，导入终止\r\n表[x]不存在！\n"));
}

TEST_F(RunLogTest, FileLoggerFollowsTheFolder)
{
    const CTempDir dir;
    m_settings.SetClock([] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)); });
    m_settings.SetLogFactory({});
    // A folder that cannot be made: the entry is dropped without a word.
    {
        QFile blocker(dir.File(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The parent of this path is an ordinary file, so no folder can be created there. The next
    // entry must follow the changed setting, and the dropped one is not written later.
    m_settings.SetRunLogFolder(dir.File(QStringLiteral("file/log")));
    WriteRunLog(QStringLiteral("import"), QStringLiteral("dropped"));
    m_settings.SetRunLogFolder(dir.File(QStringLiteral("log")));
    WriteRunLog(QStringLiteral("import"), QStringLiteral("kept"));

    QFile file(dir.File(QStringLiteral("log/Carrowick_20250102.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("2025-01-02 03:04:05.006 [import] kept\n"));
}

TEST(RunLogFolder, PrefersTheFolderBesideTheProgram)
{
    const CTempDir dir;
    CScopedProcessSettings settings;
    settings.SetAppDir(dir.Path());
    EXPECT_EQ(RunLogFolder(), QDir::toNativeSeparators(dir.File(QStringLiteral("log"))));
    // A folder set explicitly wins over the one beside the program; setting an empty string takes
    // that choice back.
    settings.SetRunLogFolder(dir.File(QStringLiteral("elsewhere")));
    EXPECT_EQ(RunLogFolder(), dir.File(QStringLiteral("elsewhere")));
    settings.SetRunLogFolder(QString());
    // No program folder: the per-user data folder.
    settings.SetAppDir(QString());
    EXPECT_TRUE(RunLogFolder().endsWith(QDir::separator() + QStringLiteral("log")));
    // Rules out a bare log folder at the root, which an empty base path would produce and which
    // would pass the check above.
    EXPECT_NE(RunLogFolder(), QDir::separator() + QStringLiteral("log"));
}

} // namespace
