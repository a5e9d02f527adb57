#include "messages/RunLog.h"

#include "platform/AutoResetEvent.h"
#include "platform/Log.h"
#include "platform/PumpingWait.h"

#include <new>

namespace
{
std::unique_ptr<CLog> g_pLogger; // touched only while the log lock is held
std::function<std::unique_ptr<CLog>()> g_pfnFactory;
std::function<QString(const QString&)> g_pfnRewrite;

std::unique_ptr<CLog> MakeLogger()
{
    if (g_pfnFactory)
        return g_pfnFactory();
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
        if (!g_pLogger)
            g_pLogger = MakeLogger();
        else
            g_pLogger->UpdateLogFile();
        if (g_pLogger)
            g_pLogger->Write(tag, g_pfnRewrite ? g_pfnRewrite(text) : text);
    } catch (...) {
        // A logger that cannot be made or written is dropped with its entry;
        // the next write tries again.
    }
    g_logLock.Set();
}

void SetRunLogRewrite(std::function<QString(const QString&)> rewrite)
{
    TakeLogLock();
    g_pfnRewrite = std::move(rewrite);
    g_logLock.Set();
}

void SetLogFactoryForTests(std::function<std::unique_ptr<CLog>()> factory)
{
    TakeLogLock();
    g_pfnFactory = std::move(factory);
    g_pLogger.reset();
    g_logLock.Set();
}

std::function<std::unique_ptr<CLog>()> LogFactoryForTests()
{
    TakeLogLock();
    std::function<std::unique_ptr<CLog>()> factory = g_pfnFactory;
    g_logLock.Set();
    return factory;
}
