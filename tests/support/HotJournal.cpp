/*
 * Builds a SQL script whose 200 rows of 600 hex digits hold about 120,000 characters.
 */
#include "support/HotJournal.h"

QString FillerTableSql()
{
    return QStringLiteral("create table filler (id integer primary key, v text);"
                          "with recursive c(x) as (select 1 union all select x + 1 from c where x < 200) "
                          "insert into filler select x, hex(randomblob(300)) from c;");
}
