// The writer that dies, on Windows, where the tests cannot fork.
// Usage: carrowick_dying_writer PATH KEYED SQL: switches PATH to a rollback
// journal, begins a transaction with a one-page cache, runs SQL and
// "update filler set v = v || 'x';" and ends without commit or rollback.
// Usage: carrowick_dying_writer PATH 0 SQL wal: switches the plain PATH to
// WAL mode with automatic checkpoints off, commits SQL and ends without
// closing, so that the committed changes stay in the log.
#include "db/DBSqlite3.h"
#include "db/Utf8.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The arguments as the system's wide command line has them: argv is in
    // the ANSI code page there and loses the Chinese of the SQL.
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[4] == QLatin1String("wal")) {
        sqlite3* db = nullptr;
        const QString sql = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; begin;") + args[3] +
                            QStringLiteral("commit;");
        const bool ok =
            sqlite3_open_v2(ToUtf8(args[1]).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, ToUtf8(sql).constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        std::_Exit(ok ? 0 : 1);
    }
    if (args.size() != 4)
        return 2;
    // Never destroyed: the process just ends, as a killed writer does.
    auto* writer = new CDBSqlite3(nullptr, args[1]);
    writer->m_bUseKey = args[2].toInt();
    writer->m_nReportMode = -1;
    const bool ok = writer->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")) != -1 &&
                    writer->Execute(QStringLiteral("PRAGMA cache_size=1; begin;") + args[3] +
                                    QStringLiteral("update filler set v = v || 'x';")) != -1;
    std::_Exit(ok ? 0 : 1);
}
