#include "platform/Terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace
{
void WriteConsoleText(HANDLE console, const QString& text)
{
    DWORD written = 0;
    WriteConsoleW(
        console, reinterpret_cast<const wchar_t*>(text.utf16()), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The cells a text takes on a console line: two for the wide characters of
// Chinese (and the other East Asian scripts and full-width forms), one for
// the rest.
int CellWidth(const QString& text)
{
    int cells = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        cells += wide ? 2 : 1;
    }
    return cells;
}
} // namespace

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

void RewriteTerminalLine(std::FILE* stream, const QString& previous, const QString& text)
{
    std::fflush(stream);
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        // A pipe or a file: the bytes as on every other system, none of them
        // changed by the C runtime's text mode.
        _setmode(_fileno(stream), _O_BINARY);
        WriteLineRewrite(stream, text);
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(console, &screen)) {
        const COORD lineStart = {0, screen.dwCursorPosition.Y};
        const DWORD cells = static_cast<DWORD>(screen.dwSize.X);
        DWORD done = 0;
        FillConsoleOutputCharacterW(console, L' ', cells, lineStart, &done);
        FillConsoleOutputAttribute(console, screen.wAttributes, cells, lineStart, &done);
        SetConsoleCursorPosition(console, lineStart);
        WriteConsoleText(console, text);
        return;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        WriteConsoleText(console, QStringLiteral("\r\x1b[K") + text);
        return;
    }
    WriteConsoleText(console,
                     QLatin1Char('\r') + QString(CellWidth(previous), QLatin1Char(' ')) + QLatin1Char('\r') + text);
}
