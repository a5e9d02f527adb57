#pragma once

#include <QString>

#include <vector>

class CDBOperator;

// One device created by the device import, for the history import. Copied by
// value: the texts are copied, history_db is shared and not owned.
struct struct_device_info
{
    QString tag;                       // the target machinfo.tag; names the history tables
    int col_interval = 0;              // collection interval, written into alarm rows
    CDBOperator* history_db = nullptr; // target history database of a working copy
};

using DeviceList = std::vector<struct_device_info>;
