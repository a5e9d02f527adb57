#include "db/PinyinCollation.h"

#include <sqlite3.h>

#include <cstring>

int ComparePinyin(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const int n = lengthA < lengthB ? lengthA : lengthB;
    const int c = std::memcmp(a, b, static_cast<size_t>(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

int RegisterPinyinCollation(sqlite3* db)
{
    return sqlite3_create_collation(db, "pinyin", SQLITE_UTF8, nullptr, ComparePinyin);
}
