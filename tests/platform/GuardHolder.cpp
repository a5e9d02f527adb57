// Holds a single-instance guard in a process of its own, for the guard tests.
// Usage: carrowick_guard_holder NAME FOLDER. Prints "<valid> <existed>" and a
// newline, then holds the guard until its standard input ends.
#include "platform/SingleInstanceGuard.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    CSingleInstanceGuard guard(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]));
    std::printf("%d %d\n", guard.IsValid() ? 1 : 0, guard.AlreadyExisted() ? 1 : 0);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
