#include "db/PinyinCollation.h"

#include "db/PinyinTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr char32_t kFirstReadable = 0x4E00;
constexpr char32_t kLastReadable = 0x9F00;
constexpr unsigned char kFirstSequenceByte = 0xE1;

// Bytes at or past the end count as 0, so the end of the shorter text takes
// part in the comparison and a three-byte read never leaves the buffer.
unsigned char ByteAt(const unsigned char* text, int length, int i)
{
    return i < length ? text[i] : 0;
}

// The code value of the three-byte sequence at i. Lead bytes above 0xEF are
// read the same way (first four bits only): indexes already built with this
// collation depend on that order.
char32_t CodeValueAt(const unsigned char* text, int length, int i)
{
    return (char32_t(ByteAt(text, length, i) & 0x0F) << 12) | (char32_t(ByteAt(text, length, i + 1) & 0x3F) << 6) |
           char32_t(ByteAt(text, length, i + 2) & 0x3F);
}

bool IsReadable(char32_t code)
{
    return code >= kFirstReadable && code <= kLastReadable;
}

// -1, 0 or 1 for two different code values at the same position.
int CompareCodeValues(char32_t codeA, char32_t codeB)
{
    if (!IsReadable(codeA) || !IsReadable(codeB))
        return codeA < codeB ? -1 : 1;
    const char* readingA = PinyinReading(codeA);
    const char* readingB = PinyinReading(codeB);
    if (readingA && readingB) {
        const int c = std::strcmp(readingA, readingB);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    if (readingA || readingB)
        return readingA ? -1 : 1;
    return 0;
}

} // namespace

int ComparePinyin(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const auto* textA = static_cast<const unsigned char*>(a);
    const auto* textB = static_cast<const unsigned char*>(b);
    const int n = std::min(lengthA, lengthB) + 1;
    int i = 0;
    while (i < n) {
        const unsigned char byteA = ByteAt(textA, lengthA, i);
        const unsigned char byteB = ByteAt(textB, lengthB, i);
        if (byteA >= kFirstSequenceByte && byteB >= kFirstSequenceByte) {
            const char32_t codeA = CodeValueAt(textA, lengthA, i);
            const char32_t codeB = CodeValueAt(textB, lengthB, i);
            const int c = codeA == codeB ? 0 : CompareCodeValues(codeA, codeB);
            if (c != 0)
                return c;
            i += 3;
        } else if (byteA != byteB) {
            return byteA < byteB ? -1 : 1;
        } else {
            ++i;
        }
    }
    return 0;
}

int RegisterPinyinCollation(sqlite3* db)
{
    return sqlite3_create_collation(db, "pinyin", SQLITE_UTF8, nullptr, ComparePinyin);
}
