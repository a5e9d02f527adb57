#pragma once

#include "cli/CommandLine.h"

// carrowick-migrate --verify --source FILE --target DIR: checks the target
// against the source, reading both only, prints one line per table that
// differs and the summary to standard output, and with --report writes the
// report (its verification section) there. Returns the exit status: 0 when
// nothing differs, 1 when something does, 2 when the files cannot be read
// for the check. Main thread.
int RunVerify(const CommandLineOptions& options);
