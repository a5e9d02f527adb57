#pragma once

#include "sample/SampleDatabases.h"
#include "support/RecordingRunLog.h"
#include "support/TempDir.h"
#include "support/TestText.h"

#include "db/DBOperator.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <ostream>

// A source and a target built from a few rows in a fresh folder, with the
// configuration file, notices and run log of the stages captured.
class StageTest : public ::testing::Test
{
protected:
    StageTest() : m_source(OldEditionSource()), m_target(Edition2021Config())
    {
        m_settings.SetConfigIniPath(m_dir.File(QStringLiteral("config.ini")));
    }

    // Writes config.ini with a "chan" section holding `lines` as written.
    void WriteChanSection(const QByteArray& lines)
    {
        QFile file(m_dir.File(QStringLiteral("config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[chan]\r\n" + lines);
    }

    // Writes both files and opens them as the run does. Connections of an
    // earlier call are closed first: Windows refuses to replace an open file.
    void OpenDatabases()
    {
        m_pSourceDb.reset();
        m_pTargetDb.reset();
        m_pSourceDb = m_source.WriteAndOpen(m_dir.File(QStringLiteral("source.gdb")));
        m_pTargetDb = m_target.WriteAndOpen(m_dir.File(QStringLiteral("kvx2020_main.db3")));
        ASSERT_TRUE(m_pSourceDb);
        ASSERT_TRUE(m_pTargetDb);
    }

    QStringList Target(const QString& sql) { return QueryTexts(*m_pTargetDb, sql); }

    // The run-log entries with `tag`, texts only.
    QStringList LogTexts(const QString& tag) const { return m_log.Texts(tag); }

    CScopedProcessSettings m_settings;
    CTempDir m_dir;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    CSampleDatabase m_source;
    CSampleDatabase m_target;
    std::unique_ptr<CDBOperator> m_pSourceDb;
    std::unique_ptr<CDBOperator> m_pTargetDb;
};
