#pragma once

#include <QFileDialog>

// A folder dialog that returns only a folder the user chose: accepting while
// it still shows its start folder with nothing selected, navigated to or typed
// is refused, so that Enter in an empty name field cannot hand back a folder
// nobody looked at. GUI thread.
class CFolderPicker : public QFileDialog
{
    Q_OBJECT

public:
    // Opens at `startFolder`, titled `title`, owned by `owner` (none when null).
    CFolderPicker(QWidget* owner, const QString& title, const QString& startFolder);

    // The chosen folder after exec() accepted, native separators; empty when
    // the user cancelled.
    QString ChosenFolder() const;

    // Refused (the dialog stays open) until the user has made a choice.
    void accept() override;

private:
    bool m_bChosen = false; // the user selected, entered or typed a folder
};
