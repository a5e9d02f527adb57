/*
 * Hands every caller one shared do-nothing observer, built on first call.
 */
#include "stages/RunObserver.h"

CRunObserver& NoRunObserver()
{
    static CRunObserver none;
    return none;
}
