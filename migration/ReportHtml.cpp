/*
 * Builds a migration report as one HTML string, section by section, and encodes it as UTF-8 at the
 * end. Small helpers turn texts, counts, times and sizes into escaped cells and rows; section
 * helpers put these together into tables, and ReportHtml sets the order of the sections. Missing
 * figures come in as negative numbers or invalid times and are shown as a dash, an empty cell or a
 * phrase. The report is read but not changed, and calls share nothing but the constant style
 * sheet.
 */
#include "migration/ReportHtml.h"

#include <QLocale>

namespace
{
// Goes into the style element as it stands, without escaping. The header group lets a printed
// table repeat its column titles on the next page, and rows are kept whole across page breaks
// where possible. The result class keeps the line breaks of longer texts. The ok, fail and none
// classes are the names ReportHtml picks for the outcome, so both have to change together.
const char kStyle[] = R"(
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif;
       font-size: 10pt; color: #1b1b1b; margin: 0 auto; max-width: 186mm; padding: 6mm 0; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; margin: 6mm 0 2mm; border-bottom: 1px solid #999; padding-bottom: 1mm; }
h3 { font-size: 10.5pt; margin: 4mm 0 1mm; }
h2, h3 { page-break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: 1mm 0 2mm; }
th, td { border: 1px solid #bbb; padding: 1mm 2mm; text-align: left; vertical-align: top; word-break: break-all; }
th { background: #eef1f4; font-weight: 600; }
td.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
td.hash { font-family: monospace; font-size: 7pt; word-break: break-all; }
table.facts th { width: 28%; }
thead { display: table-header-group; }
tr { page-break-inside: avoid; }
.ok { color: #0a6b2d; font-weight: 600; }
.fail { color: #a31515; font-weight: 600; }
.none { color: #5a5a5a; font-weight: 600; }
.result { white-space: pre-wrap; }
.small { color: #555; font-size: 9pt; }
@media print { body { padding: 0; max-width: none; } th { background: #eef1f4 !important;
    -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
)";

// Replaces angle brackets, ampersands and double quotes by entities, so that a device name with a
// less-than sign shows as written and does not start a tag.
QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString Cell(const QString& text, const char* cls = nullptr)
{
    // The text is appended after arg has run: given to the same arg chain, a name that holds %1
    // could be taken for a place marker. The class goes in unescaped and so has to be a plain
    // literal.
    return (cls ? QStringLiteral("<td class=\"%1\">").arg(QLatin1String(cls)) : QStringLiteral("<td>")) +
           Escaped(text) + QStringLiteral("</td>");
}

// A count with thousands separators, as people read large numbers.
QString Count(qint64 number)
{
    // The locale is fixed rather than taken from the system, so that 1234567 reads 1,234,567 on
    // whatever machine makes the page.
    return QLocale(QLocale::Chinese, QLocale::China).toString(number);
}

QString NumberCell(qint64 number)
{
    // A negative number stands for a figure that is not known and gives a dash; 0 is a real count
    // and is printed.
    return Cell(number < 0 ? QStringLiteral("—") : Count(number), "n");
}

// A time as the user's clock shows it, to the second.
QString LocalTime(const QDateTime& time)
{
    // The fields are printed in the time zone the value carries; nothing is converted here and no
    // offset is shown.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("—");
}

// A size in MB, with the exact bytes in brackets.
QString FileSize(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("无法读取");
    // 1572864 bytes give 1.5 MB with 1,572,864 in the brackets: a megabyte is 1024 * 1024 bytes
    // here, and the exact count makes up for the rounding to one decimal.
    return QStringLiteral("%1 MB（%2 字节）")
        .arg(QLocale(QLocale::Chinese, QLocale::China).toString(bytes / (1024.0 * 1024.0), 'f', 1), Count(bytes));
}

QString Heading(const char* level, const QString& title)
{
    return QStringLiteral("<%1>").arg(QLatin1String(level)) + Escaped(title) +
           QStringLiteral("</%1>\n").arg(QLatin1String(level));
}

// The value is escaped by Cell, so markup cannot be passed in. A row whose value needs a class of
// its own is written out by hand in ReportHtml instead.
QString FactRow(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><th>") + Escaped(label) + QStringLiteral("</th>") + Cell(value) +
           QStringLiteral("</tr>\n");
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

// An empty text and a null one are treated alike, so both get the substitute.
QString Or(const QString& text, const QString& instead)
{
    return text.isEmpty() ? instead : text;
}

// There is no default case, so that a compiler can point out an enumerator added later. Skipped
// leaves the switch and shares the last return with a value outside the enumeration.
QString DeviceOutcomeLabel(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Imported:
        return QStringLiteral("已导入");
    case DeviceOutcome::Existing:
        return QStringLiteral("已存在");
    case DeviceOutcome::UnsupportedType:
        return QStringLiteral("设备类型不支持");
    case DeviceOutcome::UnsupportedChannel:
        return QStringLiteral("通道不匹配");
    case DeviceOutcome::Skipped:
        break;
    }
    return QStringLiteral("未导入");
}

// The number of skipped items is the length of their list, so the total and the names below it
// cannot disagree.
QString ItemSection(const QString& title, const struct_item_counts& counts)
{
    QString html = QStringLiteral("<h2>") + Escaped(title) +
                   QStringLiteral("</h2>\n<table>\n<thead><tr><th>读取</th>"
                                  "<th>导入</th><th>已存在</th><th>跳过</th>"
                                  "</tr></thead>\n<tr>");
    html += NumberCell(counts.read) + NumberCell(counts.imported) + NumberCell(counts.present) +
            NumberCell(static_cast<qint64>(counts.skipped.size())) + QStringLiteral("</tr>\n</table>\n");
    // Without skipped items the section ends after its one row of totals, and no empty second
    // table appears.
    if (counts.skipped.empty())
        return html;
    html += Heading("h3", title + QStringLiteral("：跳过的项")) +
            QStringLiteral("<table>\n<thead><tr><th>跳过的项</th><th>原因</th></tr></thead>\n");
    for (const struct_skipped_item& item : counts.skipped)
        html += QStringLiteral("<tr>") + Cell(item.name) + Cell(item.reason) + QStringLiteral("</tr>\n");
    return html + QStringLiteral("</table>\n");
}

// Fills one row of the seven-column table that ReportHtml opens; a change of columns has to be
// made in both places.
QString HistoryRow(const QString& tag, const QString& kind, const struct_table_counts& counts)
{
    // An empty source table name means that there was no such table. Three cells and one that
    // spans four keep the row at seven columns, with blanks where zeros would look like a table
    // that was read.
    if (counts.source_table.isEmpty())
        return QStringLiteral("<tr>") + Cell(tag) + Cell(kind) + Cell(QStringLiteral("（无）")) +
               QStringLiteral("<td colspan=\"4\"></td></tr>\n");
    // A table that was not read to its end is marked beside its name, since its counts alone would
    // look like those of a whole one. The first skipped time is shown just when a row was skipped.
    return QStringLiteral("<tr>") + Cell(tag) + Cell(kind) +
           Cell(counts.complete ? counts.source_table : counts.source_table + QStringLiteral("（未完成）")) +
           NumberCell(counts.read) + NumberCell(counts.written) + NumberCell(counts.skipped) +
           Cell(counts.skipped > 0 ? counts.first_skipped : QString()) + QStringLiteral("</tr>\n");
}
// The verification: its verdict, the totals and one row per table with
// the digests of the device history tables.
QString VerificationHtml(const VerificationResult& result)
{
    QString html = QStringLiteral("<h2>校验</h2>\n<p>") + Escaped(VerificationResultLine(result)) +
                   QStringLiteral("</p>\n<table class=\"facts\">\n");
    // The facts table closes before the tables are looked at, so a verification that compared no
    // table still shows its time and duration.
    html += FactRow(QStringLiteral("校验时间"), LocalTime(result.started));
    html += FactRow(QStringLiteral("用时（秒）"), QString::number(result.seconds, 'f', 1));
    html += QStringLiteral("</table>\n");
    if (result.tables.empty())
        return html;
    // The paragraph tells readers how to recompute the digests. It is fixed text, so it has to be
    // changed along with the calculation it describes.
    html += Heading("h3", QStringLiteral("各表的校验")) +
            QStringLiteral("<p class=\"small\">摘要：每行为 time、data、reason、status、his_interval、solve、"
                           "solve_time、solve_user 各列的 hex(quote(列)) 以逗号相连，按 time 排序，每行后接换行，取 "
                           "SHA-256。</p>\n<table>\n<thead><tr><th>表</th><th>应有</th><th>目标</th><th>缺少</th>"
                           "<th>不同</th><th>非源数据</th><th>第一处差异</th><th>SHA-256（应有 / 目标）</th></tr>"
                           "</thead>\n");
    for (const struct_table_check& table : result.tables) {
        // The first difference is shown just for a table that differs. A table without an expected
        // digest gets an empty cell rather than a lone slash; with one, the expected digest comes
        // first and the target's second.
        html +=
            QStringLiteral("<tr>") + Cell(table.table) + NumberCell(table.expected) + NumberCell(table.target) +
            NumberCell(table.missing) + NumberCell(table.different) + NumberCell(table.extra) +
            Cell(table.Differs() ? table.first_key + QStringLiteral("：") + table.first_difference : QString()) +
            Cell(table.expected_sha256.isEmpty() ? QString()
                                                 : QString::fromLatin1(table.expected_sha256) + QStringLiteral(" / ") +
                                                       QString::fromLatin1(table.target_sha256),
                 "hash") +
            QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}
} // namespace

QByteArray ReportHtml(const MigrationReport& report)
{
    // The page is put together by concatenation, and its charset declaration has to agree with the
    // toUtf8 at the end.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>数据迁移报告</title>\n<style>") +
                   QLatin1String(kStyle) + QStringLiteral("</style>\n</head>\n<body>\n<h1>数据迁移报告</h1>\n");
    html += QStringLiteral("<p class=\"small\">carrowick ") + Escaped(report.version) + QStringLiteral("</p>\n");

    // A run that imported nothing is no success to show in green.
    const QString outcome = report.nothingImported ? QStringLiteral("none")
                            : report.succeeded     ? QStringLiteral("ok")
                                                   : QStringLiteral("fail");
    // Tests the flags in the same order as the class above, so that colour and words agree. With
    // both nothingImported and succeeded set, the first wins and the page says that nothing was
    // imported.
    const QString heading = report.nothingImported ? QStringLiteral("未导入任何数据：源数据库中没有可导入的数据")
                            : report.succeeded ? QStringLiteral("迁移成功")
                                               : QStringLiteral("迁移未完成");
    html += QStringLiteral("<h2>结果</h2>\n<p class=\"") + outcome + QStringLiteral("\">") + heading +
            QStringLiteral("</p>\n<table class=\"facts\">\n");
    // Written by hand because FactRow cannot set the class that keeps line breaks. Trimming takes
    // off the blank lines at either end, which that class would otherwise show.
    html += QStringLiteral("<tr><th>结果文本</th><td class=\"result\">") + Escaped(report.resultText.trimmed()) +
            QStringLiteral("</td></tr>\n");
    // A resumed run shows the number of runs before it: with earlierRuns 2 the cell tells of two.
    // Otherwise it is a plain no.
    html += FactRow(QStringLiteral("续传"),
                    report.resumed ? QStringLiteral("是（此前运行%1次）").arg(report.earlierRuns) : YesNo(false));
    html += FactRow(QStringLiteral("试运行"), YesNo(report.dryRun));
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>运行</h2>\n<table class=\"facts\">\n");
    html += FactRow(QStringLiteral("开始时间"), LocalTime(report.started));
    html += FactRow(QStringLiteral("结束时间"), LocalTime(report.finished));
    html += FactRow(QStringLiteral("用时（秒）"), QString::number(report.seconds, 'f', 3));
    html += FactRow(QStringLiteral("源数据库"), report.sourcePath);
    html += FactRow(QStringLiteral("源文件大小"), FileSize(report.sourceBytes));
    // The digest is empty when the file could not be read, and a phrase then stands in its place
    // instead of a blank cell.
    html += FactRow(QStringLiteral("源文件 SHA-256（运行前）"),
                    Or(QString::fromLatin1(report.sourceSha256), QStringLiteral("无法读取")));
    html += FactRow(QStringLiteral("目标文件夹"), report.targetPath);
    html += FactRow(QStringLiteral("备份"), Or(report.backup, QStringLiteral("无")));
    html += FactRow(QStringLiteral("加密算法"), report.cipher);
    html += QStringLiteral("</table>\n");

    html += ItemSection(QStringLiteral("通道"), report.channels);
    html += ItemSection(QStringLiteral("部门"), report.departments);

    html += QStringLiteral("<h2>设备</h2>\n");
    // A run that ended before it came to the devices says so in words; an empty table would leave
    // open whether there were none.
    if (report.devices.empty()) {
        html += QStringLiteral("<p>本次运行没有读取设备。</p>\n");
    } else {
        html += QStringLiteral(
            "<table>\n<thead><tr><th>标签</th><th>名称</th><th>结果</th><th>目标编号</th></tr></thead>\n");
        for (const struct_device_entry& device : report.devices) {
            // A negative id means the device has none in the target, and the cell stays empty.
            html += QStringLiteral("<tr>") + Cell(device.tag) + Cell(device.name) +
                    Cell(DeviceOutcomeLabel(device.outcome)) +
                    Cell(device.id < 0 ? QString() : QString::number(device.id), "n") + QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }

    html += QStringLiteral("<h2>历史数据</h2>\n");
    if (report.history.empty()) {
        html += QStringLiteral("<p>本次运行没有读取历史数据表。</p>\n");
    } else {
        // The note under the heading gives readers the sum to check, such as 1000 read = 998
        // written + 2 skipped. The figures are printed as recorded and the sum is not tested here.
        html += Heading("h3", QStringLiteral("源表的读取与写入")) +
                QStringLiteral("<p class=\"small\">读取 = 写入 + 跳过；跳过的行的时间无法转换为目标表的键。</p>\n"
                               "<table>\n<thead><tr><th>设备</th><th>数据</th><th>源表</th><th>读取</th><th>写入</th>"
                               "<th>跳过</th><th>第一条跳过的时间</th></tr></thead>\n");
        // A device gives two rows, its history first and its alarms second, told apart by the
        // second column.
        for (const struct_device_history& device : report.history) {
            html += HistoryRow(device.tag, QStringLiteral("历史"), device.history);
            html += HistoryRow(device.tag, QStringLiteral("报警"), device.alarms);
        }
        html += QStringLiteral("</table>\n") + Heading("h3", QStringLiteral("目标表的行数（运行前后）")) +
                QStringLiteral("<table>\n<thead><tr><th>设备</th><th>目标表</th><th>运行前行数</th>"
                               "<th>运行后行数</th></tr></thead>\n");
        // A second pass over the same devices, because the row counts belong to the one target
        // table of a device and not to its two source tables.
        for (const struct_device_history& device : report.history) {
            html += QStringLiteral("<tr>") + Cell(device.tag) + Cell(device.target_table) +
                    NumberCell(device.rows_before) + NumberCell(device.rows_after) + QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    // Without a verification the section is left out, so its absence does not read as a failed
    // one.
    if (report.hasVerification)
        html += VerificationHtml(report.verification);
    if (!report.messages.empty()) {
        html +=
            Heading("h2", QStringLiteral("运行中的消息")) +
            QStringLiteral("<table>\n<thead><tr><th>编号</th><th>方式</th><th>标题</th><th>内容</th></tr></thead>\n");
        for (const struct_report_message& message : report.messages) {
            // An id of 0 or below is no message number and leaves the cell empty. The text keeps
            // its inner line breaks, as the result text does.
            html += QStringLiteral("<tr>") + Cell(message.id > 0 ? QString::number(message.id) : QString(), "n") +
                    Cell(message.box ? QStringLiteral("消息框") : QStringLiteral("通知")) + Cell(message.title) +
                    QStringLiteral("<td class=\"result\">") + Escaped(message.text.trimmed()) +
                    QStringLiteral("</td></tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}
