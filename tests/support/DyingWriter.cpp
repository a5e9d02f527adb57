// The writer of a hot journal on Windows, where the tests cannot fork.
// Usage: carrowick_dying_writer PATH KEYED SQL. Switches PATH to a rollback
// journal, begins a transaction with a one-page cache, runs SQL and
// "update filler set v = v || 'x';" and ends without commit or rollback.
#include "db/DBSqlite3.h"

#include <QString>

#include <cstdlib>

int main(int argc, char** argv)
{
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
