#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// A notice drawn inside a window, over its controls, where the desktop has no
// notification area: a title and a text that go away when clicked or when the
// time-out has passed. It never blocks. GUI thread.
class CInWindowNotice : public QFrame
{
    Q_OBJECT

public:
    // Shows a notice in `window` for `timeoutMs`, replacing the one it shows
    // already.
    static void ShowIn(QWidget* window, const QString& title, const QString& text, int timeoutMs);

    QString Title() const;
    QString Text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit CInWindowNotice(QWidget* window);
    void Show(const QString& title, const QString& text, int timeoutMs);

    QLabel* m_labelTitle;
    QLabel* m_labelText;
    QTimer m_timeout;
};
