#include "platform/UserNotices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>

namespace
{
CStderrNotices g_stderrNotices;
IUserNotices* g_notices = &g_stderrNotices;
QMutex g_stderrMutex;

void WriteStderrLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&g_stderrMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void SetUserNotices(IUserNotices* notices)
{
    g_notices = notices ? notices : &g_stderrNotices;
}

IUserNotices& UserNotices()
{
    return *g_notices;
}

QString ProgramName()
{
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
