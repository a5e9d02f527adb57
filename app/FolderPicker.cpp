#include "app/FolderPicker.h"

#include <QDir>
#include <QLineEdit>

CFolderPicker::CFolderPicker(QWidget* owner, const QString& title, const QString& startFolder)
    : QFileDialog(owner, title, startFolder)
{
    setFileMode(QFileDialog::Directory);
    // Qt's own dialog on every desktop: a native one could not refuse an
    // unchosen folder, and this one speaks the program's language.
    setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    const auto chosen = [this](const QString& path) {
        if (!path.isEmpty())
            m_bChosen = true;
    };
    connect(this, &QFileDialog::currentChanged, this, chosen);
    connect(this, &QFileDialog::directoryEntered, this, chosen);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textEdited, this, chosen);
}

QString CFolderPicker::ChosenFolder() const
{
    if (result() != QDialog::Accepted)
        return QString();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first());
}

void CFolderPicker::accept()
{
    if (!m_bChosen)
        return;
    QFileDialog::accept();
}
