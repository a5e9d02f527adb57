#pragma once

#include <QDialog>

// The About box: the program's icon, name and version, its copyright line,
// where the licences of the shipped components lie, and an OK button.
// GUI thread.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
