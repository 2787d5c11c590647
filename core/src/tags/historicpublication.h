#ifndef JORV_HISTORICPUBLICATION_H
#define JORV_HISTORICPUBLICATION_H

#include <jorvcore/jorv3core_global.h>
#include <jorvcore/tags/historypoint.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QMutex>

namespace jvl {

// A publication that keeps a time-ordered history (alarms, messages) of at most depth
// entries and publishes it whole, at most once a second after a change: 2 x depth
// elements, value then time per entry, oldest first, padded with invalid QVariants.
// Entries may be added from any thread; the history is sent from the publication's
// thread.
class JORV3CORE_EXPORT HistoricPublication : public Publication
{
    Q_OBJECT
public:
    HistoricPublication(PluginInterface *plugin, QString name, int depth,
                        QObject *parent = nullptr);
    ~HistoricPublication() override;

    // Files the entry and schedules a publication.
    virtual void addPoint(QVariant entry);
    // A subscriber's write: files every value and refuses the write as an update.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;
    int depth() const;

public slots:
    void slot_updateLater();

private:
    // Under the history lock, after filing.
    void scheduleLocked();

    mutable QMutex m_historyLock;
    int m_depth;
    HistoryPoint m_history;
    bool m_pending = false;
};

} // namespace jvl

#endif // JORV_HISTORICPUBLICATION_H
