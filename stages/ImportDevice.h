#pragma once

#include "stages/DeviceInfo.h"

#include <QString>

class CDBOperator;

// Adds the supported devices the target does not hold, with their channel
// rows; appends one record per created device to `devices` and the notes 117,
// 118 and 120 to `result`. Returns false when a query or a batch fails.
bool ImportDevice(CDBOperator& source, CDBOperator& target, DeviceList& devices, QString& result);

// The tag of a device from its communication type and connection settings.
QString MakeDeviceTag(int commuType, const QString& unique, const QString& comIp, int port, int addr);
