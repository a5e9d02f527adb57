#pragma once

#include <QString>

struct MigrationRun;

// Runs `run` as RunMigration would, on copies of its source and target files
// in a new folder inside `tempParent` that is removed afterwards. The run's
// result text, notices, run log and report say what the real run would, with
// the original paths, run.m_bDryRun is set, and the originals are only read.
// run.m_strBackupDir must be empty: a dry run makes no backup. Returns false,
// with `error` saying why and no run made, when another run holds the target
// folder (message 150), the temporary folder cannot be made, has no room for
// the copies or a copy fails; the folder is gone again then. Installs a
// notices observer of its own for the run's duration, so it is called where
// RunMigration is, with no other run in progress.
bool DryRunMigration(MigrationRun& run, const QString& tempParent, QString& error);
