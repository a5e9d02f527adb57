#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include <variant>

// Answers every modal window the moment it is shown, so that no test waits for
// a person: a message box gets the next queued button or dismissal (its
// default button when none is queued), any other dialog is closed as if by its close box. Records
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
        bool hasIcon = false;    // the window carries an icon of its own or the program's
        QStringList buttonTexts; // a message box's buttons, standard and added ones
    };

    CModalWatcher() { qApp->installEventFilter(this); }
    ~CModalWatcher() override { qApp->removeEventFilter(this); }

    enum class Dismissal
    {
        Escape,   // the Escape key
        CloseBox, // the title bar's close box
    };

    void QueueButton(QMessageBox::StandardButton button) { m_answers.append(button); }
    // The next message box gets the button with this text pressed.
    void QueueButtonText(const QString& text) { m_answers.append(text); }
    // The next message box is closed without pressing any of its buttons.
    void QueueDismissal(Dismissal how) { m_answers.append(how); }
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
        shown.hasIcon = !dialog->windowIcon().isNull();
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            shown.text = box->text();
            shown.icon = box->icon();
            shown.buttons = box->standardButtons();
            for (const QAbstractButton* button : box->buttons())
                shown.buttonTexts.append(button->text());
            const Answer answer =
                m_answers.isEmpty() ? Answer(box->standardButton(box->defaultButton())) : m_answers.takeFirst();
            if (const auto* how = std::get_if<Dismissal>(&answer)) {
                if (*how == Dismissal::Escape) {
                    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                } else {
                    // What the window manager's close box does: a close request.
                    QMetaObject::invokeMethod(box, &QWidget::close, Qt::QueuedConnection);
                }
            } else if (const auto* text = std::get_if<QString>(&answer)) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == *text)
                        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
                }
            } else {
                QAbstractButton* button = box->button(std::get<QMessageBox::StandardButton>(answer));
                if (!button)
                    button = box->buttons().value(0);
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            }
        } else {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        m_shown.append(shown);
        return false;
    }

private:
    using Answer = std::variant<QMessageBox::StandardButton, Dismissal, QString>;
    QList<Answer> m_answers;
    QList<Shown> m_shown;
};
