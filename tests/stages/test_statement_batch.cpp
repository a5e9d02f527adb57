#include "stages/StatementBatch.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QString>

namespace
{
const QString kHead = QStringLiteral("replace into \"h01i02\" (time,data,his_interval) values (");

std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A row's size counts as the statement text that a row would be written as
// on its own, with SqlLiteral's quoting and UTF-16 code units.
TEST(PreparedBatchTest, ARowCountsAsItsOwnStatementText)
{
    struct Case
    {
        const char* text;
        qint64 number;
    };
    const Case cases[] = {
        {"", 0},
        {"2019-03-05 08:07:00", 300},
        {"it's 'quoted'", -2147483648LL},
        {"定时记录", 7},
        {"\xF0\x9F\x8C\xA1 25.1", 1234567890123LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        struct_prepared_batch batch;
        InitPreparedBatch(batch, kHead, 3);
        EXPECT_EQ(
            batch.streamed_sql,
            QStringLiteral("replace into \"h01i02\" (time,data,his_interval) select c0,c1,c2 from carrowick_rows;"));
        const QString text = QString::fromUtf8(c.text);
        AddBatchText(batch, c.text);
        AddBatchSourceText(batch, c.text);
        AddBatchNumber(batch, c.number);
        EXPECT_FALSE(EndBatchRow(batch));
        const QString statement = kHead + SqlLiteral(text) + QLatin1Char(',') + SqlLiteral(text) + QLatin1Char(',') +
                                  QString::number(c.number) + QStringLiteral(");");
        EXPECT_EQ(batch.statement_chars, statement.size());
        EXPECT_EQ(batch.rows, 1);
    }
}

// Source texts reach the batch as FromUtf8 and ToUtf8 convert them: UTF-8 as
// it is, malformed bytes replaced.
TEST(PreparedBatchTest, SourceTextsAreConvertedAsTheUtf16RoundTripDoes)
{
    const char* const texts[] = {"plain", "表 ü", "bad \xC3( \xFF end", "\xED\xA0\x80 surrogate", nullptr};
    struct_prepared_batch batch;
    InitPreparedBatch(batch, kHead, 1);
    for (const char* text : texts) {
        AddBatchSourceText(batch, text);
        EndBatchRow(batch);
    }
    ASSERT_EQ(batch.values.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        const struct_bound_value& value = batch.values[i];
        ASSERT_NE(value.text, nullptr);
        EXPECT_EQ(QByteArray(value.text, value.size), texts[i] ? ToUtf8(FromUtf8(texts[i])) : QByteArray());
    }
}

// Text values stay where they were stored while the batch grows, also past a
// value larger than the room taken for them at a time.
TEST(PreparedBatchTest, StoredTextsStayInPlace)
{
    struct_prepared_batch batch;
    InitPreparedBatch(batch, kHead, 2);
    std::vector<QByteArray> texts;
    for (int row = 0; row < 3000; ++row) {
        texts.push_back(QByteArray(row == 1500 ? 1 << 20 : row % 300, static_cast<char>('a' + row % 26)));
        AddBatchText(batch, View(texts.back()));
        AddBatchNumber(batch, row);
        EndBatchRow(batch);
    }
    ASSERT_EQ(batch.values.size(), 2 * texts.size());
    for (size_t row = 0; row < texts.size(); ++row) {
        EXPECT_EQ(QByteArray(batch.values[2 * row].text, batch.values[2 * row].size), texts[row]);
        EXPECT_EQ(batch.values[2 * row + 1].text, nullptr);
        EXPECT_EQ(batch.values[2 * row + 1].number, static_cast<qint64>(row));
    }
}

// A batch cleared after a value larger than the room taken at a time starts
// again with its texts in room of their own: a text kept inside the chunk's
// object itself would move when the list of chunks grows.
TEST(PreparedBatchTest, TextsStayInPlaceAfterALargeValueIsCleared)
{
    struct_prepared_batch batch;
    InitPreparedBatch(batch, kHead, 1);
    const QByteArray large(1 << 20, 'x');
    AddBatchText(batch, View(large));
    EndBatchRow(batch);
    ClearPreparedBatch(batch);

    const std::vector<QByteArray> texts{QByteArray("ab"), QByteArray("cd"), QByteArray(300 * 1024, 'y')};
    for (const QByteArray& text : texts) {
        AddBatchText(batch, View(text));
        EndBatchRow(batch);
    }
    ASSERT_EQ(batch.values.size(), texts.size());
    for (size_t row = 0; row < texts.size(); ++row) {
        const char* const at = batch.values[row].text;
        const bool inAChunk =
            std::any_of(batch.text_chunks.begin(), batch.text_chunks.end(), [at](const std::string& chunk) {
                return at >= chunk.data() && at < chunk.data() + chunk.size();
            });
        EXPECT_TRUE(inAChunk) << "row " << row;
        EXPECT_EQ(QByteArray(at, batch.values[row].size), texts[row]);
    }
}

// A batch is never shorter than the statement-text rule makes it, and holds
// at most kPreparedBatchRows rows and about kPreparedBatchBytes of text; it
// may end earlier after a second of work, so only the bounds are tested.
TEST(PreparedBatchTest, ABatchEndsWithinItsBounds)
{
    struct Case
    {
        const char* name;
        int textBytes;
        int maxRows; // the row that fills the batch at the latest
    };
    const Case cases[] = {
        {"small rows", 10, kPreparedBatchRows},
        {"rows of 12,000 bytes", 12000, static_cast<int>(kPreparedBatchBytes / 12000) + 1},
        {"rows of 1 MiB", 1 << 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text(c.textBytes, 'x');
        const qsizetype rowChars = kHead.size() + c.textBytes + 2 + 2;
        const int floorRows = static_cast<int>((kBatchLimit + rowChars - 1) / rowChars);
        struct_prepared_batch batch;
        InitPreparedBatch(batch, kHead, 1);
        int row = 0;
        bool full = false;
        while (!full && row < c.maxRows + 1) {
            AddBatchText(batch, View(text));
            full = EndBatchRow(batch);
            ++row;
        }
        EXPECT_TRUE(full);
        EXPECT_GE(row, floorRows);
        EXPECT_LE(row, c.maxRows);
        EXPECT_GE(batch.statement_chars, kBatchLimit);
    }
}

// A test's row bound ends every batch at exactly that many rows, below the
// statement-text floor; cleared, the shipped bounds hold again.
TEST(PreparedBatchTest, ATestsRowBoundEndsBatchesAtThatManyRowsUntilCleared)
{
    const QByteArray text("2019-03-05 08:07:00");
    const auto rowsToFill = [&text](struct_prepared_batch& batch) {
        int rows = 0;
        bool full = false;
        while (!full && rows <= kPreparedBatchRows) {
            AddBatchText(batch, View(text));
            full = EndBatchRow(batch);
            ++rows;
        }
        return rows;
    };
    struct_prepared_batch batch;
    InitPreparedBatch(batch, kHead, 1);
    CScopedProcessSettings settings;
    settings.SetPreparedBatchRows(3);
    EXPECT_EQ(rowsToFill(batch), 3);
    ClearPreparedBatch(batch);
    EXPECT_EQ(rowsToFill(batch), 3);
    ClearPreparedBatch(batch);
    settings.SetPreparedBatchRows(0);
    const qsizetype rowChars = kHead.size() + text.size() + 2 + 2;
    EXPECT_GE(rowsToFill(batch), (kBatchLimit + rowChars - 1) / rowChars);
    EXPECT_GE(batch.statement_chars, kBatchLimit);
}
} // namespace
