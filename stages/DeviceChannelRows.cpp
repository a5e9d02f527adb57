/*
 * Turns one device's semicolon-separated channel lists into SQL inserts for devicechannel. The
 * lists run in parallel: entry i of each describes the same channel, and the floor list sets how
 * many entries count. Each source id leads to its format in the source recordset, then through the
 * channel map to the target channel, whose decimal count decides how the values are written. The
 * statements reach the caller's batch only after the last entry has passed its checks.
 */
#include "stages/DeviceChannelRows.h"

#include "db/Recordset.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "stages/RecordValues.h"
#include "stages/TextConvert.h"

#include <charconv>
#include <string>

namespace
{
// Beyond this a decimal count is no channel setting but damage.
constexpr int kMaxDecimal = 99;

// The stored value in tenths, divided by 10 and written as "%.Nf" would
// write it: rounded to N places, full stop, no grouping, whatever the
// process locale.
QString FormatValue(double value, int decimal)
{
    // Room for the longest fixed result, which is why the conversion's error code is not looked
    // at: a sign, up to 309 digits before the point, the point and `decimal` places after it.
    std::string text(400 + static_cast<size_t>(decimal), '\0');
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimal);
    return QString::fromLatin1(text.data(), end.ptr - text.data());
}

QString ShortListProblem(const char* column, qsizetype count, qsizetype floorCount)
{
    return FormatText(QStringLiteral("%s只有%d项，少于mach_ColFloor的%d项"),
                      {QString::fromLatin1(column), QString::number(count), QString::number(floorCount)});
}
} // namespace

bool AppendDeviceChannelRows(const struct_device_channel_lists& lists,
                             qint64 deviceId,
                             Recordset& sourceChannels,
                             Recordset& targetChannels,
                             const ChannelMap& channelMap,
                             QString& batch,
                             QString& problem)
{
    const QString delimiter = QStringLiteral(";");
    const QStringList channels = Split(lists.channels, delimiter);
    const QStringList topMargins = Split(lists.top_margin, delimiter);
    const QStringList floorMargins = Split(lists.floor_margin, delimiter);
    const QStringList limitTops = Split(lists.limit_top, delimiter);
    const QStringList limitFloors = Split(lists.limit_floor, delimiter);
    const QStringList tops = Split(lists.top, delimiter);
    const QStringList floors = Split(lists.floor, delimiter);
    // Entries of other lists beyond this count are ignored.
    const qsizetype n = floors.size();

    // Rows are collected apart, so that a device either gets all of its rows
    // or none.
    QString rows;
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= channels.size()) {
            problem = ShortListProblem("mach_channel", channels.size(), n);
            return false;
        }
        const qint64 sourceId = TextToInt64(channels.at(i));
        sourceChannels.Filter(QStringLiteral("id"), sourceId);
        const int format = FieldInt(sourceChannels, QStringLiteral("format"));
        // Skipped before the map lookup and the value checks, so a format-2 channel needs neither
        // a target nor values. Its position is still used up: with entry 1 skipped, the rows get
        // order 0 and 2.
        if (format == 2)
            continue;
        const auto mapped = channelMap.find(sourceId);
        if (mapped == channelMap.end()) {
            problem = FormatText(QStringLiteral("通道%d没有对应的通道"), {QString::number(sourceId)});
            return false;
        }
        targetChannels.Filter(QStringLiteral("id"), mapped->second);
        const int decimal = FieldInt(targetChannels, QStringLiteral("decimal"));
        // Has to come before the first FormatValue, which sizes its buffer from this count.
        if (decimal < 0 || decimal > kMaxDecimal) {
            problem = FormatText(QStringLiteral("通道%d的小数位数%d无效"),
                                 {QString::number(mapped->second), QString::number(decimal)});
            return false;
        }
        // Guards the at(i) calls below. The margin lists are left out because they may be short;
        // when several lists are too short, the first in this order is named.
        if (i >= tops.size() || i >= limitTops.size() || i >= limitFloors.size()) {
            problem = i >= tops.size()        ? ShortListProblem("mach_ColTop", tops.size(), n)
                      : i >= limitTops.size() ? ShortListProblem("mach_LimitTop", limitTops.size(), n)
                                              : ShortListProblem("mach_LimitFloor", limitFloors.size(), n);
            return false;
        }
        // A stored 253 becomes 25.3, and is written as "25.30" for a channel with two decimals.
        const double top = TextToDouble(tops.at(i)) / 10;
        const double floor = TextToDouble(floors.at(i)) / 10;
        // A missing margin is no margin: the channel simply gets no pre values.
        const double topMargin = i < topMargins.size() ? TextToDouble(topMargins.at(i)) : 0.0;
        const double floorMargin = i < floorMargins.size() ? TextToDouble(floorMargins.at(i)) : 0.0;
        QString preTop;
        QString preFloor;
        // One margin other than zero fills both pre values. With top 1000, top margin 20 and floor
        // margin 0, preTop is 100 - 2 = 98 and preFloor equals the floor. With both zero, the two
        // texts stay empty.
        if (topMargin != 0 || floorMargin != 0) {
            preTop = FormatValue(top - topMargin / 10, decimal);
            preFloor = FormatValue(floor + floorMargin / 10, decimal);
        }
        // The order must match the column list of the insert below. The last value is `editable`:
        // 0 for format 3, otherwise 1.
        const QStringList values{SqlLiteral(FormatValue(top, decimal)),
                                 SqlLiteral(FormatValue(floor, decimal)),
                                 SqlLiteral(FormatValue(TextToDouble(limitTops.at(i)) / 10, decimal)),
                                 SqlLiteral(FormatValue(TextToDouble(limitFloors.at(i)) / 10, decimal)),
                                 SqlLiteral(preTop),
                                 SqlLiteral(preFloor),
                                 QString::number(deviceId),
                                 QString::number(mapped->second),
                                 QString::number(i),
                                 QString::number(format == 3 ? 0 : 1)};
        // `order` is an SQL keyword and has to be quoted as an identifier. The closing semicolon
        // lets the statements stand one after another in the batch.
        rows += QStringLiteral("insert into devicechannel (col_top, col_floor, limit_top, limit_floor, pre_col_top, "
                               "pre_col_floor, machinfo_id, channelinfo_id, ") +
                SqlBracketIdentifier(QStringLiteral("order")) + QStringLiteral(", editable) values (") +
                values.join(QStringLiteral(", ")) + QStringLiteral(");");
    }
    // Also reached when every entry was format 2: the device then succeeds without adding a row.
    batch += rows;
    return true;
}
