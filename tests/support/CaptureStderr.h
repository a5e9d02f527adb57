#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Runs `body` with the process's stderr going to a file and returns what was
// written to it.
template <typename Body> QByteArray CaptureStderr(Body body)
{
    const CTempDir dir;
    const QByteArray path = QFile::encodeName(dir.File(QStringLiteral("stderr")));
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile written(QFile::decodeName(path));
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}
