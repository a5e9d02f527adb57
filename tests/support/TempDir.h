#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh folder per test, removed afterwards.
class CTempDir
{
public:
    CTempDir();
    // A fresh folder inside `parent`.
    explicit CTempDir(const QString& parent);
    QString Path() const { return m_dir.path(); }
    // Path() + "/" + name.
    QString File(const QString& name) const;

private:
    QTemporaryDir m_dir;
};
