#include "cli/ReportLines.h"

#include "migration/ReportFiles.h"
#include "platform/StandardStream.h"

#include <QDir>

#include <cstdio>

void PrintReportOutcome(const QString& written, const QString& error)
{
    if (written.isEmpty())
        WriteStandardStream(
            stderr, QStringLiteral("carrowick-migrate: the report could not be written: ") + error + QLatin1Char('\n'));
    else
        WriteStandardStream(stderr,
                            QStringLiteral("report: ") + QDir::toNativeSeparators(written) +
                                QStringLiteral("\nreport: ") + QDir::toNativeSeparators(ReportHtmlPath(written)) +
                                QLatin1Char('\n'));
}
