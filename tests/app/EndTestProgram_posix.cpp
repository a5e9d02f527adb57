/*
 * Hands `status` straight back, so main returns it and exits normally.
 */
#include "EndTestProgram.h"

int EndTestProgram(int status)
{
    return status;
}
