/*
 * Shows a short notice below a window's contents by making the window taller, and gives the old
 * height back when the notice goes. ShowIn() keeps one notice per window and reuses it; the
 * timeout, a mouse press and DismissIn() all end in Dismiss(). Dismiss() restores the heights that
 * Show() saved, so these must stay the ones from before the window grew.
 */
#include "app/InWindowNotice.h"

#include "app/WindowPlacement.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kMargin = 8; // pixels between the notice and the window's edges and controls
} // namespace

void CInWindowNotice::ShowIn(QWidget* window, const QString& title, const QString& text, int timeoutMs)
{
    auto* notice = window->findChild<CInWindowNotice*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new CInWindowNotice(window);
    notice->Show(title, text, timeoutMs);
}

void CInWindowNotice::DismissIn(QWidget* window, const QString& text)
{
    auto* notice = window->findChild<CInWindowNotice*>(QString(), Qt::FindDirectChildrenOnly);
    // A notice that has since been given another text is left standing.
    if (notice && notice->Text() == text)
        notice->Dismiss();
}

CInWindowNotice::CInWindowNotice(QWidget* window)
    : QFrame(window), m_staticTitle(new QLabel(this)), m_staticText(new QLabel(this))
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    QFont bold = font();
    bold.setBold(true);
    m_staticTitle->setFont(bold);
    m_staticTitle->setWordWrap(true);
    m_staticText->setWordWrap(true);
    for (QLabel* label : {m_staticTitle, m_staticText}) {
        label->setForegroundRole(QPalette::ToolTipText);
        label->setTextFormat(Qt::PlainText);
        // A click anywhere on the notice dismisses it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_staticTitle);
    layout->addWidget(m_staticText);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &CInWindowNotice::Dismiss);
    // Hidden explicitly, so that showing the window later does not bring up an empty notice.
    hide();
}

void CInWindowNotice::Show(const QString& title, const QString& text, int timeoutMs)
{
    QWidget* window = parentWidget();
    // While a notice is up the saved heights stand; saving again would take the grown window for
    // the original. A 40-pixel notice makes a 300-pixel window 348 high, and a 60-pixel one
    // replacing it makes it 368, not 416.
    if (isHidden()) {
        m_nWindowHeight = window->height();
        m_nMinHeight = window->minimumHeight();
        m_nMaxHeight = window->maximumHeight();
    }
    m_staticTitle->setText(title);
    m_staticText->setText(text);
    const int width = window->width() - 2 * kMargin;
    const int height = layout()->totalHeightForWidth(width);
    SetWindowHeight(m_nWindowHeight + height + kMargin);
    // At a large scale the grown window could reach below the screen, and
    // the notice with it.
    KeepFrameOnScreen(window);
    setGeometry(kMargin, m_nWindowHeight, width, height);
    raise();
    show();
    // Restarts a timer that is still running, so a replacing text gets its full time.
    m_timeout.start(timeoutMs);
}

void CInWindowNotice::Dismiss()
{
    m_timeout.stop();
    if (isHidden())
        return;
    hide();
    SetWindowHeight(m_nWindowHeight);
    parentWidget()->setMinimumHeight(m_nMinHeight);
    parentWidget()->setMaximumHeight(m_nMaxHeight);
}

void CInWindowNotice::SetWindowHeight(int height)
{
    QWidget* window = parentWidget();
    if (m_nMinHeight == m_nMaxHeight) {
        window->setFixedHeight(height);
    } else {
        // The limit is raised first, since resize() stops at the maximum height.
        window->setMaximumHeight(std::max(m_nMaxHeight, height));
        window->resize(window->width(), height);
    }
}

QString CInWindowNotice::Title() const
{
    return m_staticTitle->text();
}

QString CInWindowNotice::Text() const
{
    return m_staticText->text();
}

void CInWindowNotice::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Dismiss();
}
