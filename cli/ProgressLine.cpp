#include "cli/ProgressLine.h"

#include "migration/ProgressText.h"

namespace
{
// Back to the line's start and erase to its end: the texts are Chinese, so
// their width on screen is not their length, and padding with blanks could
// leave pieces of a longer line behind.
const QByteArray kEraseLine = QByteArrayLiteral("\r\033[K");
} // namespace

CProgressLine::CProgressLine(std::FILE* stream, IUserNotices& next) : m_stream(stream), m_next(next) {}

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
    const bool shown = m_shown;
    Clear();
    const NoticeAnswer answer = m_next.MessageBox(text, caption, buttons);
    if (shown)
        Draw(m_text);
    return answer;
}

void CProgressLine::TrayNotice(const QString& title, const QString& text)
{
    const bool shown = m_shown;
    Clear();
    m_next.TrayNotice(title, text);
    if (shown)
        Draw(m_text);
}

void CProgressLine::Clear()
{
    if (!m_shown)
        return;
    Write(kEraseLine);
    m_shown = false;
}

void CProgressLine::Draw(const QString& text)
{
    m_text = text;
    Write(kEraseLine + text.toUtf8());
    m_shown = true;
}

void CProgressLine::Write(const QByteArray& bytes)
{
    // A progress line that cannot be written is no reason to stop the run.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_stream);
    std::fflush(m_stream);
}
