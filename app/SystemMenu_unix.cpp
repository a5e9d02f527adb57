/*
 * Offers the commands as actions in the window's context menu; the window owns them.
 */
#include "app/SystemMenu.h"

#include <QAction>
#include <QWidget>

bool HasSystemMenu()
{
    return false;
}

void AddSystemMenuCommand(
    QWidget& window, const QString& text, unsigned, const char* name, const std::function<void()>& command)
{
    auto* action = new QAction(text, &window);
    action->setObjectName(QLatin1StringView(name));
    QObject::connect(action, &QAction::triggered, &window, command);
    window.addAction(action);
    // Without this policy a right-click would not list the window's actions.
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
}

unsigned SystemMenuChoice(const void*)
{
    return 0;
}
