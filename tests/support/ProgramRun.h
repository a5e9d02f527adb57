#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a real program as a user would, for tests of the command line and of
// outside clients: its exit status and both streams.
struct ProgramOutcome
{
    int exitCode = -1; // -1 when it did not start or did not end normally
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, `input` on its standard input (then
// closed), in `environment` (the system's when empty), and waits for it.
ProgramOutcome RunProgram(const QString& program,
                          const QStringList& arguments,
                          const QByteArray& input = QByteArray(),
                          const QProcessEnvironment& environment = QProcessEnvironment());
