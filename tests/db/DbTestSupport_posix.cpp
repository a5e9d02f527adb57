/*
 * Changes POSIX modes and opens a database without root's rights. The open runs in a forked child
 * because giving up root cannot be undone; the result and notices come back through a pipe,
 * separated by 0x1f.
 */
#include "DbTestSupport.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool SetWritable(const QString& path, bool writable)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return false;
    // Only write permission differs: a read-only folder, 0555, can still be entered and listed.
    const mode_t mode = S_ISDIR(info.st_mode) ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444);
    return ::chmod(name.constData(), mode) == 0;
}

QString ReadOnlyNotEnforced(const QString& /*path*/)
{
    // OpenWithoutRoot gives up root, whom no mode stops.
    return QString();
}

QStringList OpenWithoutRoot(const QString& path, CRecordingNotices& notices)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(channel[0]);
        // The group goes first, since after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        notices.Clear();
        const bool made = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage) != nullptr;
        const QByteArray report =
            QByteArray(made ? "object" : "none") + '\x1f' + notices.Lines().join(QChar(0x1f)).toUtf8();
        const bool written = ::write(channel[1], report.constData(), size_t(report.size())) == report.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    // Reading ends when no write end is open, hence the close above. Draining before waitpid keeps
    // a long report from blocking the child on a full pipe.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(report).split(QChar(0x1f));
}
