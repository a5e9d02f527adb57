#pragma once

#include <QString>

#include <functional>

// Runs the migration of `source` into the target folder `target` (backed up
// into `backup` unless it is empty) in a child process that is ended at once, as a killed program or a power loss ends
// it (no destructor, no cleanup of any kind): just before the `commit`-th commit on the file `file` of the target
// folder, or just after it; with an empty `file`, just before the run's first removal of a file. The child uses the
// configuration file and the run-log folder that are set now. False when
// the run ended first (batches are bounded by time too, so a slow machine may
// make more of them, and a fast one fewer) or the child did not start. Call
// it while no run is going; it waits for the child's end.
bool RunKilledMigration(
    const QString& source, const QString& target, const QString& backup, const QString& file, int commit, bool after);

// The exit status of a Windows child that ended itself at the kill point.
constexpr unsigned kKilledExitCode = 9;

// Installs the hook that calls `end` at the kill point of RunKilledMigration
// (`file`, `commit`, `after`); `end` is not to return. For the process that
// is to be killed, before its run starts.
void SetKillPoint(const QString& target, const QString& file, int commit, bool after, std::function<void()> end);
