/*
 * Turns a migration report into a JSON document for scripts. ReportJson builds the arrays of
 * devices, histories and messages first, then sets them into the root object beside the plain
 * fields, and adds the verification last if there is one. The helpers keep one rule throughout: an
 * unknown figure, a missing time or a value that does not apply becomes null, so that a script can
 * tell it from 0 or an empty text. IsoTimeWithOffset and DeviceOutcomeName can also be called from
 * outside.
 */
#include "migration/ReportJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
// Tells null from empty: a null string gives null, while an empty one stays an empty text.
// IsoTimeWithOffset returns a null string for an invalid time, which is how a missing time becomes
// null.
QJsonValue TextOrNull(const QString& text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A negative number means unknown: -1 gives null, while 0 stays 0.
QJsonValue NumberOrNull(qint64 number)
{
    return number < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(number);
}

// Gives the skipped items twice, as their number and as a list with names and reasons; both come
// from the same vector and so agree.
QJsonObject ItemCounts(const struct_item_counts& counts)
{
    QJsonArray skipped;
    for (const struct_skipped_item& item : counts.skipped)
        skipped.append(QJsonObject{{QStringLiteral("name"), item.name}, {QStringLiteral("reason"), item.reason}});
    return QJsonObject{
        {QStringLiteral("read"), counts.read},
        {QStringLiteral("imported"), counts.imported},
        {QStringLiteral("present"), counts.present},
        {QStringLiteral("skipped"), static_cast<qint64>(counts.skipped.size())},
        {QStringLiteral("skipped_items"), skipped},
    };
}

// A missing source table is named null, but its counts are still written, so the keys are the same
// for each table. The first skipped time is null unless a row was skipped.
QJsonObject TableCounts(const struct_table_counts& counts)
{
    return QJsonObject{
        {QStringLiteral("source_table"),
         counts.source_table.isEmpty() ? QJsonValue() : QJsonValue(counts.source_table)},
        {QStringLiteral("read"), counts.read},
        {QStringLiteral("written"), counts.written},
        {QStringLiteral("skipped"), counts.skipped},
        {QStringLiteral("first_skipped"), counts.skipped > 0 ? TextOrNull(counts.first_skipped) : QJsonValue()},
        {QStringLiteral("complete"), counts.complete},
    };
}
// Writes the totals and one entry per table. The keys of an entry depend on its kind, so a script
// has to look at kind before it expects the extra ones.
QJsonObject VerificationJson(const VerificationResult& result)
{
    QJsonArray tables;
    for (const struct_table_check& table : result.tables) {
        QJsonObject entry{
            {QStringLiteral("kind"), table.kind},
            {QStringLiteral("table"), table.table},
            {QStringLiteral("expected"), table.expected},
            {QStringLiteral("target"), table.target},
            {QStringLiteral("missing"), table.missing},
            {QStringLiteral("different"), table.different},
            {QStringLiteral("not_from_source"), table.extra},
            {QStringLiteral("first_key"), table.Differs() ? QJsonValue(table.first_key) : QJsonValue()},
            {QStringLiteral("first_difference"), table.Differs() ? QJsonValue(table.first_difference) : QJsonValue()},
        };
        // These keys are left out, not set to null, for tables of other kinds, where they have no
        // meaning.
        if (table.kind == QLatin1String("devices"))
            entry.insert(QStringLiteral("present_before"), table.present_before);
        if (table.kind == QLatin1String("history")) {
            entry.insert(QStringLiteral("tag"), table.tag);
            entry.insert(QStringLiteral("invalid_times"), table.invalid_times);
            entry.insert(QStringLiteral("expected_sha256"), QString::fromLatin1(table.expected_sha256));
            entry.insert(QStringLiteral("target_sha256"), QString::fromLatin1(table.target_sha256));
        }
        tables.append(entry);
    }
    // The error is null when the verification ran, whatever it found; verified tells the verdict,
    // and ran tells whether there was one to reach.
    return QJsonObject{
        {QStringLiteral("verified"), result.Verified()},
        {QStringLiteral("ran"), result.ran},
        {QStringLiteral("error"), result.ran ? QJsonValue() : QJsonValue(result.error)},
        {QStringLiteral("started"), TextOrNull(IsoTimeWithOffset(result.started))},
        {QStringLiteral("seconds"), result.seconds},
        {QStringLiteral("tables_checked"), static_cast<qint64>(result.tables.size())},
        {QStringLiteral("rows_compared"), result.RowsCompared()},
        {QStringLiteral("rows_missing"), result.RowsMissing()},
        {QStringLiteral("rows_different"), result.RowsDifferent()},
        {QStringLiteral("rows_not_from_source"), result.RowsExtra()},
        {QStringLiteral("tables"), tables},
    };
}
} // namespace

QString IsoTimeWithOffset(const QDateTime& time)
{
    // A null string, not an empty one, because TextOrNull turns just the former into null.
    if (!time.isValid())
        return QString();
    const int offset = time.offsetFromUtc();
    // The sign is taken off before the division and put back as a character. An offset of -12600
    // seconds gives 210 minutes and so -03:30; at -1800 seconds the hours are 0, which could not
    // carry the sign themselves.
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Scripts read these names, so they stay fixed even if the enumerators or the Chinese labels of
// the HTML page change. Skipped leaves the switch and takes the last return, as a value outside
// the enumeration does.
QString DeviceOutcomeName(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Imported:
        return QStringLiteral("imported");
    case DeviceOutcome::Existing:
        return QStringLiteral("existing");
    case DeviceOutcome::UnsupportedType:
        return QStringLiteral("unsupported_type");
    case DeviceOutcome::UnsupportedChannel:
        return QStringLiteral("unsupported_channel");
    case DeviceOutcome::Skipped:
        break;
    }
    return QStringLiteral("skipped");
}

QByteArray ReportJson(const MigrationReport& report)
{
    QJsonArray devices;
    for (const struct_device_entry& device : report.devices) {
        // A device without an id in the target has a negative one here, which becomes null.
        devices.append(QJsonObject{
            {QStringLiteral("tag"), device.tag},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("outcome"), DeviceOutcomeName(device.outcome)},
            {QStringLiteral("id"), device.id < 0 ? QJsonValue() : QJsonValue(device.id)},
        });
    }
    QJsonArray history;
    for (const struct_device_history& device : report.history) {
        // History and alarms are two source tables that go with one target table, so the row
        // counts before and after stand beside them and not inside either.
        history.append(QJsonObject{
            {QStringLiteral("tag"), device.tag},
            {QStringLiteral("target_table"), device.target_table},
            {QStringLiteral("history"), TableCounts(device.history)},
            {QStringLiteral("alarms"), TableCounts(device.alarms)},
            {QStringLiteral("target_rows"),
             QJsonObject{{QStringLiteral("before"), NumberOrNull(device.rows_before)},
                         {QStringLiteral("after"), NumberOrNull(device.rows_after)}}},
        });
    }
    QJsonArray messages;
    for (const struct_report_message& message : report.messages) {
        // The text is written as it was recorded, with the outer blanks and line breaks that the
        // HTML page trims.
        messages.append(QJsonObject{
            {QStringLiteral("id"), message.id > 0 ? QJsonValue(message.id) : QJsonValue()},
            {QStringLiteral("kind"), message.box ? QStringLiteral("message_box") : QStringLiteral("notice")},
            {QStringLiteral("title"), message.title},
            {QStringLiteral("text"), message.text},
        });
    }
    // QJsonObject keeps its keys sorted, so the file lists them alphabetically and not in the
    // order written here.
    QJsonObject root{
        {QStringLiteral("tool"), QStringLiteral("carrowick")},
        {QStringLiteral("version"), report.version},
        {QStringLiteral("started"), TextOrNull(IsoTimeWithOffset(report.started))},
        {QStringLiteral("finished"), TextOrNull(IsoTimeWithOffset(report.finished))},
        {QStringLiteral("seconds"), report.seconds},
        {QStringLiteral("source"),
         QJsonObject{
             {QStringLiteral("path"), report.sourcePath},
             {QStringLiteral("bytes"), NumberOrNull(report.sourceBytes)},
             {QStringLiteral("sha256"),
              report.sourceSha256.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(report.sourceSha256))},
         }},
        {QStringLiteral("target"),
         QJsonObject{
             {QStringLiteral("path"), report.targetPath},
             {QStringLiteral("backup"), report.backup.isEmpty() ? QJsonValue() : QJsonValue(report.backup)},
         }},
        {QStringLiteral("cipher"), report.cipher},
        {QStringLiteral("result"),
         QJsonObject{
             {QStringLiteral("text"), report.resultText},
             {QStringLiteral("succeeded"), report.succeeded},
             {QStringLiteral("resumed"), report.resumed},
             {QStringLiteral("earlier_runs"), report.earlierRuns},
             {QStringLiteral("nothing_imported"), report.nothingImported},
             {QStringLiteral("dry_run"), report.dryRun},
         }},
        {QStringLiteral("channels"), ItemCounts(report.channels)},
        {QStringLiteral("departments"), ItemCounts(report.departments)},
        {QStringLiteral("devices"), devices},
        {QStringLiteral("history"), history},
        {QStringLiteral("messages"), messages},
    };
    // Without a verification the key is absent, which differs from one that could not run: that
    // has ran false and an error.
    if (report.hasVerification)
        root.insert(QStringLiteral("verification"), VerificationJson(report.verification));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
