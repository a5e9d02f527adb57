#pragma once

#include <QString>

// carrowick-migrate --probe FILE: finds the [database] settings that open FILE
// with the configured key and prints them to standard output (or that FILE is
// plain, or that nothing the probe knows opens it). FILE is only read. Returns
// the exit status: 0 when a scheme matched or FILE is plain, 1 otherwise.
// Main thread.
int RunProbe(const QString& path);
