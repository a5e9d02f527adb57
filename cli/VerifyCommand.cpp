#include "cli/VerifyCommand.h"

#include "cli/ReportLines.h"

#include "db/CipherSettings.h"
#include "migration/MigrationReport.h"
#include "migration/ReportFiles.h"
#include "migration/Verification.h"
#include "platform/Sha256.h"
#include "platform/StandardStream.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace
{
QString Absolute(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
}
} // namespace

int RunVerify(const CommandLineOptions& options)
{
    MigrationReport report;
    report.version = QStringLiteral(CARROWICK_VERSION);
    report.sourcePath = Absolute(options.source);
    report.targetPath = Absolute(options.target);
    report.cipher = QString::fromLatin1(CurrentCipherSettings().cipher);
    // A FIFO or a device would block the reading; the check refuses it.
    if (QFileInfo(options.source).isFile())
        report.sourceSha256 = FileSha256(options.source, report.sourceBytes);
    report.hasVerification = true;
    report.verification = VerifyMigration(options.source, options.target, VerifyProgress());
    const VerificationResult& result = report.verification;
    report.started = result.started;
    report.finished = result.started.addMSecs(static_cast<qint64>(result.seconds * 1000));
    report.seconds = result.seconds;
    report.resultText = VerificationResultLine(result);
    report.succeeded = result.Verified();

    if (result.ran)
        WriteStandardStream(stdout, VerificationText(result));
    else
        WriteStandardStream(stderr, QStringLiteral("carrowick-migrate: ") + VerificationText(result));
    if (!options.report.isEmpty()) {
        QString error;
        const bool written = WriteReportFiles(report, options.report, error);
        PrintReportOutcome(written ? options.report : QString(), error);
    }
    if (!result.ran)
        return 2;
    return result.Verified() ? 0 : 1;
}
