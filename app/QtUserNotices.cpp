#include "app/QtUserNotices.h"

#include "app/InWindowNotice.h"
#include "app/ProgramIcons.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace
{
// A message box that Escape and the close box dismiss without pressing any of
// its buttons. QMessageBox would otherwise press No for them in a Yes/No
// question, turning "close this" into an answer.
class CNoticeBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel) && standardButtons() != QMessageBox::Ok) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (standardButtons() != QMessageBox::Ok) {
            // QDialog's own handling: reject, and refuse to close while shown.
            QDialog::closeEvent(event);
            return;
        }
        QMessageBox::closeEvent(event);
    }
};
} // namespace

namespace
{
// How long a notice waits for the tray to place its icon: a tray answers
// within milliseconds, one that has not after a second never will.
constexpr int kPlacementCheckMs = 50;
constexpr int kPlacementChecks = 20;
} // namespace

bool IsTrayIconPlaced(const QRect& geometry)
{
    return geometry.isValid() && !geometry.topLeft().isNull();
}

QString FitTrayField(const QString& text, qsizetype fieldSize)
{
    if (text.size() < fieldSize)
        return text;
    return text.left(fieldSize - 4) + QStringLiteral("...");
}

CQtUserNotices::CQtUserNotices(int balloonTimeoutMs) : m_nBalloonTimeoutMs(balloonTimeoutMs)
{
    m_trayIcon.setIcon(TrayNoticeIcon());
    m_balloonTimeout.setSingleShot(true);
    connect(&m_balloonTimeout, &QTimer::timeout, this, &CQtUserNotices::RemoveTrayIcon);
    connect(&m_trayIcon, &QSystemTrayIcon::messageClicked, this, &CQtUserNotices::RemoveTrayIcon);
    m_placementCheck.setSingleShot(true);
    connect(&m_placementCheck, &QTimer::timeout, this, &CQtUserNotices::ShowBalloonWhenPlaced);
}

void CQtUserNotices::SetWindow(QWidget* window)
{
    m_pWindow = window;
}

NoticeAnswer CQtUserNotices::MessageBox(const QString& text, const QString& caption, NoticeButtons buttons)
{
    if (QThread::currentThread() == thread())
        return ShowBox(text, caption, buttons);
    // The window's thread keeps its events flowing while it waits for a run,
    // so the blocking call is answered there.
    NoticeAnswer answer = NoticeAnswer::Ok;
    QMetaObject::invokeMethod(
        this, [&] { answer = ShowBox(text, caption, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

void CQtUserNotices::TrayNotice(const QString& title, const QString& text)
{
    const QString fittedTitle = FitTrayField(title, kTrayTitleField);
    const QString fittedText = FitTrayField(text, kTrayTextField);
    QMetaObject::invokeMethod(
        this, [this, fittedTitle, fittedText] { ShowNotice(fittedTitle, fittedText); }, Qt::AutoConnection);
}

NoticeAnswer CQtUserNotices::ShowBox(const QString& text, const QString& caption, NoticeButtons buttons)
{
    const bool question = buttons == NoticeButtons::YesNo;
    // Texts carry CR LF line ends, which a label would draw as a stray glyph.
    // An empty title would make Qt show the program's name in its place; a
    // blank one is shown as the empty caption it stands for.
    CNoticeBox box(QMessageBox::Warning,
                   caption.isEmpty() ? QStringLiteral(" ") : caption,
                   QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                   question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                   m_pWindow);
    // Error texts quote SQL and paths: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    const QAbstractButton* report = buttons == NoticeButtons::OkOpenReport
                                        ? box.addButton(QStringLiteral("打开迁移报告"), QMessageBox::ActionRole)
                                        : nullptr;
    // Escape and the close box still mean OK, not "open".
    if (report)
        box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    if (report && box.clickedButton() == report)
        return NoticeAnswer::OpenReport;
    if (!question)
        return NoticeAnswer::Ok;
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return NoticeAnswer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No))
        return NoticeAnswer::No;
    return NoticeAnswer::Dismissed;
}

void CQtUserNotices::ShowNotice(const QString& title, const QString& text)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // A new notice replaces the one still shown: its icon goes first.
        RemoveTrayIcon();
        m_strPendingTitle = title;
        m_strPendingText = text;
        m_nPlacementChecks = 0;
        m_trayIcon.show();
        ShowBalloonWhenPlaced();
    } else if (m_pWindow) {
        CInWindowNotice::ShowIn(m_pWindow, title, text, m_nBalloonTimeoutMs);
    } else {
        // Nowhere on the desktop to show it.
        CStderrNotices().TrayNotice(title, text);
    }
}

void CQtUserNotices::ShowBalloonWhenPlaced()
{
    if (IsTrayIconPlaced(m_trayIcon.geometry())) {
        m_trayIcon.showMessage(m_strPendingTitle, m_strPendingText, QSystemTrayIcon::Information, m_nBalloonTimeoutMs);
        m_balloonTimeout.start(m_nBalloonTimeoutMs);
        return;
    }
    if (++m_nPlacementChecks < kPlacementChecks) {
        m_placementCheck.start(kPlacementCheckMs);
        return;
    }
    // A tray that never says where the icon is would put the balloon in the
    // screen's corner, far from the program: the window shows it instead.
    if (m_pWindow) {
        RemoveTrayIcon();
        CInWindowNotice::ShowIn(m_pWindow, m_strPendingTitle, m_strPendingText, m_nBalloonTimeoutMs);
        return;
    }
    m_trayIcon.showMessage(m_strPendingTitle, m_strPendingText, QSystemTrayIcon::Information, m_nBalloonTimeoutMs);
    m_balloonTimeout.start(m_nBalloonTimeoutMs);
}

void CQtUserNotices::RemoveTrayIcon()
{
    m_placementCheck.stop();
    m_balloonTimeout.stop();
    m_trayIcon.hide();
}
