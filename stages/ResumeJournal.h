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
    None,    // not in the journal: the device was there before, as today
    Created, // the interrupted run created it: it is this run's device
    Pending, // the interrupted run meant to create it, but its batch never committed
};

// The journal of a run, as the stages see it: what an interrupted run with the
// same files had made durable, and where the stages say what they are about
// to make durable. A run without a journal hands the stages nullptr. Called on
// the run's thread only.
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
    virtual void RecordDevices(const std::vector<struct_created_device>& devices) = 0;

    // History import: whether the interrupted run completed source table
    // `table` for the device at `device` in the device list; `counts` gets
    // the rows it read, wrote and left out.
    virtual bool TableDone(int device, const QString& table, struct_table_counts& counts) = 0;
    // History import: records that the last batch of the source table of
    // `counts` committed into `targetTable`.
    virtual void RecordTableDone(int device, const QString& targetTable, const struct_table_counts& counts) = 0;
};
