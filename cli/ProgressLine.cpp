#include "cli/ProgressLine.h"

#include "migration/ProgressText.h"
#include "platform/Terminal.h"

CProgressLine::CProgressLine(std::FILE* stream, IUserNotices& next) : m_pStream(stream), m_next(next) {}

void CProgressLine::OnPhase(RunPhase phase, int percent)
{
    Draw(ProgressText(phase, percent));
}

void CProgressLine::OnStage(RunStage stage)
{
    Draw(ProgressText(stage));
}

void CProgressLine::OnHistoryProgress(const struct_history_progress& progress)
{
    Draw(ProgressText(progress));
}

void CProgressLine::OnVerifyProgress(int done, int tables, const QString& tag)
{
    Draw(ProgressText(done, tables, tag));
}

NoticeAnswer CProgressLine::MessageBox(const QString& text, const QString& caption, NoticeButtons buttons)
{
    const bool shown = m_bShown;
    Clear();
    const NoticeAnswer answer = m_next.MessageBox(text, caption, buttons);
    if (shown)
        Draw(m_strText);
    return answer;
}

void CProgressLine::TrayNotice(const QString& title, const QString& text)
{
    const bool shown = m_bShown;
    Clear();
    m_next.TrayNotice(title, text);
    if (shown)
        Draw(m_strText);
}

void CProgressLine::Clear()
{
    if (!m_bShown)
        return;
    RewriteTerminalLine(m_pStream, m_strText, QString());
    m_bShown = false;
}

void CProgressLine::Draw(const QString& text)
{
    // The texts are Chinese, so their width on screen is not their length:
    // the line is erased, not padded after the text.
    RewriteTerminalLine(m_pStream, m_bShown ? m_strText : QString(), text);
    m_strText = text;
    m_bShown = true;
}
