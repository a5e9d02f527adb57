#pragma once

#include <cstdio>

// Whether `stream` writes to a terminal (a console on Windows), where a line
// rewritten in place makes sense. Any thread.
bool IsTerminal(std::FILE* stream);
