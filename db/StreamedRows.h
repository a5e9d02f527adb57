#pragma once

class CDBSqlite3;

// Values a row of the table of rows holds at most.
constexpr int kStreamedColumns = 8;

// Registers the table of rows on `db`'s open connection: a virtual table
// whose rows are those that db->m_pStreamRows hands while ExecuteStreamed
// runs, their values given to SQLite without a copy.
void RegisterStreamedRows(CDBSqlite3* db);
