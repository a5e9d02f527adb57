/*
 * Keeps a record on disk of how far a migration has come, so that an interrupted one can go on
 * without making devices or reading tables twice. Begin has to come first: it reads an existing
 * journal, decides between resuming, starting afresh and refusing, and checks the entries against
 * the target. After that the import asks TakeDevice, TableDone and RowsBefore what is already
 * there and reports through RecordDevices and RecordTableDone. The lists in memory mirror the
 * file, which is written anew as a whole at each change. MarkFinished or Remove ends it.
 */
#include "migration/RunJournal.h"

#include "db/DBOperator.h"
#include "db/DatabaseQueries.h"
#include "db/SilentDatabase.h"
#include "db/SqlText.h"
#include "messages/RunLog.h"
#include "platform/FileOps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::RunMigration");
const QString kFormat = QStringLiteral("carrowick-run-journal");
// Version 2 added what the target held before, the source's path, the runs,
// the rows before and the finished mark; version 1 is read without them.
constexpr int kVersion = 2;
// A journal is a few lines per device; anything much larger is not one.
constexpr qint64 kMaxJournalBytes = 64 * 1024 * 1024;

// The digest covers the compact form, while the file itself is indented, so spacing does not
// count. QJsonObject sorts its keys, which makes the bytes depend on the content alone. The body
// must not hold the check key when this is called.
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
    // The row with the values ab and NULL feeds row2:abnull; into the digest. The lengths keep the
    // pairs ab, c and a, bc apart: 2:ab1:c against 1:a2:bc.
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

// The query's own text goes in first, which separates the tables from one another. A query that
// fails adds a fixed word instead of ending the work, so the identity still comes out and repeats
// as long as the query fails in the same way.
void HashQuery(CDBOperator& db, const QString& sql, QCryptographicHash& hash)
{
    hash.addData(sql.toUtf8());
    if (db.Execute(sql, HashRow, &hash) == -1)
        hash.addData(QByteArrayView("failed"));
}

// A row without an id is passed over and a NULL tag becomes an empty one. Returning 0 lets the
// query go on to the next row.
int CollectDevice(void* context, int columns, char** values, char**)
{
    if (columns >= 2 && values[0])
        (*static_cast<QMap<qint64, QString>*>(context))[QByteArray(values[0]).toLongLong()] =
            QString::fromUtf8(values[1] ? values[1] : "");
    return 0;
}

int CollectFirstColumnSet(void* context, int columns, char** values, char**)
{
    if (columns > 0 && values[0])
        static_cast<QSet<QString>*>(context)->insert(QString::fromUtf8(values[0]));
    return 0;
}

// A QSet has no fixed order, so the texts are sorted to give the same bytes for the same set.
QJsonArray TextArray(const QSet<QString>& texts)
{
    QStringList sorted(texts.begin(), texts.end());
    sorted.sort();
    return QJsonArray::fromStringList(sorted);
}

QSet<QString> TextSet(const QJsonValue& value)
{
    QSet<QString> texts;
    for (const QJsonValue& text : value.toArray())
        texts.insert(text.toString());
    return texts;
}

// Why a journal of `bytes` bytes could not be written at `path`, as far as
// the file system tells.
QString WriteFailure(const QString& path, qint64 bytes)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        return QStringLiteral("同名的文件夹已存在");
    if (!folder.isWritable())
        return QStringLiteral("文件夹%1不可写").arg(QDir::toNativeSeparators(folder.filePath()));
    const qint64 available = AvailableBytes(folder.filePath());
    // A negative answer is not taken as a lack of space. The margin comes on top of the journal
    // itself: 10000 bytes need 14096 free before another reason is given.
    if (available >= 0 && available < bytes + 4096)
        return QStringLiteral("磁盘空间不足");
    return QStringLiteral("写入或改名失败");
}
} // namespace

// Describes the source by its schema, the full content of three configuration tables and the first
// and last row of the others. Long history tables are thus not read through, but a change in the
// middle of one goes unnoticed. Two calls on an unchanged source give the same hex text, which
// Begin compares.
QByteArray SourceIdentity(CDBOperator& source)
{
    const CSilentDatabase silent(source);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    HashQuery(source, QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name;"), hash);
    QStringList tables;
    // An underscore matches any character in LIKE, so it is escaped: sqlite_sequence is left out,
    // while a table named sqlitedata stays in.
    source.Execute(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite^_%' "
                                  "escape '^' order by name;"),
                   CollectFirstColumn,
                   &tables);
    const QStringList configuration = {
        QStringLiteral("channelinfo"), QStringLiteral("machinfo"), QStringLiteral("warehouse")};
    for (const QString& table : tables) {
        const QString from =
            QStringLiteral("select * from ") + SqlIdentifier(table) + QStringLiteral(" order by rowid");
        if (configuration.contains(table.toLower())) {
            HashQuery(source, from + QLatin1Char(';'), hash);
        } else {
            HashQuery(source, from + QStringLiteral(" limit 1;"), hash);
            HashQuery(source, from + QStringLiteral(" desc limit 1;"), hash);
        }
    }
    return hash.result().toHex();
}

// Keeps its arguments and does nothing else; the file and the databases are first touched in
// Begin.
CRunJournal::CRunJournal(const QString& path, CDBOperator& config, CDBOperator& history)
    : m_strPath(path), m_config(config), m_history(history)
{}

// Works in three steps: judge the journal that is there, prepare the lists for a resumed or a
// fresh run, then check them against the target and write the file. UnknownVersion and OtherSource
// return before the file is touched, and so does Finished. A damaged journal is set aside and a
// finished one of another source is overwritten; both lead to a fresh start.
CRunJournal::Start
CRunJournal::Begin(const QByteArray& sourceIdentity, const QString& sourcePath, bool fullImport, bool takeOver)
{
    const QString import = fullImport ? QStringLiteral("full") : QStringLiteral("history");
    const QString where = QDir::toNativeSeparators(m_strPath);
    bool resumed = false;
    if (QFileInfo::exists(m_strPath)) {
        QString problem;
        const ReadResult read = Read(problem);
        // Compares what Read has just loaded, so it has to stand before the members are
        // overwritten below. The same database with another kind of import counts as a different
        // source. After a damaged journal the value is not used.
        const bool sameSource = m_strSourceIdentity == sourceIdentity && m_strImport == import;
        if (read == ReadResult::UnknownVersion) {
            // A newer program's journal: only such a program knows what it
            // holds, so it stays as it is for that program.
            WriteRunLog(kLogTag,
                        QStringLiteral("续传记录%1的版本%2无法识别，保留该记录，本次不导入")
                            .arg(where, m_strUnreadableVersion));
            return Start::Unreadable;
        }
        if (read == ReadResult::Damaged) {
            SetAside(QStringLiteral("续传记录%1已损坏，不续传：%2").arg(where, problem));
        } else if (m_bFinished && !sameSource) {
            // Nothing of another source's finished migration is left to do.
            WriteRunLog(kLogTag, QStringLiteral("续传记录%1属于一次已经完成的迁移，本次重新开始").arg(where));
        } else if (m_bFinished && QFileInfo(m_strReport).isFile()) {
            WriteRunLog(kLogTag,
                        QStringLiteral("续传记录%1表明迁移已经完成，迁移报告为%2")
                            .arg(where, QDir::toNativeSeparators(m_strReport)));
            return Start::Finished;
        } else if (!sameSource && !takeOver) {
            WriteRunLog(kLogTag, QStringLiteral("续传记录%1属于另一个源数据库，保留该记录，本次不导入").arg(where));
            return Start::OtherSource;
        } else {
            if (!sameSource) {
                // Another export of the same site: its tables may differ
                // from what was read, so every one is read again.
                WriteRunLog(kLogTag,
                            QStringLiteral("用本次的源数据库接着完成续传记录%1中另一个源数据库（%2）的迁移")
                                .arg(where, QDir::toNativeSeparators(m_strSourcePath)));
                // Just the finished tables are forgotten. The devices and the row counts stay,
                // because they describe the target: devices already made there must not be made
                // again for the other export.
                m_tables.clear();
            } else {
                WriteRunLog(kLogTag, QStringLiteral("按续传记录%1继续上次中断的迁移").arg(where));
            }
            // Finished, but without its report: the migration ends once more.
            m_bFinished = false;
            m_strReport.clear();
            resumed = true;
        }
    }
    if (resumed) {
        ++m_nRuns;
    } else {
        // Read may have filled these from a finished journal of another source, and its devices
        // must not pass for ones of this migration.
        m_devices.clear();
        m_tables.clear();
        m_rowsBefore.clear();
        m_nRuns = 1;
        m_bFinished = false;
        m_strReport.clear();
        // Done just on a fresh start. On a resumed one the target already holds channels and
        // departments of this migration, which would then look as if they had been there before.
        ReadTargetBefore();
    }
    // Comes before the write, so that entries found to be stale are gone from the file too. A
    // fresh run needs it as well, since it fills the tags that TakeDevice compares with.
    JudgeEntries();
    m_strSourceIdentity = sourceIdentity;
    m_strSourcePath = sourcePath;
    m_strImport = import;
    // Written before the import begins, so that a journal that cannot be kept is known while there
    // is nothing to resume yet.
    if (!Write())
        return Start::Unwritable;
    return resumed ? Start::Resumed : Start::Fresh;
}

// Keeps the old file under a free name and logs the outcome after `entry`. A failed rename is just
// logged; Begin goes on, and its write decides.
void CRunJournal::SetAside(const QString& entry)
{
    QString aside = m_strPath + QStringLiteral(".set-aside");
    // The names tried are .set-aside, .set-aside-2, .set-aside-3 and so on. exists follows a link
    // and is false for one that leads nowhere, so links are asked for separately.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_strPath + QStringLiteral(".set-aside-%1").arg(n);
    // A FIFO or a device is renamed as it is: flushing it first would open it.
    const bool renamed =
        IsReadableRegularFile(m_strPath) ? ReplaceFileAtomically(m_strPath, aside) : QDir().rename(m_strPath, aside);
    if (renamed)
        WriteRunLog(kLogTag, entry + QStringLiteral("，已改名为") + QDir::toNativeSeparators(aside));
    else
        WriteRunLog(kLogTag, entry + QStringLiteral("，无法改名"));
}

bool CRunJournal::MarkFinished(const QString& reportPath)
{
    // Both values go out in one write. Begin accepts the mark just while the report is still a
    // file; without it the migration is resumed and ends once more.
    m_bFinished = true;
    m_strReport = reportPath;
    return Write();
}

void CRunJournal::Remove()
{
    if (!RemoveFileIfExists(m_strPath))
        WriteRunLog(kLogTag, QStringLiteral("续传记录%1无法删除").arg(QDir::toNativeSeparators(m_strPath)));
}

// True for a channel that the target did not hold when the migration began. With mark A recorded
// then, A gives false and B true. If the earlier state is not known, the answer is false for both.
bool CRunJournal::ChannelImported(const QString& mark) const
{
    return m_bKnowsBefore && !m_channelsBefore.contains(mark);
}

bool CRunJournal::DepartmentImported(const QString& name) const
{
    return m_bKnowsBefore && !m_departmentsBefore.contains(name);
}

// Sets `id` just for Created. Suppose the journal has tag T with id 7, which is in the target, and
// id 8, which is not. The first source device of tag T gets 7; the second finds no free entry,
// drops that of 8 and is Pending, to be made again. A tag that neither the journal nor the target
// holds is Pending as well, and a target that could not be read gives None.
JournaledDevice CRunJournal::TakeDevice(const QString& tag, qint64& id)
{
    // Entries are taken in order: two source devices of one tag are two
    // devices, each with its own id.
    for (struct_device& device : m_devices) {
        if (device.tag == tag && device.present && !device.taken) {
            device.taken = true;
            id = device.id;
            return JournaledDevice::Created;
        }
    }
    // The comparison is against the target as the migration found it: a tag
    // held then by a device of the target's own stays an existing device's,
    // whatever ids the journal names.
    if (!m_bTargetRead || m_otherTags.contains(tag))
        return JournaledDevice::None;
    // Every device of the tag in the target is this migration's and taken
    // by an earlier source device: this one is another of that tag, whose
    // batch never committed. It is made, and recorded, again by this run.
    const auto pending = std::find_if(m_devices.begin(), m_devices.end(), [&](const struct_device& device) {
        return device.tag == tag && !device.present && !device.taken;
    });
    if (pending != m_devices.end())
        m_devices.erase(pending);
    return JournaledDevice::Pending;
}

// Marks the devices as taken, so that a later TakeDevice of this run does not hand them out. An
// entry does not prove that its device reached the target: the next run finds that out in
// JudgeEntries.
bool CRunJournal::RecordDevices(const std::vector<struct_created_device>& devices)
{
    for (const struct_created_device& device : devices) {
        // A device the interrupted run meant to create, made again under the
        // same id, keeps its one entry.
        const auto same = std::find_if(m_devices.begin(), m_devices.end(), [&](const struct_device& entry) {
            return !entry.taken && entry.id == device.id && entry.tag == device.tag;
        });
        if (same != m_devices.end())
            same->taken = true;
        else
            m_devices.push_back({device.id, device.tag, false, true});
    }
    return Write();
}

// Source table and target table both have to match, since one device can have several source
// tables for one target. `counts` is left alone when the answer is false.
bool CRunJournal::TableDone(int device, const QString& table, const QString& targetTable, struct_table_counts& counts)
{
    for (const struct_table& done : m_tables) {
        if (done.device == device && done.counts.source_table == table && done.target == targetTable) {
            counts = done.counts;
            return true;
        }
    }
    return false;
}

// `rows` goes in as the count of now and comes out as the count before the migration. If the first
// run records 100 and a resumed one counts 450, the caller gets 100 back, and the report compares
// with the true start. Just a new entry causes a write; false means that this write failed.
bool CRunJournal::RowsBefore(int device, const QString& targetTable, qint64& rows)
{
    for (const struct_rows_before& counted : m_rowsBefore) {
        if (counted.device == device && counted.target == targetTable) {
            rows = counted.rows;
            return true;
        }
    }
    m_rowsBefore.push_back({device, targetTable, rows});
    return Write();
}

bool CRunJournal::RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts)
{
    // The largest rowid is taken at this moment, so the table's rows have to be in the target
    // already. JudgeEntries later compares with it; a negative answer is stored as 0.
    m_tables.push_back({device, targetTable, std::max<qint64>(LargestRowid(m_history, targetTable), 0), counts});
    return Write();
}

// Fills the members just when it returns Read; on the other results they stay as they were. The
// tests go from the file itself to its form, its version and its checksum, so that `problem` names
// the first thing wrong.
CRunJournal::ReadResult CRunJournal::Read(QString& problem)
{
    // A FIFO would block the open and a device would never end: only a
    // regular file is opened, and no more of it is read than a journal can be.
    if (!IsReadableRegularFile(m_strPath)) {
        problem = QStringLiteral("不是可读的普通文件");
        return ReadResult::Damaged;
    }
    QFile file(m_strPath);
    // One byte more than the limit is asked for: if it comes, the file is too large, and the rest
    // need not be read.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(kMaxJournalBytes + 1) : QByteArray();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        problem = QStringLiteral("无法读取");
        return ReadResult::Damaged;
    }
    if (bytes.size() > kMaxJournalBytes) {
        problem = QStringLiteral("大于%1字节").arg(kMaxJournalBytes);
        return ReadResult::Damaged;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QJsonObject body = document.object();
    // Taken out and not just looked at, because the checksum was made before this key was added.
    const QByteArray check = body.take(QStringLiteral("check")).toString().toLatin1();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem = QStringLiteral("不是续传记录");
        return ReadResult::Damaged;
    }
    if (body.value(QStringLiteral("format")).toString() != kFormat) {
        problem = QStringLiteral("格式不符");
        return ReadResult::Damaged;
    }
    const QJsonValue version = body.value(QStringLiteral("version"));
    // Comes before the checksum, so that a journal of a newer version is left in place rather than
    // set aside as damaged. toInt gives 0 for a number with a fraction, so 1.5 is refused here
    // too.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() > kVersion ||
        version.toDouble() != version.toInt()) {
        m_strUnreadableVersion = version.toVariant().toString();
        // A version that is no number or text, such as a missing one, has no string form and is
        // shown as JSON in brackets, [null] in that case.
        if (m_strUnreadableVersion.isEmpty())
            m_strUnreadableVersion =
                QString::fromUtf8(QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact));
        return ReadResult::UnknownVersion;
    }
    if (check != Checksum(body)) {
        problem = QStringLiteral("校验和不符");
        return ReadResult::Damaged;
    }
    m_strSourceIdentity = body.value(QStringLiteral("source")).toString().toLatin1();
    m_strSourcePath = body.value(QStringLiteral("source_path")).toString();
    m_strImport = body.value(QStringLiteral("import")).toString();
    m_nRuns = std::max(1, body.value(QStringLiteral("runs")).toInt());
    m_bFinished = body.value(QStringLiteral("finished")).toBool();
    m_strReport = body.value(QStringLiteral("report")).toString();
    // The key is absent in a journal whose earlier state was not known. That is kept apart from an
    // empty list, which says that the target held no channels.
    m_bKnowsBefore = body.contains(QStringLiteral("channels_before"));
    m_channelsBefore = TextSet(body.value(QStringLiteral("channels_before")));
    m_departmentsBefore = TextSet(body.value(QStringLiteral("departments_before")));
    m_devices.clear();
    m_tables.clear();
    m_rowsBefore.clear();
    for (const QJsonValue& value : body.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = value.toObject();
        // Both flags start as false: JudgeEntries finds out whether the device is in the target,
        // and TakeDevice or RecordDevices marks it as taken.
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
    for (const QJsonValue& value : body.value(QStringLiteral("rows_before")).toArray()) {
        const QJsonObject counted = value.toObject();
        m_rowsBefore.push_back({counted.value(QStringLiteral("device")).toInt(),
                                counted.value(QStringLiteral("target")).toString(),
                                counted.value(QStringLiteral("rows")).toInteger()});
    }
    return ReadResult::Read;
}

void CRunJournal::ReadTargetBefore()
{
    const CSilentDatabase silent(m_config);
    m_channelsBefore.clear();
    m_departmentsBefore.clear();
    // Both lists have to be read for the state to count as known. If the first query fails the
    // second is not run, and ChannelImported and DepartmentImported then answer false.
    m_bKnowsBefore =
        m_config.Execute(QStringLiteral("select mark from channelInfo;"), CollectFirstColumnSet, &m_channelsBefore) !=
            -1 &&
        m_config.Execute(QStringLiteral("select name from depart;"), CollectFirstColumnSet, &m_departmentsBefore) != -1;
}

// Compares the loaded entries with the target as it is now, since it may have been edited or
// restored between the runs. What is left of the target's devices afterwards belongs to others,
// and their tags decide in TakeDevice. If the devices cannot be read, m_bTargetRead stays false
// and TakeDevice creates nothing on a guess.
void CRunJournal::JudgeEntries()
{
    const QString where = QDir::toNativeSeparators(m_strPath);
    QMap<qint64, QString> targetDevices;
    {
        const CSilentDatabase silent(m_config);
        m_bTargetRead =
            m_config.Execute(QStringLiteral("select id, tag from machinfo;"), CollectDevice, &targetDevices) != -1;
    }
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        const auto found = targetDevices.constFind(it->id);
        // Re-tagged by hand, or the id taken by another device since: not
        // this migration's device any more.
        if (found != targetDevices.constEnd() && *found != it->tag) {
            WriteRunLog(kLogTag,
                        QStringLiteral("续传记录%1中的设备%2（%3）在目标数据库中已是%4，不再视为本次迁移的设备")
                            .arg(where)
                            .arg(it->id)
                            .arg(it->tag, *found));
            it = m_devices.erase(it);
            continue;
        }
        // An id that is not in the target keeps its entry with present false: the device was
        // planned, but its batch did not commit.
        it->present = found != targetDevices.constEnd();
        // One target device is one entry's, however often a journal names it.
        if (it->present)
            targetDevices.remove(it->id);
        ++it;
    }
    m_otherTags.clear();
    // The devices claimed by entries have been removed, so these are the target's own.
    for (const QString& tag : std::as_const(targetDevices))
        m_otherTags.insert(tag);
    for (auto it = m_tables.begin(); it != m_tables.end();) {
        // A table that lost rows since (a target restored from a backup), or
        // that never held the rows it is said to have, is read again.
        const qint64 largest = LargestRowid(m_history, it->target);
        // With rowid 500 recorded and 320 the largest now, rows are gone and the table is read
        // again. The second test catches an entry that claims written rows but has no rowid to
        // show for them.
        if (largest < it->rowid || (it->counts.written > 0 && it->rowid <= 0)) {
            WriteRunLog(kLogTag,
                        QStringLiteral("续传记录%1中已完成的表%2在目标数据库的%3中不完整，重新导入")
                            .arg(where, it->counts.source_table, it->target));
            it = m_tables.erase(it);
            continue;
        }
        ++it;
    }
}

// Builds the whole document from the members and replaces the file in one step, so an interruption
// leaves the former journal. The flags present and taken are left out, because they hold for this
// run alone.
bool CRunJournal::Write()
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
    QJsonArray rowsBefore;
    for (const struct_rows_before& counted : m_rowsBefore) {
        rowsBefore.append(QJsonObject{{QStringLiteral("device"), counted.device},
                                      {QStringLiteral("target"), counted.target},
                                      {QStringLiteral("rows"), counted.rows}});
    }
    QJsonObject body{{QStringLiteral("format"), kFormat},
                     {QStringLiteral("version"), kVersion},
                     {QStringLiteral("source"), QString::fromLatin1(m_strSourceIdentity)},
                     {QStringLiteral("source_path"), m_strSourcePath},
                     {QStringLiteral("import"), m_strImport},
                     {QStringLiteral("runs"), m_nRuns},
                     {QStringLiteral("finished"), m_bFinished},
                     {QStringLiteral("report"), m_strReport},
                     {QStringLiteral("devices"), devices},
                     {QStringLiteral("tables"), tables},
                     {QStringLiteral("rows_before"), rowsBefore}};
    // Left out when not known, so that the next Read finds the state unknown again and not an
    // empty target.
    if (m_bKnowsBefore) {
        body.insert(QStringLiteral("channels_before"), TextArray(m_channelsBefore));
        body.insert(QStringLiteral("departments_before"), TextArray(m_departmentsBefore));
    }
    // Has to be the last insertion: a key added after it would not be covered, and Read would find
    // the checksum wrong.
    body.insert(QStringLiteral("check"), QString::fromLatin1(Checksum(body)));
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Indented);
    if (WriteFileAtomically(m_strPath, bytes))
        return true;
    // The run stops at this point: the first failure is the one to tell.
    if (m_strWriteProblem.isEmpty()) {
        // Later failures return false without another log entry, and the reason kept stays that of
        // the first.
        m_strWriteProblem = WriteFailure(m_strPath, bytes.size());
        WriteRunLog(
            kLogTag,
            QStringLiteral("续传记录%1无法写入：%2").arg(QDir::toNativeSeparators(m_strPath), m_strWriteProblem));
    }
    return false;
}
