#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class CLog;
class IUserNotices;
enum class FileChange;

// The core's process-wide settings and test hooks as they were when the
// object was made, put back when it goes: the notices, the program folder, the
// configuration file (with the cipher settings read from it), the run-log
// folder and the logger factory, the clock, the file-change hook, the
// free-space answer, the busy wait, the commit hook and the prepared-batch
// rows. Its setters change one of them for its lifetime. Guards nest; make
// and destroy them on the test's thread while no run is going.
class CScopedProcessSettings
{
public:
    CScopedProcessSettings();
    ~CScopedProcessSettings();
    CScopedProcessSettings(const CScopedProcessSettings&) = delete;
    CScopedProcessSettings& operator=(const CScopedProcessSettings&) = delete;

    void SetUserNotices(IUserNotices* notices);
    void SetAppDir(const QString& folder);
    void SetConfigIniPath(const QString& path);
    void SetRunLogFolder(const QString& folder);
    void SetLogFactory(std::function<std::unique_ptr<CLog>()> factory);
    void SetClock(std::function<QDateTime()> clock);
    void SetFileChangeHook(std::function<bool(FileChange)> hook);
    void SetAvailableBytes(std::function<qint64(const QString&)> available);
    void SetBusyWait(std::function<void()> wait);
    void SetCommitHook(std::function<void(const QString& path, bool committed)> hook);
    void SetPreparedBatchRows(int rows);

private:
    IUserNotices* m_pNotices;
    QString m_strAppDir;
    QString m_strConfigIni;
    QString m_strRunLogFolder;
    std::function<std::unique_ptr<CLog>()> m_pfnLogFactory;
    std::function<QDateTime()> m_pfnClock;
    std::function<bool(FileChange)> m_pfnFileChange;
    std::function<qint64(const QString&)> m_pfnAvailableBytes;
    std::function<void()> m_pfnBusyWait;
    std::function<void(const QString&, bool)> m_pfnCommit;
    int m_nPreparedBatchRows;
};
