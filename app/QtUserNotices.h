#pragma once

#include "platform/UserNotices.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>

class QWidget;

// The size of the balloon's title and text fields, terminating zero included.
constexpr qsizetype kTrayTitleField = 64;
constexpr qsizetype kTrayTextField = 256;

// How long a balloon stays before its icon is removed.
constexpr int kBalloonTimeoutMs = 10000;

// Whether a tray icon with this geometry has been placed in the notification
// area: Qt reports the origin until the tray has taken the icon in, and a
// balloon shown then appears in the screen's corner instead of at the icon.
// Any thread.
bool IsTrayIconPlaced(const QRect& geometry);

// Fits `text` into a balloon field of `fieldSize` code units including the
// terminating zero: a text that does not fit keeps its first fieldSize - 4
// code units followed by "...". Any thread.
QString FitTrayField(const QString& text, qsizetype fieldSize);

// The desktop's notices: modal message boxes over the main window and
// balloons at a notification-area icon, or a notice inside the main window
// where the desktop has no notification area. Create it on the GUI thread;
// any thread may call its notices.
class CQtUserNotices : public QObject, public IUserNotices
{
    Q_OBJECT

public:
    // `balloonTimeoutMs`: how long a notice stays (tests pass 0).
    explicit CQtUserNotices(int balloonTimeoutMs = kBalloonTimeoutMs);

    // The window that owns the boxes and shows in-window notices (not owned;
    // nullptr: none). GUI thread.
    void SetWindow(QWidget* window);

    // Shows the box on the GUI thread; a caller on another thread waits there
    // until it is answered.
    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override;

    // Hands the notice to the GUI thread and returns at once.
    void TrayNotice(const QString& title, const QString& text) override;

private:
    NoticeAnswer ShowBox(const QString& text, const QString& caption, NoticeButtons buttons);
    void ShowNotice(const QString& title, const QString& text);
    // Shows the pending balloon once the tray has placed the icon; a tray that
    // never tells where it is gets the notice in the window instead.
    void ShowBalloonWhenPlaced();
    void RemoveTrayIcon();

    QPointer<QWidget> m_pWindow;
    QSystemTrayIcon m_trayIcon;
    QTimer m_balloonTimeout;
    QTimer m_placementCheck; // polls for the icon's place before its balloon shows
    int m_nPlacementChecks = 0;
    QString m_strPendingTitle; // the balloon waiting for the icon's place
    QString m_strPendingText;
    int m_nBalloonTimeoutMs;
};
