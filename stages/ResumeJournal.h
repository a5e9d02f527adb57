#pragma once

#include "stages/RunObserver.h"

#include <QString>

#include <vector>

// A device that a batch of the device import creates.
struct struct_created_device
{
    qint64 id = 0; // its machinfo.id in the target
    QString tag;
};

// How a device found in the target relates to the journal of an interrupted
// run with the same source and target.
enum class JournaledDevice
{
    None,    // the target held its tag before the migration began: it is an existing device
    Created, // the interrupted run created it: it is this run's device
    Pending, // the target holds its tag only under devices of this migration: it is made now
};

// The journal of a run, as the stages see it: what an interrupted run with the
// same files had made durable, and where the stages say what they are about
// to make durable. A record that cannot be written returns false: the stage
// then stops before its next write to a target, so that nothing is ever
// written that the journal does not know. A run without a journal hands the
// stages nullptr. Called on the run's thread only.
class IResumeJournal
{
public:
    virtual ~IResumeJournal() = default;

    // Device import, for a source device whose tag the target already holds:
    // takes the first journal entry of that tag that no earlier device took;
    // `id` gets the id of a Created device.
    virtual JournaledDevice TakeDevice(const QString& tag, qint64& id) = 0;
    // Device import: records the devices of the next batch before it runs,
    // so a batch that commits is never one the journal does not know.
    virtual bool RecordDevices(const std::vector<struct_created_device>& devices) = 0;

    // History import: whether the interrupted run completed source table
    // `table` into `targetTable` for the device at `device` in the device
    // list, and the target still holds what it wrote; `counts` gets the rows
    // it read, wrote and left out.
    virtual bool
    TableDone(int device, const QString& table, const QString& targetTable, struct_table_counts& counts) = 0;
    // History import, before the first write to the target table of the
    // device at `device`: `rows` is what the table holds now. An earlier run
    // of the migration that counted them first replaces `rows` with its
    // count; otherwise the count is recorded.
    virtual bool RowsBefore(int device, const QString& targetTable, qint64& rows) = 0;
    // History import: records that the last batch of the source table of
    // `counts` committed into `targetTable`.
    virtual bool RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts) = 0;
};
