#include "platform/Gb18030.h"

#include <QStringDecoder>

// Qt decodes GB18030 through ICU here; stateless, so that a character cut
// off at the end counts as an error too.
bool DecodeGb18030(const QByteArray& bytes, QString& text)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    text = decoder.decode(bytes);
    return !decoder.hasError();
}
