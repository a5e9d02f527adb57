/*
 * Reads the core's process-wide settings in the constructor and writes them back in the
 * destructor, so that what a test changes in between ends with the guard. The setters only forward
 * to the global functions and save nothing, so repeated calls still return to the state found at
 * construction. Nested guards have to go in the reverse order of their making, as each puts back
 * what it saw. A further setting needs a saved member, its capture and its line in the destructor,
 * or it would leak into the next test.
 */
#include "support/ScopedProcessSettings.h"

#include "db/DBSqlite3.h"
#include "messages/RunLog.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/FileChangeHook.h"
#include "platform/FileOps.h"
#include "platform/Log.h"
#include "platform/UserNotices.h"
#include "stages/StatementBatch.h"

// The notices are kept as the address of the object that UserNotices() refers to, so that object
// must outlive this guard.
CScopedProcessSettings::CScopedProcessSettings()
    : m_pNotices(&UserNotices()), m_strAppDir(g_strAppDir), m_strConfigIni(GivenConfigIniPath()),
      m_strRunLogFolder(GivenRunLogFolder()), m_pfnLogFactory(LogFactoryForTests()), m_pfnClock(ClockForTests()),
      m_pfnFileChange(FileChangeHookForTests()), m_pfnAvailableBytes(AvailableBytesForTests()),
      m_pfnBusyWait(BusyWaitForTests()), m_pfnCommit(CommitHookForTests()),
      m_nPreparedBatchRows(PreparedBatchRowsForTests())
{}

CScopedProcessSettings::~CScopedProcessSettings()
{
    ::SetUserNotices(m_pNotices);
    g_strAppDir = m_strAppDir;
    // Setting the path reads the cipher settings again and forgets the keys
    // derived under them: a guard that leaves the path as it found it keeps
    // them, as a run that goes on would.
    if (GivenConfigIniPath() != m_strConfigIni)
        ::SetConfigIniPath(m_strConfigIni);
    ::SetRunLogFolder(m_strRunLogFolder);
    SetLogFactoryForTests(m_pfnLogFactory);
    SetClockForTests(m_pfnClock);
    SetFileChangeHookForTests(m_pfnFileChange);
    SetAvailableBytesForTests(m_pfnAvailableBytes);
    SetBusyWaitForTests(m_pfnBusyWait);
    SetCommitHookForTests(m_pfnCommit);
    SetPreparedBatchRowsForTests(m_nPreparedBatchRows);
}

// The pointer is borrowed: the object must live until the destructor has put the former one back.
// CScopedRecordingNotices meets this because its guard member is destroyed before its base.
void CScopedProcessSettings::SetUserNotices(IUserNotices* notices)
{
    ::SetUserNotices(notices);
}

void CScopedProcessSettings::SetAppDir(const QString& folder)
{
    g_strAppDir = folder;
}

void CScopedProcessSettings::SetConfigIniPath(const QString& path)
{
    ::SetConfigIniPath(path);
}

void CScopedProcessSettings::SetRunLogFolder(const QString& folder)
{
    ::SetRunLogFolder(folder);
}

void CScopedProcessSettings::SetLogFactory(std::function<std::unique_ptr<CLog>()> factory)
{
    SetLogFactoryForTests(std::move(factory));
}

void CScopedProcessSettings::SetClock(std::function<QDateTime()> clock)
{
    SetClockForTests(std::move(clock));
}

void CScopedProcessSettings::SetFileChangeHook(std::function<bool(FileChange)> hook)
{
    SetFileChangeHookForTests(std::move(hook));
}

void CScopedProcessSettings::SetAvailableBytes(std::function<qint64(const QString&)> available)
{
    SetAvailableBytesForTests(std::move(available));
}

void CScopedProcessSettings::SetBusyWait(std::function<void()> wait)
{
    SetBusyWaitForTests(std::move(wait));
}

void CScopedProcessSettings::SetCommitHook(std::function<void(const QString& path, bool committed)> hook)
{
    SetCommitHookForTests(std::move(hook));
}

void CScopedProcessSettings::SetPreparedBatchRows(int rows)
{
    SetPreparedBatchRowsForTests(rows);
}
