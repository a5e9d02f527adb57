#include "cli/SelfTestCommand.h"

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
    if (WriteReportPair(path, SelfTestJson(result), SelfTestHtml(result), error)) {
        WriteStandardStream(stderr,
                            QStringLiteral("report: ") + QDir::toNativeSeparators(path) + QStringLiteral("\nreport: ") +
                                QDir::toNativeSeparators(ReportHtmlPath(path)) + QLatin1Char('\n'));
    } else {
        if (report.isEmpty())
            ReleaseReportPath(path);
        WriteStandardStream(
            stderr, QStringLiteral("carrowick-migrate: the report could not be written: ") + error + QLatin1Char('\n'));
    }
    return result.Passed() ? 0 : 1;
}
