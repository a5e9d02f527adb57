#pragma once

#include <QString>

#include <functional>

class QWidget;

// The window's own commands (About, the self-test). Windows puts them into
// the window's system menu; elsewhere there is none to extend, and they sit
// in the window's context menu. GUI thread.

// Whether the window has a system menu that holds the commands.
bool HasSystemMenu();

// Appends the command `text`: to the system menu under `id` (the window's
// nativeEvent hands the choice to SystemMenuChoice), or as an action named
// `name` of the context menu that calls `command`.
void AddSystemMenuCommand(
    QWidget& window, const QString& text, unsigned id, const char* name, const std::function<void()>& command);

// The id of the system-menu command that the native `message` chooses, 0
// when it chooses none.
unsigned SystemMenuChoice(const void* message);
