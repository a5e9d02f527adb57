/*
 * Measures a path by its absolute form and prefixes only the long ones; a path already prefixed,
 * or one that cannot be resolved, gets native separators alone.
 */
#include "platform/NativePath.h"

#include <QDir>

#include <windows.h>

namespace
{
// Below this many characters every path works in the plain form.
constexpr qsizetype kLongPath = MAX_PATH - 12;

const QString kLongPrefix = QStringLiteral("\\\\?\\");
} // namespace

QString SystemFilePath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(kLongPrefix))
        return native;
    const std::wstring wide = native.toStdWString();
    std::wstring full(MAX_PATH, L'\0');
    DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A buffer too small yields the size needed with the terminating null: a 300-character path
    // gives 301 here, then 300 from the second call.
    if (size >= full.size()) {
        full.resize(size);
        size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (size == 0 || size >= full.size() || size < kLongPath)
        return native;
    const QString absolute = QString::fromWCharArray(full.data(), size);
    // Dropping one backslash turns \\server\share into \\?\UNC\server\share.
    if (absolute.startsWith(QLatin1String("\\\\")))
        return kLongPrefix + QStringLiteral("UNC") + absolute.mid(1);
    return kLongPrefix + absolute;
}
