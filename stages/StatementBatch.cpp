#include "stages/StatementBatch.h"

#include "db/Utf8.h"

#include <algorithm>
#include <atomic>

namespace
{
// The row bound set by a test; 0: the shipped bounds.
std::atomic<int> g_nTestBatchRows{0};

// Code units of `utf8` (valid UTF-8) as an SQL string literal: the quotes
// around it and every quote inside it doubled. A four-byte sequence is two
// UTF-16 code units, every other sequence one.
qsizetype LiteralChars(std::string_view utf8)
{
    qsizetype units = 2;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0) + (c == '\'');
    }
    return units;
}

// Room for the text values of a batch is taken in chunks of this size (or of
// one value, when it is larger).
constexpr size_t kChunkBytes = 256 * 1024;

// Copies `text` into the batch's chunks; where it went.
const char* StoreText(struct_prepared_batch& batch, std::string_view text)
{
    std::string* chunk = batch.text_chunks.empty() ? nullptr : &batch.text_chunks[batch.chunk];
    if (!chunk || chunk->capacity() - chunk->size() < text.size()) {
        if (chunk)
            ++batch.chunk;
        if (batch.chunk == batch.text_chunks.size())
            batch.text_chunks.emplace_back();
        chunk = &batch.text_chunks[batch.chunk];
        // Reserved before the first byte: a chunk's bytes never move, not
        // even when the list of chunks grows.
        chunk->reserve(std::max(kChunkBytes, text.size()));
    }
    const char* const at = chunk->data() + chunk->size();
    chunk->append(text);
    batch.text_bytes += static_cast<qsizetype>(text.size());
    return at;
}

qsizetype DecimalChars(qint64 value)
{
    qsizetype chars = value < 0 ? 2 : 1;
    for (quint64 rest = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value); rest >= 10;
         rest /= 10)
        ++chars;
    return chars;
}
} // namespace

bool ExecuteBatch(CDBOperator& db, QString& pending)
{
    if (pending.isEmpty())
        return true;
    db.SetAutoTrans(1);
    const bool ok = db.Execute(pending) != -1;
    pending.clear();
    return ok;
}

bool ExecuteBatchIfFull(CDBOperator& db, QString& pending)
{
    return pending.size() < kBatchLimit || ExecuteBatch(db, pending);
}

void InitPreparedBatch(struct_prepared_batch& batch, const QString& head, int columns)
{
    const QLatin1StringView values("values (");
    Q_ASSERT(head.endsWith(values));
    batch.streamed_sql = head.chopped(values.size()) + StreamedRowsSelect(columns) + QLatin1Char(';');
    batch.columns = columns;
    // The commas between the values and the closing ");".
    batch.fixed_chars = head.size() + (columns - 1) + 2;
    batch.values.reserve(static_cast<size_t>(kPreparedBatchRows) * static_cast<size_t>(columns));
    ClearPreparedBatch(batch);
}

void AddBatchText(struct_prepared_batch& batch, std::string_view utf8)
{
    struct_bound_value value;
    value.text = StoreText(batch, utf8);
    value.size = static_cast<int>(utf8.size());
    batch.values.push_back(value);
    // Past the limit the size no longer matters.
    if (batch.statement_chars < kBatchLimit)
        batch.statement_chars += LiteralChars(utf8);
}

void AddBatchSourceText(struct_prepared_batch& batch, const char* text)
{
    AddBatchText(batch, SameAsUtf16RoundTrip(text, batch.converted));
}

void AddBatchNumber(struct_prepared_batch& batch, qint64 value)
{
    struct_bound_value entry;
    entry.number = value;
    batch.values.push_back(entry);
    if (batch.statement_chars < kBatchLimit)
        batch.statement_chars += DecimalChars(value);
}

void SetPreparedBatchRowsForTests(int rows)
{
    g_nTestBatchRows = std::max(rows, 0);
}

int PreparedBatchRowsForTests()
{
    return g_nTestBatchRows;
}

bool EndBatchRow(struct_prepared_batch& batch)
{
    Q_ASSERT(batch.values.size() % static_cast<size_t>(batch.columns) == 0);
    if (batch.rows++ == 0)
        batch.started = std::chrono::steady_clock::now();
    if (const int testRows = g_nTestBatchRows; testRows > 0)
        return batch.rows >= testRows;
    if (batch.statement_chars < kBatchLimit)
        batch.statement_chars += batch.fixed_chars;
    if (batch.statement_chars < kBatchLimit)
        return false;
    if (batch.rows >= kPreparedBatchRows || batch.text_bytes >= kPreparedBatchBytes)
        return true;
    // The clock is read every 64 rows: a row is a few microseconds.
    return (batch.rows & 63) == 0 && std::chrono::steady_clock::now() - batch.started >= kPreparedBatchTime;
}

int TakeBatchRows(struct_prepared_batch& batch,
                  std::vector<struct_bound_value>& values,
                  std::vector<std::string>& texts)
{
    values.clear();
    values.swap(batch.values);
    for (std::string& chunk : texts)
        chunk.clear();
    texts.swap(batch.text_chunks);
    batch.chunk = 0;
    return static_cast<int>(values.size() / static_cast<size_t>(batch.columns));
}

void ClearPreparedBatch(struct_prepared_batch& batch)
{
    batch.rows = 0;
    batch.statement_chars = 0;
    batch.values.clear();
    for (std::string& chunk : batch.text_chunks) {
        chunk.clear();
        // One value's chunk much larger than the rest is not kept. Its
        // successor gets room of its own at once: an empty string keeps a few
        // bytes inside the object, which moves when the list of chunks grows.
        if (chunk.capacity() > 2 * kChunkBytes) {
            std::string smaller;
            smaller.reserve(kChunkBytes);
            smaller.swap(chunk);
        }
    }
    batch.chunk = 0;
    batch.text_bytes = 0;
}
