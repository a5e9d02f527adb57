#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

// A progress line on a real console: the console shows the Chinese text and
// nothing of an escape sequence. Needs a console with a screen buffer: under
// Wine that is a terminal (scripts/test-windows.sh runs this program under
// script(1) and makes a missing console a failure with
// CARROWICK_REQUIRE_CONSOLE=1); elsewhere, without a console, the cases are
// skipped.
namespace
{
class ConsoleLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hConsole = CreateFileW(L"CONOUT$",
                                 GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr,
                                 OPEN_EXISTING,
                                 0,
                                 nullptr);
        CONSOLE_SCREEN_BUFFER_INFO screen;
        if (m_hConsole == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(m_hConsole, &screen)) {
            ASSERT_FALSE(qEnvironmentVariableIsSet("CARROWICK_REQUIRE_CONSOLE")) << "no console with a screen buffer";
            GTEST_SKIP() << "no console with a screen buffer";
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(m_hConsole), _O_WRONLY);
        m_pStream = _fdopen(descriptor, "w");
        ASSERT_NE(m_pStream, nullptr);
    }
    void TearDown() override
    {
        if (m_pStream)
            std::fclose(m_pStream); // closes the handle too
        else if (m_hConsole != INVALID_HANDLE_VALUE)
            CloseHandle(m_hConsole);
    }

    // The text of the row the cursor is on, blanks at its end removed.
    QString CursorRow() const
    {
        CONSOLE_SCREEN_BUFFER_INFO screen;
        if (!GetConsoleScreenBufferInfo(m_hConsole, &screen))
            return QStringLiteral("<no screen>");
        std::wstring cells(static_cast<size_t>(screen.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(
            m_hConsole, cells.data(), static_cast<DWORD>(cells.size()), {0, screen.dwCursorPosition.Y}, &read);
        QString row = QString::fromWCharArray(cells.data(), static_cast<qsizetype>(read));
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        return row;
    }

    HANDLE m_hConsole = INVALID_HANDLE_VALUE;
    std::FILE* m_pStream = nullptr;
};

TEST_F(ConsoleLineTest, TheLineShowsTheChineseTextAndNoEscapes)
{
    const QString first = QString::fromUtf8("历史数据 3/5：192.168.1.20:502-02 120000/480000 行");
    const QString second = QString::fromUtf8("正在导入设备");
    RewriteTerminalLine(m_pStream, QString(), first);
    // A wide character may take one cell or two in what the console reports.
    EXPECT_EQ(CursorRow().remove(QChar(0xFFFF)).remove(QChar(0)), first);
    RewriteTerminalLine(m_pStream, first, second);
    const QString row = CursorRow().remove(QChar(0xFFFF)).remove(QChar(0));
    EXPECT_EQ(row, second) << "no piece of the longer line before";
    EXPECT_FALSE(row.contains(QChar(0x1b)));
    RewriteTerminalLine(m_pStream, second, QString());
    EXPECT_EQ(CursorRow(), QString());
}
} // namespace
