#pragma once

#include <QByteArray>

// The key and cipher every connection is opened with: settings DatabaseKey
// and Cipher of section [database] in the configuration file. This is the only
// place that holds the key; nothing that receives it may log or show it.
struct DatabaseKeySettings
{
    QByteArray key;    // the bytes handed to sqlite3_key / sqlite3_rekey
    QByteArray cipher; // a cipher name of the encryption library
};

// The settings, read from the configuration file on first use.
const DatabaseKeySettings& CurrentDatabaseKey();

// Reads the configuration file again (after its path changed).
void ReloadDatabaseKey();
