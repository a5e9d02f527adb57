#include "db/DatabaseFiles.h"

DatabaseFiles FilesOfDatabase(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}
