#include "platform/Sha256Blocks.h"

// No SHA instructions known for this processor family.
void Sha256Blocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    Sha256BlocksPortable(state, data, blocks);
}
