// Writes the program icon as PNG files in the freedesktop icon theme layout,
// for installing: DIR/hicolor/NxN/apps/carrowick.png for each size.
// Usage: carrowick-write-icons DIR   (run with QT_QPA_PLATFORM=offscreen)
#include "app/ProgramIcons.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: carrowick-write-icons DIR\n", stderr);
        return 2;
    }
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(arguments.at(1)).arg(size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        if (!QDir().mkpath(folder) || pixmap.size() != QSize(size, size) ||
            !pixmap.save(folder + QStringLiteral("/carrowick.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", size, size, qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
