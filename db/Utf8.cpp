#include "db/Utf8.h"

#include <cstdint>
#include <cstring>

QByteArray ToUtf8(const QString& text)
{
    return text.toUtf8();
}

QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

namespace
{
// Whether FromUtf8 and ToUtf8 give `text` back byte for byte: well-formed
// UTF-8 (shortest forms, no surrogates, nothing beyond U+10FFFF) that does
// not start with a byte order mark, which FromUtf8 drops.
bool RoundTripsUnchanged(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at < end) {
        // Eight ASCII bytes at a time: most texts are nothing else.
        std::uint64_t eight = 0;
        if (end - at >= 8 && (std::memcpy(&eight, at, 8), (eight & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        const unsigned lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        qsizetype length = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            least = 0x10000;
        } else {
            return false;
        }
        if (end - at < length)
            return false;
        char32_t code = lead & (0x7F >> length);
        for (qsizetype i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}
} // namespace

std::string_view SameAsUtf16RoundTrip(const char* text, QByteArray& buffer)
{
    if (!text)
        return {};
    const std::string_view bytes(text);
    if (RoundTripsUnchanged(bytes))
        return bytes;
    buffer = ToUtf8(FromUtf8(text));
    return std::string_view(buffer.constData(), static_cast<size_t>(buffer.size()));
}
