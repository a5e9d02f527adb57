#pragma once

#include <QString>

// Shows a notice without stopping the caller: an empty title becomes
// `fallbackTitle`. Notices are serialised by the tray lock. Any thread.
void ShowTrayNotice(const QString& title, const QString& text, const QString& fallbackTitle);
