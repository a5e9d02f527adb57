#pragma once

#include <QString>

#include <utility>
#include <vector>

// The files a run works on that stand for others: a dry run's copies and the
// originals they were copied from. Every text the run hands to the user (its
// notices, result text, run log and report) goes through Map, so that a run
// on copies says word for word what the run on the originals would.
class CPathMap
{
public:
    // `copy` is written in the separators of `original`, so that a text
    // naming either as it was given, or in the system's separators, maps.
    void Add(const QString& copy, const QString& original);
    bool IsEmpty() const { return m_paths.empty(); }

    // `text` with every copy's path replaced by its original's: in the
    // system's separators where the text has the copy in them (as the run
    // joins paths), else as the original was given.
    QString Map(QString text) const;

private:
    std::vector<std::pair<QString, QString>> m_paths; // copy, original
};
