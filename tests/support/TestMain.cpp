#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests run with a QCoreApplication so that the platform layer finds its
// program name and event dispatcher as it does in the real programs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
