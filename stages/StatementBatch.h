#pragma once

#include "db/DBOperator.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

// A batch of rows for one prepared statement runs once its rows, written as
// one statement text each, add up to kBatchLimit code units, so that there
// are never more commits than with statement texts; beyond that it takes
// rows until it holds kPreparedBatchRows of them, kPreparedBatchBytes of
// text values or kPreparedBatchTime of work, whichever comes first. Each
// commit waits for the disk, so fewer commits are most of the speed; the
// bounds keep what a killed run has to redo small.
constexpr int kPreparedBatchRows = 20000;
constexpr qsizetype kPreparedBatchBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kPreparedBatchTime{1000};

// For tests only: with `rows` > 0, a prepared batch runs once it holds `rows`
// rows and at no other point (neither the kBatchLimit floor nor the byte and
// time bounds apply), so that a small table is several batches at known
// places. 0, the default, restores the bounds above.
void SetPreparedBatchRowsForTests(int rows);
int PreparedBatchRowsForTests();

// Rows of one replace statement that run as one transaction once the batch
// is full, through the statement's form over the table of rows. Made by
// InitPreparedBatch, filled a value at a time in column order, each row ended
// by EndBatchRow; its values are kept until TakeBatchRows takes them in parts,
// the count towards the bounds going on.
struct struct_prepared_batch
{
    QString streamed_sql;                          // the statement, selecting the rows from the table of rows
    int columns = 0;                               // values per row
    qsizetype fixed_chars = 0;                     // code units of a row's statement text other than its values
    int rows = 0;                                  // rows of the batch so far, taken ones included
    qsizetype statement_chars = 0;                 // code units of the pending rows' statement texts
    std::chrono::steady_clock::time_point started; // when the first pending row ended
    std::vector<struct_bound_value> values;        // the pending rows' values, row after row
    // Their text values, UTF-8, one after another in chunks. A chunk is never
    // filled beyond its capacity, so the values' pointers into it stay valid.
    std::vector<std::string> text_chunks;
    size_t chunk = 0;         // the chunk being filled
    qsizetype text_bytes = 0; // bytes of the pending text values
    QByteArray converted;     // a non-ASCII text as the UTF-16 round trip gives it
};

// Sets the batch up for rows of `columns` values, where `head` is "replace
// into <table> (<columns>) values (": a row's statement text would be `head`,
// its values as SQL literals joined by ",", and ");". The batch runs as
// "replace into <table> (<columns>) select ..." over the table of rows.
void InitPreparedBatch(struct_prepared_batch& batch, const QString& head, int columns);

// Adds a text value that is valid UTF-8 (as every ToUtf8 gives it).
void AddBatchText(struct_prepared_batch& batch, std::string_view utf8);

// Adds a text value as SQLite handed it (nullptr: empty), as FromUtf8 and
// ToUtf8 would convert it (SameAsUtf16RoundTrip).
void AddBatchSourceText(struct_prepared_batch& batch, const char* text);

void AddBatchNumber(struct_prepared_batch& batch, qint64 value);

// Ends a row. True when the batch is full and should run.
bool EndBatchRow(struct_prepared_batch& batch);

// Moves the values stored so far into `values` and `texts` (what those held
// is dropped; their room takes the batch's next values) and returns their
// number of rows. The batch's count towards its bounds is kept.
int TakeBatchRows(struct_prepared_batch& batch,
                  std::vector<struct_bound_value>& values,
                  std::vector<std::string>& texts);

// Drops the pending rows without running them.
void ClearPreparedBatch(struct_prepared_batch& batch);
