#pragma once

#include <QString>

// Whether the user reads Chinese: the first language of the user interface
// (LANGUAGE, LC_ALL, LC_MESSAGES or LANG on Unix; the display language on
// Windows) is a Chinese one. Read once. Any thread.
bool UserReadsChinese();

// `chinese` for a user who reads Chinese, else `english`; both UTF-8.
QString Say(const char* english, const char* chinese);
