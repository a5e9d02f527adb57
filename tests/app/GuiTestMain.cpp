#include "EndTestProgram.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The window tests need a QApplication; they run on the offscreen platform.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        // Every run writes a report into the run-log folder, which falls back
        // to the per-user data folder: keep the tests' reports out of the home
        // folder.
        const QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return EndTestProgram(status);
}
