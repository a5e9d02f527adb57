#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// One check of the self-test.
struct struct_self_check
{
    QString name; // what was checked
    bool passed = false;
    QString detail; // what was found: figures, or why it failed
};

// The evidence a self-test leaves: where and with what it ran, and each check.
struct SelfTestResult
{
    QString version;       // the tool's version
    QString buildId;       // SHA-256 of the program file that ran
    QString sqlite;        // SQLite's version
    QString cipherLibrary; // SQLite3 Multiple Ciphers' version
    QString qt;            // Qt's version at run time
    QString os;            // the operating system, its version and kernel
    QString user;
    QString machine;
    QDateTime started; // local time with its UTC offset
    double seconds = 0;
    std::vector<struct_self_check> checks;

    bool Passed() const;
};

// Qualifies this installation: in a new folder under `tempParent` it writes
// the bundled sample (SelfTestSample.h) with the installation's [database]
// settings, migrates it, verifies it, checks the result text and the row
// digests against the values the program carries, and makes a round trip of
// each supported cipher; the folder is removed afterwards and nothing else is
// written. `programPath` is the running program, whose digest is the build
// id. Any thread; takes a few seconds.
SelfTestResult RunSelfTest(const QString& tempParent, const QString& programPath);

// The evidence as lines: the versions, then "PASS name: detail" or "FAIL
// ..." per check, then "PASS" or "FAIL" overall.
QString SelfTestText(const SelfTestResult& result);

// The evidence as indented UTF-8 JSON and as a self-contained HTML page.
QByteArray SelfTestJson(const SelfTestResult& result);
QByteArray SelfTestHtml(const SelfTestResult& result);
