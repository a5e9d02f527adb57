#include "cli/SelfTestCommand.h"

#include "cli/ReportLines.h"

#include "migration/ReportFiles.h"
#include "migration/SelfTest.h"
#include "platform/AppDir.h"
#include "platform/StandardStream.h"

#include <QDir>

#include <cstdio>

int RunSelfTestCommand(const QString& report)
{
    const SelfTestResult result = RunSelfTest(QDir::tempPath(), ProgramFilePath());
    WriteStandardStream(stdout, SelfTestText(result));
    const QString path =
        report.isEmpty() ? TakeDefaultReportPath(result.started, QStringLiteral("Carrowick_selftest_")) : report;
    QString error;
    const bool written = WriteReportPair(path, SelfTestJson(result), SelfTestHtml(result), error);
    if (!written && report.isEmpty())
        ReleaseReportPath(path);
    PrintReportOutcome(written ? path : QString(), error);
    return result.Passed() ? 0 : 1;
}
