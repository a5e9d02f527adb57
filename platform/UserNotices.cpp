/*
 * Routes notices to one installed observer, with a stderr writer as the default, so UserNotices()
 * has a target even before SetUserNotices is called. ShowMessageBox adds the program name as
 * caption and passes the observer's answer back.
 */
#include "platform/UserNotices.h"

#include "platform/StandardStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace
{
CStderrNotices g_stderrNotices;
IUserNotices* g_pNotices = &g_stderrNotices;
QMutex g_stderrMutex;

void WriteStderrLine(const QString& line)
{
    // WriteStandardStream leaves serialising to its callers; this lock keeps lines from different
    // threads whole.
    QMutexLocker lock(&g_stderrMutex);
    WriteStandardStream(stderr, line + QLatin1Char('\n'));
}
} // namespace

void SetUserNotices(IUserNotices* notices)
{
    g_pNotices = notices ? notices : &g_stderrNotices;
}

IUserNotices& UserNotices()
{
    return *g_pNotices;
}

QString ProgramName()
{
    // Qt derives the file path from the application object; without one, or with an empty base
    // name, the fixed name serves.
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Carrowick");
}

NoticeAnswer ShowMessageBox(const QString& text, NoticeButtons buttons)
{
    return UserNotices().MessageBox(text, ProgramName(), buttons);
}

NoticeAnswer CStderrNotices::MessageBox(const QString& text, const QString&, NoticeButtons buttons)
{
    WriteStderrLine(text);
    // Nobody can answer on a terminal: a question takes its safe answer.
    return buttons == NoticeButtons::YesNo ? NoticeAnswer::No : NoticeAnswer::Ok;
}

void CStderrNotices::TrayNotice(const QString& title, const QString& text)
{
    WriteStderrLine(title + QStringLiteral(": ") + text);
}
