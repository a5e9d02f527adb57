#include "migration/Verification.h"

#include "db/CheckConnection.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "migration/CheckSql.h"
#include "migration/MigrationRun.h"
#include "migration/VerifyConfiguration.h"
#include "platform/Clock.h"
#include "platform/Sha256Stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace
{
const QString kSource = QStringLiteral("src");
const QString kHistory = QStringLiteral("his");

constexpr const char* kCanonicalColumns[] = {
    "time", "data", "reason", "status", "his_interval", "solve", "solve_time", "solve_user"};
constexpr int kColumns = 8;
// Device history tables checked side by side, one a processor: a thread holds
// about 2 MiB, 4 MiB while SQLite sorts a table that is not in time order, so
// memory stays under 64 MiB up to this many.
constexpr int kMostCheckThreads = 12;

// The room AppendHexDigits needs past the end of what it reads and of what
// it writes.
constexpr size_t kHexBytesRoom = 7;
constexpr size_t kHexDigitsRoom = 2 * kHexBytesRoom;

// Writes the upper-case hexadecimal digits of `size` bytes at `to` and
// returns their end, eight bytes at a time in vector registers: each byte
// widened to 16 bits, its two half-bytes put into the two bytes in the order
// of the digits, then "0" added to each, and 7 more to those from 10 up ("A"
// to "F"). The last step reads up to kHexBytesRoom bytes past the end and
// writes their digits past the end, which the caller's next digits cover.
char* AppendHexDigits(char* to, const char* from, size_t size)
{
    static_assert(std::endian::native == std::endian::little, "a 16-bit lane's low byte comes first");
    using Bytes8 = unsigned char __attribute__((vector_size(8)));
    using Lanes8 = unsigned short __attribute__((vector_size(16)));
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    for (size_t at = 0; at < size; at += 8) {
        Bytes8 bytes;
        std::memcpy(&bytes, from + at, 8);
        Lanes8 lanes = __builtin_convertvector(bytes, Lanes8);
        lanes = (lanes >> 4) | ((lanes & 15) << 8);
        const auto digits = reinterpret_cast<Bytes16>(lanes);
        const Bytes16 text = digits + '0' + (reinterpret_cast<Bytes16>(digits > 9) & 7);
        std::memcpy(to + 2 * at, &text, 16);
    }
    return to + 2 * size;
}

// One row: its key (the time text) and the quote() of each of its eight
// columns, one after the other, which the canonical encoding writes in
// hexadecimal digits. Rows are compared on these texts, half the size of
// their encoding.
struct struct_canonical_row
{
    bool null_key = false;
    std::string key;
    std::string quoted;                  // then kHexBytesRoom bytes of room
    std::array<size_t, kColumns> ends{}; // where each column's text ends in `quoted`

    // From a cursor whose eight columns are the canonical ones, the key first.
    void Read(CCheckCursor& cursor)
    {
        quoted.clear();
        for (int i = 0; i < kColumns; ++i) {
            cursor.AppendQuoted(i, quoted);
            ends[static_cast<size_t>(i)] = quoted.size();
        }
        quoted.append(kHexBytesRoom, '\0');
        null_key = cursor.IsNull(0);
        key.assign(cursor.Text(0));
    }
    std::string_view Column(int i) const
    {
        const size_t from = i > 0 ? ends[static_cast<size_t>(i - 1)] : 0;
        return std::string_view(quoted).substr(from, ends[static_cast<size_t>(i)] - from);
    }
    // Adds the row's line of the canonical encoding, built in `line`.
    void Hash(CSha256Stream& hash, std::string& line) const
    {
        const size_t size = 2 * ends.back() + kColumns;
        if (line.size() < size + kHexDigitsRoom)
            line.resize(size + kHexDigitsRoom);
        char* at = line.data();
        size_t from = 0;
        for (const size_t end : ends) {
            at = AppendHexDigits(at, quoted.data() + from, end - from);
            from = end;
            *at++ = ',';
        }
        at[-1] = '\n';
        hash.Add(line.data(), size);
    }
};

// The order of two keys as SQLite's binary collation has it, NULL first.
int CompareKeys(bool nullA, std::string_view a, bool nullB, std::string_view b)
{
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    return a.compare(b);
}

int CompareKeys(const struct_canonical_row& a, const struct_canonical_row& b)
{
    return CompareKeys(a.null_key, a.key, b.null_key, b.key);
}

// Whether the cursor's current row is `row`, compared where it stands.
bool SameRow(const struct_canonical_row& row, CCheckCursor& cursor)
{
    for (int i = 0; i < kColumns; ++i) {
        if (!cursor.QuotedIs(i, row.Column(i)))
            return false;
    }
    return true;
}

QString Utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString KeyText(const struct_canonical_row& row)
{
    return row.null_key ? QStringLiteral("NULL") : Utf8Text(row.key);
}

// "column: <expected> expected, <found> found" for each column that differs,
// the values as quote() writes them.
QString ColumnDifferences(const struct_canonical_row& expected, const struct_canonical_row& found)
{
    QStringList parts;
    for (int i = 1; i < kColumns; ++i) {
        const std::string_view want = expected.Column(i);
        const std::string_view have = found.Column(i);
        if (want != have)
            parts.append(QLatin1StringView(kCanonicalColumns[i]) + QStringLiteral(": ") + Utf8Text(want) +
                         QStringLiteral(" expected, ") + Utf8Text(have) + QStringLiteral(" found"));
    }
    return parts.join(QStringLiteral("; "));
}

// The source column of that name, compared without regard to case (the last
// of several, as a row's reading keeps the last), as an SQL operand; NULL
// when the table has none.
QString SourceColumn(const QStringList& columns, const char* name)
{
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        if (columns.at(i).compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return SqlIdentifier(columns.at(i));
    }
    return QStringLiteral("NULL");
}

// The expected columns k, d, r, s, i, so, st, su of a source history table's rows.
QString HistoryColumns(const QStringList& columns, int colInterval)
{
    const QString interval = SourceColumn(columns, "his_recordinterval");
    return QStringLiteral("check_time(%1) as k, check_pairs(%2, %3) as d, %4 as r, 0 as s, %5 as i, "
                          "NULL as so, NULL as st, NULL as su")
        .arg(SourceColumn(columns, "his_time"),
             SourceColumn(columns, "his_chan"),
             SourceColumn(columns, "his_data"),
             CheckTextOf(SourceColumn(columns, "his_reason")),
             interval == QStringLiteral("NULL") ? QString::number(colInterval) : CheckIntOf(interval));
}

// The same for a source alarm table: the time as it stands, status 1, the
// device's interval and the solve columns.
QString AlarmColumns(const QStringList& columns, int colInterval)
{
    return QStringLiteral("%1 as k, check_pairs(%2, %3) as d, %4 as r, 1 as s, %5 as i, %6 as so, %7 as st, %8 as su")
        .arg(CheckTextOf(SourceColumn(columns, "coll_time")),
             SourceColumn(columns, "coll_chan"),
             SourceColumn(columns, "coll_data"),
             CheckTextOf(SourceColumn(columns, "coll_reason")),
             QString::number(colInterval),
             CheckTextOf(SourceColumn(columns, "coll_solve")),
             CheckTextOf(SourceColumn(columns, "coll_solve_time")),
             CheckTextOf(SourceColumn(columns, "coll_solve_user")));
}

QString CanonicalSelect(const QString& from)
{
    return QStringLiteral("select k, d, r, s, i, so, st, su from (") + from + QStringLiteral(")");
}

// The expected columns of one source table and the table, as "src"."name";
// an empty table: the source has none.
struct struct_source_part
{
    QString columns;
    QString table;

    QString Select(const QString& extra = QString()) const
    {
        return QStringLiteral("select ") + columns + extra + QStringLiteral(" from ") + table;
    }
};

// The expected rows of a device, in key order. Usually each source table is
// already in time order, and its rows are read as they stand and merged (an
// alarm row replaces a history row of the same time); a table that is not in
// order is read again sorted, the last row of each time kept.
class CExpectedRows
{
public:
    CExpectedRows(CCheckConnection& db,
                  const struct_source_part& history,
                  const struct_source_part& alarms,
                  bool sorted)
    {
        if (sorted) {
            QStringList parts;
            if (!history.table.isEmpty())
                parts.append(history.Select(QStringLiteral(", 0 as kind, rowid as rid")));
            if (!alarms.table.isEmpty())
                parts.append(alarms.Select(QStringLiteral(", 1 as kind, rowid as rid")));
            m_pSorted = db.Query(CanonicalSelect(QStringLiteral("select k, d, r, s, i, so, st, su from (select *, "
                                                                "row_number() over (partition by k order by kind desc, "
                                                                "rid desc) as rn from (") +
                                                 parts.join(QStringLiteral(" union all ")) +
                                                 QStringLiteral(")) where rn = 1 and k is not null order by k")),
                                 m_strError);
            m_bOk = m_pSorted != nullptr;
            return;
        }
        if (!history.table.isEmpty())
            m_history.cursor =
                db.Query(CanonicalSelect(history.Select() + QStringLiteral(" order by rowid")), m_strError);
        if (m_strError.isEmpty() && !alarms.table.isEmpty())
            m_alarms.cursor =
                db.Query(CanonicalSelect(alarms.Select() + QStringLiteral(" order by rowid")), m_strError);
        m_bOk = m_strError.isEmpty();
        if (m_bOk) {
            AdvanceHistory();
            AdvanceAlarm();
        }
    }

    bool Ok() const { return m_bOk; }
    const QString& Error() const { return m_strError; }
    bool InOrder() const { return m_bInOrder; }
    qint64 InvalidTimes() const { return m_nInvalid; }

    // The next expected row, valid until the next call; nullptr at the end,
    // on a failure (Error) or when a table turned out not to be in order
    // (InOrder).
    const struct_canonical_row* Next()
    {
        if (m_pSorted) {
            if (!m_pSorted->Next()) {
                Finish(*m_pSorted);
                return nullptr;
            }
            m_sortedRow.Read(*m_pSorted);
            return &m_sortedRow;
        }
        if (!m_bInOrder || !m_bOk || (!m_history.has && !m_alarms.has))
            return nullptr;
        const int order = !m_history.has  ? 1
                          : !m_alarms.has ? -1
                                          : CompareKeys(m_history.Current(), m_alarms.Current());
        const struct_canonical_row* row = nullptr;
        if (order < 0) {
            row = &m_history.Current();
            AdvanceHistory();
        } else {
            // A history row of the alarm's time was replaced by it.
            if (order == 0)
                AdvanceHistory();
            row = &m_alarms.Current();
            AdvanceAlarm();
        }
        return m_bOk && m_bInOrder ? row : nullptr;
    }

private:
    // One source table read in its own order. Its current row and the one
    // before it are two buffers taken in turn, so that no row is copied: a
    // row handed out stays as it is until the next but one is read.
    struct struct_table_stream
    {
        std::unique_ptr<CCheckCursor> cursor;
        std::array<struct_canonical_row, 2> rows;
        size_t at = 0;   // rows[at] is the current row
        qint64 read = 0; // rows taken
        bool has = false;

        const struct_canonical_row& Current() const { return rows[at]; }
    };

    void Finish(CCheckCursor& cursor)
    {
        m_strError = cursor.Error();
        m_bOk = m_strError.isEmpty();
    }

    void AdvanceHistory()
    {
        if (!m_history.cursor) {
            m_history.has = false;
            return;
        }
        while ((m_history.has = m_history.cursor->Next())) {
            if (m_history.cursor->IsNull(0)) {
                ++m_nInvalid; // no time: not imported
                continue;
            }
            Take(m_history);
            return;
        }
        Finish(*m_history.cursor);
    }

    void AdvanceAlarm()
    {
        if (!m_alarms.cursor) {
            m_alarms.has = false;
            return;
        }
        if ((m_alarms.has = m_alarms.cursor->Next()))
            Take(m_alarms);
        else
            Finish(*m_alarms.cursor);
    }

    // Reads the cursor's row into the stream's other buffer; a key not above
    // the one before it means the table is not in order.
    void Take(struct_table_stream& stream)
    {
        const struct_canonical_row& before = stream.rows[stream.at];
        stream.at ^= 1;
        struct_canonical_row& row = stream.rows[stream.at];
        row.Read(*stream.cursor);
        if (stream.read++ > 0 && CompareKeys(before, row) >= 0)
            m_bInOrder = false;
    }

    struct_table_stream m_history;
    struct_table_stream m_alarms;
    std::unique_ptr<CCheckCursor> m_pSorted;
    struct_canonical_row m_sortedRow;
    bool m_bInOrder = true;
    bool m_bOk = false;
    qint64 m_nInvalid = 0;
    QString m_strError;
};

enum class CompareEnd
{
    Done,
    NotInOrder,
    Failed,
};

// Compares the expected rows of one device with its device history table,
// both in key order.
CompareEnd CompareHistory(CCheckConnection& db,
                          const struct_source_part& history,
                          const struct_source_part& alarms,
                          const QString& table,
                          bool sorted,
                          struct_table_check& check,
                          QString& error)
{
    check = struct_table_check{};
    check.kind = QStringLiteral("history");
    check.table = table;
    CExpectedRows expected(db, history, alarms, sorted);
    if (!expected.Ok()) {
        error = expected.Error();
        return CompareEnd::Failed;
    }
    std::unique_ptr<CCheckCursor> target;
    if (db.HasTable(kHistory, table)) {
        target = db.Query(
            QStringLiteral("select ") +
                QStringList(std::begin(kCanonicalColumns), std::end(kCanonicalColumns)).join(QStringLiteral(", ")) +
                QStringLiteral(" from ") + kHistory + QLatin1Char('.') + SqlIdentifier(table) +
                QStringLiteral(" order by time collate binary;"),
            error);
        if (!target)
            return CompareEnd::Failed;
    }
    // While the two streams agree row for row their encodings are one: the
    // target's hash starts as a copy of the expected one's where they part.
    CSha256Stream expectedHash;
    CSha256Stream targetHash;
    bool apart = false;
    std::string line;
    const struct_canonical_row* e = expected.Next();
    // The target's row is compared where it stands; it is read out only
    // where it differs or the two digests have parted.
    struct_canonical_row t;
    bool hasT = target && target->Next();
    while (e || hasT) {
        const int order = !e ? 1 : !hasT ? -1 : CompareKeys(e->null_key, e->key, target->IsNull(0), target->Text(0));
        const bool same = order == 0 && SameRow(*e, *target);
        if (!same && !apart) {
            targetHash = expectedHash;
            apart = true;
        }
        if (order >= 0 && apart)
            t.Read(*target);
        if (order <= 0) {
            ++check.expected;
            e->Hash(expectedHash, line);
        }
        if (order >= 0) {
            ++check.target;
            if (apart)
                t.Hash(targetHash, line);
        }
        if (order < 0) {
            ++check.missing;
            check.NoteDifference(KeyText(*e), QStringLiteral("missing from the target"));
        } else if (order > 0) {
            ++check.extra;
            check.NoteDifference(KeyText(t), QStringLiteral("in the target, not from the source"));
        } else {
            ++check.compared;
            if (!same) {
                ++check.different;
                check.NoteDifference(KeyText(*e), ColumnDifferences(*e, t));
            }
        }
        if (order <= 0)
            e = expected.Next();
        if (order >= 0)
            hasT = target->Next();
    }
    if (!expected.InOrder())
        return CompareEnd::NotInOrder;
    if (!expected.Error().isEmpty() || (target && !target->Error().isEmpty())) {
        error = !expected.Error().isEmpty() ? expected.Error() : target->Error();
        return CompareEnd::Failed;
    }
    check.invalid_times = expected.InvalidTimes();
    if (sorted && !history.table.isEmpty())
        check.invalid_times = db.Number(QStringLiteral("select count(*) from (") + history.Select() +
                                            QStringLiteral(") where k is null;"),
                                        0,
                                        error);
    check.expected_sha256 = expectedHash.HexDigest();
    check.target_sha256 = apart ? targetHash.HexDigest() : check.expected_sha256;
    return CompareEnd::Done;
}

QString HistoryTableOf(const QString& tag, QChar prefix)
{
    QString name = tag;
    return prefix + name.replace(QLatin1Char('-'), QLatin1Char('i'))
                        .replace(QLatin1Char(':'), QLatin1Char('s'))
                        .replace(QLatin1Char('.'), QLatin1Char('t'));
}

bool CheckDeviceHistory(CCheckConnection& db,
                        const struct_checked_device& device,
                        struct_table_check& check,
                        QString& error)
{
    const QString historyTable = HistoryTableOf(device.tag, QLatin1Char('h'));
    const QString alarmTable = HistoryTableOf(device.tag, QLatin1Char('w'));
    const auto part = [&](const QString& table, auto columnsOf) {
        if (!db.HasTable(kSource, table))
            return struct_source_part{};
        return struct_source_part{columnsOf(db.Columns(kSource, table), device.col_interval),
                                  kSource + QLatin1Char('.') + SqlIdentifier(table)};
    };
    const struct_source_part history = part(historyTable, HistoryColumns);
    const struct_source_part alarms = part(alarmTable, AlarmColumns);
    CompareEnd end = CompareHistory(db, history, alarms, historyTable, false, check, error);
    if (end == CompareEnd::NotInOrder)
        end = CompareHistory(db, history, alarms, historyTable, true, check, error);
    check.tag = device.tag;
    return end == CompareEnd::Done;
}

// The result text the rules give: the device import's notes, the rows left
// out for their time (127) and the devices whose tables were imported (124,
// or 125), compared line by line with the run's.
struct_table_check CheckResultText(const std::vector<struct_checked_device>& devices,
                                   const std::vector<struct_table_check>& tables,
                                   const QString& notes,
                                   const QString& resultText)
{
    QString skipped;
    QString imported;
    for (const struct_checked_device& device : devices) {
        const auto check = std::find_if(tables.begin(), tables.end(), [&](const struct_table_check& t) {
            return t.kind == QLatin1String("history") && t.tag == device.tag;
        });
        if (check == tables.end())
            continue;
        if (check->invalid_times > 0)
            skipped += (skipped.isEmpty() ? QString() : QStringLiteral(", ")) + device.tag +
                       QStringLiteral("(%1)").arg(check->invalid_times);
        imported += (imported.isEmpty() ? QString() : QStringLiteral(", ")) + device.tag;
    }
    QString expected = notes;
    if (!skipped.isEmpty())
        expected += FormatMessage(127, {skipped}) + QStringLiteral("\r\n");
    expected += (imported.isEmpty() ? LoadMessageText(125) : FormatMessage(124, {imported})) + QStringLiteral("\r\n");

    struct_table_check check;
    check.kind = QStringLiteral("notes");
    check.table = QStringLiteral("result text");
    const QStringList want = expected.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList have = resultText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    check.expected = want.size();
    check.target = have.size();
    for (qsizetype i = 0; i < std::max(want.size(), have.size()); ++i) {
        if (i < want.size() && i < have.size() && want.at(i) == have.at(i)) {
            ++check.compared;
            continue;
        }
        if (i >= have.size())
            ++check.missing;
        else if (i >= want.size())
            ++check.extra;
        else
            ++check.different;
        check.NoteDifference(QStringLiteral("line %1").arg(i + 1),
                             (i < want.size() ? want.at(i) : QStringLiteral("(none)")) + QStringLiteral(" expected, ") +
                                 (i < have.size() ? have.at(i) : QStringLiteral("(none)")) + QStringLiteral(" found"));
    }
    return check;
}

// One of the files a check attaches.
struct struct_checked_file
{
    QString path;
    QString schema;
};

bool AttachAll(CCheckConnection& db, const std::vector<struct_checked_file>& files, QString& error)
{
    if (!db.Open(error))
        return false;
    for (const struct_checked_file& file : files) {
        if (!db.Attach(file.path, file.schema, error)) {
            error = QDir::toNativeSeparators(file.path) + QStringLiteral(": ") + error;
            return false;
        }
    }
    return true;
}

// Checks the device history tables of `devices` on a few threads, each with
// a connection of its own; the results keep the devices' order. False with
// the first failure in `error`.
bool CheckHistoryTables(const std::vector<struct_checked_file>& files,
                        const std::vector<struct_checked_device>& devices,
                        const VerifyProgress& progress,
                        std::vector<struct_table_check>& tables,
                        QString& error)
{
    std::vector<struct_table_check> checks(devices.size());
    std::atomic<size_t> next{0};
    std::mutex lock; // around progress and the first error
    int done = 0;
    const auto work = [&] {
        CCheckConnection db;
        QString failure;
        if (!AttachAll(db, files, failure)) {
            const std::lock_guard<std::mutex> guard(lock);
            if (error.isEmpty())
                error = failure;
            return;
        }
        for (size_t i = next++; i < devices.size(); i = next++) {
            if (!CheckDeviceHistory(db, devices[i], checks[i], failure)) {
                const std::lock_guard<std::mutex> guard(lock);
                if (error.isEmpty())
                    error = HistoryTableOf(devices[i].tag, QLatin1Char('h')) + QStringLiteral(": ") + failure;
                next = devices.size();
                return;
            }
            const std::lock_guard<std::mutex> guard(lock);
            if (progress)
                progress(++done, static_cast<int>(devices.size()), devices[i].tag);
        }
    };
    const size_t threads = std::min<size_t>(
        static_cast<size_t>(std::clamp(QThread::idealThreadCount(), 1, kMostCheckThreads)), devices.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads; ++i)
        workers.emplace_back(work);
    if (threads > 0)
        work();
    for (std::thread& worker : workers)
        worker.join();
    if (!error.isEmpty())
        return false;
    tables.insert(tables.end(), checks.begin(), checks.end());
    return true;
}
} // namespace

QString CanonicalRowsSql(const QString& table)
{
    QStringList columns;
    for (const char* column : kCanonicalColumns)
        columns.append(QStringLiteral("hex(quote(%1))").arg(QLatin1StringView(column)));
    return QStringLiteral("select ") + columns.join(QStringLiteral("||','||")) + QStringLiteral(" from ") +
           SqlIdentifier(table) + QStringLiteral(" order by time collate binary;");
}

namespace
{
qint64 Total(const std::vector<struct_table_check>& tables, qint64 struct_table_check::*figure)
{
    qint64 rows = 0;
    for (const struct_table_check& table : tables)
        rows += table.*figure;
    return rows;
}
} // namespace

void struct_table_check::NoteDifference(const QString& key, const QString& what)
{
    if (!first_key.isEmpty() || !first_difference.isEmpty())
        return;
    first_key = key;
    first_difference = what;
}

qint64 VerificationResult::RowsCompared() const
{
    return Total(tables, &struct_table_check::expected);
}

qint64 VerificationResult::RowsMissing() const
{
    return Total(tables, &struct_table_check::missing);
}

qint64 VerificationResult::RowsDifferent() const
{
    return Total(tables, &struct_table_check::different);
}

qint64 VerificationResult::RowsExtra() const
{
    return Total(tables, &struct_table_check::extra);
}

int VerificationResult::TablesDiffering() const
{
    int count = 0;
    for (const struct_table_check& table : tables)
        count += table.Differs() ? 1 : 0;
    return count;
}

bool VerificationResult::Verified() const
{
    return ran && TablesDiffering() == 0;
}

VerificationResult VerifyMigration(const QString& source,
                                   const QString& targetDir,
                                   const VerifyProgress& progress,
                                   const struct_run_account* run)
{
    VerificationResult result;
    result.started = CurrentLocalTime();
    QElapsedTimer elapsed;
    elapsed.start();
    CCheckConnection db;
    QString error;
    const auto fail = [&](const QString& what) {
        result.error = what;
        result.seconds = elapsed.nsecsElapsed() / 1e9;
        return result;
    };
    const std::vector<struct_checked_file> files{{source, kSource},
                                                 {TargetConfigPath(targetDir), QStringLiteral("cfg")},
                                                 {TargetHistoryPath(targetDir), kHistory}};
    if (!AttachAll(db, files, error))
        return fail(error);
    QStringList missing;
    for (const char* table : {"ChannelInfo", "machinfo", "warehouse"}) {
        if (!db.HasTable(kSource, QLatin1StringView(table)))
            missing.append(QLatin1StringView(table));
    }
    std::vector<struct_checked_device> devices;
    QString notes;
    if (missing.isEmpty()) {
        if (!CheckConfiguration(db, run ? &run->existing : nullptr, result.tables, devices, notes, error))
            return fail(error);
    } else if (missing.size() == 3) {
        if (!TargetDevices(db, devices, error))
            return fail(error);
    } else {
        return fail(QStringLiteral("the source has no table %1, so no migration imports from it").arg(missing.first()));
    }
    // A device listed twice imports its tables twice; the second pass, with
    // its interval, is what stays.
    std::vector<struct_checked_device> unique;
    for (const struct_checked_device& device : devices) {
        auto same = std::find_if(
            unique.begin(), unique.end(), [&](const struct_checked_device& u) { return u.tag == device.tag; });
        if (same == unique.end())
            unique.push_back(device);
        else
            same->col_interval = device.col_interval;
    }
    std::vector<struct_checked_device> checked;
    for (const struct_checked_device& device : unique) {
        if (db.HasTable(kSource, HistoryTableOf(device.tag, QLatin1Char('h'))) ||
            db.HasTable(kSource, HistoryTableOf(device.tag, QLatin1Char('w'))))
            checked.push_back(device);
    }
    if (!CheckHistoryTables(files, checked, progress, result.tables, error))
        return fail(error);
    if (run)
        result.tables.push_back(CheckResultText(devices, result.tables, notes, run->result_text));
    result.ran = true;
    result.seconds = elapsed.nsecsElapsed() / 1e9;
    return result;
}

QString VerificationText(const VerificationResult& result)
{
    if (!result.ran)
        return QStringLiteral("cannot verify: ") + result.error + QLatin1Char('\n');
    QString text;
    for (const struct_table_check& table : result.tables) {
        if (!table.Differs())
            continue;
        text += QStringLiteral("%1 %2: %3 missing, %4 different, %5 not from the source; first at %6: %7\n")
                    .arg(table.kind, table.table)
                    .arg(table.missing)
                    .arg(table.different)
                    .arg(table.extra)
                    .arg(table.first_key, table.first_difference);
    }
    text +=
        QStringLiteral("%1: %2 tables checked, %3 rows compared, %4 missing, %5 different, %6 not from the source\n")
            .arg(result.Verified() ? QStringLiteral("verified") : QStringLiteral("differences"))
            .arg(result.tables.size())
            .arg(result.RowsCompared())
            .arg(result.RowsMissing())
            .arg(result.RowsDifferent())
            .arg(result.RowsExtra());
    return text;
}

QString VerificationResultLine(const VerificationResult& result)
{
    if (!result.ran)
        return QStringLiteral("无法校验：") + result.error;
    if (result.Verified())
        return QStringLiteral("校验通过：%1 张表、%2 条记录与源数据一致")
            .arg(result.tables.size())
            .arg(result.RowsCompared());
    QStringList tables;
    for (const struct_table_check& table : result.tables) {
        if (table.Differs())
            tables.append(table.table);
    }
    return QStringLiteral("校验发现差异：%1 张表（%2）中缺少 %3 条、不同 %4 条、非源数据 %5 条")
        .arg(tables.size())
        .arg(tables.join(QStringLiteral("、")))
        .arg(result.RowsMissing())
        .arg(result.RowsDifferent())
        .arg(result.RowsExtra());
}
