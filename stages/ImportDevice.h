#pragma once

#include "stages/DeviceInfo.h"
#include "stages/ResumeJournal.h"
#include "stages/RunObserver.h"

#include <QString>

class CDBOperator;

// Adds the supported devices the target does not hold, with their channel
// rows; appends one record per created device to `devices` and the notes 117,
// 118, 120 and 126 (devices whose channel lists do not fit) to `result`.
// Returns false when a query or a batch fails (the database layer has
// reported it; batches executed before stay). Tells `observer` what became of
// each source device. Worker thread of the run. With a journal, each batch's
// devices are recorded in it before the batch runs, and a device that an
// interrupted run created is this run's device again: listed in `devices`,
// not written, not in 120.
bool ImportDevice(CDBOperator& source,
                  CDBOperator& target,
                  DeviceList& devices,
                  QString& result,
                  CRunObserver& observer = NoRunObserver(),
                  IResumeJournal* journal = nullptr);

// The tag of a device from its communication type and connection settings:
// "%.2d-%.2d" of port and address for type 1, "%s:%d-%.2d" of IP, port and
// address for type 2, the unique text for types 4 and 5; an empty text for
// any other type. Any thread.
QString MakeDeviceTag(int commuType, const QString& unique, const QString& comIp, int port, int addr);

// Splits the device flags: each given output k receives bit k of `advance`,
// 0 or 1; outputs that are nullptr are skipped. Any thread.
void DecodeAdvanceFlags(int advance,
                        int* recorder = nullptr,
                        int* udp = nullptr,
                        int* concurrence = nullptr,
                        int* elec = nullptr,
                        int* electrip = nullptr,
                        int* bit5 = nullptr,
                        int* lb = nullptr,
                        int* aucma = nullptr,
                        int* wireless = nullptr,
                        int* bit9 = nullptr,
                        int* carta = nullptr,
                        int* lvhai = nullptr,
                        int* gas = nullptr);
