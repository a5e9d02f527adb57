#pragma once

#include "migration/Verification.h"

#include <QString>

#include <vector>

class CCheckConnection;

// A device whose history the rules import: its tag and the interval its
// alarm rows get.
struct struct_checked_device
{
    QString tag;
    int col_interval = 0;
};

// Checks the configuration that a full import leaves in "cfg" against the
// source "src": every channel and department the rules import is there (by
// mark, by name), every device they create is in machinfo with the values
// they give it (ids and create_date excepted) and has its devicechannel rows.
// Appends one entry per table to `tables` and the devices whose history the
// rules import (created by the rules and present in the target) to
// `devices`. Devices whose tag the target held before are counted as present
// before and left out: those named in `existing`, or without it those that
// differ and have a lower id than every device that matches. `notes` gets
// the notes the device import ends with for these rules (117, 118, 120 and
// 126, each with its CR LF; 120 only with `existing`). False with SQLite's reason in `error`. The
// connection's thread.
bool CheckConfiguration(CCheckConnection& db,
                        const QStringList* existing,
                        std::vector<struct_table_check>& tables,
                        std::vector<struct_checked_device>& devices,
                        QString& notes,
                        QString& error);

// The devices of the target's machinfo, as a history-only import takes them:
// each tag with its col_interval (1 when absent).
bool TargetDevices(CCheckConnection& db, std::vector<struct_checked_device>& devices, QString& error);
