#pragma once

#include <QString>

#include <map>

class Recordset;

// Source channel id to target channel id; format-2 channels map to 0. Ids
// are 64-bit, as SQLite's rowids are.
using ChannelMap = std::map<qint64, qint64>;

// The seven per-channel lists of one device, as the source's machinfo holds
// them (";"-separated).
struct struct_device_channel_lists
{
    QString channels;     // mach_channel: source channel ids
    QString top_margin;   // Diff_Top
    QString floor_margin; // Diff_Floor
    QString limit_top;    // mach_LimitTop
    QString limit_floor;  // mach_LimitFloor
    QString top;          // mach_ColTop
    QString floor;        // mach_ColFloor
};

// Appends the device's devicechannel inserts to `batch`, one per entry of the
// floor list (format-2 channels make none but keep their position). Returns
// false and appends nothing when the device's lists cannot make consistent
// rows (a channel or value list shorter than the floor list, a channel
// without a map entry, a target channel's decimal outside 0..99); `problem`
// then says why. Leaves filters set on both channel recordsets. Caller's
// thread.
bool AppendDeviceChannelRows(const struct_device_channel_lists& lists,
                             qint64 deviceId,
                             Recordset& sourceChannels,
                             Recordset& targetChannels,
                             const ChannelMap& channelMap,
                             QString& batch,
                             QString& problem);
