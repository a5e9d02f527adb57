#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Tests run with a QCoreApplication so that the platform layer finds its
// program name and event dispatcher as it does in the real programs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Every run writes a report into the run-log folder, which falls back to
    // the per-user data folder: keep the tests' reports out of the home folder.
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
