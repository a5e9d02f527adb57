#include "messages/RunLog.h"

#include "platform/AutoResetEvent.h"
#include "platform/Log.h"
#include "platform/PumpingWait.h"

#include <new>

namespace
{
std::unique_ptr<CLog> g_logger; // touched only while the log lock is held
std::function<std::unique_ptr<CLog>()> g_factory;
std::function<QString(const QString&)> g_rewrite;

std::unique_ptr<CLog> MakeLogger()
{
    if (g_factory)
        return g_factory();
    return std::make_unique<CLog>(QStringLiteral("Carrowick"));
}

// Takes the log lock; a wait that gives up because events keep arriving simply
// waits again, so no entry is lost to a busy window.
void TakeLogLock()
{
    while (!WaitEventPumping(g_logLock)) {
    }
}
} // namespace

void WriteRunLog(const QString& tag, const QString& text)
{
    TakeLogLock();
    try {
        if (!g_logger)
            g_logger = MakeLogger();
        else
            g_logger->UpdateLogFile();
        if (g_logger)
            g_logger->Write(tag, g_rewrite ? g_rewrite(text) : text);
    } catch (...) {
        // A logger that cannot be made or written is dropped with its entry;
        // the next write tries again.
    }
    g_logLock.Set();
}

void SetRunLogRewrite(std::function<QString(const QString&)> rewrite)
{
    TakeLogLock();
    g_rewrite = std::move(rewrite);
    g_logLock.Set();
}

void SetLogFactoryForTests(std::function<std::unique_ptr<CLog>()> factory)
{
    TakeLogLock();
    g_factory = std::move(factory);
    g_logger.reset();
    g_logLock.Set();
}
