#include "stages/HistoryTransfer.h"

#include "db/DBOperator.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "stages/HistoryTime.h"
#include "stages/StatementBatch.h"
#include "stages/TextConvert.h"

#include <cstring>
#include <string_view>

namespace
{
// Value slots of a history row in struct_history_work::values.
enum HistorySlot
{
    kHisTime,
    kHisInterval,
    kHisReason,
    kHisData,
    kHisChan,
};
constexpr const char* kHistoryColumns[] = {"his_time", "his_recordinterval", "his_reason", "his_data", "his_chan"};

// Value slots of an alarm row.
enum AlarmSlot
{
    kCollTime,
    kCollData,
    kCollChan,
    kCollReason,
    kCollSolve,
    kCollSolveTime,
    kCollSolveUser,
};
constexpr const char* kAlarmColumns[] = {
    "coll_time", "coll_data", "coll_chan", "coll_reason", "coll_solve", "coll_solve_time", "coll_solve_user"};

// Makes `out` the UTF-16 form of a UTF-8 value (nullptr: empty). An ASCII
// value (numbers, channel lists, most names) is widened into the buffer the
// previous row left, without an allocation.
void AssignUtf8(QString& out, const char* text)
{
    // resize keeps the capacity, clear would free it.
    out.resize(0);
    if (!text)
        return;
    const char* end = text;
    for (; *end; ++end) {
        if (static_cast<unsigned char>(*end) >= 0x80) {
            out = FromUtf8(text);
            return;
        }
    }
    out.append(QLatin1StringView(text, end - text));
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The slot of a column name among `wanted` (lower-case ASCII), compared
// without regard to case; -1 for a column that is not read.
template <size_t N> int ColumnSlot(const char* name, const char* const (&wanted)[N])
{
    if (!name)
        return -1;
    size_t length = 0;
    for (; name[length]; ++length) {
        if (static_cast<unsigned char>(name[length]) >= 0x80) {
            // Case folding can turn a non-ASCII letter into an ASCII one.
            const QString text = FromUtf8(name);
            for (size_t slot = 0; slot < N; ++slot) {
                if (text.compare(QLatin1StringView(wanted[slot]), Qt::CaseInsensitive) == 0)
                    return static_cast<int>(slot);
            }
            return -1;
        }
    }
    for (size_t slot = 0; slot < N; ++slot) {
        const char* w = wanted[slot];
        size_t i = 0;
        while (i < length && w[i] && LowerAscii(name[i]) == w[i])
            ++i;
        if (i == length && !w[i])
            return static_cast<int>(slot);
    }
    return -1;
}

// Finds the columns of `wanted` in a row: `found` gets each one's value
// (nullptr for a missing column or an absent value). Returns the slots whose
// column the row has, one bit each. Every row of a query has the same column
// names, so the slots are matched once and kept in `known` for as long as the
// names stay the same.
template <size_t N>
unsigned FindColumns(int columns,
                     char** values,
                     char** names,
                     const char* const (&wanted)[N],
                     struct_column_slots& known,
                     const char* (&found)[N])
{
    bool same = known.names.size() == static_cast<size_t>(columns);
    for (int column = 0; same && column < columns; ++column)
        same = std::strcmp(known.names[column].c_str(), names[column] ? names[column] : "") == 0;
    if (!same) {
        known.names.assign(columns, std::string());
        known.value_slots.assign(columns, -1);
        for (int column = 0; column < columns; ++column) {
            if (names[column])
                known.names[column] = names[column];
            known.value_slots[column] = ColumnSlot(names[column], wanted);
        }
    }
    std::fill(std::begin(found), std::end(found), nullptr);
    unsigned present = 0;
    for (int column = 0; column < columns; ++column) {
        const int slot = known.value_slots[column];
        if (slot < 0)
            continue;
        found[slot] = values[column];
        present |= 1u << slot;
    }
    return present;
}

// The pieces of a ";"-separated UTF-8 text in order, empty pieces dropped,
// as Split gives them, without making a list. A ";" byte is never part of a
// longer UTF-8 sequence, so the pieces are those of the UTF-16 text.
class CPieceReader
{
public:
    explicit CPieceReader(std::string_view text) : m_strText(text) {}

    bool Next(std::string_view& piece)
    {
        while (m_nAt < m_strText.size() && m_strText[m_nAt] == ';')
            ++m_nAt;
        const size_t from = m_nAt;
        while (m_nAt < m_strText.size() && m_strText[m_nAt] != ';')
            ++m_nAt;
        piece = m_strText.substr(from, m_nAt - from);
        return m_nAt > from;
    }

private:
    std::string_view m_strText;
    size_t m_nAt = 0;
};

// The channel data text of two valid UTF-8 texts: channel piece j and value
// piece j as "chan:value", joined by ";". A channel without a value piece
// gets no pair.
void MakeChannelData(std::string_view channels, std::string_view values, std::string& out)
{
    out.clear();
    CPieceReader channelPieces(channels);
    CPieceReader valuePieces(values);
    std::string_view channel;
    std::string_view value;
    while (channelPieces.Next(channel) && valuePieces.Next(value)) {
        if (!out.empty())
            out += ';';
        out += channel;
        out += ':';
        out += value;
    }
}

// Adds the channel data text of a row's channel numbers and values.
void AddChannelData(struct_history_work& work, struct_prepared_batch& batch, const char* channels, const char* values)
{
    MakeChannelData(SameAsUtf16RoundTrip(channels, work.channel_buffer),
                    SameAsUtf16RoundTrip(values, work.value_buffer),
                    work.channel_data);
    AddBatchText(batch, work.channel_data);
}

// "replace into <device history table> (<columns>) values (".
QString StatementHead(const QString& tag, const char* columns)
{
    return QStringLiteral("replace into ") + SqlIdentifier(MakeHistoryTableName(tag, HistoryTableKind::History)) +
           QStringLiteral(" (") + QLatin1StringView(columns) + QStringLiteral(") values (");
}

// Ends a row and hands it on, with whether the batch is full.
int FinishRow(struct_history_work& work, struct_prepared_batch& batch)
{
    const bool full = EndBatchRow(batch);
    return work.row_sink->RowEnded(batch, full) ? 0 : -1;
}
} // namespace

QString MakeHistoryTableName(const QString& tag, HistoryTableKind kind)
{
    QString name = tag;
    name.replace(QLatin1Char('-'), QLatin1Char('i'));
    name.replace(QLatin1Char(':'), QLatin1Char('s'));
    name.replace(QLatin1Char('.'), QLatin1Char('t'));
    return (kind == HistoryTableKind::History ? QLatin1Char('h') : QLatin1Char('w')) + name;
}

int TransferHistoryRow(void* context, int columns, char** values, char** names)
{
    auto& work = *static_cast<struct_history_work*>(context);
    const char* found[std::size(kHistoryColumns)];
    const unsigned present = FindColumns(columns, values, names, kHistoryColumns, work.column_slots, found);
    struct_time_text time;
    if (!ConvertHistoryTime(found[kHisTime], time)) {
        // A row without a time cannot have a key in the target: it is left
        // out and told once per table by the history import.
        if (work.skipped_rows++ == 0)
            work.first_skipped_time = FromUtf8(found[kHisTime]);
        return 0;
    }
    int interval = work.col_interval;
    if (present & (1u << kHisInterval)) {
        AssignUtf8(work.interval_text, found[kHisInterval]);
        interval = TextToInt(work.interval_text);
    }
    struct_prepared_batch& batch = work.history_rows;
    if (batch.columns == 0)
        InitPreparedBatch(batch, StatementHead(work.tag, "time,data,reason,status,his_interval"), 5);

    AddBatchText(batch, time.View());
    AddChannelData(work, batch, found[kHisChan], found[kHisData]);
    AddBatchSourceText(batch, found[kHisReason]);
    AddBatchNumber(batch, 0);
    AddBatchNumber(batch, interval);
    return FinishRow(work, batch);
}

int TransferAlarmRow(void* context, int columns, char** values, char** names)
{
    auto& work = *static_cast<struct_history_work*>(context);
    const char* found[std::size(kAlarmColumns)];
    FindColumns(columns, values, names, kAlarmColumns, work.column_slots, found);
    struct_prepared_batch& batch = work.alarm_rows;
    if (batch.columns == 0)
        InitPreparedBatch(
            batch, StatementHead(work.tag, "time,data,status,his_interval,reason,solve,solve_time,solve_user"), 8);

    AddBatchSourceText(batch, found[kCollTime]);
    AddChannelData(work, batch, found[kCollChan], found[kCollData]);
    AddBatchNumber(batch, 1);
    AddBatchNumber(batch, work.col_interval);
    for (const AlarmSlot slot : {kCollReason, kCollSolve, kCollSolveTime, kCollSolveUser})
        AddBatchSourceText(batch, found[slot]);
    return FinishRow(work, batch);
}
