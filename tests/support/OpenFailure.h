#pragma once

#include <QDir>
#include <QString>

// A report of a failing open as the user reads it: `text`, then a line that
// names the file (written out here, not taken from the code under test).
inline QString OpenFailure(const QString& text, const QString& path)
{
    return text + QStringLiteral("\r\n数据库文件：") + QDir::toNativeSeparators(path);
}
