/*
 * Appends the commands to the native system menu and reads the choice from WM_SYSCOMMAND.
 */
#include "app/SystemMenu.h"

#include <QWidget>

#include <windows.h>

bool HasSystemMenu()
{
    return true;
}

void AddSystemMenuCommand(QWidget& window, const QString& text, unsigned id, const char*, const std::function<void()>&)
{
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (menu) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, id, reinterpret_cast<LPCWSTR>(text.utf16()));
    }
}

unsigned SystemMenuChoice(const void* message)
{
    const auto* msg = static_cast<const MSG*>(message);
    // Windows uses the low four bits itself, so ids must be multiples of 16: 0x1F reads as 0x10.
    return msg->message == WM_SYSCOMMAND ? static_cast<unsigned>(msg->wParam & 0xFFF0) : 0;
}
