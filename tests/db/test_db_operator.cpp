/*
 * Checks what an operator does without an open connection: the values its constructor stores, the
 * fallback bodies of CDBOperator, and how errors become user notices. An error text passes from
 * ReportError or ReportRecordsetError through the operator's report mode to the recorder
 * m_notices, whose lines the tests compare. The recorder keeps what it has received, so the table
 * tests clear it before each case.
 */
#include "DbTestSupport.h"

#include "platform/UserNotices.h"

namespace
{
class OperatorTest : public CDbTest
{
protected:
    CDBSqlite3 m_db{nullptr, m_dir.File(QStringLiteral("x.db3"))};
};

TEST_F(OperatorTest, ConstructionSetsTheMembers)
{
    int context = 0;
    const QString path = QStringLiteral("/some/where/源.gdb");
    const CDBSqlite3 db(&context, path);
    EXPECT_EQ(db.m_nReportMode, 1);
    EXPECT_EQ(db.m_pContext, &context);
    EXPECT_EQ(db.m_strPath, path);
    EXPECT_EQ(db.m_bAutoTrans, 0);
    EXPECT_EQ(db.m_bUseKey, 1);
    EXPECT_EQ(db.m_db, nullptr);
    EXPECT_EQ(db.m_nLastResult, 0);
}

TEST_F(OperatorTest, KeepsTheInterfaceBodies)
{
    CDBOperator& op = m_db;
    QString error = QStringLiteral("before");
    EXPECT_EQ(op.ExecuteProcedure(QStringLiteral("p"), QStringLiteral("a, b"), error), -1);
    EXPECT_EQ(error, QStringLiteral("procedure is not supported!"));
    EXPECT_EQ(op.GetText(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), QString());
    int value = 0;
    EXPECT_EQ(op.PassThrough(&value), &value);
    EXPECT_EQ(op.PassThrough(nullptr), nullptr);
    // The qualified name picks the base body; a plain call on m_db would reach the version that
    // asks the connection.
    EXPECT_EQ(op.CDBOperator::GetChanges(), 0);
    op.Reserved();
    EXPECT_EQ(m_notices.Lines(), QStringList());
    // None of them opens the connection.
    EXPECT_EQ(m_db.m_db, nullptr);
}

TEST_F(OperatorTest, ReportErrorDeliversByMode)
{
    struct Case
    {
        int mode;
        QStringList lines;
        bool tray;
    };
    const QString text = QStringLiteral("数据库操作失败！\r\n错误信息:x");
    // Modes -1 and 0 deliver nothing, 1 a message and 2 a tray notice. A tray line is the caption,
    // a colon and the text, so the heading appears twice in mode 2.
    const std::vector<Case> cases = {
        {-1, {}, false},
        {1, {text}, false},
        {2, {QStringLiteral("数据库操作失败！: ") + text}, true},
        {0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_notices.Clear();
        m_db.m_nReportMode = c.mode;
        ReportError(&m_db, text);
        EXPECT_EQ(m_notices.Lines(), c.lines);
        for (const CRecordingNotices::Notice& notice : m_notices.Notices()) {
            EXPECT_EQ(notice.tray, c.tray);
            EXPECT_EQ(notice.buttons, NoticeButtons::Ok);
            if (!c.tray)
                EXPECT_EQ(notice.caption, ProgramName());
        }
    }
}

TEST(RecordsetErrorMeaning, FollowsTheCodeRules)
{
    struct Case
    {
        quint32 code;
        const char* meaning;
    };
    // The number is the code minus 0x80040200, for codes above that base up to 0x8004FFFF:
    // 0x80040205 gives 5, and 0x8004FFFF gives 0xFFFF - 0x200 = 65023. The base itself and the
    // codes just outside the range are unknown, shown in upper-case hex without padding.
    const std::vector<Case> cases = {
        {0x80040205u, "IDispatch error #5"},
        {0x80040200u, "Unknown error 0x80040200"},
        {0x80040201u, "IDispatch error #1"},
        {0x8004FFFFu, "IDispatch error #65023"},
        {0x80050000u, "Unknown error 0x80050000"},
        {0x800401FFu, "Unknown error 0x800401FF"},
        {0x0000002Au, "Unknown error 0x2A"},
        {0x80020005u, "Type mismatch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(RecordsetErrorMeaning(c.code), QString::fromLatin1(c.meaning));
    }
}

TEST_F(OperatorTest, RecordsetErrorBecomesMessage106)
{
    struct Case
    {
        RecordsetError error;
        QString text;
    };
    // The code line pads to eight lower-case digits while the meaning does not: 0x2A appears as
    // 0000002a and as 0x2A. An empty source or description keeps its label.
    const std::vector<Case> cases = {
        {{0x80040205u, QStringLiteral("Recordset.Fields"), QStringLiteral("值不对")},
         QStringLiteral("错误代码: 80040205\n含义: IDispatch error #5\n来自 : Recordset.Fields\n描述 : 值不对\n")},
        {{0x2Au, QString(), QString()},
         QStringLiteral("错误代码: 0000002a\n含义: Unknown error 0x2A\n来自 : \n描述 : \n")},
    };
    for (const Case& c : cases) {
        m_notices.Clear();
        ReportRecordsetError(c.error, &m_db);
        EXPECT_EQ(m_notices.Lines(), QStringList({c.text}));
    }
    m_notices.Clear();
    m_db.m_nReportMode = -1;
    ReportRecordsetError(cases[0].error, &m_db);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

} // namespace
