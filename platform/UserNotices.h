#pragma once

#include <QString>

// How the core reaches the person at the screen. The run never knows who
// watches it: the desktop program shows dialogs and tray balloons, the command
// line writes lines to stderr, tests record what was said.
enum class NoticeButtons
{
    Ok,
    YesNo,
    OkOpenReport, // OK, and a button that opens the run's report
};

enum class NoticeAnswer
{
    Ok,
    Yes,
    No,
    Dismissed,  // a question closed without an answer (Escape, the close box): the caller does nothing
    OpenReport, // the report button of OkOpenReport
};

class IUserNotices
{
public:
    virtual ~IUserNotices() = default;

    // Shows a modal box with an exclamation icon and blocks the calling thread
    // until it is answered. A Yes/No question that the user closes without
    // choosing returns Dismissed. Any thread may call it.
    virtual NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) = 0;

    // Shows a short notice without waiting for the user. Any thread may call it.
    virtual void TrayNotice(const QString& title, const QString& text) = 0;
};

// Installs the observer that all later notices go to (not owned; nullptr
// restores the stderr observer). Call it before a run starts, not during one.
void SetUserNotices(IUserNotices* notices);
IUserNotices& UserNotices();

// The caption of the program's message boxes: the program file's name without
// its extension.
QString ProgramName();

// A message box with the program name as caption, following the tool's
// convention (OK button unless asked otherwise). Returns the answer.
NoticeAnswer ShowMessageBox(const QString& text, NoticeButtons buttons = NoticeButtons::Ok);

// Writes `text` and `title: text` lines to stderr, UTF-8, each ending in LF.
class CStderrNotices : public IUserNotices
{
public:
    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override;
    void TrayNotice(const QString& title, const QString& text) override;
};
