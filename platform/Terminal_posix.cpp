#include "platform/Terminal.h"

#include <unistd.h>

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

void RewriteTerminalLine(std::FILE* stream, const QString& /*previous*/, const QString& text)
{
    // Every terminal here takes the sequences, and UTF-8.
    WriteLineRewrite(stream, text);
}
