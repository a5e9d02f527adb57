#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Tests run with a QCoreApplication so that the platform layer finds its
// program name and event dispatcher as it does in the real programs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Every run writes a report into the run-log folder, which falls back to
    // the per-user data folder: keep the tests' reports out of the home folder.
    const QTemporaryDir dataHome;
    setenv("XDG_DATA_HOME", qPrintable(dataHome.path()), 1);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
