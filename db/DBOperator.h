#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Recordset;
using RecordsetPtr = std::unique_ptr<Recordset>;

// Row callback of Execute: argument, column count, values (UTF-8, nullptr for
// NULL) and column names (UTF-8). 0 goes on; any other value stops the
// statement, which then fails. The strings are valid only during the call.
using RowCallback = int (*)(void* argument, int columns, char** values, char** names);

// Table callback of GetTable: context, the result table (column names first,
// then the values row by row, UTF-8 or nullptr), row count, column count.
using TableCallback = void (*)(void* context, char** table, int rows, int columns);

// Cell callback of QueryRows: context, column name (UTF-8), value (UTF-8, or
// nullptr when its text form is empty or NULL), row index from 0, and whether
// this is the first column of its row.
using CellCallback = void (*)(void* context, const char* column, const char* value, int row, bool firstColumn);

// A value for a parameter of a prepared statement: `size` bytes of UTF-8 text
// at `text` (not copied, read during the call), or the integer `number` when
// `text` is nullptr.
struct struct_bound_value
{
    const char* text = nullptr;
    int size = 0;
    qint64 number = 0;
};

// The rows that a streamed statement reads from its table of rows
// (StreamedRowsSelect), handed one at a time on the thread that runs it.
class IBoundRows
{
public:
    virtual ~IBoundRows() = default;

    // The next row's values, as many as the statement's columns, valid until
    // the next call; nullptr when the rows end.
    virtual const struct_bound_value* NextRow() = 0;
    // Once the rows have ended (or the statement failed): whether they ended
    // because whoever made them gave up, so that their transaction must not
    // commit and there is nothing to report.
    virtual bool Abandoned() = 0;
    // Once the rows have ended: whether their commit must be on the disk when
    // it returns. Otherwise a power cut may take it back (never a part of it).
    virtual bool MustBeDurable() = 0;
};

// "select c0,...,c<columns - 1> from <the connection's table of rows>": the
// source of a statement that ExecuteStreamed runs (1 to 8 columns).
QString StreamedRowsSelect(int columns);

// A failed recordset operation, as message 106 tells it.
struct RecordsetError
{
    quint32 code = 0;    // HRESULT-style failure code
    QString source;      // what failed, e.g. "Recordset.Fields"
    QString description; // what went wrong, for the reader
};

// The database object that the run and the stages work with. Every operation
// reports its own failure through ReportError (by m_nReportMode) and returns a
// failure value; nothing is thrown. One thread at a time.
//
// Reserved, QueryRows, ExecuteBlob, GetTable, PassThrough and ListTables are
// never called by the migration: the database layer keeps them, working and
// tested, so that its interface stays complete.
class CDBOperator
{
public:
    CDBOperator(void* context, const QString& path);
    virtual ~CDBOperator();

    CDBOperator(const CDBOperator&) = delete;
    CDBOperator& operator=(const CDBOperator&) = delete;

    // 1 when the connection is (or already was) open, 0 on failure.
    virtual int Open() = 0;
    // Closes the connection if there is one; the argument is ignored.
    virtual void Close(int unused) = 0;
    // Stores the transaction switch; returns the value stored.
    virtual int SetAutoTrans(int on);
    // Makes sure a keyed, set-up database exists at `path`: 1, or 0 on failure.
    virtual int CreateDatabase(const QString& path) = 0;
    virtual void Reserved();
    // Hands the result cell by cell: 1 rows seen, 0 none, -1 failure.
    virtual int QueryRows(const QString& sql, CellCallback callback) = 0;
    // Runs one statement with `count` blob parameters bound by name; the blob
    // data pointers (const void*) follow as variadic arguments. 1 or -1.
    virtual int ExecuteBlob(const QString& sql, int count, const int* sizes, const char* const* names, ...) = 0;
    // Hands the whole result as one table: 1 rows, 0 none, -1 failure.
    virtual int GetTable(const QString& sql, TableCallback callback) = 0;
    // Copies the query's result into a new recordset: 1 rows, 0 none (pointer
    // empty), -1 failure (a partly filled recordset may stay in the pointer).
    virtual int OpenRecordset(const QString& sql, RecordsetPtr& recordset) = 0;
    // Runs a statement text: -1 failure; 0, or 1 when no callback argument was
    // given and the callback set the integer it received to non-zero.
    virtual int Execute(const QString& sql, RowCallback callback = nullptr, void* argument = nullptr) = 0;
    virtual void* PassThrough(void* pointer);
    // The user tables of sqlite_master, or an empty pointer.
    virtual void ListTables(const QString& condition, RecordsetPtr& recordset) = 0;
    // Tests for a table and, with `create`, creates it. The key column names
    // (const char*, UTF-8) follow as `keyCount` variadic arguments. -1 failure;
    // the number of tables found; 0 when missing and not created; 1 created.
    virtual int CheckTable(const QString& table,
                           int create,
                           int columnCount,
                           const char* const* columns,
                           const int* types,
                           int idColumn,
                           int keyCount,
                           ...) = 0;
    // The bracketed names of a create statement, joined by ",".
    virtual QString GetColumnNames(const QString& table, const QString& createSql) = 0;
    virtual QString GetText(const QString& first, const QString& second, const QString& third);
    virtual int ExecuteProcedure(const QString& name, const QString& parameters, QString& error);
    virtual int BeginTrans() = 0;
    virtual int CommitTrans() = 0;
    virtual int RollbackTrans() = 0;
    virtual int GetChanges();
    // Compiles one statement to be run many times with its values bound: a
    // handle (1 or more) for ExecutePrepared, or -1 on failure.
    virtual int PrepareStatement(const QString& sql) = 0;
    // Runs a prepared statement once per row: `rows` rows of `columns` values,
    // row after row in `values`, bound to its parameters in order. While the
    // transaction switch is set, all rows run in one transaction, committed at
    // the end or rolled back whole, as with Execute. 0, or -1 on failure.
    virtual int ExecutePrepared(int statement, const struct_bound_value* values, int columns, int rows) = 0;
    // Releases a prepared statement; handles that name none are ignored.
    // Closing the connection releases them all.
    virtual void ReleaseStatement(int statement) = 0;
    // Runs a prepared statement that reads StreamedRowsSelect(columns) once,
    // over the rows that `rows` hands, inside the transaction switch as
    // ExecutePrepared. 0, or -1 on failure: reported, unless the rows were
    // abandoned, when the transaction is rolled back in silence.
    virtual int ExecuteStreamed(int statement, int columns, IBoundRows& rows) = 0;
    // Another connection to the same file, keyed and set up alike, closed
    // until its first operation; `readOnly` opens it for reading only. It
    // reports under the report mode it is given, 1 at first.
    virtual std::unique_ptr<CDBOperator> OpenSecondConnection(bool readOnly) = 0;
    // While on, the write-ahead log is checkpointed (passive) by a connection
    // of its own on a thread of its own, each time a commit leaves it 1000
    // pages or more, instead of by the committing connection; off waits for a
    // checkpoint under way and gives the connection its own checkpoints back.
    // The connection's thread.
    virtual void SetCheckpointAside(bool on) = 0;

    int m_nReportMode; // -1 silent, 0 kept in m_keptReports, 1 message box, 2 tray notice
    void* m_pContext;  // handed to the GetTable and QueryRows callbacks; not owned
    QString m_strPath; // the path exactly as the factory received it
    int m_bAutoTrans;  // while set, the next Execute runs in its own transaction
    int m_nOpening;    // above 0 while the object opens its file (the factory, Open)
    // The texts reported under report mode 0, for the owner to deliver on
    // another object or thread.
    mutable QStringList m_keptReports;
};

// Delivers a complete error text by the operator's report mode. Blocks for a
// message box (mode 1), returns at once for a tray notice (mode 2). While the
// object opens its file, a line naming the file follows the text, so that a
// failing open always says which file it was.
void ReportError(const CDBOperator* op, const QString& text);

// The line that follows a report while its object opens `path`: CR LF and
// "数据库文件：" with the path.
QString OpeningFileLine(const QString& path);

// Reports a recordset failure as message 106.
void ReportRecordsetError(const RecordsetError& error, const CDBOperator* op);

// The "meaning" line of message 106 for a failure code.
QString RecordsetErrorMeaning(quint32 code);
