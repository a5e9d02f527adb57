#include "migration/PathMap.h"

#include <QDir>

void CPathMap::Add(const QString& copy, const QString& original)
{
    m_paths.emplace_back(copy, original);
}

QString CPathMap::Map(QString text) const
{
    for (const auto& [copy, original] : m_paths) {
        text.replace(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(original));
        text.replace(copy, original);
    }
    return text;
}
