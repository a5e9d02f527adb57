/*
 * Wraps the file and folder dialogs, both opening at the same start folder and handing back paths
 * with native separators.
 */
#include "app/Pickers.h"

#include "app/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QString PickerStartFolder()
{
    // The desktop's name is known even where the folder was never made.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

QString PickSourceFile(QWidget* owner)
{
    const QString path = QFileDialog::getOpenFileName(
        owner, QString(), PickerStartFolder(), QStringLiteral("database file(*.gdb);;database file(*.db3)"));
    return QDir::toNativeSeparators(path);
}

void BrowseForFolder(QWidget* owner, QString& folder, const QString& title)
{
    CFolderPicker picker(owner, title, PickerStartFolder());
    picker.exec();
    // The result of exec() needs no check here: ChosenFolder() is empty unless the dialog was
    // accepted, and then the caller's text stays untouched.
    const QString chosen = picker.ChosenFolder();
    if (!chosen.isEmpty())
        folder = chosen;
}
