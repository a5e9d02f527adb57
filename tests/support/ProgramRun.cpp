/*
 * Runs a program through QProcess, feeds it the input and collects its exit code and output once
 * it has ended.
 */
#include "ProgramRun.h"

#include <QProcess>

ProgramOutcome RunProgram(const QString& program,
                          const QStringList& arguments,
                          const QByteArray& input,
                          const QProcessEnvironment& environment)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramOutcome outcome;
    if (!process.waitForStarted())
        return outcome;
    process.write(input);
    // Without the end of input, a program that reads to the end would never finish, and the wait
    // below has no time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}
