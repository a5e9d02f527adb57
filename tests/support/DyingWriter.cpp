// The writer that dies, on Windows, where the tests cannot fork.
// Usage: carrowick_dying_writer PATH KEYED SQL: switches PATH to a rollback
// journal, begins a transaction with a one-page cache, runs SQL and
// "update filler set v = v || 'x';" and ends without commit or rollback.
// Usage: carrowick_dying_writer PATH 0 SQL wal: switches the plain PATH to
// WAL mode with automatic checkpoints off, commits SQL and ends without
// closing, so that the committed changes stay in the log.
#include "db/DBSqlite3.h"

#include <sqlite3.h>

#include <QString>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[4], "wal") == 0) {
        sqlite3* db = nullptr;
        const QString sql = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; begin;") +
                            QString::fromUtf8(argv[3]) + QStringLiteral("commit;");
        const bool ok = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, ToUtf8(sql).constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        std::_Exit(ok ? 0 : 1);
    }
    if (argc != 4)
        return 2;
    // Never destroyed: the process just ends, as a killed writer does.
    auto* writer = new CDBSqlite3(nullptr, QString::fromUtf8(argv[1]));
    writer->m_bUseKey = std::atoi(argv[2]);
    writer->m_nReportMode = -1;
    const bool ok = writer->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")) != -1 &&
                    writer->Execute(QStringLiteral("PRAGMA cache_size=1; begin;") + QString::fromUtf8(argv[3]) +
                                    QStringLiteral("update filler set v = v || 'x';")) != -1;
    std::_Exit(ok ? 0 : 1);
}
