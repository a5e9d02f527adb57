#include "platform/AppDir.h"

#include <vector>

#include <windows.h>

QString ProgramFilePath()
{
    // A path longer than the buffer comes back cut short: grow and ask again.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0)
            return QString();
        if (size < buffer.size())
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(size));
        buffer.resize(buffer.size() * 2);
    }
}
