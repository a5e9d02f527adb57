#include "platform/Gb18030.h"

#include <windows.h>

#include <climits>

namespace
{
// GB18030, and GBK (its one- and two-byte part) for a system without it.
constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

int Decode(UINT codePage, const QByteArray& bytes, wchar_t* out, int units)
{
    return MultiByteToWideChar(
        codePage, MB_ERR_INVALID_CHARS, bytes.constData(), static_cast<int>(bytes.size()), out, units);
}
} // namespace

// The system's own converter: Qt is built without ICU for Windows. With
// MB_ERR_INVALID_CHARS it refuses what it would otherwise replace.
bool DecodeGb18030(const QByteArray& bytes, QString& text)
{
    text.clear();
    if (bytes.isEmpty())
        return true;
    if (bytes.size() > INT_MAX)
        return false;
    UINT codePage = kGb18030;
    int units = Decode(codePage, bytes, nullptr, 0);
    if (units <= 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        codePage = kGbk;
        units = Decode(codePage, bytes, nullptr, 0);
    }
    if (units <= 0)
        return false;
    text.resize(units);
    return Decode(codePage, bytes, reinterpret_cast<wchar_t*>(text.data()), units) == units;
}
