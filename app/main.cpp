#include "app/CarrowickApp.h"
#include "app/DesktopDisplay.h"
#include "app/QtTranslations.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace
{
// "--screenshot FILE" (for the documentation): saves a picture of the main
// window as soon as it is up, then closes it.
void ScheduleScreenshot(const QString& file)
{
    QTimer::singleShot(0, [file] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        window->grab().save(file);
        window->close();
    });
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
    const QStringList arguments = QApplication::arguments();
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (screenshot > 0 && screenshot + 1 < arguments.size())
        ScheduleScreenshot(arguments.at(screenshot + 1));

    CCarrowickApp app;
    app.InitInstance();
    return 0;
}
