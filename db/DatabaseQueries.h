#pragma once

#include <QString>

#include <optional>

class CDBOperator;

// Small questions the stages and the run ask a database.

// The one number a query gives (0 for NULL), or -1 when it fails. Asked in
// silence: the caller decides what a failure means.
qint64 QueryNumber(CDBOperator& db, const QString& sql);

// The largest rowid of a table, 0 when it is empty; -1 when it cannot be
// read. Asked in silence, as QueryNumber.
qint64 LargestRowid(CDBOperator& db, const QString& table);

// Whether the database holds a table of that name (CheckTable as a test
// only); nothing when the test fails, which the database layer reports.
std::optional<bool> HasTable(CDBOperator& db, const QString& name);
