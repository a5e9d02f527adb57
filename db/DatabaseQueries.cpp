#include "db/DatabaseQueries.h"

#include "db/DBOperator.h"
#include "db/SilentDatabase.h"
#include "db/SqlText.h"

#include <QByteArray>

namespace
{
int ReadFirstNumber(void* context, int columns, char** values, char**)
{
    *static_cast<qint64*>(context) = columns > 0 && values[0] ? QByteArray(values[0]).toLongLong() : 0;
    return 0;
}
} // namespace

qint64 QueryNumber(CDBOperator& db, const QString& sql)
{
    const CSilentDatabase silent(db);
    qint64 number = 0;
    return db.Execute(sql, ReadFirstNumber, &number) != -1 ? number : -1;
}

qint64 LargestRowid(CDBOperator& db, const QString& table)
{
    return QueryNumber(db, QStringLiteral("select max(rowid) from ") + SqlIdentifier(table) + QLatin1Char(';'));
}

std::optional<bool> HasTable(CDBOperator& db, const QString& name)
{
    const int found = db.CheckTable(name, 0, 0, nullptr, nullptr, 1, 0);
    if (found == -1)
        return std::nullopt;
    return found != 0;
}
