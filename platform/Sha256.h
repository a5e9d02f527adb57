#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 of the bytes of the file at `path`, as 64 lower-case hexadecimal
// digits, read in chunks; `bytes` receives the number of bytes read. An empty
// digest (and `bytes` -1) when the file cannot be opened or read. The
// processor's SHA instructions do the work where it has them: a source of
// gigabytes is hashed in seconds then, not minutes. Any thread.
QByteArray FileSha256(const QString& path, qint64& bytes);
