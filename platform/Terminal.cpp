/*
 * Puts the erase sequence and the text into one buffer, so one write carries both.
 */
#include "platform/Terminal.h"

#include <QByteArray>

void WriteLineRewrite(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = QByteArrayLiteral("\r\033[K") + text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
