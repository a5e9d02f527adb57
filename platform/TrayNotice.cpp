#include "platform/TrayNotice.h"

#include "platform/AutoResetEvent.h"
#include "platform/PumpingWait.h"
#include "platform/UserNotices.h"

void ShowTrayNotice(const QString& title, const QString& text, const QString& fallbackTitle)
{
    const QString shown = title.isEmpty() ? fallbackTitle : title;
    // A wait that gives up while events keep arriving waits again: a notice
    // is never dropped.
    while (!WaitEventPumping(g_trayLock)) {
    }
    UserNotices().TrayNotice(shown, text);
    g_trayLock.Set();
}
