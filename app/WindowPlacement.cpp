#include "app/WindowPlacement.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace
{
// How long a window waits for the window manager's frame: a frame comes
// within milliseconds, on a busy machine within seconds, and a desktop
// without a window manager never draws one.
constexpr int kFrameCheckMs = 50;
constexpr int kFrameChecks = 200;

int FitSpan(int start, int length, int availableStart, int availableLength)
{
    if (length >= availableLength)
        return availableStart;
    return std::clamp(start, availableStart, availableStart + availableLength - length);
}

} // namespace

void KeepFrameOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitFrameOnScreen(frame, screen->availableGeometry());
    // A window's position is that of its frame.
    if (fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}

QRect FitFrameOnScreen(const QRect& frame, const QRect& available)
{
    return QRect(FitSpan(frame.x(), frame.width(), available.x(), available.width()),
                 FitSpan(frame.y(), frame.height(), available.y(), available.height()),
                 frame.width(),
                 frame.height());
}

QSize FileDialogSize(int charWidth, int lineHeight, const QSize& available, const QSize& frameMargins)
{
    // The side bar, a name of some forty characters, size, type and date.
    const QSize wanted(130 * charWidth, 34 * lineHeight);
    return wanted.boundedTo(available - frameMargins);
}

bool CWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || !window || !window->isWindow())
        return QObject::eventFilter(watched, event);
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog && dialog->screen()) {
        const QFontMetrics metrics(dialog->font());
        // The frame is not known before the window manager draws it; room
        // for a title bar and borders is kept for it.
        const QSize margins(2 * metrics.height(), 3 * metrics.height());
        const QSize size = FileDialogSize(
            metrics.averageCharWidth(), metrics.lineSpacing(), dialog->screen()->availableGeometry().size(), margins);
        dialog->resize(size.expandedTo(dialog->minimumSize()));
        // Size, type and date as wide as they need, the name column the rest.
        if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = list->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    KeepFrameOnScreen(window);
    // The frame's size is known once the window manager has framed the
    // window, which may then still place it: until then its title bar may
    // lie above the screen. For a while after it shows, a framed window is
    // kept on the screen; later moves are the user's and stay.
    auto* timer = new QTimer(window);
    auto checks = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, window, [window, timer, checks] {
        if (window->frameGeometry() != window->geometry())
            KeepFrameOnScreen(window);
        if (++*checks < kFrameChecks)
            return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(kFrameCheckMs);
    return QObject::eventFilter(watched, event);
}
