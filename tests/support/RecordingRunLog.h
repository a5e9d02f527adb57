#pragma once

#include "messages/RunLog.h"
#include "platform/Log.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// Captures run-log entries as (tag, text) pairs instead of writing files, for
// the lifetime of the object (tests, one at a time).
class CRecordingRunLog
{
public:
    using Entry = QPair<QString, QString>;

    CRecordingRunLog() : m_entries(std::make_shared<QList<Entry>>())
    {
        SetLogFactoryForTests([entries = m_entries] { return std::make_unique<CRecorder>(entries); });
    }
    ~CRecordingRunLog() { SetLogFactoryForTests({}); }

    CRecordingRunLog(const CRecordingRunLog&) = delete;
    CRecordingRunLog& operator=(const CRecordingRunLog&) = delete;

    QList<Entry> Entries() const { return *m_entries; }
    // The texts of the entries with `tag`, in order.
    QStringList Texts(const QString& tag) const
    {
        QStringList texts;
        for (const Entry& entry : *m_entries) {
            if (entry.first == tag)
                texts.append(entry.second);
        }
        return texts;
    }
    void Clear() { m_entries->clear(); }

private:
    class CRecorder : public CLog
    {
    public:
        explicit CRecorder(std::shared_ptr<QList<Entry>> entries)
            : CLog(QStringLiteral("Carrowick")), m_entries(std::move(entries))
        {}
        void UpdateLogFile() override {}
        void Write(const QString& tag, const QString& text) override { m_entries->append({tag, text}); }

    private:
        std::shared_ptr<QList<Entry>> m_entries;
    };

    std::shared_ptr<QList<Entry>> m_entries;
};
