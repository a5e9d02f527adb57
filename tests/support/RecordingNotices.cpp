/*
 * Records notices instead of showing them and answers message boxes from a queue filled
 * beforehand, with one mutex guarding both lists.
 */
#include "support/RecordingNotices.h"

NoticeAnswer CRecordingNotices::MessageBox(const QString& text, const QString& caption, NoticeButtons buttons)
{
    QMutexLocker lock(&m_mutex);
    m_notices.append({false, caption, text, buttons});
    // Answers are used in the order queued; with none left, a YesNo box gets No and others Ok.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return buttons == NoticeButtons::YesNo ? NoticeAnswer::No : NoticeAnswer::Ok;
}

void CRecordingNotices::TrayNotice(const QString& title, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_notices.append({true, title, text, NoticeButtons::Ok});
}

void CRecordingNotices::QueueAnswer(NoticeAnswer answer)
{
    QMutexLocker lock(&m_mutex);
    m_answers.append(answer);
}

QList<CRecordingNotices::Notice> CRecordingNotices::Notices() const
{
    QMutexLocker lock(&m_mutex);
    return m_notices;
}

QStringList CRecordingNotices::Lines() const
{
    QMutexLocker lock(&m_mutex);
    QStringList lines;
    for (const Notice& notice : m_notices)
        lines.append(notice.tray ? notice.caption + QStringLiteral(": ") + notice.text : notice.text);
    // Only tray notices carry their title, as "title: text".
    return lines;
}

void CRecordingNotices::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_notices.clear();
    // Unused answers go too, so they cannot reach a later box.
    m_answers.clear();
}
