#include "app/Pickers.h"

#include <QDir>
#include <QFileDialog>

QString PickSourceFile(QWidget* owner)
{
    const QString path = QFileDialog::getOpenFileName(
        owner, QString(), QString(), QStringLiteral("database file(*.gdb);;database file(*.db3)"));
    return QDir::toNativeSeparators(path);
}

void BrowseForFolder(QWidget* owner, QString& folder)
{
    const QString picked = QFileDialog::getExistingDirectory(owner, QString());
    if (!picked.isEmpty())
        folder = QDir::toNativeSeparators(picked);
}
