/*
 * Runs SQL batches through a CDBSqlite3 on a file in the test folder and checks each outcome from
 * several sides: the returned number, m_nLastResult, the recorded notices and the rows a second
 * connection reads. Much of it turns on the transaction switch: a test sets it just before the
 * batch it is meant for, and that Execute leaves it off again. Failures are provoked by a missing
 * table, a second connection holding the write lock, a fault layer under the file, or a path that
 * cannot be opened. The last tests need no database and compare the UTF-8 conversions with each
 * other.
 */
#include "DbTestSupport.h"
#include "support/OpenFailure.h"

#include "db/Utf8.h"
#include "platform/UserNotices.h"
#include "support/FaultVfs.h"

namespace
{
// The first line is the program's own heading; what follows the label is SQLite's text for result
// code 5.
const QString kLocked = QStringLiteral("数据库操作失败！\r\n错误信息:database is locked");

class ExecuteTest : public CDbTest
{
protected:
    // The base class is built first, so m_dir is ready here. A constructor cannot use ASSERT_EQ,
    // which returns from its function with a value, hence EXPECT_EQ.
    ExecuteTest() : m_strPath(m_dir.File(QStringLiteral("x.db3"))), m_db(nullptr, m_strPath)
    {
        EXPECT_EQ(m_db.Execute(QStringLiteral("create table t (n int unique);")), 0);
    }

    // Reads over a connection of its own, so rows that m_db has written but not committed do not
    // appear. The connection is keyed because m_db creates its file with the key, and it is gone
    // again before the caller uses the rows.
    QStringList Values() { return QueryRowsText(*Connect(m_strPath, true), QStringLiteral("select n from t;")); }

    // Must stay declared before m_db: members are initialised in this order, and m_db is built
    // from the path.
    QString m_strPath;
    CDBSqlite3 m_db;
};

// A null text and one of blanks alone both count as success, with no notice.
TEST_F(ExecuteTest, EmptyTextSucceedsWithZero)
{
    EXPECT_EQ(m_db.Execute(QString()), 0);
    EXPECT_EQ(m_db.Execute(QStringLiteral("  ")), 0);
    EXPECT_EQ(m_db.m_nLastResult, 0);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

// With the switch set, a failing batch leaves none of its rows; with it off, each insert commits
// by itself and what ran before the failure stays.
TEST_F(ExecuteTest, SwitchWrapsOneBatch)
{
    struct Case
    {
        const char* name;
        int autoTrans;
        QString batch;
        int result;
        QStringList rows; // what another connection sees afterwards
    };
    // The third insert fails. The fourth shows that the batch ends there: 4 is in no expected
    // list, even with the switch off, where 1 and 2 remain.
    const QString failing = QStringLiteral("insert into t values (1); insert into t values (2); insert into nosuch "
                                           "values (3); insert into t values (4);");
    const std::vector<Case> cases = {
        {"switch set, third fails", 1, failing, -1, {}},
        {"switch off, third fails", 0, failing, -1, {QStringLiteral("1"), QStringLiteral("2")}},
        {"switch set, all succeed",
         1,
         QStringLiteral("insert into t values (1); insert into t values (2);"),
         0,
         {QStringLiteral("1"), QStringLiteral("2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the switch is set, since this Execute would otherwise use it up.
        ASSERT_EQ(m_db.Execute(QStringLiteral("delete from t;")), 0);
        m_notices.Clear();
        m_db.SetAutoTrans(c.autoTrans);

        EXPECT_EQ(m_db.Execute(c.batch), c.result);

        // Off after success and failure alike, so the switch covers one batch and the next must
        // set it anew.
        EXPECT_EQ(m_db.m_bAutoTrans, 0);
        EXPECT_EQ(Values(), c.rows);
        const QStringList reported =
            c.result == -1 ? QStringList{QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch")}
                           : QStringList();
        EXPECT_EQ(m_notices.Lines(), reported);
        EXPECT_EQ(m_db.m_nLastResult, c.result == -1 ? 1 : 0);
    }
}

// The numbers returned here match the switch, not success: 1 after the begin, 0 after a commit or
// rollback, whether or not a transaction was open.
TEST_F(ExecuteTest, TransactionOperationsSetTheSwitch)
{
    ASSERT_EQ(m_db.Open(), 1);
    EXPECT_EQ(m_db.BeginTrans(), 1);
    EXPECT_EQ(m_db.m_bAutoTrans, 1);
    EXPECT_EQ(m_db.CommitTrans(), 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    // Without an open transaction the switch still goes off.
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.CommitTrans(), 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.RollbackTrans(), 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    // The number comes back as given, not reduced to 0 or 1.
    EXPECT_EQ(m_db.SetAutoTrans(7), 7);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

// A batch's COMMIT writes and flushes the log. Each of those calls failing,
// with each error, once or for good: the batch is reported and is not in the
// file, and no transaction stays open to take in the next batch, which lands
// alone once the disk works again.
TEST_F(ExecuteTest, BatchWhoseCommitFailsIsNotInTheFileAndLeavesNoTransactionOpen)
{
    // Row 0 is committed before any fault and must be there after every round; the deletes below
    // spare it with n > 0.
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (0);")), 0);
    // Connections opened from here on go through the fault layer.
    m_db.Close(1);
    InstallFaultVfs();
    int calls = 0;
    {
        // An empty plan lets the batch succeed and counts its calls, which gives the range for k
        // below.
        CScopedFaults counting(FaultPlan{});
        m_db.SetAutoTrans(1);
        ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (1);")), 0);
        calls = counting.Calls();
    }
    // With no calls counted the loops would not run, and the test would pass without checking
    // anything.
    ASSERT_GT(calls, 0);
    // One round for each call, error and duration: 3 calls and 2 errors would make 3 * 2 * 2 = 12
    // rounds.
    for (int k = 1; k <= calls; ++k) {
        for (const int error : FaultErrors()) {
            for (const bool persistent : {false, true}) {
                SCOPED_TRACE(QStringLiteral("k=%1 %2 %3")
                                 .arg(k)
                                 .arg(FaultErrorName(error), persistent ? QStringLiteral("persistent") : QString())
                                 .toStdString());
                // Removes the last round's rows, since n is unique and a second 4 would be
                // refused. It also opens the connection again before any fault is set, so the
                // fault meets the batch and not this preparation.
                ASSERT_EQ(m_db.Execute(QStringLiteral("delete from t where n > 0;")), 0);
                m_notices.Clear();
                int result = 0;
                {
                    // The faults last until the end of this block, so the insert of 4 below finds
                    // a working disk.
                    CScopedFaults faults(FaultPlan{k, error, persistent});
                    m_db.SetAutoTrans(1);
                    result = m_db.Execute(QStringLiteral("insert into t values (2); insert into t values (3);"));
                }
                EXPECT_EQ(m_db.m_bAutoTrans, 0);
                // Had the failed batch left its transaction open, this one could not begin its
                // own, or would commit 2 and 3 along with 4.
                m_db.SetAutoTrans(1);
                EXPECT_EQ(m_db.Execute(QStringLiteral("insert into t values (4);")), 0);
                // Closed before Values reads, so the rows come from the file without m_db's
                // connection; the next round's delete opens it again.
                m_db.Close(1);
                // Just two outcomes are allowed: failure with one notice and rows 0 and 4, or
                // success with 0, 2, 3 and 4. A half batch such as 0, 2, 4 fails either way.
                if (result == -1) {
                    EXPECT_EQ(m_notices.Lines().size(), 1);
                    EXPECT_EQ(Values(), QStringList({QStringLiteral("0"), QStringLiteral("4")}));
                } else {
                    // A failure that SQLite got past (a log it could not truncate) is no failure of the batch.
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(
                        Values(),
                        QStringList(
                            {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
                }
            }
        }
    }
}

// Another connection in a write transaction makes every attempt busy: five
// attempts, each followed by a wait, then the failure.
TEST_F(ExecuteTest, GivesUpAfterFiveBusyAttempts)
{
    // "begin immediate" takes the write lock at once, and the open transaction keeps it until the
    // commit below.
    auto holder = Connect(m_strPath, true);
    ASSERT_EQ(holder->Execute(QStringLiteral("begin immediate; insert into t values (9);")), 0);
    int waits = 0;
    // Counting takes the place of waiting, so the test does not sleep.
    m_settings.SetBusyWait([&waits] { ++waits; });
    m_db.SetAutoTrans(1);

    EXPECT_EQ(m_db.Execute(QStringLiteral("insert into t values (1);")), -1);

    EXPECT_EQ(waits, 5);
    // 5 is SQLITE_BUSY. Giving up uses up the switch like any other failure.
    EXPECT_EQ(m_db.m_nLastResult, 5);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_EQ(m_notices.Lines(), QStringList({kLocked}));
    ASSERT_EQ(holder->Execute(QStringLiteral("commit;")), 0);
    // The holder's row alone: the abandoned batch left nothing behind.
    EXPECT_EQ(Values(), QStringList({QStringLiteral("9")}));
}

// Attempts 1 and 2 find the file locked; the second wait commits the holder's transaction, and
// attempt 3 succeeds.
TEST_F(ExecuteTest, RetriesWhileBusy)
{
    auto holder = Connect(m_strPath, true);
    ASSERT_EQ(holder->Execute(QStringLiteral("begin immediate; insert into t values (9);")), 0);
    int waits = 0;
    m_settings.SetBusyWait([&] {
        if (++waits == 2)
            holder->Execute(QStringLiteral("commit;"));
    });
    m_db.SetAutoTrans(1);

    EXPECT_EQ(m_db.Execute(QStringLiteral("insert into t values (1);")), 0);

    EXPECT_EQ(waits, 2);
    // The result is that of the last attempt; the busy ones before it leave neither a code nor a
    // notice.
    EXPECT_EQ(m_db.m_nLastResult, 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(Values(), QStringList({QStringLiteral("9"), QStringLiteral("1")}));
}

// Passed to Record as its argument; collects the cells as "name=value", row after row.
struct Seen
{
    QStringList cells;
    // At -1 it equals no row index, so the statement runs to its end.
    int stopAt = -1; // row index whose callback stops the statement
    int rows = 0;
};

int Record(void* argument, int columns, char** values, char** names)
{
    Seen& seen = *static_cast<Seen*>(argument);
    // SQL NULL arrives as a null pointer, which must not be read as text; the marker also keeps it
    // apart from an empty string.
    for (int i = 0; i < columns; ++i)
        seen.cells.append(QString::fromUtf8(names[i]) + QLatin1Char('=') +
                          (values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("<null>")));
    // Compares the index before counting the row: with stopAt 0 the first row gives 0 == 0,
    // returns -1 and leaves rows at 1. A result other than 0 makes SQLite stop.
    return seen.rows++ == seen.stopAt ? -1 : 0;
}

TEST_F(ExecuteTest, RowCallbackSeesEveryRowAndCanStop)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (1), (null), (3);")), 0);
    Seen all;
    // The ü goes to SQLite inside the statement and comes back as a cell, so both conversions are
    // covered.
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n, 'ü' as u from t order by rowid;"), Record, &all), 0);
    EXPECT_EQ(all.cells,
              QStringList({QStringLiteral("n=1"),
                           QStringLiteral("u=ü"),
                           QStringLiteral("n=<null>"),
                           QStringLiteral("u=ü"),
                           QStringLiteral("n=3"),
                           QStringLiteral("u=ü")}));

    Seen first;
    first.stopAt = 0;
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n from t order by rowid;"), Record, &first), -1);
    EXPECT_EQ(first.rows, 1);
    // 4 is SQLITE_ABORT. A stop asked for by the callback counts as a failure, with -1 and a
    // notice.
    EXPECT_EQ(m_db.m_nLastResult, 4);
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:query aborted")}));
}

// Without an argument of its own the callback receives an integer that is 0
// before the statement; a callback that sets it makes the result 1.
TEST_F(ExecuteTest, CallbackWithoutArgumentSetsTheResult)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (1), (2);")), 0);
    const RowCallback setFlag = [](void* flag, int, char**, char**) {
        *static_cast<int*>(flag) = 1;
        return 0;
    };
    const RowCallback leaveFlag = [](void*, int, char**, char**) { return 0; };
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n from t;"), setFlag), 1);
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n from t;"), leaveFlag), 0);
    // No row matches, so the callback does not run and the integer keeps its 0.
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n from t where n > 5;"), setFlag), 0);
    // A caller's own argument: always 0.
    int own = 0;
    // The callback now writes into own, so the result tells only that the statement succeeded.
    EXPECT_EQ(m_db.Execute(QStringLiteral("select n from t;"), setFlag, &own), 0);
    EXPECT_EQ(own, 1);
}

// The mode decides how a failure is shown, not what Execute returns: -1 shows nothing, 1 a message
// under the program's name, 2 a tray notice headed by the text's first line.
TEST_F(ExecuteTest, ReportsByMode)
{
    struct Case
    {
        int mode;
        QList<CRecordingNotices::Notice> expected;
    };
    const QString text = QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch");
    const std::vector<Case> cases = {
        {-1, {}},
        {1, {{false, ProgramName(), text, NoticeButtons::Ok}}},
        {2, {{true, QStringLiteral("数据库操作失败！"), text, NoticeButtons::Ok}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_notices.Clear();
        m_db.m_nReportMode = c.mode;
        EXPECT_EQ(m_db.Execute(QStringLiteral("select * from nosuch;")), -1);
        const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
        // Must be an ASSERT: the loop below uses the same index for both lists.
        ASSERT_EQ(notices.size(), c.expected.size());
        for (qsizetype i = 0; i < notices.size(); ++i) {
            EXPECT_EQ(notices[i].tray, c.expected[i].tray);
            EXPECT_EQ(notices[i].caption, c.expected[i].caption);
            EXPECT_EQ(notices[i].text, c.expected[i].text);
            EXPECT_EQ(notices[i].buttons, c.expected[i].buttons);
        }
    }
}

TEST_F(ExecuteTest, CountsChangedRows)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (1), (2), (3);")), 0);
    EXPECT_EQ(m_db.GetChanges(), 3);
    ASSERT_EQ(m_db.Execute(QStringLiteral("update t set n = n + 10 where n > 1;")), 0);
    // The update turns 2 and 3 into 12 and 13. The count is that of the last statement, not a
    // total of 5.
    EXPECT_EQ(m_db.GetChanges(), 2);
    // The interface's own body knows no connection.
    EXPECT_EQ(m_db.CDBOperator::GetChanges(), 0);
}

TEST_F(ExecuteTest, OpenAndCloseAreIdempotent)
{
    ASSERT_EQ(m_db.Open(), 1);
    // Kept to show that a second Open leaves the same connection in place instead of making
    // another.
    sqlite3* const connection = m_db.m_db;
    EXPECT_EQ(m_db.Open(), 1);
    EXPECT_EQ(m_db.m_db, connection);
    m_db.Close(1);
    EXPECT_EQ(m_db.m_db, nullptr);
    m_db.Close(1);
    EXPECT_EQ(m_db.m_db, nullptr);
    // The next operation opens again.
    EXPECT_EQ(m_db.Execute(QStringLiteral("insert into t values (1);")), 0);
    EXPECT_NE(m_db.m_db, nullptr);
    EXPECT_EQ(Values(), QStringList({QStringLiteral("1")}));
}

TEST_F(ExecuteTest, OpenFailuresAreReported)
{
    // SQLite can create a missing file but not the folders above it.
    CDBSqlite3 nowhere(nullptr, m_dir.File(QStringLiteral("missing/folder/x.db3")));
    nowhere.SetAutoTrans(1);
    EXPECT_EQ(nowhere.Open(), 0);
    EXPECT_EQ(nowhere.m_db, nullptr);
    // A failed open leaves a set switch for the next Execute.
    EXPECT_EQ(nowhere.Execute(QStringLiteral("select 1;")), -1);
    EXPECT_EQ(nowhere.m_bAutoTrans, 1);
    const QString cannotOpen = OpenFailure(QStringLiteral("数据库连接失败！\r\n错误信息:unable to open database file"),
                                           m_dir.File(QStringLiteral("missing/folder/x.db3")));
    // One notice from Open and one from Execute, which tries to open again by itself.
    EXPECT_EQ(m_notices.Lines(), QStringList({cannotOpen, cannotOpen}));

    // A keyed open of a plain file fails in its settings.
    m_notices.Clear();
    const QString plainPath = m_dir.File(QStringLiteral("plain.db3"));
    MakePlainDatabase(plainPath, QStringLiteral("create table p (a);"), false);
    CDBSqlite3 keyed(nullptr, plainPath);
    EXPECT_EQ(keyed.Open(), 0);
    EXPECT_EQ(keyed.m_db, nullptr);
    // 26 is SQLITE_NOTADB: read with the key, the plain file makes no sense. The heading therefore
    // speaks of a failed operation, not of a failed connection as above.
    EXPECT_EQ(keyed.m_nLastResult, 26);
    EXPECT_EQ(
        m_notices.Lines(),
        QStringList({OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:file is not a database"), plainPath)}));
}

// The new file is keyed although m_bUseKey is 0, and the object's own setting is still 0
// afterwards.
TEST_F(ExecuteTest, CreateDatabaseMakesAKeyedFile)
{
    const QString path = m_dir.File(QStringLiteral("new.db3"));
    m_db.m_bUseKey = 0;
    EXPECT_EQ(m_db.CreateDatabase(path), 1);
    // An empty file would also pass as not plain, so at least one byte must have been written.
    EXPECT_TRUE(FileHead(path, 1).size() == 1);
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_EQ(m_db.m_bUseKey, 0);
    EXPECT_EQ(m_db.CreateDatabase(m_dir.File(QStringLiteral("missing/new.db3"))), 0);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({OpenFailure(QStringLiteral("数据库连接失败！\r\n错误信息:unable to open database file"),
                                       m_dir.File(QStringLiteral("missing/new.db3")))}));
}

TEST(Utf8Conversion, RoundTrips)
{
    const QString text = QStringLiteral("表[温度] ü 'x'");
    const QByteArray bytes = ToUtf8(text);
    // Three bytes for each Chinese character, two for ü, one for each ASCII character.
    EXPECT_EQ(bytes, QByteArray("\xe8\xa1\xa8[\xe6\xb8\xa9\xe5\xba\xa6] \xc3\xbc 'x'"));
    // The terminator lies just past the counted size, so constData() can be handed on as a C
    // string.
    EXPECT_EQ(bytes.constData()[bytes.size()], '\0');
    EXPECT_EQ(FromUtf8(bytes.constData()), text);
    EXPECT_EQ(FromUtf8(nullptr), QString());
    EXPECT_EQ(ToUtf8(QString()).size(), 0);
}

// Every code point, alone, between ASCII and twice over, passes through as
// the round trip gives it; so do malformed texts and a leading byte order
// mark, which the round trip changes.
TEST(Utf8Conversion, PassesThroughWhatTheRoundTripKeeps)
{
    const auto encode = [](char32_t code) {
        const char32_t text[] = {code};
        return QString::fromUcs4(text, 1).toUtf8();
    };
    QByteArray buffer;
    // Counted, not checked one by one: 1,112,063 code points in three texts each would otherwise
    // mean up to 3,336,189 separate failures.
    int changed = 0;
    // Starts at 1, because a zero byte would end the C string.
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form of their own.
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const QByteArray bytes = encode(code);
        for (const QByteArray& text : {bytes, "a" + bytes + "z", bytes + bytes}) {
            const std::string_view kept = SameAsUtf16RoundTrip(text.constData(), buffer);
            if (QByteArray(kept.data(), static_cast<qsizetype>(kept.size())) != ToUtf8(FromUtf8(text.constData())))
                ++changed;
        }
    }
    EXPECT_EQ(changed, 0);

    // In order: a byte order mark, an overlong form, a surrogate, a value above 0x10FFFF, a
    // cut-off character, a stray continuation byte, another cut-off one and a byte UTF-8 never
    // uses. The first literal is split because "abc" would otherwise be read as more hex digits of
    // \xBF.
    const char* const damaged[] = {"\xEF\xBB\xBF"
                                   "abc",
                                   "\xC0\xAF",
                                   "\xED\xA0\x80",
                                   "\xF4\x90\x80\x80",
                                   "abc\xE6\xB8",
                                   "\x80x",
                                   "\xF0\x9F\x8C",
                                   "ok \xFF"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        const std::string_view kept = SameAsUtf16RoundTrip(text, buffer);
        EXPECT_EQ(QByteArray(kept.data(), static_cast<qsizetype>(kept.size())), ToUtf8(FromUtf8(text)));
        // A text the round trip changes must not come back as a view of the input itself.
        EXPECT_NE(kept.data(), text);
    }
    EXPECT_TRUE(SameAsUtf16RoundTrip(nullptr, buffer).empty());
}
} // namespace
