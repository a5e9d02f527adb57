#pragma once

struct sqlite3;

// Registers the "pinyin" collating sequence (UTF-8) on a connection: Chinese
// characters from U+4E00 to U+9F00 order by their Mandarin reading, a
// character with a reading before one without, everything else by its bytes.
// SQLite's result is returned but callers need not examine it.
int RegisterPinyinCollation(sqlite3* db);

// The comparison itself: -1, 0 or 1, as SQLite expects of a collation.
int ComparePinyin(void* unused, int lengthA, const void* a, int lengthB, const void* b);
