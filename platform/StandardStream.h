#pragma once

#include <QString>

#include <cstdio>

// Writes `text` to `stream` (stdout or stderr) unchanged and flushes it: as
// UTF-8 bytes, CR LF kept and no LF turned into CR LF, or, on a Windows
// console, which garbles UTF-8, as UTF-16 through the console. The caller
// serialises writers of one stream.
void WriteStandardStream(std::FILE* stream, const QString& text);
