/*
 * Encodes the text once and flushes at once, so nothing waits in the buffer.
 */
#include "platform/StandardStream.h"

void WriteStandardStream(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
