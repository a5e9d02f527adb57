#pragma once

#include <QString>

// carrowick-migrate --self-test [--report FILE]: qualifies this installation
// (RunSelfTest), prints the evidence to standard output and writes it as
// JSON to FILE and as HTML beside it (without --report: to the run-log
// folder as Carrowick_selftest_<time>.json). Returns the exit status: 0 when
// every check passed, 1 otherwise. Main thread.
int RunSelfTestCommand(const QString& report);
