#include "app/CarrowickApp.h"
#include "app/DesktopDisplay.h"
#include "app/QtTranslations.h"
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace
{
// "--screenshot FILE" (for the documentation): saves a picture of the main
// window as the user sees it, with the window manager's frame where there is
// one, then closes it.
void ScheduleScreenshot(const QString& file)
{
    // The frame arrives a moment after the window shows; a desktop without a
    // window manager never frames it, and gets the window alone.
    constexpr int kCheckMs = 50;
    constexpr int kChecks = 60;
    auto* timer = new QTimer(qApp);
    auto framedTicks = std::make_shared<int>(0);
    auto checks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, file, framedTicks, checks] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible())
            return;
        const bool framed = window->frameGeometry() != window->geometry();
        *framedTicks = framed ? *framedTicks + 1 : 0;
        // One tick more once framed, so that frame and window are painted.
        if (*framedTicks < 2 && ++*checks < kChecks)
            return;
        timer->stop();
        const QRect frame = window->frameGeometry();
        const QPixmap picture =
            framed ? window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                   : window->grab();
        picture.save(file);
        window->close();
    });
    timer->start(kCheckMs);
}
} // namespace

int main(int argc, char** argv)
{
    // Before the guard is taken: a start that cannot show anything must not
    // keep another one from starting.
    if (!HasDesktopDisplay(argc, argv)) {
        std::fputs("carrowick: no display: run carrowick-migrate for the command line\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    LoadQtTranslations();
    CWindowPlacer placer;
    application.installEventFilter(&placer);
    const QStringList arguments = QApplication::arguments();
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (screenshot > 0 && screenshot + 1 < arguments.size())
        ScheduleScreenshot(arguments.at(screenshot + 1));

    CCarrowickApp app;
    app.InitInstance();
    return 0;
}
