/*
 * Looks at the paths of a planned run and says whether it must be refused, without opening or
 * changing a file. CheckRunFiles tests the source against the target's files first and the backup
 * folder second, and stops at the first problem; RefusalText turns the result into the user's
 * message. The tests compare files rather than spellings where they can.
 */
#include "migration/RunChecks.h"

#include "db/DatabaseFiles.h"
#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// An existing folder is judged by itself alone; `made` matters just for a missing one.
FolderProblem CheckFolder(const QString& folder, bool made)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return FolderProblem::NotAFolder;
    if (info.exists())
        return info.isWritable() ? FolderProblem::None : FolderProblem::NotWritable;
    if (!made)
        return FolderProblem::Missing;
    // Climbs to the nearest thing that exists: for /data/a/b/c with just /data there, it looks at
    // /data/a/b, /data/a and then /data. A plain file found on the way up fails the isDir test
    // below.
    QFileInfo above(info.absolutePath());
    while (!above.exists() && !above.isRoot())
        above = QFileInfo(above.absolutePath());
    return above.isDir() && above.isWritable() ? FolderProblem::None : FolderProblem::CannotBeMade;
}

bool IsDatabaseOrCompanion(const QString& database, const QString& path)
{
    for (const QString& file : FilesOfDatabase(database).All()) {
        if (IsSameFile(path, file))
            return true;
    }
    return false;
}

bool IsSetAsideJournal(const QString& target, const QString& path)
{
    // The folder and the name are compared apart, so a journal name that does not exist yet is
    // matched too.
    const QString prefix = QFileInfo(RunJournalPath(target)).fileName() + QStringLiteral(".set-aside");
    const QFileInfo file(path);
    if (IsSameFile(file.absolutePath(), target) && file.fileName().startsWith(prefix, Qt::CaseInsensitive))
        return true;
    // Another name (a link) for one that is there.
    const QDir folder(target);
    const QStringList asides = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(asides.begin(), asides.end(), [&](const QString& name) {
        return IsSameExistingFile(path, folder.filePath(name));
    });
}

bool IsFileOfTheTarget(const QString& target, const QString& path)
{
    return IsDatabaseOrCompanion(TargetConfigPath(target), path) ||
           IsDatabaseOrCompanion(TargetHistoryPath(target), path) || IsSameFile(path, RunJournalPath(target));
}

RunRefusal CheckRunFiles(const QString& source, const QString& target, const QString& backupDir)
{
    RunRefusal refusal;
    // One file as both source and target would be read and written at once.
    if (IsFileOfTheTarget(target, source)) {
        refusal.kind = RunRefusal::Kind::SourceInTarget;
        refusal.path = QDir::toNativeSeparators(source);
        return refusal;
    }
    // The backup is made after the opens, which may encrypt the source in
    // place: a folder that cannot take it is refused before that.
    if (!backupDir.isEmpty()) {
        refusal.folder = CheckFolder(backupDir, false);
        if (refusal.folder != FolderProblem::None) {
            refusal.kind = RunRefusal::Kind::BackupFolder;
            refusal.path = QDir::toNativeSeparators(backupDir);
        }
    }
    return refusal;
}

QString RefusalText(const RunRefusal& refusal)
{
    switch (refusal.kind) {
    case RunRefusal::Kind::None:
        return QString();
    case RunRefusal::Kind::SourceInTarget:
        return QStringLiteral("源文件不能是目标文件夹中的数据库文件：%1\r\n请选择GSP/GMP版本导出的数据库文件。")
            .arg(refusal.path);
    case RunRefusal::Kind::BackupFolder:
        break;
    }
    QString problem;
    switch (refusal.folder) {
    case FolderProblem::NotAFolder:
        problem = QStringLiteral("备份路径不是文件夹：%1");
        break;
    // CheckRunFiles asks with `made` false, so a missing backup folder arrives as Missing;
    // CannotBeMade shares its text.
    case FolderProblem::Missing:
    case FolderProblem::CannotBeMade:
        problem = QStringLiteral("备份文件夹不存在：%1");
        break;
    // CheckRunFiles sets no BackupFolder refusal with None; the case is here to complete the
    // switch.
    case FolderProblem::None:
    case FolderProblem::NotWritable:
        problem = QStringLiteral("备份文件夹不可写：%1");
        break;
    }
    return LoadMessageText(116) + QStringLiteral("\r\n") + problem.arg(refusal.path) +
           QStringLiteral("，请选择其他文件夹");
}
