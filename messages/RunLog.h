#pragma once

#include <QString>

#include <functional>
#include <memory>

class CLog;

// Writes one run-log entry under the log lock. The shared logger is made by
// the first entry and refreshed before every later one. Failures are dropped
// silently. Any thread.
void WriteRunLog(const QString& tag, const QString& text);

// Has the text of every later entry pass through `rewrite` before it is
// written; an empty function writes the texts as they are. Set around one run.
void SetRunLogRewrite(std::function<QString(const QString&)> rewrite);

// Replaces how the shared logger is made and drops the current one (tests).
// An empty factory restores the file logger.
void SetLogFactoryForTests(std::function<std::unique_ptr<CLog>()> factory);
std::function<std::unique_ptr<CLog>()> LogFactoryForTests();
