#pragma once

#include <QString>

// `folder` and `name` joined by the system's separator, every separator in
// the result the system's own (`\` on Windows), so that a path shown to a
// person or written to the log looks native. Any thread.
QString JoinPath(const QString& folder, const QString& name);

// `path` in the form that the system's file calls take whatever its length.
// On Windows, a path whose absolute form has 248 characters or more (the
// longest folder the plain form allows is MAX_PATH - 12) becomes that
// absolute form behind the \\?\ prefix (\\?\UNC\ for a share), which lifts
// the limit of MAX_PATH; any other path there, and every path elsewhere,
// comes back unchanged apart from the separators, which become the
// system's. For the system and SQLite only: never shown, since people do not
// write paths that way. Any thread.
QString SystemFilePath(const QString& path);
