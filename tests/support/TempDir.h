#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh folder per test, removed afterwards.
class CTempDir
{
public:
    CTempDir();
    QString Path() const { return m_dir.path(); }
    // Path() + "/" + name.
    QString File(const QString& name) const;

private:
    QTemporaryDir m_dir;
};
