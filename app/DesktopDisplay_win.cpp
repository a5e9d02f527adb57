#include "app/DesktopDisplay.h"

bool HasDesktopDisplay(int, char**)
{
    // A Windows program always runs in a desktop session.
    return true;
}
