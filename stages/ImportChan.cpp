/*
 * Walks the source's channel rows once and turns those the target still needs into insert
 * statements gathered in one text batch, which goes to the target when it is full and once more
 * after the last row. The code map, the kinds, the rows already present and the next free id are
 * loaded before the loop. AppendChannel decides about one row at a time; a skipped or present
 * channel leaves the batch and the next id as they were.
 */
#include "stages/ImportChan.h"

#include "db/DBOperator.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "platform/AppDir.h"
#include "platform/IniReader.h"
#include "stages/RecordValues.h"
#include "stages/RunObserver.h"
#include "stages/StatementBatch.h"
#include "stages/TextConvert.h"

#include <map>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::ImportChan");

// Code prefix to chanbase acronym, compared by UTF-16 code units.
using ChannelCodeMap = std::map<QString, QString>;

ChannelCodeMap ReadChannelCodeMap()
{
    ChannelCodeMap codes;
    const QString section = CIniReader(ConfigIniPath()).GetSection(QStringLiteral("chan"));
    // Nothing is trimmed: blanks around "=" belong to the key and the value.
    for (const QString& line : Split(section, QStringLiteral("\r\n"))) {
        // Splits at the first "=", so further ones stay in the value. A line without one is stored
        // under the empty key, which is what CodePrefix yields for a mark made of digits alone. A
        // repeated key keeps its last line.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            codes[QString()] = line;
        else
            codes[line.left(equals)] = line.mid(equals + 1);
    }
    return codes;
}

QString CodePrefix(QString mark)
{
    // Cuts ASCII digits from the end only: "T01" gives "T", "A1B2" gives "A1B", and "12" ends as
    // an empty text.
    while (!mark.isEmpty() && mark.back() >= QLatin1Char('0') && mark.back() <= QLatin1Char('9'))
        mark.chop(1);
    return mark;
}

// Appends the insert of the current source channel when it is new and its
// kind is known; otherwise logs why not, where the user should hear of it.
// Tells the observer what became of the channel. False when the channel
// needs an id and none is left (logged).
bool AppendChannel(const Recordset& channel,
                   const ChannelCodeMap& codes,
                   Recordset* kinds,
                   Recordset* existing,
                   NextId& nextId,
                   QString& batch,
                   CRunObserver& observer)
{
    const QString mark = FieldText(channel, QStringLiteral("mark"));
    const QString name = FieldText(channel, QStringLiteral("name"));
    if (mark.isEmpty()) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s:通道代码为空"), {name}));
        observer.OnChannel(ItemOutcome::Skipped, name, QStringLiteral("通道代码为空"));
        return true;
    }
    // Without a recordset there is nothing to match, so the channel counts as new.
    if (existing) {
        existing->Filter(QStringLiteral("mark"), mark);
        if (!existing->IsEOF()) {
            observer.OnChannel(ItemOutcome::Present, mark, QString());
            return true;
        }
    }
    const auto code = codes.find(CodePrefix(mark));
    if (code == codes.end()) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s):没有找到对应关系"), {name, mark}));
        observer.OnChannel(ItemOutcome::Skipped, mark, QStringLiteral("没有找到对应关系"));
        return true;
    }
    if (kinds)
        kinds->Filter(QStringLiteral("acronym"), code->second);
    // This skip reaches the observer but gets no log entry, unlike the other skips here.
    if (!kinds || kinds->IsEOF()) {
        observer.OnChannel(ItemOutcome::Skipped, mark, FormatText(QStringLiteral("通道类型%s不存在"), {code->second}));
        return true;
    }
    // A kind without an id cannot be pointed to; writing 0 would invent one.
    if (!FieldPresent(*kinds, QStringLiteral("id"))) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s):通道类型%s没有编号"), {name, mark, code->second}));
        observer.OnChannel(
            ItemOutcome::Skipped, mark, FormatText(QStringLiteral("通道类型%s没有编号"), {code->second}));
        return true;
    }
    const int decimal = FieldInt(channel, QStringLiteral("decimal"));
    const qint64 kindId = FieldInt64(*kinds, QStringLiteral("id"));
    // Tested this late so that running out of ids stops the stage just for a channel that would be
    // written; present and skipped ones need no id.
    if (!nextId) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s):channelInfo的编号已用尽"), {name, mark}));
        return false;
    }
    const qint64 id = *nextId;
    AdvanceNextId(nextId);
    // One arg call with all five texts fills the markers in a single pass, so a name that contains
    // "%2" stays as it is; chained calls would replace it.
    batch +=
        QStringLiteral("insert into channelInfo (id, name, decimal, mark, chanbase_id) values (%1, %2, %3, %4, %5);")
            .arg(QString::number(id),
                 SqlLiteral(name),
                 QString::number(decimal),
                 SqlLiteral(mark),
                 SqlLiteral(QString::number(kindId)));
    // Reported when the insert joins the batch, which is before the database has run it.
    observer.OnChannel(ItemOutcome::Imported, mark, QString());
    return true;
}
} // namespace

bool ImportChan(CDBOperator& source, CDBOperator& target, CRunObserver& observer)
{
    const ChannelCodeMap codes = ReadChannelCodeMap();
    RecordsetPtr channels;
    RecordsetPtr kinds;
    RecordsetPtr sequence;
    RecordsetPtr existing;
    if (source.OpenRecordset(QStringLiteral("select * from ChannelInfo;"), channels) == -1 ||
        target.OpenRecordset(QStringLiteral("select * from chanbase;"), kinds) == -1 ||
        target.OpenRecordset(QStringLiteral("select seq from sqlite_sequence where name = 'channelInfo';"), sequence) ==
            -1 ||
        target.OpenRecordset(QStringLiteral("select * from channelInfo;"), existing) == -1)
        return false;
    if (!channels)
        return true;
    NextId nextId = NextIdFromSequence(sequence);
    QString batch;
    for (channels->MoveFirst(); !channels->IsEOF();) {
        // Leaving here drops the statements still waiting in the batch.
        if (!AppendChannel(*channels, codes, kinds.get(), existing.get(), nextId, batch, observer))
            return false;
        channels->MoveNext();
        if (!ExecuteBatchIfFull(target, batch))
            return false;
    }
    return ExecuteBatch(target, batch);
}
