#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// Presses the left mouse button on `widget` near its top-left corner, as a
// user's click arrives; the calling (GUI) thread.
inline void PressMouse(QWidget* widget)
{
    QMouseEvent press(QEvent::MouseButtonPress,
                      QPointF(2, 2),
                      widget->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton,
                      Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}
