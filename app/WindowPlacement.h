#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window's frame goes so that all of it, title bar and close box
// included, is on the screen's available area: moved in as little as it
// takes, and a frame taller or wider than the area starts at its top or left
// edge. `frame` and `available` in the same coordinates. Any thread.
QRect FitFrameOnScreen(const QRect& frame, const QRect& available);

// Moves `window` so that its frame is on its screen's available area
// (FitFrameOnScreen); a window without a screen stays. GUI thread.
void KeepFrameOnScreen(QWidget* window);

// The size a file dialog opens at: room for the name, size, type and date
// columns at the font's size (`charWidth`, `lineHeight` in pixels), but no
// larger than `available` less the frame's share (`frameMargins`). Any thread.
QSize FileDialogSize(int charWidth, int lineHeight, const QSize& available, const QSize& frameMargins);

// Keeps every top-level window of the program on the screen: a file dialog
// gets a size that fits (FileDialogSize) before it shows, and every window,
// once the window manager has framed it, is moved so that its frame is on
// the available area (FitFrameOnScreen). Windows the user moves later are
// left where they are put. Install it on the application. GUI thread.
class CWindowPlacer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
