#include "migration/PathMap.h"

#include <QDir>

void CPathMap::Add(const QString& copy, const QString& original)
{
    m_paths.emplace_back(copy, original);
}

QString CPathMap::Map(QString text) const
{
    const QChar separator = QDir::separator();
    for (const auto& [copy, original] : m_paths) {
        text.replace(copy + separator, QDir::toNativeSeparators(original) + separator);
        text.replace(copy, original);
    }
    return text;
}
