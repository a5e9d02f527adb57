#include "app/DesktopDisplay.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace
{
bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}
} // namespace

bool HasDesktopDisplay(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            platform = argv[i + 1];
    }
    // Platforms that draw into memory or over the network need no display;
    // the desktop ones (the default among them) need X11 or Wayland.
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}
