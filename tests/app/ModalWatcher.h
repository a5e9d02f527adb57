#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "platform/UserNotices.h"

// Answers every modal window the moment it is shown, so that no test waits for
// a person: a message box gets the next queued button (its default button when
// none is queued), any other dialog is closed as if by its close box. Records
// what was shown. Install one per test; GUI thread.
class CModalWatcher : public QObject
{
public:
    struct Shown
    {
        QString className;
        QString caption;
        QString text; // a message box's text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QWidget* parent = nullptr;
        bool onGuiThread = false;
    };

    CModalWatcher() { qApp->installEventFilter(this); }
    ~CModalWatcher() override { qApp->removeEventFilter(this); }

    void QueueButton(QMessageBox::StandardButton button) { m_answers.append(button); }
    QList<Shown> ShownWindows() const { return m_shown; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(object);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        Shown shown;
        shown.className = QString::fromLatin1(dialog->metaObject()->className());
        shown.caption = dialog->windowTitle();
        shown.parent = dialog->parentWidget();
        shown.onGuiThread = QThread::currentThread() == qApp->thread();
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            shown.text = box->text();
            shown.icon = box->icon();
            shown.buttons = box->standardButtons();
            QAbstractButton* button = box->defaultButton();
            if (!m_answers.isEmpty())
                button = box->button(m_answers.takeFirst());
            if (!button)
                button = box->buttons().value(0);
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        m_shown.append(shown);
        return false;
    }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<Shown> m_shown;
};

// Installs `notices` for the lifetime of the object (the stderr notices
// afterwards).
class CScopedNotices
{
public:
    explicit CScopedNotices(IUserNotices& notices) { SetUserNotices(&notices); }
    ~CScopedNotices() { SetUserNotices(nullptr); }
    CScopedNotices(const CScopedNotices&) = delete;
    CScopedNotices& operator=(const CScopedNotices&) = delete;
};
