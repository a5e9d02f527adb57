#pragma once

#include <QString>

// The run log: one UTF-8 file per day, <source>_YYYYMMDD.log, each entry
// starting a line "YYYY-MM-DD HH:MM:SS.mmm [TAG] TEXT" (the text may run over
// several lines). Writes that fail are dropped. Not thread-safe: callers hold
// the log lock.
class CLog
{
public:
    explicit CLog(const QString& sourceName);
    virtual ~CLog() = default;

    // Re-reads the folder and the date, so an entry after midnight or after
    // SetRunLogFolder goes to the right file.
    virtual void UpdateLogFile();
    virtual void Write(const QString& tag, const QString& text);

    QString FilePath() const { return m_strFilePath; }

private:
    QString m_strSourceName;
    QString m_strFilePath;
};

// The folder the run log goes to: the one set with SetRunLogFolder; else, for
// an installed copy, log/ in UserDataFolder(); else log/ beside the program
// when it can be written, else log/ in the per-user application data folder.
QString RunLogFolder();
void SetRunLogFolder(const QString& folder);

// The folder given to SetRunLogFolder; empty while the default is in force.
QString GivenRunLogFolder();
