#pragma once

#include <QIcon>

// The window's icon: a database with an arrow leading out of it. GUI thread.
QIcon ProgramIcon();

// The icon that stands in the notification area while a notice is shown.
// GUI thread.
QIcon TrayNoticeIcon();
