#include "app/InWindowNotice.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace
{
constexpr int kMargin = 8; // pixels between the notice and the window's edges
} // namespace

void CInWindowNotice::ShowIn(QWidget* window, const QString& title, const QString& text, int timeoutMs)
{
    auto* notice = window->findChild<CInWindowNotice*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new CInWindowNotice(window);
    notice->Show(title, text, timeoutMs);
}

CInWindowNotice::CInWindowNotice(QWidget* window)
    : QFrame(window), m_labelTitle(new QLabel(this)), m_labelText(new QLabel(this))
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    QFont bold = font();
    bold.setBold(true);
    m_labelTitle->setFont(bold);
    m_labelTitle->setWordWrap(true);
    m_labelText->setWordWrap(true);
    for (QLabel* label : {m_labelTitle, m_labelText}) {
        label->setForegroundRole(QPalette::ToolTipText);
        label->setTextFormat(Qt::PlainText);
        // A click anywhere on the notice dismisses it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelTitle);
    layout->addWidget(m_labelText);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void CInWindowNotice::Show(const QString& title, const QString& text, int timeoutMs)
{
    m_labelTitle->setText(title);
    m_labelText->setText(text);
    const int width = parentWidget()->width() - 2 * kMargin;
    setGeometry(kMargin, kMargin, width, layout()->totalHeightForWidth(width));
    raise();
    show();
    m_timeout.start(timeoutMs);
}

QString CInWindowNotice::Title() const
{
    return m_labelTitle->text();
}

QString CInWindowNotice::Text() const
{
    return m_labelText->text();
}

void CInWindowNotice::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_timeout.stop();
    hide();
}
