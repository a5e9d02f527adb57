#pragma once

#include "platform/Log.h"
#include "support/ScopedProcessSettings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// Captures run-log entries as (tag, text) pairs instead of writing files, for
// the lifetime of the object (tests, one at a time); every process-wide setting
// is put back as it was when it was made.
class CRecordingRunLog
{
public:
    using Entry = QPair<QString, QString>;

    CRecordingRunLog() : m_pEntries(std::make_shared<QList<Entry>>())
    {
        m_settings.SetLogFactory([entries = m_pEntries] { return std::make_unique<CRecorder>(entries); });
    }

    CRecordingRunLog(const CRecordingRunLog&) = delete;
    CRecordingRunLog& operator=(const CRecordingRunLog&) = delete;

    QList<Entry> Entries() const { return *m_pEntries; }
    // The texts of the entries with `tag`, in order.
    QStringList Texts(const QString& tag) const
    {
        QStringList texts;
        for (const Entry& entry : *m_pEntries) {
            if (entry.first == tag)
                texts.append(entry.second);
        }
        return texts;
    }
    void Clear() { m_pEntries->clear(); }

private:
    class CRecorder : public CLog
    {
    public:
        explicit CRecorder(std::shared_ptr<QList<Entry>> entries)
            : CLog(QStringLiteral("Carrowick")), m_pEntries(std::move(entries))
        {}
        void UpdateLogFile() override {}
        void Write(const QString& tag, const QString& text) override { m_pEntries->append({tag, text}); }

    private:
        std::shared_ptr<QList<Entry>> m_pEntries;
    };

    std::shared_ptr<QList<Entry>> m_pEntries;
    CScopedProcessSettings m_settings;
};
