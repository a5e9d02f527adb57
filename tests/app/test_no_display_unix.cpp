// Start-up without a display, as from a text console or over ssh without X
// forwarding. Windows always has a desktop, so these cases do not arise there.
#include "app/DesktopDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
// Long enough for a loaded machine; nothing waits for it to pass.
constexpr int kProcessTimeoutMs = 60000;

// Sets or removes an environment variable for one scope.
class CScopedVariable
{
public:
    // Keeps the bare pointer, not a copy of the name, so the name has to outlive the object. The
    // callers here pass string literals.
    CScopedVariable(const char* name, const std::optional<QByteArray>& value) : m_strName(name)
    {
        // An unset variable leaves m_strOld empty, which differs from a variable set to an empty
        // string. The destructor can so restore either state.
        if (qEnvironmentVariableIsSet(name))
            m_strOld = qgetenv(name);
        // No value removes the variable, while an empty QByteArray sets it to an empty string. The
        // table below needs both.
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~CScopedVariable()
    {
        if (m_strOld)
            qputenv(m_strName, *m_strOld);
        else
            qunsetenv(m_strName);
    }

private:
    const char* m_strName;
    std::optional<QByteArray> m_strOld;
};
} // namespace

TEST(DesktopDisplay, DesktopPlatformsNeedADisplayOthersDoNot)
{
    struct Case
    {
        const char* what;
        std::optional<QByteArray> platform;
        std::optional<QByteArray> display;
        std::optional<QByteArray> wayland;
        std::vector<const char*> arguments;
        bool expected;
    };
    // Each row fixes all three variables, so the session the tests run in cannot decide a result.
    // The last row sets offscreen in the environment but xcb as an argument and expects false: the
    // argument wins.
    const std::vector<Case> cases = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, {}, false},
        {"empty DISPLAY", std::nullopt, QByteArray(), std::nullopt, {}, false},
        {"X11", std::nullopt, QByteArray(":0"), std::nullopt, {}, true},
        {"Wayland", std::nullopt, std::nullopt, QByteArray("wayland-0"), {}, true},
        {"xcb asked, no display", QByteArray("xcb"), std::nullopt, std::nullopt, {}, false},
        {"offscreen", QByteArray("offscreen"), std::nullopt, std::nullopt, {}, true},
        {"-platform offscreen", std::nullopt, std::nullopt, std::nullopt, {"-platform", "offscreen"}, true},
        {"-platform xcb over offscreen",
         QByteArray("offscreen"),
         std::nullopt,
         std::nullopt,
         {"-platform", "xcb"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row and destroyed at its end, so no row inherits the variables of
        // the one before.
        const CScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        const CScopedVariable display("DISPLAY", c.display);
        const CScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        // The count is 1 without arguments and 3 for "-platform xcb". The strings are literals
        // behind a const_cast, so the callee must not write to them.
        std::vector<char*> argv = {const_cast<char*>("carrowick")};
        for (const char* argument : c.arguments)
            argv.push_back(const_cast<char*>(argument));
        EXPECT_EQ(HasDesktopDisplay(static_cast<int>(argv.size()), argv.data()), c.expected);
    }
}

TEST(DesktopDisplay, ProgramWithoutADisplaySaysSoAndEndsWithStatusOne)
{
    for (const char* platform : {"", "xcb"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (*platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CARROWICK_PROGRAM), {});
        // Also false when the program could not be started. The assertion then ends the test, as
        // status and streams would mean nothing.
        ASSERT_TRUE(program.waitForFinished(kProcessTimeoutMs));
        // Qt aborts when it finds no usable platform plugin. The exit code below has a meaning
        // only after a normal exit.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(program.exitCode(), 1);
        // Compared whole, so a stray Qt warning on the stream fails the test too.
        EXPECT_EQ(program.readAllStandardError(),
                  QByteArray("carrowick: no display: run carrowick-migrate for the command line\n"));
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
}
