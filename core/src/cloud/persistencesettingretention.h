#ifndef JORV_PERSISTENCESETTINGRETENTION_H
#define JORV_PERSISTENCESETTINGRETENTION_H

#include <jorvcore/tags/retain.h>

#include <QtCore/QMutex>

namespace jvl {

// The retained-value store on one ini file: <storage directory>/PersistenceSettingRetention.ini,
// the storage directory taken at each call (GetConfigurePath). One key per tag
// (MangledKey of its name), holding the tag's values as a variant list in QSettings' ini
// encoding, element i being the value at index i.
//
// Every read and write opens the file, reads or sets one key and closes it, under one
// mutex, so stores of different threads are serialised and a write is on disk when it
// returns. The name and directory given to the constructor do not choose the file.
class JORV3CORE_EXPORT PersistenceSettingRetention : public Retain
{
    Q_OBJECT
public:
    PersistenceSettingRetention(QString name, QString directory, QObject *parent = nullptr);
    ~PersistenceSettingRetention() override;

    // The ini encoding keeps lists of several values as texts; a restored element whose
    // index exists in values takes that element's type again when it converts.
    bool ReadValues(QString name, JorvVArray &values) override;
    // Sends the stored values to the publication as one write request of the whole
    // array at index 0, element by element.
    bool ReadValues(Subscription *subscription) override;
    void WriteValues(QString name, JorvVArray values) override;
    // Stores the current values of the subscription's publication; nothing when the
    // name has no publication (the stored values stay).
    void WriteValues(Subscription *subscription) override;

    // The store's file at this moment.
    static QString FilePath();

private:
    bool readList(const QString &name, QVariantList &list);

    QString m_name;
    QString m_directory;
    QMutex m_mutex;
};

} // namespace jvl

#endif // JORV_PERSISTENCESETTINGRETENTION_H
