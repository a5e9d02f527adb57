#include "support/TempDir.h"

CTempDir::CTempDir() : m_dir(QDir::tempPath() + QStringLiteral("/carrowick-test-XXXXXX")) {}

QString CTempDir::File(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}
