/*
 * Keeps a checksummed JSON record of the devices and history tables a run has dealt with, so that
 * an interrupted run can be continued. Begin comes first: it loads an existing journal, compares
 * it with the source and the target, and decides between a fresh start, a resumed one and a
 * refusal. After that TakeDevice and TableDone answer from the loaded entries, while RecordDevices
 * and RecordTableDone add to them and rewrite the file. Remove deletes the file. The two databases
 * are only queried here, not changed.
 */
#include "migration/RunJournal.h"

#include "db/DBOperator.h"
#include "db/SqlText.h"
#include "messages/RunLog.h"
#include "platform/FileOps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::RunMigration");
const QString kFormat = QStringLiteral("carrowick-run-journal");
// Read accepts exactly this format and version, so raising the number makes existing journals be
// set aside and their runs start afresh.
constexpr int kVersion = 1;
// A journal is a few lines per device; anything much larger is not one.
constexpr qint64 kMaxJournalBytes = 64 * 1024 * 1024;

// Makes the database silent for the lifetime of the object: the journal's
// own queries are no business of the user's.
class CSilentQueries
{
public:
    // The earlier mode is kept and put back by the destructor, so it is restored on early returns
    // as well. The database must outlive this object.
    explicit CSilentQueries(CDBOperator& db) : m_db(db), m_nMode(db.m_nReportMode) { db.m_nReportMode = -1; }
    ~CSilentQueries() { m_db.m_nReportMode = m_nMode; }

private:
    CDBOperator& m_db;
    int m_nMode;
};

// Hashes the compact form, so the indentation of the file does not matter, only its content. The
// body must not contain the check entry itself.
QByteArray Checksum(const QJsonObject& body)
{
    return QCryptographicHash::hash(QJsonDocument(body).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
        .toHex();
}

// Feeds a row into the digest: each value with its length, NULL apart from
// an empty text, so that no two rows feed the same bytes.
int HashRow(void* context, int columns, char** values, char**)
{
    auto& hash = *static_cast<QCryptographicHash*>(context);
    // A row holding the text ab and a NULL feeds "row2:abnull;", while an empty text feeds "0:".
    hash.addData(QByteArrayView("row"));
    for (int column = 0; column < columns; ++column) {
        if (!values[column]) {
            hash.addData(QByteArrayView("null;"));
            continue;
        }
        const QByteArrayView value(values[column]);
        hash.addData(QByteArray::number(value.size()) + ':');
        hash.addData(value);
    }
    return 0;
}

int CollectFirstColumn(void* context, int columns, char** values, char**)
{
    if (columns > 0)
        static_cast<QStringList*>(context)->append(QString::fromUtf8(values[0] ? values[0] : ""));
    return 0;
}

// The statement goes in before its rows, which separates one query's results from the next and
// lets even an empty table count by its name. A failed query leaves its own mark, so an unreadable
// table differs from an empty one.
void HashQuery(CDBOperator& db, const QString& sql, QCryptographicHash& hash)
{
    hash.addData(sql.toUtf8());
    if (db.Execute(sql, HashRow, &hash) == -1)
        hash.addData(QByteArrayView("failed"));
}

// A row without an id is passed over; a NULL tag becomes an empty text.
int CollectDevice(void* context, int columns, char** values, char**)
{
    if (columns >= 2 && values[0])
        (*static_cast<QMap<qint64, QString>*>(context))[QByteArray(values[0]).toLongLong()] =
            QString::fromUtf8(values[1] ? values[1] : "");
    return 0;
}

// The maximum over an empty table arrives as one row holding NULL, which turns into 0 here.
int ReadInteger(void* context, int columns, char** values, char**)
{
    *static_cast<qint64*>(context) = columns > 0 && values[0] ? QByteArray(values[0]).toLongLong() : 0;
    return 0;
}

// The largest rowid of a table, 0 when it is empty; -1 when it cannot be read.
qint64 LargestRowid(CDBOperator& db, const QString& table)
{
    const CSilentQueries silent(db);
    qint64 rowid = 0;
    if (db.Execute(QStringLiteral("select max(rowid) from ") + SqlIdentifier(table) + QLatin1Char(';'),
                   ReadInteger,
                   &rowid) == -1)
        return -1;
    return rowid;
}
} // namespace

// The configuration tables are hashed in full. Every other table counts with its schema and its
// first and last row, so the work does not grow with the length of the history. The order of
// queries and rows is fixed, because the same file must give the same digest on each run.
QByteArray SourceIdentity(CDBOperator& source)
{
    const CSilentQueries silent(source);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    HashQuery(source, QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name;"), hash);
    QStringList tables;
    // In LIKE an underscore matches any character, so it is escaped to exclude only names that
    // really begin with sqlite_.
    source.Execute(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite^_%' "
                                  "escape '^' order by name;"),
                   CollectFirstColumn,
                   &tables);
    const QStringList configuration = {
        QStringLiteral("channelinfo"), QStringLiteral("machinfo"), QStringLiteral("warehouse")};
    for (const QString& table : tables) {
        const QString from =
            QStringLiteral("select * from ") + SqlIdentifier(table) + QStringLiteral(" order by rowid");
        // SQLite treats table names as case-insensitive, so MachInfo must be recognised as
        // machinfo.
        if (configuration.contains(table.toLower())) {
            HashQuery(source, from + QLatin1Char(';'), hash);
        } else {
            // The statement was left without its semicolon so that a limit can follow. Adding desc
            // turns the same ordering round and fetches the last row; a table of one row feeds
            // that row twice.
            HashQuery(source, from + QStringLiteral(" limit 1;"), hash);
            HashQuery(source, from + QStringLiteral(" desc limit 1;"), hash);
        }
    }
    return hash.result().toHex();
}

CRunJournal::CRunJournal(const QString& path, CDBOperator& config, CDBOperator& history)
    : m_strPath(path), m_config(config), m_history(history)
{}

// The checks build on each other: the stored source and import kind mean something only after Read
// has succeeded, and FitsTarget works on the entries Read loaded.
CRunJournal::Start CRunJournal::Begin(const QByteArray& sourceIdentity, bool fullImport)
{
    const QString import = fullImport ? QStringLiteral("full") : QStringLiteral("history");
    const QString where = QDir::toNativeSeparators(m_strPath);
    bool resumed = false;
    if (QFile::exists(m_strPath)) {
        QString problem;
        if (!Read(problem)) {
            SetAside(QStringLiteral("续传记录%1已损坏，不续传：%2").arg(where, problem));
        } else if (m_source != sourceIdentity || m_strImport != import) {
            // This also covers the same source with the other kind of import, such as a full
            // journal met by a history-only run. Returning here leaves the file untouched, since
            // the Write below would replace it.
            WriteRunLog(kLogTag, QStringLiteral("续传记录%1属于另一个源数据库，保留该记录，本次不导入").arg(where));
            return Start::OtherSource;
        } else if (!FitsTarget(problem)) {
            SetAside(QStringLiteral("续传记录%1与目标数据库不符，不续传：%2").arg(where, problem));
        } else {
            resumed = true;
        }
    }
    if (resumed) {
        WriteRunLog(kLogTag, QStringLiteral("按续传记录%1继续上次中断的迁移").arg(where));
    } else {
        // A journal rejected by FitsTarget has already filled these lists; without clearing, its
        // entries would be written into the new one.
        m_devices.clear();
        m_tables.clear();
    }
    m_source = sourceIdentity;
    m_strImport = import;
    // Written in both cases, so the journal is attempted before any device or table is recorded.
    Write();
    return resumed ? Start::Resumed : Start::Fresh;
}

// Moves a rejected journal out of the way, since Begin writes a new one to the same path. Earlier
// copies are kept: the names run .set-aside, .set-aside-2, .set-aside-3. A failed rename is logged
// and the run continues.
void CRunJournal::SetAside(const QString& entry)
{
    QString aside = m_strPath + QStringLiteral(".set-aside");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = m_strPath + QStringLiteral(".set-aside-%1").arg(n);
    if (ReplaceFileAtomically(m_strPath, aside))
        WriteRunLog(kLogTag, entry + QStringLiteral("，已改名为") + QDir::toNativeSeparators(aside));
    else
        WriteRunLog(kLogTag, entry + QStringLiteral("，无法改名"));
}

// A journal that stays behind would be found by the next Begin, hence the log line.
void CRunJournal::Remove()
{
    if (!RemoveFileIfExists(m_strPath))
        WriteRunLog(kLogTag, QStringLiteral("续传记录%1无法删除").arg(QDir::toNativeSeparators(m_strPath)));
}

// Created means the target already holds the device, and id receives its number. Pending means it
// was journaled but is not in the target; None means no open entry has this tag. In both of these
// id is left alone. With two entries tagged T1, ids 5 and 6, the first call yields 5 and the
// second 6.
JournaledDevice CRunJournal::TakeDevice(const QString& tag, qint64& id)
{
    // Entries are taken in order: two source devices of one tag are two
    // devices, each with its own id.
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->tag != tag || it->taken)
            continue;
        if (it->present) {
            it->taken = true;
            id = it->id;
            return JournaledDevice::Created;
        }
        // Its batch is made again, and recorded again, by this run.
        m_devices.erase(it);
        // The erase has invalidated the iterator, so the loop must not go on.
        return JournaledDevice::Pending;
    }
    return JournaledDevice::None;
}

void CRunJournal::RecordDevices(const std::vector<struct_created_device>& devices)
{
    for (const struct_created_device& device : devices) {
        // A device the interrupted run meant to create, made again under the
        // same id, keeps its one entry.
        const auto same = std::find_if(m_devices.begin(), m_devices.end(), [&](const struct_device& entry) {
            // Both id and tag must agree, and an entry already taken is excluded, so one entry
            // never stands for two devices.
            return !entry.taken && entry.id == device.id && entry.tag == device.tag;
        });
        if (same != m_devices.end())
            same->taken = true;
        else
            m_devices.push_back({device.id, device.tag, false, true});
    }
    // One write for the whole batch, so its devices enter the file together.
    Write();
}

// Hands back the counts stored when the table was completed, so a resumed run can report them
// without reading the table again. They are left alone when the answer is false.
bool CRunJournal::TableDone(int device, const QString& table, struct_table_counts& counts)
{
    for (const struct_table& done : m_tables) {
        if (done.device == device && done.counts.source_table == table) {
            counts = done.counts;
            return true;
        }
    }
    return false;
}

// Call this once the table's rows are in the target: the largest rowid read here is the mark
// FitsTarget compares with later. An unreadable table is recorded as 0, not -1.
void CRunJournal::RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts)
{
    m_tables.push_back({device, targetTable, std::max<qint64>(LargestRowid(m_history, targetTable), 0), counts});
    Write();
}

// The members change only after every check has passed, so a failed read leaves them as they were.
bool CRunJournal::Read(QString& problem)
{
    QFile file(m_strPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJournalBytes) {
        problem = QStringLiteral("无法读取");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    QJsonObject body = document.object();
    // Taking the entry out restores the body as Write hashed it. Content that is not an object
    // gives an empty body here and is rejected just below.
    const QByteArray check = body.take(QStringLiteral("check")).toString().toLatin1();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem = QStringLiteral("不是续传记录");
        return false;
    }
    if (body.value(QStringLiteral("format")).toString() != kFormat ||
        body.value(QStringLiteral("version")).toInt() != kVersion) {
        problem = QStringLiteral("格式不符");
        return false;
    }
    if (check != Checksum(body)) {
        problem = QStringLiteral("校验和不符");
        return false;
    }
    m_source = body.value(QStringLiteral("source")).toString().toLatin1();
    m_strImport = body.value(QStringLiteral("import")).toString();
    m_devices.clear();
    m_tables.clear();
    for (const QJsonValue& value : body.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = value.toObject();
        // Both flags start out false: FitsTarget decides whether the device is present, and
        // TakeDevice marks it as taken.
        m_devices.push_back({device.value(QStringLiteral("id")).toInteger(),
                             device.value(QStringLiteral("tag")).toString(),
                             false,
                             false});
    }
    for (const QJsonValue& value : body.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject table = value.toObject();
        struct_table done{table.value(QStringLiteral("device")).toInt(),
                          table.value(QStringLiteral("target")).toString(),
                          table.value(QStringLiteral("rowid")).toInteger(),
                          {}};
        done.counts.source_table = table.value(QStringLiteral("table")).toString();
        done.counts.read = table.value(QStringLiteral("read")).toInteger();
        done.counts.written = table.value(QStringLiteral("written")).toInteger();
        done.counts.skipped = table.value(QStringLiteral("skipped")).toInteger();
        done.counts.first_skipped = table.value(QStringLiteral("first_skipped")).toString();
        m_tables.push_back(done);
    }
    return true;
}

// A journaled device that is missing from the target is no conflict; it is marked as not present
// and TakeDevice later reports it as Pending. The same id under another tag is a conflict, because
// that number then belongs to a different device.
bool CRunJournal::FitsTarget(QString& problem)
{
    QMap<qint64, QString> targetDevices;
    {
        const CSilentQueries silent(m_config);
        // Without journaled devices there is nothing to compare, so machinfo is not queried.
        if (!m_devices.empty() &&
            m_config.Execute(QStringLiteral("select id, tag from machinfo;"), CollectDevice, &targetDevices) == -1) {
            problem = QStringLiteral("无法读取machinfo");
            return false;
        }
    }
    for (struct_device& device : m_devices) {
        const auto found = targetDevices.constFind(device.id);
        if (found != targetDevices.constEnd() && *found != device.tag) {
            problem = QStringLiteral("设备%1的tag不是%2").arg(device.id).arg(device.tag);
            return false;
        }
        device.present = found != targetDevices.constEnd();
    }
    // With 5000 recorded, a largest rowid of 4200 rejects the journal, while 5000 or more passes.
    // A table that cannot be read gives -1 and fails even against a recorded 0.
    for (const struct_table& table : m_tables) {
        // A table that lost rows since (a target restored from a backup) is
        // not the one that was completed.
        if (LargestRowid(m_history, table.target) < table.rowid) {
            problem = QStringLiteral("表%1不完整").arg(table.target);
            return false;
        }
    }
    return true;
}

// Rewrites the whole journal each time. Whether a device is present or taken is not saved, as both
// are worked out anew by the run that reads the file.
void CRunJournal::Write()
{
    QJsonArray devices;
    for (const struct_device& device : m_devices)
        devices.append(QJsonObject{{QStringLiteral("id"), device.id}, {QStringLiteral("tag"), device.tag}});
    QJsonArray tables;
    for (const struct_table& table : m_tables) {
        tables.append(QJsonObject{{QStringLiteral("device"), table.device},
                                  {QStringLiteral("table"), table.counts.source_table},
                                  {QStringLiteral("target"), table.target},
                                  {QStringLiteral("rowid"), table.rowid},
                                  {QStringLiteral("read"), table.counts.read},
                                  {QStringLiteral("written"), table.counts.written},
                                  {QStringLiteral("skipped"), table.counts.skipped},
                                  {QStringLiteral("first_skipped"), table.counts.first_skipped}});
    }
    QJsonObject body{{QStringLiteral("format"), kFormat},
                     {QStringLiteral("version"), kVersion},
                     {QStringLiteral("source"), QString::fromLatin1(m_source)},
                     {QStringLiteral("import"), m_strImport},
                     {QStringLiteral("devices"), devices},
                     {QStringLiteral("tables"), tables}};
    // The checksum is computed before the entry is inserted, which is why Read must remove it
    // before comparing.
    body.insert(QStringLiteral("check"), QString::fromLatin1(Checksum(body)));
    // The write comes first in the condition, so it is tried even after an earlier failure; the
    // flag only keeps the log to a single line.
    if (WriteFileAtomically(m_strPath, QJsonDocument(body).toJson(QJsonDocument::Indented)) || m_bWriteFailed)
        return;
    // The run goes on; only its resumability is at risk, and the next write
    // that succeeds records everything again.
    m_bWriteFailed = true;
    WriteRunLog(
        kLogTag,
        QStringLiteral("续传记录%1无法写入，本次运行若中断可能无法续传").arg(QDir::toNativeSeparators(m_strPath)));
}
