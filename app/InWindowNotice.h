#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// A notice shown inside a window where the desktop has no notification area:
// a title and a text in a strip below the window's controls, which the window
// grows for while the notice is shown, so that it covers none of them. It goes
// away when clicked or when the time-out has passed, and the window takes its
// size back. It never blocks. GUI thread.
class CInWindowNotice : public QFrame
{
    Q_OBJECT

public:
    // Shows a notice in `window` for `timeoutMs`, replacing the one it shows
    // already.
    static void ShowIn(QWidget* window, const QString& title, const QString& text, int timeoutMs);
    // Takes the notice in `window` away now if it shows `text`; another one
    // stays for its time.
    static void DismissIn(QWidget* window, const QString& text);

    QString Title() const;
    QString Text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit CInWindowNotice(QWidget* window);
    void Show(const QString& title, const QString& text, int timeoutMs);
    void Dismiss();
    // Sets the window's height, keeping a fixed-size window fixed.
    void SetWindowHeight(int height);

    QLabel* m_staticTitle;
    QLabel* m_staticText;
    QTimer m_timeout;
    int m_nWindowHeight = 0; // the window's own height, without the strip
    int m_nMinHeight = 0;    // the window's height limits, without the strip
    int m_nMaxHeight = 0;
};
