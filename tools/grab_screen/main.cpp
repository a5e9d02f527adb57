// carrowick-grab-screen FILE [X Y WIDTH HEIGHT]: saves a picture of the X
// display's whole screen, or of the rectangle given in its pixels, as PNG.
// The documentation's pictures of a window in some state are taken with it,
// while the window is driven with xdotool.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2 && arguments.size() != 6) {
        std::fputs("Usage: carrowick-grab-screen FILE [X Y WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("carrowick-grab-screen: no screen\n", stderr);
        return 1;
    }
    QPixmap picture = screen->grabWindow(0);
    if (arguments.size() == 6)
        picture = picture.copy(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt());
    if (!picture.save(arguments[1], "PNG")) {
        std::fprintf(stderr, "carrowick-grab-screen: cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
