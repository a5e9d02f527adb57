#pragma once

#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

// Long enough for a loaded machine; the tests never wait for it to pass.
constexpr int kProcessTimeoutMs = 30000;

// A guard held by a process of its own, released when that process ends.
class CHolderProcess
{
public:
    CHolderProcess(const QString& name, const QString& folder, const QProcessEnvironment& environment = {})
    {
        if (!environment.isEmpty())
            m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(CARROWICK_GUARD_HOLDER), {name, folder});
        m_process.waitForStarted(kProcessTimeoutMs);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kProcessTimeoutMs)) {
        }
        m_strState = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~CHolderProcess() { Kill(); }

    // "<valid> <existed>" as the holder saw its guard.
    QString State() const { return m_strState; }

    void Exit()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(kProcessTimeoutMs);
    }

    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(kProcessTimeoutMs);
    }

private:
    QProcess m_process;
    QString m_strState;
};

// A temporary folder for the lock file and a name of the tests alone.
class SingleInstanceGuardTest : public ::testing::Test
{
protected:
    CTempDir m_dir;
    const QString m_strName = QStringLiteral("carrowick-test-guard");
};
