/*
 * Lets QTemporaryDir create a uniquely named folder under the given or system temporary path.
 */
#include "support/TempDir.h"

CTempDir::CTempDir() : CTempDir(QDir::tempPath()) {}

CTempDir::CTempDir(const QString& parent) : m_dir(parent + QStringLiteral("/carrowick-test-XXXXXX")) {}

QString CTempDir::File(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}
