#include "migration/ReportFiles.h"

#include "migration/ReportHtml.h"
#include "migration/ReportJson.h"
#include "platform/FileOps.h"
#include "platform/Log.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QFileInfo>

namespace
{
bool WriteReportFile(const QString& path, const QByteArray& bytes, QString& error)
{
    if (WriteFileAtomically(path, bytes))
        return true;
    error = path + QStringLiteral(": the file cannot be written");
    return false;
}

// Why no file could be written at `path`, or an empty text.
QString WriteProblem(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        return QStringLiteral("is a folder");
    // A device or a pipe: renaming the report over it would replace it.
    if (file.exists() && !file.isFile())
        return QStringLiteral("is not a regular file");
    if (!folder.isDir())
        return QStringLiteral("the folder does not exist");
    if (!folder.isWritable())
        return QStringLiteral("the folder cannot be written");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file cannot be written");
    return QString();
}

bool CanWriteFile(const QString& path, QString& problem)
{
    QString reason = WriteProblem(path);
    if (reason.isEmpty())
        reason = PathLengthProblem(path);
    // The file is first written under a longer name beside it.
    const QString name = reason.isEmpty() ? PartialFilePath(path) : path;
    if (reason.isEmpty())
        reason = PathLengthProblem(name);
    if (reason.isEmpty())
        return true;
    problem = name + QStringLiteral(": ") + reason;
    return false;
}
} // namespace

QString TakeDefaultReportPath(const QDateTime& started, const QString& prefix)
{
    const QString folder = RunLogFolder();
    QDir().mkpath(folder);
    const QString stem = JoinPath(folder, prefix + started.toString(QStringLiteral("yyyyMMddHHmmss")));
    for (int n = 1;; ++n) {
        const QString path = n == 1 ? stem + QStringLiteral(".json") : stem + QStringLiteral("_%1.json").arg(n);
        const QString html = ReportHtmlPath(path);
        if (CreateNewFile(path)) {
            if (CreateNewFile(html))
                return path;
            RemoveFileIfExists(path);
        }
        // A name that another report has: the next. Any other failure is
        // the writing's to tell.
        if (!FileExists(path) && !FileExists(html))
            return path;
    }
}

void ReleaseReportPath(const QString& jsonPath)
{
    for (const QString& path : {jsonPath, ReportHtmlPath(jsonPath)}) {
        if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
            RemoveFileIfExists(path);
    }
}

QString ReportHtmlPath(const QString& jsonPath)
{
    const QFileInfo file(jsonPath);
    // Only the text after the last dot counts: run.v2.json gives run.v2.html, and report.html
    // gives report.html.html.
    const QString suffix = file.suffix();
    if (suffix.isEmpty() || suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        return jsonPath + QStringLiteral(".html");
    return jsonPath.left(jsonPath.size() - suffix.size()) + QStringLiteral("html");
}

bool CanWriteReport(const QString& jsonPath, QString& problem)
{
    return CanWriteFile(jsonPath, problem) && CanWriteFile(ReportHtmlPath(jsonPath), problem);
}

bool WriteReportPair(const QString& jsonPath, const QByteArray& json, const QByteArray& html, QString& error)
{
    if (!QDir().mkpath(QFileInfo(jsonPath).absolutePath())) {
        error = jsonPath + QStringLiteral(": the folder cannot be made");
        return false;
    }
    return WriteReportFile(jsonPath, json, error) && WriteReportFile(ReportHtmlPath(jsonPath), html, error);
}

bool WriteReportFiles(const MigrationReport& report, const QString& jsonPath, QString& error)
{
    return WriteReportPair(jsonPath, ReportJson(report), ReportHtml(report), error);
}
