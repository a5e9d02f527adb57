/*
 * Sets up the database tests' files, settings and connections, and reads rows or raw bytes back
 * for comparison. A failed setup step is a fatal assertion, which leaves only the helper it is in,
 * so the calling test runs on. The file readers instead return an empty array when the file cannot
 * be opened.
 */
#include "DbTestSupport.h"

#include "support/TestText.h"

#include <QFile>

void CDbTest::UseConfig(const QString& ini)
{
    const QString path = m_dir.File(QStringLiteral("config.ini"));
    WriteFile(path, ini.toUtf8());
    m_settings.SetConfigIniPath(path);
}

std::unique_ptr<CDBSqlite3> Connect(const QString& path, bool keyed)
{
    auto db = std::make_unique<CDBSqlite3>(nullptr, path);
    db->m_bUseKey = keyed ? 1 : 0;
    db->m_nReportMode = -1;
    return db;
}

void MakePlainDatabase(const QString& path, const QString& sql, bool walMode)
{
    auto db = Connect(path, false);
    ASSERT_NE(db->Execute(sql), -1) << sql.toStdString();
    // WAL mode is stored in the database file and outlives the connection, so it is switched off
    // before closing.
    if (!walMode)
        ASSERT_NE(db->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")), -1);
    db->Close(1);
}

namespace
{
int CollectRow(void* argument, int columns, char** values, char**)
{
    QStringList cells;
    for (int i = 0; i < columns; ++i)
        cells.append(values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("<null>"));
    static_cast<QStringList*>(argument)->append(cells.join(QLatin1Char('|')));
    return 0;
}
} // namespace

QStringList QueryRowsText(CDBOperator& db, const QString& sql, bool* ok)
{
    QStringList rows;
    const int result = db.Execute(sql, CollectRow, &rows);
    // Rows collected before a failure are still returned, so only this flag tells an empty result
    // from a failed query.
    if (ok)
        *ok = result != -1;
    return rows;
}

QByteArray FileHead(const QString& path, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(bytes);
}

bool IsPlainSqliteFile(const QString& path)
{
    // The length 16 takes in the terminating NUL after the 15 characters; a shorter file compares
    // unequal.
    return FileHead(path, 16) == QByteArray("SQLite format 3", 16);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}
