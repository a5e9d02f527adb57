#include "platform/StandardStream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

void WriteStandardStream(std::FILE* stream, const QString& text)
{
    std::fflush(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(
            handle, reinterpret_cast<const wchar_t*>(text.utf16()), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // A pipe or a file: the bytes as they are. In the C runtime's text mode
    // every LF would become CR LF, and the result's CR LF a CR CR LF.
    _setmode(_fileno(stream), _O_BINARY);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
