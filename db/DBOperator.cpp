#include "db/DBOperator.h"

#include "messages/Messages.h"
#include "platform/TrayNotice.h"
#include "platform/UserNotices.h"

#include <QDir>

namespace
{
// The few failure codes the recordset layer produces, with the texts the
// system gives them.
struct SystemText
{
    quint32 code;
    const char* text;
};

constexpr SystemText kSystemTexts[] = {
    {0x80020005u, "Type mismatch."},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
    {0x80004005u, "Unspecified error"},
};
} // namespace

QString OpeningFileLine(const QString& path)
{
    return QStringLiteral("\r\n数据库文件：") + QDir::toNativeSeparators(path);
}

CDBOperator::CDBOperator(void* context, const QString& path)
    : m_nReportMode(1), m_pContext(context), m_strPath(path), m_bAutoTrans(0), m_nOpening(0)
{}

CDBOperator::~CDBOperator() = default;

int CDBOperator::SetAutoTrans(int on)
{
    // CDBSqlite3's BeginTrans, CommitTrans and RollbackTrans return this value, so their 1 or 0
    // tells the switch's state, not whether the SQL succeeded.
    m_bAutoTrans = on;
    return m_bAutoTrans;
}

void CDBOperator::Reserved() {}

void* CDBOperator::PassThrough(void* pointer)
{
    return pointer;
}

QString CDBOperator::GetText(const QString&, const QString&, const QString&)
{
    return QString();
}

int CDBOperator::ExecuteProcedure(const QString&, const QString&, QString& error)
{
    error = QStringLiteral("procedure is not supported!");
    return -1;
}

int CDBOperator::GetChanges()
{
    return 0;
}

void ReportError(const CDBOperator* op, const QString& report)
{
    const QString text = op->m_nOpening > 0 ? report + OpeningFileLine(op->m_strPath) : report;
    switch (op->m_nReportMode) {
    case 0:
        op->m_keptReports.append(text);
        break;
    case 1:
        ShowMessageBox(text);
        break;
    case 2:
        ShowTrayNotice(LoadMessageText(108), text, LoadMessageText(108));
        break;
    default:
        break;
    }
}

QString RecordsetErrorMeaning(quint32 code)
{
    for (const SystemText& entry : kSystemTexts) {
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    // The base itself is excluded: 0x80040201 gives "IDispatch error #1", while 0x80040200 falls
    // through to the unknown text.
    if (code >= 0x80040200u && code <= 0x8004FFFFu && code - 0x80040200u != 0)
        return QString::asprintf("IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    return QString::asprintf("Unknown error 0x%0lX", static_cast<unsigned long>(code));
}

void ReportRecordsetError(const RecordsetError& error, const CDBOperator* op)
{
    const QString text = FormatMessage(106,
                                       {QString::asprintf("%08lx", static_cast<unsigned long>(error.code)),
                                        RecordsetErrorMeaning(error.code),
                                        error.source,
                                        error.description,
                                        QString()});
    ReportError(op, text);
}
