#pragma once

#include <QString>

class CDBOperator;

// A pending statement text is executed once it holds this many UTF-16 code
// units, and once more at the end.
constexpr qsizetype kBatchLimit = 50000;

// Runs the pending statements as one transaction on `db` and empties the
// text, whatever the outcome. Returns false when the execution failed (the
// batch was rolled back and reported). An empty text runs nothing and
// succeeds.
bool ExecuteBatch(CDBOperator& db, QString& pending);

// ExecuteBatch once the text has reached kBatchLimit; otherwise nothing.
bool ExecuteBatchIfFull(CDBOperator& db, QString& pending);
