/*
 * Joins with '/' first, then converts the whole path.
 */
#include "platform/NativePath.h"

#include <QDir>

QString JoinPath(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}
