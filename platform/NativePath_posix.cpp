/*
 * Hands every path back as it came, whatever its length.
 */
#include "platform/NativePath.h"

QString SystemFilePath(const QString& path)
{
    return path;
}
