#pragma once

#include "platform/UserNotices.h"
#include "stages/RunObserver.h"

#include <QString>

#include <cstdio>

// The command line's progress: one line on a stream (stderr), rewritten in
// place as the run moves on (RewriteTerminalLine). The run's notices pass through it to
// `next`, so that a message is never written behind the progress text: the
// line is cleared before and drawn again after. Clear() removes it for good
// before the result is printed. The run's thread.
class CProgressLine : public CRunObserver, public IUserNotices
{
public:
    CProgressLine(std::FILE* stream, IUserNotices& next);

    void OnPhase(RunPhase phase, int percent) override;
    void OnStage(RunStage stage) override;
    void OnHistoryProgress(const struct_history_progress& progress) override;
    void OnVerifyProgress(int done, int tables, const QString& tag) override;

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override;
    void TrayNotice(const QString& title, const QString& text) override;

    // Erases the line; the next event draws it again.
    void Clear();

private:
    void Draw(const QString& text);

    std::FILE* m_pStream;
    IUserNotices& m_next;
    QString m_strText; // the text on the line now
    bool m_bShown = false;
};
