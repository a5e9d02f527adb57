#pragma once

#include <QString>

#include <cstdio>

// Whether `stream` writes to a terminal (a console on Windows), where a line
// rewritten in place makes sense. Any thread.
bool IsTerminal(std::FILE* stream);

// Replaces the line that `stream` is writing, which shows `previous`, with
// `text` (empty: erases it), leaving the cursor after `text`. On a Windows
// console through the console's own calls, with the text as UTF-16; where
// the console does not say where its cursor is, with virtual-terminal
// sequences if the console takes them, else "\r" and blanks over `previous`.
// Anywhere else (a terminal elsewhere, a pipe, a file): the bytes "\r",
// ESC "[K" and the text in UTF-8, see WriteLineRewrite. The caller
// serialises writers of one stream; errors are ignored, as a line that
// cannot be drawn is no reason to stop.
void RewriteTerminalLine(std::FILE* stream, const QString& previous, const QString& text);

// Writes "\r", ESC "[K" (erase to the end of the line) and `text` as UTF-8 to
// `stream`, unchanged, and flushes it.
void WriteLineRewrite(std::FILE* stream, const QString& text);
