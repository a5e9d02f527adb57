#pragma once

#include <QString>

// `folder` and `name` joined by the system's separator, every separator in
// the result the system's own (`\` on Windows), so that a path shown to a
// person or written to the log looks native. Any thread.
QString JoinPath(const QString& folder, const QString& name);
