/*
 * Copies devices from the source database into the target's machinfo table, with their channel
 * rows, as SQL text that runs in batches. ImportDevice loads the lookup tables, turns channels and
 * warehouses into id maps, then passes the source rows one by one to ImportOneDevice. That method
 * either adds the device's statements to the shared DeviceImport state or puts its name in one of
 * the lists that become notes. ExecuteDeviceBatch must record the batch's devices in the journal
 * before the statements run. Tags made by MakeDeviceTag decide whether the target already holds a
 * device.
 */
#include "stages/ImportDevice.h"

#include "db/DBOperator.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "stages/DeviceChannelRows.h"
#include "stages/RecordValues.h"
#include "stages/RunObserver.h"
#include "stages/StatementBatch.h"
#include "stages/TextConvert.h"

#include <map>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::ImportDevice");

// Warehouse id to department id.
using DepartmentMap = std::map<qint64, qint64>;

// The lookups of one call, loaded before the device loop; a table without
// rows leaves its pointer empty.
struct Lookups
{
    // Walked in full by BuildChannelMap first, and only then handed to AppendDeviceChannelRows
    // through DeviceImport.
    RecordsetPtr sourceChannels;
    RecordsetPtr targetChannels;
    RecordsetPtr warehouses;
    RecordsetPtr departments;
    RecordsetPtr targetDevices;
    // Read once per call; the ids after it are counted in memory by AdvanceNextId, so nothing else
    // may add machinfo rows while the import runs.
    RecordsetPtr sequence;
};

bool LoadLookups(CDBOperator& source, CDBOperator& target, Lookups& lookups)
{
    // The && chain stops at the first query that returns -1. An empty table is no failure. The
    // department query needs its "order by id", because BuildDepartmentMap takes the first row
    // with an id as the default.
    return source.OpenRecordset(QStringLiteral("select * from ChannelInfo;"), lookups.sourceChannels) != -1 &&
           target.OpenRecordset(QStringLiteral("select * from channelInfo;"), lookups.targetChannels) != -1 &&
           source.OpenRecordset(QStringLiteral("select * from warehouse;"), lookups.warehouses) != -1 &&
           target.OpenRecordset(QStringLiteral("select * from depart order by id;"), lookups.departments) != -1 &&
           target.OpenRecordset(QStringLiteral("select * from machinfo;"), lookups.targetDevices) != -1 &&
           target.OpenRecordset(QStringLiteral("select seq from sqlite_sequence where name = 'machinfo';"),
                                lookups.sequence) != -1;
}

// Reads an id field. An absent id cannot be matched or pointed to, so the
// row is left out of the maps, with an entry naming it.
bool ReadId(const Recordset& row, const QString& what, const QString& name, qint64& id)
{
    // On false, `id` keeps the value the caller gave it, so callers must test the result before
    // using it.
    if (!FieldPresent(row, QStringLiteral("id"))) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s):编号为空"), {what, name}));
        return false;
    }
    id = FieldInt64(row, QStringLiteral("id"));
    return true;
}

// Maps source channel ids to target channel ids by equal `mark`. A channel that finds no partner
// is left out, and ChannelsKnown then rejects every device that lists it.
ChannelMap BuildChannelMap(Recordset* sourceChannels, Recordset* targetChannels)
{
    ChannelMap channels;
    if (!sourceChannels)
        return channels;
    for (sourceChannels->MoveFirst(); !sourceChannels->IsEOF(); sourceChannels->MoveNext()) {
        const QString mark = FieldText(*sourceChannels, QStringLiteral("mark"));
        qint64 id = 0;
        if (!ReadId(*sourceChannels, QStringLiteral("ChannelInfo"), mark, id))
            continue;
        // Format 2 needs no partner in the target: it is entered as 0 before the mark is looked
        // at, so it counts as known even with an empty mark or an empty target table.
        if (FieldInt(*sourceChannels, QStringLiteral("format")) == 2) {
            channels[id] = 0;
            continue;
        }
        if (mark.isEmpty() || !targetChannels)
            continue;
        // Only the row the filter stands on is tried. If that row has no id, the channel stays out
        // of the map.
        targetChannels->Filter(QStringLiteral("mark"), mark);
        qint64 targetId = 0;
        if (!targetChannels->IsEOF() && ReadId(*targetChannels, QStringLiteral("channelInfo"), mark, targetId))
            channels[id] = targetId;
    }
    return channels;
}

// Pairs warehouses with departments by name, so departments that ImportDepart adds are found only
// when it ran earlier. Key 0 holds the default department, for devices whose warehouse number is
// 0.
DepartmentMap BuildDepartmentMap(Recordset* warehouses, Recordset* departments)
{
    DepartmentMap map;
    if (!departments)
        return map;
    // Ordered by id, so the first department with an id is the lowest.
    for (departments->MoveFirst(); !departments->IsEOF(); departments->MoveNext()) {
        if (FieldPresent(*departments, QStringLiteral("id"))) {
            // Set before the warehouses are read, so a warehouse that itself has id 0 and a
            // matching department replaces this default.
            map[0] = FieldInt64(*departments, QStringLiteral("id"));
            break;
        }
    }
    if (!warehouses)
        return map;
    for (warehouses->MoveFirst(); !warehouses->IsEOF(); warehouses->MoveNext()) {
        const QString name = FieldText(*warehouses, QStringLiteral("name"));
        qint64 id = 0;
        if (!ReadId(*warehouses, QStringLiteral("warehouse"), name, id))
            continue;
        // Filtering moves the cursor of `departments`, which is why the search for the default has
        // to be finished by now.
        departments->Filter(QStringLiteral("name"), name);
        qint64 departmentId = 0;
        if (!departments->IsEOF() && ReadId(*departments, QStringLiteral("depart"), name, departmentId))
            map[id] = departmentId;
    }
    return map;
}

void AppendName(QString& list, const QString& name)
{
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    list += name;
}

// The text of an interval column: as read unless it reads as 0.
QString IntervalText(const QString& text)
{
    return TextToInt(text) != 0 ? text : QString();
}

// Everything one call shares across its devices.
struct DeviceImport
{
    // This and the other references point to objects owned by ImportDevice or its caller, which
    // must outlive this struct.
    const ChannelMap& channels;
    const DepartmentMap& departments;
    Recordset& sourceChannels;
    Recordset& targetChannels;
    // nullptr when the target has no devices; the check for an existing tag is then passed over.
    Recordset* targetDevices;
    DeviceList& devices;
    CRunObserver& observer;
    IResumeJournal* journal; // nullptr: the run keeps no journal
    // Tests false once no id is left. It moves on only when a device has been taken into the
    // batch.
    NextId nextId;
    // SQL text of the devices taken since the last execution, machinfo rows in front of
    // devicechannel rows.
    QString batch{};
    std::vector<struct_created_device> created{}; // the devices of the batch
    QString unsupported{};                        // names for message 117
    QString mismatched{};                         // names for message 118
    QString existing{};                           // names for message 120
    QString incomplete{};                         // names for message 126
};

// Type 2 passes only when the device does not listen; types 1, 4 and 5 pass either way, and
// others, such as 3, are rejected.
bool SupportedType(int commuType, bool listen)
{
    return commuType == 1 || (commuType == 2 && !listen) || commuType == 4 || commuType == 5;
}

// The result goes into both the port column and the tag, though only types 1 and 2 use it in the
// tag. Type 5 has no port column of its own and gets 0.
int PortValue(const Recordset& device, int commuType)
{
    switch (commuType) {
    case 1:
        return FieldInt(device, QStringLiteral("mach_comnum"));
    case 2:
        return FieldInt(device, QStringLiteral("mach_comport"));
    case 4:
        return FieldInt(device, QStringLiteral("mach_gprs"));
    default:
        return 0;
    }
}

// Whether the flags allow the device; logs the flags of one that they reject.
bool FlagsAllow(int advance, const QString& name, const QString& tag)
{
    int recorder = 0, udp = 0, elec = 0, electrip = 0, lb = 0, aucma = 0, wireless = 0, carta = 0, lvhai = 0, gas = 0;
    // Three bits are passed as nullptr because they do not bar a device: concurrence, bit5 and
    // bit9. An `advance` of 4 (concurrence alone) is allowed, while 6 (udp and concurrence) is
    // rejected because of udp.
    DecodeAdvanceFlags(advance,
                       &recorder,
                       &udp,
                       nullptr,
                       &elec,
                       &electrip,
                       nullptr,
                       &lb,
                       &aucma,
                       &wireless,
                       nullptr,
                       &carta,
                       &lvhai,
                       &gas);
    if (!(recorder | udp | elec | electrip | lb | aucma | wireless | carta | lvhai | gas))
        return true;
    QStringList args{name, tag};
    // The order must follow the placeholders in the message below, which run from gas down to
    // recorder.
    for (int bit : {gas, lvhai, carta, wireless, aucma, lb, electrip, elec, udp, recorder})
        args.append(QString::number(bit));
    WriteRunLog(kLogTag,
                FormatText(QStringLiteral("%s(%s): 设备类型不支持, gas = %d, lvhai = %d, carta = %d, wireless = %d, "
                                          "aucma = %d, lb = %d,\t\t\t\t\t\t\t  electrip = %d, elec = %d, udp = %d, "
                                          "recorder = %d"),
                           args));
    return false;
}

// Tests for the key, not the value, so a format 2 channel mapped to 0 is known. With channels 3
// and 5 in the map, "3;5" passes and "3;7" fails.
bool ChannelsKnown(const QString& channelList, const ChannelMap& channels)
{
    for (const QString& piece : Split(channelList, QStringLiteral(";"))) {
        if (!channels.contains(TextToInt64(piece)))
            return false;
    }
    return true;
}

QString MachinfoInsert(const Recordset& device, qint64 id, int commuType, int port, qint64 departId, const QString& tag)
{
    int concurrence = 0;
    DecodeAdvanceFlags(FieldInt(device, QStringLiteral("mach_advance")), nullptr, nullptr, &concurrence);
    const auto text = [&device](const char* column) { return SqlLiteral(FieldText(device, QLatin1String(column))); };
    // Twenty values, matched to the column list below by position alone; a column added or moved
    // there must be added or moved here too. Text goes through SqlLiteral, while the last entry
    // stays unquoted so that SQLite evaluates it as an expression when the row is inserted.
    const QStringList values{
        QString::number(id),
        text("mach_id"),
        QString::number(commuType),
        text("mach_unique"),
        QString::number(FieldInt(device, QStringLiteral("mach_addr"))),
        QString::number(port),
        text("mach_comip"),
        text("mach_title"),
        text("mach_location"),
        QString::number(departId),
        SqlLiteral(IntervalText(FieldText(device, QStringLiteral("mach_interval")))),
        SqlLiteral(IntervalText(FieldText(device, QStringLiteral("mach_collinter")))),
        SqlLiteral(QStringLiteral("99wz")),
        text("mach_pwd"),
        QString::number(concurrence),
        QStringLiteral("0"),
        QStringLiteral("90"),
        SqlLiteral(tag),
        QStringLiteral("1"),
        QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', datetime('now', 'localtime'))"),
    };
    return QStringLiteral("insert into machinfo (id, upload_code, commu_mode, sn, addr, port, ip, name, location, "
                          "depart_id, his_interval, col_interval, kvx_type_id, authcode, concurrence, protocol, "
                          "off_time, tag, is_keep, create_date) values (") +
           values.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// Takes the current source device into the batch, or names it in the list
// of the first check it fails. False when it needs an id and none is left
// (logged).
bool ImportOneDevice(const Recordset& device, DeviceImport& run)
{
    const QString channelList = FieldText(device, QStringLiteral("mach_channel"));
    const int commuType = FieldInt(device, QStringLiteral("mach_commutype"));
    const QString name = FieldText(device, QStringLiteral("mach_title"));
    const bool listen = FieldBool(device, QStringLiteral("mach_listen"));
    // The tag is made before the type is judged, so that the report can name
    // an unsupported device too; a type without a tag gives an empty one.
    const int port = PortValue(device, commuType);
    const QString tag = MakeDeviceTag(commuType,
                                      FieldText(device, QStringLiteral("mach_unique")),
                                      FieldText(device, QStringLiteral("mach_comip")),
                                      port,
                                      FieldInt(device, QStringLiteral("mach_addr")));
    // The checks run in a fixed order: type, existing tag, flags, channels, free id, channel rows.
    // The first one that fails decides the outcome reported.
    if (!SupportedType(commuType, listen)) {
        AppendName(run.unsupported, name);
        WriteRunLog(kLogTag,
                    FormatText(QStringLiteral("%s: 设备类型（%d）不支持, listen : %d"),
                               {name, QString::number(commuType), QString::number(listen ? 1 : 0)}));
        run.observer.OnDevice(DeviceOutcome::UnsupportedType, tag, name, -1);
        return true;
    }
    // What the history import needs of a device: its tag, which names the history tables, and its
    // collection interval.
    struct_device_info record;
    record.tag = tag;
    record.col_interval = FieldInt(device, QStringLiteral("mach_collinter"));
    if (run.targetDevices) {
        run.targetDevices->Filter(QStringLiteral("tag"), tag);
        // Comes before the flag and channel checks, so a device the target already holds is
        // reported as existing even if those checks would reject it.
        if (!run.targetDevices->IsEOF()) {
            const bool hasId = FieldPresent(*run.targetDevices, QStringLiteral("id"));
            const qint64 existingId = hasId ? FieldInt64(*run.targetDevices, QStringLiteral("id")) : -1;
            // A device that an interrupted run created passed every check
            // then; one whose batch never committed is made now.
            qint64 createdId = -1;
            // The journal is asked only about tags the target holds; a device the target lacks has
            // to be made whatever the journal says.
            const JournaledDevice journaled =
                run.journal ? run.journal->TakeDevice(tag, createdId) : JournaledDevice::None;
            if (journaled == JournaledDevice::Created) {
                // Reported with the id from the journal. Nothing enters the batch or `created`, so
                // the device is neither written nor recorded a second time.
                run.observer.OnDevice(DeviceOutcome::Imported, tag, name, createdId);
                run.devices.push_back(record);
                return true;
            }
            if (journaled == JournaledDevice::None) {
                AppendName(run.existing, name);
                run.observer.OnDevice(DeviceOutcome::Existing, tag, name, existingId);
                return true;
            }
        }
    }
    if (!FlagsAllow(FieldInt(device, QStringLiteral("mach_advance")), name, tag)) {
        AppendName(run.unsupported, name);
        run.observer.OnDevice(DeviceOutcome::UnsupportedType, tag, name, -1);
        return true;
    }
    if (!ChannelsKnown(channelList, run.channels)) {
        AppendName(run.mismatched, name);
        run.observer.OnDevice(DeviceOutcome::UnsupportedChannel, tag, name, -1);
        return true;
    }
    const struct_device_channel_lists lists{channelList,
                                            FieldText(device, QStringLiteral("Diff_Top")),
                                            FieldText(device, QStringLiteral("Diff_Floor")),
                                            FieldText(device, QStringLiteral("mach_LimitTop")),
                                            FieldText(device, QStringLiteral("mach_LimitFloor")),
                                            FieldText(device, QStringLiteral("mach_ColTop")),
                                            FieldText(device, QStringLiteral("mach_ColFloor"))};
    // Tested only after the checks above, so a run without free ids still succeeds if no device
    // needs one. On false the import ends and the pending batch is not run.
    if (!run.nextId) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s): machinfo的编号已用尽"), {name, tag}));
        return false;
    }
    const qint64 id = *run.nextId;
    QString problem;
    // Channel rows are added first and the device row is then put in front. After devices 8 and 9
    // the batch reads: row 9, row 8, channels of 8, channels of 9. On failure the id is not used
    // up, and the next device takes it.
    if (!AppendDeviceChannelRows(lists, id, run.sourceChannels, run.targetChannels, run.channels, run.batch, problem)) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("%s(%s): 通道参数不完整, 未导入: %s"), {name, tag, problem}));
        AppendName(run.incomplete, name);
        run.observer.OnDevice(DeviceOutcome::Skipped, tag, name, -1);
        return true;
    }
    // A warehouse number that is not in the map gives department 0, not the default department
    // stored under key 0.
    const auto depart = run.departments.find(FieldInt64(device, QStringLiteral("mach_warehouse")));
    const qint64 departId = depart == run.departments.end() ? 0 : depart->second;
    // The device row goes in front, so that within one batch every machinfo
    // row exists before any devicechannel row is written.
    run.batch.prepend(MachinfoInsert(device, id, commuType, port, departId, tag));
    // Told when the device enters the batch, before the batch has run; a later failure shows only
    // in the return value of ImportDevice.
    run.observer.OnDevice(DeviceOutcome::Imported, tag, name, id);
    run.created.push_back({id, tag});
    // Only a created device uses up its id.
    AdvanceNextId(run.nextId);
    run.devices.push_back(record);
    return true;
}

// Runs the batch, once the journal knows its devices; a batch the journal
// cannot know of is never run.
bool ExecuteDeviceBatch(CDBOperator& target, DeviceImport& run)
{
    // With no new devices the journal is not called. If recording fails, the import stops with the
    // batch not run.
    if (run.journal && !run.created.empty() && !run.journal->RecordDevices(run.created))
        return false;
    run.created.clear();
    return ExecuteBatch(target, run.batch);
}

void AppendNote(QString& result, int messageId, const QString& names)
{
    if (!names.isEmpty())
        result += FormatMessage(messageId, {names}) + QStringLiteral("\r\n");
}
} // namespace

// The tag is stored in machinfo, compared with existing rows and used to name history tables.
// Changing its format would make known devices look new and their history tables impossible to
// find.
QString MakeDeviceTag(int commuType, const QString& unique, const QString& comIp, int port, int addr)
{
    switch (commuType) {
    case 1:
        // Two digits are a minimum: port 3 and address 7 give "03-07", address 123 stays "123".
        return QString::asprintf("%.2d-%.2d", port, addr);
    case 2:
        return comIp + QString::asprintf(":%d-%.2d", port, addr);
    case 4:
    case 5:
        // Types 4 and 5 share this form, so the same unique text gives the same tag for both.
        return unique;
    default:
        return QString();
    }
}

void DecodeAdvanceFlags(int advance,
                        int* recorder,
                        int* udp,
                        int* concurrence,
                        int* elec,
                        int* electrip,
                        int* bit5,
                        int* lb,
                        int* aucma,
                        int* wireless,
                        int* bit9,
                        int* carta,
                        int* lvhai,
                        int* gas)
{
    // The position in this array is the bit number, so the order must not change and the loop
    // bound must equal its length. For 260 (256 + 4), concurrence (bit 2) and wireless (bit 8)
    // receive 1 and the others 0.
    int* const outputs[] = {
        recorder, udp, concurrence, elec, electrip, bit5, lb, aucma, wireless, bit9, carta, lvhai, gas};
    for (int bit = 0; bit < 13; ++bit) {
        if (outputs[bit])
            *outputs[bit] = (advance >> bit) & 1;
    }
}

bool ImportDevice(CDBOperator& source,
                  CDBOperator& target,
                  DeviceList& devices,
                  QString& result,
                  CRunObserver& observer,
                  IResumeJournal* journal)
{
    RecordsetPtr sourceDevices;
    if (source.OpenRecordset(QStringLiteral("select * from machinfo;"), sourceDevices) == -1)
        return false;
    // A source without devices is a success: `devices` and `result` stay as they were, and the
    // lookups are not loaded.
    if (!sourceDevices)
        return true;
    Lookups lookups;
    if (!LoadLookups(source, target, lookups))
        return false;
    // Both maps are built before the device loop, because the channel recordsets are handed on for
    // use there.
    const ChannelMap channels = BuildChannelMap(lookups.sourceChannels.get(), lookups.targetChannels.get());
    const DepartmentMap departments = BuildDepartmentMap(lookups.warehouses.get(), lookups.departments.get());
    // Stands in for a channel table without rows; filters on it match nothing.
    Recordset noChannels;
    // Initialised by position, so the order must match the members of DeviceImport; the batch and
    // the name lists start empty.
    DeviceImport run{channels,
                     departments,
                     lookups.sourceChannels ? *lookups.sourceChannels : noChannels,
                     lookups.targetChannels ? *lookups.targetChannels : noChannels,
                     lookups.targetDevices.get(),
                     devices,
                     observer,
                     journal,
                     NextIdFromSequence(lookups.sequence)};
    for (sourceDevices->MoveFirst(); !sourceDevices->IsEOF();) {
        if (!ImportOneDevice(*sourceDevices, run))
            return false;
        sourceDevices->MoveNext();
        // Checked once per device, so a device's rows never span two batches.
        if (run.batch.size() >= kBatchLimit && !ExecuteDeviceBatch(target, run))
            return false;
    }
    // Runs what was collected since the last full batch.
    if (!ExecuteDeviceBatch(target, run))
        return false;
    // Notes are added only after the last batch has succeeded, so `result` is unchanged when the
    // import returns false. `devices` may by then already list devices whose batch did not run.
    AppendNote(result, 117, run.unsupported);
    AppendNote(result, 118, run.mismatched);
    AppendNote(result, 120, run.existing);
    AppendNote(result, 126, run.incomplete);
    return true;
}
