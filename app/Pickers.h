#pragma once

#include <QString>

class QWidget;

// The folder the pickers open at: the user's desktop, or the home folder when
// there is no desktop folder. GUI thread.
QString PickerStartFolder();

// Asks for the source database file (*.gdb or *.db3) in a dialog owned by
// `owner`, opening at PickerStartFolder(). Returns its full path, or an empty
// text when the user cancels. GUI thread.
QString PickSourceFile(QWidget* owner);

// Asks for a folder in a dialog titled `title` and owned by `owner` (none when
// null), opening at PickerStartFolder(). A folder the user picked replaces
// `folder`; when the user cancels, `folder` stays as it was. GUI thread.
void BrowseForFolder(QWidget* owner, QString& folder, const QString& title);
