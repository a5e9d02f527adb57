/*
 * Runs a self-test of the program and renders its outcome as plain text, JSON or HTML. RunSelfTest
 * gathers facts about the build and the machine, then works in a temporary folder: it puts a
 * sample through the ordinary migration entry point, compares digests of the migrated tables with
 * expected ones, and does a round trip for each supported cipher. Each step appends a named pass
 * or fail to one SelfTestResult, and the three renderers only read that result. The configuration
 * path and run-log folder are program-wide settings, so they are redirected for the sample alone
 * and put back before the cipher checks begin.
 */
#include "migration/SelfTest.h"

#include "db/CheckConnection.h"
#include "db/CipherRoundTrip.h"
#include "db/CipherSettings.h"
#include "migration/MigrationRun.h"
#include "migration/ReportJson.h"
#include "migration/SelfTestSample.h"
#include "migration/Verification.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NativePath.h"
#include "platform/Sha256.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>

namespace
{
// The [database] section of the installation's settings, for the sample's
// own config.ini: the same key and scheme as every run of this installation.
QByteArray DatabaseSection()
{
    // Returns only the key=value lines, each ended with CRLF; no section header is included. The
    // text holds the database key in the clear.
    const CipherSettings& settings = CurrentCipherSettings();
    QByteArray section = "DatabaseKey=" + settings.key + "\r\nCipher=" + settings.cipher + "\r\n";
    for (const CipherParameter& parameter : settings.parameters)
        section += parameter.name + '=' + parameter.value + "\r\n";
    return section;
}

// Puts the configuration file and the run-log folder back as they were.
class CSettingsRestorer
{
public:
    // The paths are captured on construction, so an instance must exist before either setting is
    // changed. The destructor then restores them on every way out of the scope.
    CSettingsRestorer() : m_strConfig(ConfigIniPath()), m_strLog(RunLogFolder()) {}
    ~CSettingsRestorer()
    {
        SetConfigIniPath(m_strConfig);
        SetRunLogFolder(m_strLog);
    }

private:
    QString m_strConfig;
    QString m_strLog;
};

// Appends only, so the reports list checks in the order they were made. A failed check does not
// stop the test by itself; callers decide whether to go on.
void Check(SelfTestResult& result, const QString& name, bool passed, const QString& detail)
{
    result.checks.push_back({name, passed, detail});
}

// Migrates and verifies the sample in `folder`.
void CheckSample(SelfTestResult& result, const QString& folder)
{
    QString error;
    const bool written = WriteSelfTestSample(folder, DatabaseSection(), error);
    Check(result, QStringLiteral("sample written"), written, written ? SelfTestSourcePath(folder) : error);
    // Without a sample the later checks are left out of the result instead of being listed as
    // failures. The failed entry just recorded is enough to make Passed() false.
    if (!written)
        return;
    // Declared before the two setters so that it remembers the installation's own paths, and kept
    // to the end of the function so that the digest queries below still run with the sample's
    // configuration.
    const CSettingsRestorer restorer;
    SetConfigIniPath(SelfTestConfigPath(folder));
    SetRunLogFolder(JoinPath(folder, QStringLiteral("log")));

    MigrationRun run;
    run.m_strSource = SelfTestSourcePath(folder);
    run.m_strTarget = SelfTestTargetDir(folder);
    run.m_strReportPath = JoinPath(folder, QStringLiteral("report.json"));
    run.m_bVerify = true;
    // Set by hand because RunMigration is called directly here; it clears the flag itself before
    // it returns.
    run.m_bBusy = 1;
    RunMigration(run);
    // No early return on failure: the text, verification and digest checks are still recorded, so
    // one report shows how far the run got.
    Check(result, QStringLiteral("sample migrated"), run.m_bSucceeded, run.m_strResult.trimmed());
    // The comparison uses the untrimmed text, so a difference in leading or trailing white space
    // fails the check even though the detail shows the trimmed form.
    Check(result,
          QStringLiteral("result text as expected"),
          run.m_strResult == SelfTestExpectedResult(),
          run.m_strResult == SelfTestExpectedResult() ? QStringLiteral("the text the program carries")
                                                      : run.m_strResult.trimmed());
    Check(result, QStringLiteral("sample verified"), run.m_bVerified, run.m_strVerificationLine);

    // The digests straight from the migrated history file, in the encoding
    // the README gives.
    CCheckConnection db;
    // Attach is tried only when Open succeeded. If either fails, the loop below still runs with an
    // empty digest, so each expected table gets its own failed entry with the error after it.
    const bool opened = db.Open(error) && db.Attach(TargetHistoryPath(run.m_strTarget), QStringLiteral("his"), error);
    for (const struct_sample_digest& expected : SelfTestExpectedDigests()) {
        const QString table = QString::fromLatin1(expected.table);
        QByteArray digest;
        if (opened)
            digest = db.Sha256OfLines(CanonicalRowsSql(table), error);
        // An exact byte comparison: hexadecimal digits in another letter case would not match.
        const bool same = digest == QByteArray(expected.sha256);
        Check(result,
              QStringLiteral("digest of ") + table,
              same,
              same ? QString::fromLatin1(digest)
                   : QString::fromLatin1(digest) + QStringLiteral(" found, ") + QString::fromLatin1(expected.sha256) +
                         QStringLiteral(" expected") + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
}
} // namespace

// A result without any checks counts as failed, so a test that recorded nothing cannot be reported
// as a pass.
bool SelfTestResult::Passed() const
{
    for (const struct_self_check& check : checks) {
        if (!check.passed)
            return false;
    }
    return !checks.empty();
}

SelfTestResult RunSelfTest(const QString& tempParent, const QString& programPath)
{
    SelfTestResult result;
    // Measures the duration apart from the wall-clock start time, which is kept only for display.
    QElapsedTimer elapsed;
    elapsed.start();
    result.started = CurrentLocalTime();
    result.version = QStringLiteral(CARROWICK_VERSION);
    // Receives FileSha256's second output, which the report does not use.
    qint64 bytes = 0;
    result.buildId = QString::fromLatin1(FileSha256(programPath, bytes));
    result.sqlite = CCheckConnection::SqliteVersion();
    result.cipherLibrary = CCheckConnection::CipherLibraryVersion();
    result.qt = QString::fromLatin1(qVersion());
    result.os = QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ') +
                QSysInfo::kernelVersion() + QLatin1Char(')');
    // The first variable with a non-empty value wins: with USER unset and USERNAME "anna", the
    // result is "anna" and LOGNAME is not consulted. If all three are empty, the last part of the
    // home directory's path stands in.
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        if (result.user.isEmpty())
            result.user = qEnvironmentVariable(variable);
    }
    if (result.user.isEmpty())
        result.user = QDir::home().dirName();
    result.machine = QSysInfo::machineHostName();

    // The X's are replaced with random characters to give a new folder. The folder and its
    // contents are deleted when this function returns, so paths named in the check details no
    // longer exist by the time a report is read.
    QTemporaryDir folder(JoinPath(tempParent, QStringLiteral("carrowick-self-test-XXXXXX")));
    Check(result, QStringLiteral("temporary folder"), folder.isValid(), QDir::toNativeSeparators(folder.path()));
    if (folder.isValid()) {
        CheckSample(result, QDir::toNativeSeparators(folder.path()));
        // Runs whether or not the sample passed. Each cipher gets a database file of its own,
        // named after it, and an empty string from CipherRoundTrip means success.
        for (const QString& cipher : SupportedCipherNames()) {
            const QString problem =
                CipherRoundTrip(JoinPath(folder.path(), cipher + QStringLiteral(".db3")), cipher.toLatin1());
            Check(result,
                  QStringLiteral("cipher ") + cipher,
                  problem.isEmpty(),
                  problem.isEmpty() ? QStringLiteral("written, read back with the key, refused without it and with "
                                                     "another")
                                    : problem);
        }
    }
    // Nanoseconds to seconds as a floating-point value: 1500000000 becomes 1.5. Only the JSON form
    // reports it.
    result.seconds = elapsed.nsecsElapsed() / 1e9;
    return result;
}

QString SelfTestText(const SelfTestResult& result)
{
    QString text = QStringLiteral("carrowick-migrate %1 self-test\n").arg(result.version);
    text += QStringLiteral("build id (SHA-256 of the program): %1\n").arg(result.buildId);
    text += QStringLiteral("SQLite %1, %2, Qt %3\n").arg(result.sqlite, result.cipherLibrary, result.qt);
    text += QStringLiteral("system: %1\n").arg(result.os);
    // Both values go in with one arg call, so a user name that happens to contain "%2" is not
    // taken for a place marker.
    text += QStringLiteral("user: %1, machine: %2\n").arg(result.user, result.machine);
    text += QStringLiteral("date: %1\n").arg(IsoTimeWithOffset(result.started));
    // Keeps each check on one line where its detail has CRLF breaks: "a\r\nb" is printed as "a /
    // b". The replacement works on a copy, leaving the result unchanged for the other renderers.
    for (const struct_self_check& check : result.checks)
        text += (check.passed ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) + check.name + QStringLiteral(": ") +
                QString(check.detail).replace(QStringLiteral("\r\n"), QStringLiteral(" / ")) + QLatin1Char('\n');
    // The last line is the overall verdict alone, without a colon or detail, unlike the lines of
    // the single checks.
    return text + (result.Passed() ? QStringLiteral("PASS\n") : QStringLiteral("FAIL\n"));
}

QByteArray SelfTestJson(const SelfTestResult& result)
{
    QJsonArray checks;
    for (const struct_self_check& check : result.checks)
        checks.append(QJsonObject{{QStringLiteral("name"), check.name},
                                  {QStringLiteral("passed"), check.passed},
                                  {QStringLiteral("detail"), check.detail}});
    // QJsonObject keeps its keys sorted, so the written order differs from the order here; the
    // checks array keeps the order in which the checks were made.
    const QJsonObject root{
        {QStringLiteral("tool"), QStringLiteral("carrowick")},
        {QStringLiteral("kind"), QStringLiteral("self-test")},
        {QStringLiteral("version"), result.version},
        {QStringLiteral("build_id"), result.buildId},
        {QStringLiteral("sqlite"), result.sqlite},
        {QStringLiteral("sqlite3mc"), result.cipherLibrary},
        {QStringLiteral("qt"), result.qt},
        {QStringLiteral("os"), result.os},
        {QStringLiteral("user"), result.user},
        {QStringLiteral("machine"), result.machine},
        {QStringLiteral("started"), IsoTimeWithOffset(result.started)},
        {QStringLiteral("seconds"), result.seconds},
        {QStringLiteral("passed"), result.Passed()},
        {QStringLiteral("checks"), checks},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray SelfTestHtml(const SelfTestResult& result)
{
    // Escapes the text, since names, paths and error messages may contain characters such as < or
    // & that would otherwise be read as markup.
    const auto cell = [](const QString& text) {
        return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
    };
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>Carrowick 自检报告</title>\n"
        "<style>\nbody { font-family: \"Noto Sans CJK SC\", \"WenQuanYi Zen Hei\", \"Microsoft YaHei\", sans-serif; "
        "font-size: 10pt; max-width: 186mm; margin: 0 auto; padding: 6mm 0; }\n"
        "table { border-collapse: collapse; width: 100%; }\nth, td { border: 1px solid #bbb; padding: 1mm 2mm; "
        "text-align: left; vertical-align: top; word-break: break-all; }\nth { background: #eef1f4; }\n"
        ".pass { color: #1a6b2a; font-weight: 600; }\n.fail { color: #b00020; font-weight: 600; }\n</style>\n"
        "</head>\n<body>\n<h1>Carrowick 自检报告（运行确认）</h1>\n");
    html += QStringLiteral("<p class=\"%1\">%2</p>\n")
                .arg(result.Passed() ? QStringLiteral("pass") : QStringLiteral("fail"),
                     result.Passed() ? QStringLiteral("全部检查通过（PASS）") : QStringLiteral("有检查未通过（FAIL）"));
    html += QStringLiteral("<table>\n");
    // An array of pairs, so the rows appear in exactly this order.
    const std::pair<QString, QString> facts[] = {
        {QStringLiteral("版本"), result.version},
        {QStringLiteral("构建标识（程序文件 SHA-256）"), result.buildId},
        {QStringLiteral("SQLite"), result.sqlite},
        {QStringLiteral("SQLite3 Multiple Ciphers"), result.cipherLibrary},
        {QStringLiteral("Qt"), result.qt},
        {QStringLiteral("操作系统"), result.os},
        {QStringLiteral("用户"), result.user},
        {QStringLiteral("计算机"), result.machine},
        {QStringLiteral("时间"), IsoTimeWithOffset(result.started)},
    };
    for (const auto& [label, value] : facts)
        html += QStringLiteral("<tr><th>") + label.toHtmlEscaped() + QStringLiteral("</th>") + cell(value) +
                QStringLiteral("</tr>\n");
    html += QStringLiteral("</table>\n<h2>检查</h2>\n<table>\n<tr><th>结果</th><th>检查</th><th>详情</th></tr>\n");
    // Only the fixed class and verdict words pass through arg. The name and detail are appended
    // afterwards, so a percent sign in them stays as it is.
    for (const struct_self_check& check : result.checks)
        html += QStringLiteral("<tr><td class=\"%1\">%2</td>")
                    .arg(check.passed ? QStringLiteral("pass") : QStringLiteral("fail"),
                         check.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) +
                cell(check.name) + cell(check.detail) + QStringLiteral("</tr>\n");
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    // Must stay UTF-8 to agree with the charset declared in the page's head.
    return html.toUtf8();
}
