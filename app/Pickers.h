#pragma once

#include <QString>

class QWidget;

// Asks for the source database file (*.gdb or *.db3) in a dialog owned by
// `owner`. Returns its full path, or an empty text when the user cancels.
// GUI thread.
QString PickSourceFile(QWidget* owner);

// Asks for a folder in a dialog owned by `owner` (none when null). A picked
// folder's path replaces `folder`; when the user cancels, `folder` stays as it
// was. GUI thread.
void BrowseForFolder(QWidget* owner, QString& folder);
