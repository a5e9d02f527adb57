#include "platform/SingleInstanceGuard.h"

QString SingleInstanceName()
{
    // The name is this ASCII text read as UTF-16 little-endian, two bytes per
    // code unit; its terminating zero byte completes the last unit.
    static const char kAscii[] = "0x39bcc6bc, 0x3598, 0x45e8, 0x83, 0x7b, 0x29, 0xf8, 0x86, 0x3, 0xdd, 0xdc";
    QString name;
    for (size_t i = 0; i + 1 < sizeof kAscii; i += 2) {
        const auto low = static_cast<unsigned char>(kAscii[i]);
        const auto high = static_cast<unsigned char>(kAscii[i + 1]);
        name.append(QChar(static_cast<char16_t>(low | high << 8)));
    }
    return name;
}
