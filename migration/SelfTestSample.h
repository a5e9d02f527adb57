#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The small installation the self-test migrates: an old-edition export with
// three channels, two warehouses and six devices of every outcome (imported,
// unsupported, unknown channel, already in the target), each imported device
// with a history table (a week at five minutes, a day past the month's end,
// a time that is none, a repeated time) and an alarm table; a 2021 edition's
// configuration database with the channel kinds and one device; a
// config.ini mapping the channels. Made in code, the same on every system.

// Writes gsp_export.gdb, database/kvx2020_main.db3 and config.ini into
// `folder` (which must exist), plain, with the [database] section given
// (the installation's own settings). False with the reason in `error`. Any
// thread.
bool WriteSelfTestSample(const QString& folder, const QByteArray& databaseSection, QString& error);

// The sample's export and target folder inside `folder`.
QString SelfTestSourcePath(const QString& folder);
QString SelfTestTargetDir(const QString& folder);
QString SelfTestConfigPath(const QString& folder);

// The result text its migration with the check after it gives.
QString SelfTestExpectedResult();

// The digest of each device history table after its migration.
struct struct_sample_digest
{
    const char* table;
    const char* sha256;
};
const std::vector<struct_sample_digest>& SelfTestExpectedDigests();
