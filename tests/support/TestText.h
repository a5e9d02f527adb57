#pragma once

#include <QString>

#include <ostream>

// A UTF-8 literal as text, so that the tests write the system's Chinese
// texts as they read.
QString S(const char* text);

// A text in GoogleTest's failure messages as the text itself, not its bytes.
// At global scope, beside QString, where GoogleTest's lookup finds it.
void PrintTo(const QString& text, std::ostream* out);
