#pragma once

#include "platform/UserNotices.h"
#include "support/ScopedProcessSettings.h"

#include <QList>
#include <QMutex>

// Records every notice in order, for tests. Message boxes take their answers
// from a queue (Ok, or No for a question, when it is empty).
class CRecordingNotices : public IUserNotices
{
public:
    struct Notice
    {
        bool tray = false; // a tray notice, not a message box
        QString caption;   // box caption or tray title
        QString text;
        NoticeButtons buttons = NoticeButtons::Ok;
    };

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override;
    void TrayNotice(const QString& title, const QString& text) override;

    void QueueAnswer(NoticeAnswer answer);
    QList<Notice> Notices() const;
    // The texts only, boxes as `text` and tray notices as `title: text`.
    QStringList Lines() const;
    void Clear();

private:
    mutable QMutex m_mutex;
    QList<Notice> m_notices;
    QList<NoticeAnswer> m_answers;
};

// Installs a recorder for the lifetime of the object (tests); every
// process-wide setting is put back as it was when it was made.
class CScopedRecordingNotices : public CRecordingNotices
{
public:
    CScopedRecordingNotices() { m_settings.SetUserNotices(this); }

private:
    CScopedProcessSettings m_settings;
};
