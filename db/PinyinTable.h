#pragma once

// The Mandarin reading of a code point from U+4E00 to U+9F00: lower-case
// ASCII letters and a tone digit from 1 to 5 (5 for the neutral tone, v for
// u with diaeresis), zero-terminated. nullptr when the code point has none or
// lies outside that range. Constant data; any thread.
const char* PinyinReading(char32_t codePoint);
