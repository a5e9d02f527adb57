/*
 * Builds a small old-edition export and a 2021-edition target as in-memory sample databases, and
 * writes them to disk for the migration tests. The helpers fill the databases, the constructors
 * keep one of each as members, and Write() puts them beside a config.ini, so a test edits the
 * members first and writes afterwards. Names, ids and device numbers are repeated across the
 * helpers and must agree: the expected result text, for instance, quotes a device title and a
 * number set elsewhere. The remaining functions give tests that expected text, file checks and a
 * command line.
 */
#include "MigrationFixture.h"

#include "support/TestText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

void AddDeviceHistory(CSampleDatabase& source)
{
    source.Table(OldEditionHistoryTableSql(QStringLiteral("h03i01")));
    // Takes UTF-8 literals and fixes the interval at 300, so rows differ only in time, reason and
    // data.
    const auto history = [&](const char* time, const char* reason, const char* data) {
        source.Row(QStringLiteral("h03i01"),
                   {{QStringLiteral("his_time"), S(time)},
                    {QStringLiteral("his_recordinterval"), 300},
                    {QStringLiteral("his_reason"), S(reason)},
                    {QStringLiteral("his_data"), S(data)},
                    {QStringLiteral("his_chan"), QStringLiteral("1;2")}});
    };
    history("2019年3月5日8时7分", "定时记录", "4.5;60.1");
    history("2019年3月5日8时12分", "定时记录", "4.6;60.3");
    // 30 February does not exist and the reason holds single quotes, so this row exercises both
    // date parsing and SQL quoting. The two rows above are ordinary, 5 minutes apart (8:07 and
    // 8:12), matching the interval of 300.
    history("2021年2月30日10时0分", "超限'记录'", "8.1;70.2");
    source.Table(OldEditionAlarmTableSql(QStringLiteral("w03i01")));
    source.Row(QStringLiteral("w03i01"),
               {{QStringLiteral("coll_time"), QStringLiteral("2019-03-05 08:09:00")},
                {QStringLiteral("coll_data"), QStringLiteral("8.2;71.0")},
                {QStringLiteral("coll_chan"), QStringLiteral("1;2")},
                {QStringLiteral("coll_reason"), S("温度超上限")},
                {QStringLiteral("coll_solve"), S("已处理")},
                {QStringLiteral("coll_solve_time"), QStringLiteral("2019-03-05 08:30:00")},
                {QStringLiteral("coll_solve_user"), S("张三")}});
}

// Ids 1 and 2 here are what "1;2" refers to in the device and history rows, and warehouse 1 is the
// one OldEditionDevice() puts its devices in.
void AddChannelsAndWarehouse(CSampleDatabase& source)
{
    source.Rows(QStringLiteral("ChannelInfo"),
                {{{QStringLiteral("id"), 1},
                  {QStringLiteral("mark"), QStringLiteral("T1")},
                  {QStringLiteral("name"), S("温度")},
                  {QStringLiteral("decimal"), 1},
                  {QStringLiteral("format"), 1}},
                 {{QStringLiteral("id"), 2},
                  {QStringLiteral("mark"), QStringLiteral("H1")},
                  {QStringLiteral("name"), S("湿度")},
                  {QStringLiteral("decimal"), 1},
                  {QStringLiteral("format"), 1}}});
    source.Row(QStringLiteral("warehouse"),
               {{QStringLiteral("id"), 1},
                {QStringLiteral("name"), S("冷库")},
                {QStringLiteral("type"), 1},
                {QStringLiteral("upid"), QString()}});
}

SampleRow OldEditionDevice(int id, int commuType, const QString& title, const QString& location, int port, int addr)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("mach_channel"), QStringLiteral("1;2")},
            {QStringLiteral("mach_id"), QStringLiteral("A%1").arg(id)},
            {QStringLiteral("mach_commutype"), commuType},
            {QStringLiteral("mach_title"), title},
            {QStringLiteral("mach_listen"), false},
            {QStringLiteral("mach_comnum"), port},
            {QStringLiteral("mach_addr"), addr},
            {QStringLiteral("mach_ColTop"), QStringLiteral("80;750")},
            {QStringLiteral("mach_ColFloor"), QStringLiteral("20;350")},
            {QStringLiteral("mach_LimitTop"), QStringLiteral("100;800")},
            {QStringLiteral("mach_LimitFloor"), QStringLiteral("0;300")},
            {QStringLiteral("mach_location"), location},
            {QStringLiteral("mach_warehouse"), 1},
            {QStringLiteral("Diff_Top"), QStringLiteral("0;0")},
            {QStringLiteral("Diff_Floor"), QStringLiteral("0;0")},
            {QStringLiteral("mach_gprs"), 0},
            {QStringLiteral("mach_interval"), QStringLiteral("300")},
            {QStringLiteral("mach_collinter"), QStringLiteral("60")},
            {QStringLiteral("mach_advance"), 0}};
}

CSampleDatabase SmallExport()
{
    CSampleDatabase source = OldEditionSource();
    AddChannelsAndWarehouse(source);
    // Port 3 and address 1 give this device the number 03-01, which ties it to the tables h03i01
    // and w03i01 added below.
    source.Row(QStringLiteral("machinfo"), OldEditionDevice(1, 1, S("冷库探头"), S("冷库探头"), 3, 1));
    // Type 3 is the unsupported one, so this title turns up in FullImportResult(). No history
    // table is made for its number, 03-02.
    source.Row(QStringLiteral("machinfo"), OldEditionDevice(2, 3, S("旧记录仪"), S("旧记录仪"), 3, 2));
    AddDeviceHistory(source);
    return source;
}

CSampleDatabase SmallTarget()
{
    CSampleDatabase config = Edition2021Config();
    // The acronyms must match the values Write() puts under [chan].
    config.Rows(QStringLiteral("chanbase"),
                {{{QStringLiteral("id"), 1}, {QStringLiteral("acronym"), QStringLiteral("TEMP")}},
                 {{QStringLiteral("id"), 2}, {QStringLiteral("acronym"), QStringLiteral("HUMI")}}});
    return config;
}

CMigrationFixture::CMigrationFixture() : m_source(SmallExport()), m_config(SmallTarget()) {}

CMigrationFixture::CMigrationFixture(const QString& parent)
    : m_dir(parent), m_source(SmallExport()), m_config(SmallTarget())
{}

// Can be called again: config.ini is truncated and an existing target folder is accepted. A
// history.db3 left by an earlier run is not removed, so a test that wants a fresh target deletes
// the folder first.
bool CMigrationFixture::Write() const
{
    QFile ini(ConfigIniPath());
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write("[chan]\r\nT=TEMP\r\nH=HUMI\r\n");
    // The section's lines are appended as they stand, so they must bring their own line ends.
    if (!m_strDatabaseSection.isEmpty())
        ini.write("[database]\r\n" + m_strDatabaseSection);
    ini.close();
    // The folder comes first because the configuration database lies inside it. The first failure
    // skips the remaining steps.
    return QDir().mkpath(TargetDir()) && m_source.WritePlain(SourcePath()) && m_config.WritePlain(ConfigPath());
}

QString FullImportResult()
{
    return S("设备类型不符合的设备：旧记录仪\r\n设备03-01的历史数据导入成功\r\n");
}

bool IsPlainSqliteFile(const QString& path)
{
    QFile file(path);
    // The header is 15 characters and a zero byte. The explicit length 16 keeps that zero, which a
    // plain string conversion would drop. A missing or shorter file gives false.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

QMap<QString, QByteArray> FolderHashes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are included so that a stray one also shows up as a difference.
    // Folders themselves are not recorded.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file keeps its entry under a marker's hash, so losing access to it between
        // two snapshots shows as a change.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        files[QDir(folder).relativeFilePath(path)] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
    return files;
}

QStringList CommandLineArguments(const CMigrationFixture& fixture)
{
    return {QStringLiteral("--source"),
            fixture.SourcePath(),
            QStringLiteral("--target"),
            fixture.TargetDir(),
            QStringLiteral("--config"),
            fixture.ConfigIniPath(),
            QStringLiteral("--log-dir"),
            fixture.m_dir.File(QStringLiteral("log"))};
}
