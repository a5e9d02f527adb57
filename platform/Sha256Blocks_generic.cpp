#include "platform/Sha256Blocks.h"

#include <QtGlobal>

// No SHA instructions known for this processor: FileSha256 uses QtCore's hash.
bool HasSha256Blocks()
{
    return false;
}

void Sha256Blocks(std::uint32_t*, const unsigned char*, std::size_t)
{
    Q_UNREACHABLE();
}
