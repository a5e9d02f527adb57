#pragma once

#include "db/DBOperator.h"

// Keeps a database from reporting its failures to the user for the lifetime
// of the object, for queries whose failure the caller handles itself.
class CSilentDatabase
{
public:
    explicit CSilentDatabase(CDBOperator& db) : m_db(db), m_nMode(db.m_nReportMode) { db.m_nReportMode = -1; }
    ~CSilentDatabase() { m_db.m_nReportMode = m_nMode; }
    CSilentDatabase(const CSilentDatabase&) = delete;
    CSilentDatabase& operator=(const CSilentDatabase&) = delete;

private:
    CDBOperator& m_db;
    int m_nMode;
};
