#pragma once

#include "sample/SampleDatabases.h"
#include "support/TempDir.h"

#include "platform/NativePath.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A small installation to migrate, in a fresh folder:
//   source.gdb             an old-edition export: channels T1 and H1, one
//                          warehouse, the serial device 03-01 with a history
//                          table (three rows) and an alarm table (one row),
//                          and an unsupported device of type 3
//   database/              the 2021 edition's folder: kvx2020_main.db3 with
//                          the channel kinds TEMP and HUMI and nothing else;
//                          no history.db3 yet
//   config.ini             [chan] T=TEMP, H=HUMI, plus `m_strDatabaseSection`
// Tests change `m_source` and `m_config` before Write().
class CMigrationFixture
{
public:
    CMigrationFixture();
    // The installation in a fresh folder inside `parent`.
    explicit CMigrationFixture(const QString& parent);

    // Writes config.ini and the two databases (plain, as exported).
    // Returns false when a file cannot be written.
    bool Write() const;

    QString SourcePath() const { return m_dir.File(QStringLiteral("source.gdb")); }
    QString TargetDir() const { return m_dir.File(QStringLiteral("database")); }
    // As the run joins them, with the system's separator.
    QString ConfigPath() const { return JoinPath(TargetDir(), QStringLiteral("kvx2020_main.db3")); }
    QString HistoryPath() const { return JoinPath(TargetDir(), QStringLiteral("history.db3")); }
    QString ConfigIniPath() const { return m_dir.File(QStringLiteral("config.ini")); }

    CTempDir m_dir;
    CSampleDatabase m_source;
    CSampleDatabase m_config;
    QByteArray m_strDatabaseSection; // lines of a [database] section, if any
};

// The channels T1 and H1 and the warehouse 1 of an old-edition export.
void AddChannelsAndWarehouse(CSampleDatabase& source);

// A machinfo row of an old-edition export: channels 1;2 in warehouse 1, the
// usual limits, tag "%.2d-%.2d" of `port` and `addr`.
SampleRow OldEditionDevice(int id, int commuType, const QString& title, const QString& location, int port, int addr);

// The fixture's two databases as the constructor makes them.
CSampleDatabase SmallExport();
CSampleDatabase SmallTarget();

// The device 03-01's history and alarm tables with their rows.
void AddDeviceHistory(CSampleDatabase& source);

// The full run's result on the fixture as written.
QString FullImportResult();

// Whether the file starts like a plain SQLite database.
bool IsPlainSqliteFile(const QString& path);

// Every file under `folder` by relative path, with the SHA-256 of its bytes.
QMap<QString, QByteArray> FolderHashes(const QString& folder);

// The command line of an ordinary run on the fixture, logging into its folder.
QStringList CommandLineArguments(const CMigrationFixture& fixture);
