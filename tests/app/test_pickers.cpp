#include "app/FolderPicker.h"
#include "app/Pickers.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
// Points the desktop folder's lookup at a temporary home for one test.
class CScopedHome
{
public:
    explicit CScopedHome(const QString& home)
        : m_strHome(qgetenv("HOME")), m_strConfig(qgetenv("XDG_CONFIG_HOME")),
          m_bHadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~CScopedHome()
    {
        qputenv("HOME", m_strHome);
        if (m_bHadConfig)
            qputenv("XDG_CONFIG_HOME", m_strConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    QByteArray m_strHome;
    QByteArray m_strConfig;
    bool m_bHadConfig;
};

// Presses Enter in the picker's name field, as a user does who accepts
// whatever the dialog shows.
void PressEnterInNameField(QFileDialog& dialog)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->text().isEmpty());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &release);
}
} // namespace

#ifndef _WIN32
// Left out on Windows: the test moves the desktop with HOME and
// XDG_CONFIG_HOME, and Windows takes it from the shell's known folders.
TEST(Pickers, StartAtTheDesktopOrAtHomeWithoutOne)
{
    CTempDir home;
    const CScopedHome scoped(home.Path());
    EXPECT_EQ(QDir(PickerStartFolder()), QDir(home.Path())) << "no desktop folder yet";
    ASSERT_TRUE(QDir().mkpath(home.File(QStringLiteral("Desktop"))));
    EXPECT_EQ(QDir(PickerStartFolder()), QDir(home.File(QStringLiteral("Desktop"))));

    // The source picker opens there too; cancelling it gives no path.
    QString shownAt;
    QTimer::singleShot(0, [&] {
        if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shownAt = picker->directory().absolutePath();
            picker->reject();
        }
    });
    EXPECT_EQ(PickSourceFile(nullptr), QString());
    EXPECT_EQ(QDir(shownAt), QDir(home.File(QStringLiteral("Desktop"))));
}
#endif

TEST(FolderPicker, EnterOnTheUntouchedStartFolderIsRefused)
{
    CTempDir dir;
    CFolderPicker picker(nullptr, QStringLiteral("选择备份文件夹"), dir.Path());
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("选择备份文件夹"));
    EXPECT_EQ(QDir(picker.directory()), QDir(dir.Path()));
    picker.show();
    PressEnterInNameField(picker);
    EXPECT_TRUE(picker.isVisible()) << "the picker stays open";
    EXPECT_NE(picker.result(), QDialog::Accepted);
    picker.reject();
    EXPECT_EQ(picker.ChosenFolder(), QString());
}

TEST(FolderPicker, ReturnsTheFolderTheUserWentInto)
{
    CTempDir dir;
    const QString chosen = dir.File(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    CFolderPicker picker(nullptr, QStringLiteral("选择备份文件夹"), dir.Path());
    picker.show();
    auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    for (const QChar c : QStringLiteral("backups")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(name, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &enter);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(QDir(picker.ChosenFolder()), QDir(chosen));
}

#ifndef _WIN32
// Left out on Windows, like the start-folder test above.
// The window's picker function: a refused Enter and then cancel leave the
// caller's folder text as it was.
TEST(FolderPicker, BrowseForFolderKeepsTheTextWhenNothingWasChosen)
{
    CTempDir home;
    const CScopedHome scoped(home.Path());
    QString folder = QStringLiteral("/kept");
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(QDir(picker->directory()), QDir(home.Path()));
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("选择2021版本的database文件夹"));
        PressEnterInNameField(*picker);
        stillOpen = picker->isVisible();
        if (stillOpen)
            picker->reject();
    });
    BrowseForFolder(nullptr, folder, QStringLiteral("选择2021版本的database文件夹"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(folder, QStringLiteral("/kept"));
}
#endif
