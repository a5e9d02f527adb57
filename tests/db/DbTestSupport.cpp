/*
 * Gives the database tests a known starting state, ways to make and read database files, and a way
 * to open one without root rights. The key settings, configuration path and busy wait are shared
 * by the whole process, so the fixture resets them around each test. Connections made here take
 * the key settings in force, so a test calls UseConfig before it writes a keyed file.
 */
#include "DbTestSupport.h"

#include "db/DatabaseKey.h"
#include "platform/AppDir.h"

#include <QFile>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

CDbTest::CDbTest()
{
    ResetDatabaseSeams();
}

CDbTest::~CDbTest()
{
    // Runs before m_dir is destroyed, so the configuration path no longer points into the folder
    // when that goes away.
    ResetDatabaseSeams();
}

void CDbTest::UseConfig(const QString& ini)
{
    const QString path = m_dir.File(QStringLiteral("config.ini"));
    WriteFile(path, ini.toUtf8());
    SetConfigIniPath(path);
    // Must come last: the reload reads the file just written, through the path just set.
    ReloadDatabaseKey();
}

void ResetDatabaseSeams()
{
    SetBusyWaitForTests({});
    SetConfigIniPath(QString());
    ReloadDatabaseKey();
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
    // A failed ASSERT returns from this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_NE(db->Execute(sql), -1) << sql.toStdString();
    if (!walMode)
        ASSERT_NE(db->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")), -1);
    db->Close(1);
}

namespace
{
// Row callback in the form sqlite3_exec uses: returning 0 asks for the next row. A row holding 1
// and NULL becomes "1|<null>".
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
    // Rows collected before an error are still returned, so only this flag tells a failed query
    // from a short or empty result.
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
    // The length 16 takes in the literal's terminating zero, which is part of SQLite's header. An
    // empty or unreadable file gives fewer bytes and counts as not plain.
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

#ifndef _WIN32
QStringList OpenWithoutRoot(const QString& path, CRecordingNotices& notices)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(channel[0]);
        // The group goes first, because after setuid the process would no longer have the right to
        // change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        notices.Clear();
        const bool made = OpenDatabase(nullptr, path, false, false, true) != nullptr;
        // The 0x1f separator lets a notice contain line breaks. Without notices the report is
        // "object" and an empty string, so the caller still gets two entries.
        const QByteArray report =
            QByteArray(made ? "object" : "none") + '\x1f' + notices.Lines().join(QChar(0x1f)).toUtf8();
        const bool written = ::write(channel[1], report.constData(), size_t(report.size())) == report.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    // Reads to the end before waiting for the child: a report larger than the pipe would block the
    // child's write, and waitpid would never return. The end is seen only because the parent has
    // closed its own write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(report).split(QChar(0x1f));
}
#endif
