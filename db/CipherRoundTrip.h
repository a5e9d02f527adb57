#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ciphers of the encryption library that the tool's settings take.
QStringList SupportedCipherNames();

// Writes a small database at `path` encrypted with `cipher` (its default
// parameters) and the configured key, reads it back with the key, and checks
// that it reads neither without a key nor with another one. An empty text
// when all of that holds, otherwise what failed. The file is removed
// afterwards. Any thread.
QString CipherRoundTrip(const QString& path, const QByteArray& cipher);
