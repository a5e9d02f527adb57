/*
 * Runs InitInstance against a single-instance guard that is held, released midway or impossible to
 * make. The fixture swaps the app's sleep for a recorder, so the waits cost no time and can be
 * counted. CModalWatcher answers each modal window through the event loop and keeps what was
 * shown, which the cases then compare with the expected message or dialog.
 */
#include "app/CarrowickApp.h"

#include "messages/Messages.h"
#include "platform/AppDir.h"
#include "platform/UserNotices.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"

#include "ModalWatcher.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CarrowickAppTest : public ::testing::Test
{
protected:
    const QString m_strName = QStringLiteral("carrowick-test-app-guard");
    CScopedProcessSettings m_settings;
    CTempDir m_dir;
    CModalWatcher m_watcher;
    QList<int> m_sleeps;

    std::unique_ptr<CCarrowickApp> MakeApp(const QString& folder)
    {
        auto app = std::make_unique<CCarrowickApp>(m_strName, folder);
        // Captures the fixture, so the app must not outlive the test body.
        app->m_pfnSleep = [this](int ms) { m_sleeps.append(ms); };
        return app;
    }

    QStringList ShownClasses() const
    {
        QStringList names;
        for (const CModalWatcher::Shown& shown : m_watcher.ShownWindows())
            names.append(shown.className);
        return names;
    }
};
} // namespace

TEST_F(CarrowickAppTest, HolderThatStaysMeansMessage122AfterThreeWaits)
{
    // Same name and folder as the app's guard, otherwise the two would not collide.
    CSingleInstanceGuard other(m_strName, m_dir.Path());
    auto app = MakeApp(m_dir.Path());
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(m_sleeps, QList<int>({1000, 1000, 1000}));
    const QList<CModalWatcher::Shown> shown = m_watcher.ShownWindows();
    ASSERT_EQ(shown.size(), 1) << "no main window";
    EXPECT_EQ(shown[0].text, LoadMessageText(122));
    EXPECT_EQ(shown[0].caption, ProgramName());
    EXPECT_TRUE(shown[0].hasIcon) << "the program icon, like every other box";
}

TEST_F(CarrowickAppTest, HolderThatGoesWithinTheWaitsLetsTheWindowRunAndTheGuardIsOurs)
{
    // Emptied first, so the folder checked below can only come from InitInstance.
    m_settings.SetAppDir(QString());
    auto other = std::make_unique<CSingleInstanceGuard>(m_strName, m_dir.Path());
    auto app = MakeApp(m_dir.Path());
    // Replaces MakeApp's recorder: the holder lets go during the second wait, so the next try
    // succeeds and no third wait is recorded.
    app->m_pfnSleep = [&](int ms) {
        m_sleeps.append(ms);
        if (m_sleeps.size() == 2)
            other.reset();
    };
    // False here too, although the window ran: the watcher rejected the dialog, so the shown
    // classes tell success from refusal.
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(m_sleeps.size(), 2);
    EXPECT_EQ(ShownClasses(), QStringList{QStringLiteral("CCarrowickDlg")});
    EXPECT_EQ(g_strAppDir, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));

    // This temporary guard is gone at the end of the statement, so it cannot disturb the check
    // after the reset.
    EXPECT_TRUE(CSingleInstanceGuard(m_strName, m_dir.Path()).AlreadyExisted()) << "held until the program ends";
    app.reset();
    EXPECT_FALSE(CSingleInstanceGuard(m_strName, m_dir.Path()).AlreadyExisted());
}

TEST_F(CarrowickAppTest, NoGuardMeansMessage107)
{
#ifdef _WIN32
    // No mutex can be made in an object namespace that does not exist.
    auto app = std::make_unique<CCarrowickApp>(QStringLiteral("NoSuchNamespace\\carrowick-test"), m_dir.Path());
    app->m_pfnSleep = [this](int ms) { m_sleeps.append(ms); };
#else
    // No lock file can be made in a folder that does not exist.
    auto app = MakeApp(m_dir.File(QStringLiteral("missing")));
#endif
    EXPECT_FALSE(app->InitInstance());
    const QList<CModalWatcher::Shown> shown = m_watcher.ShownWindows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, LoadMessageText(107));
    // A guard that cannot be made is reported at once, without waiting.
    EXPECT_TRUE(m_sleeps.isEmpty());
}
