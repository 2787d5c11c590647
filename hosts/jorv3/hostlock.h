#ifndef JORV_HOSTLOCK_H
#define JORV_HOSTLOCK_H

#include <QtCore/QString>


namespace jvl {

// The host's single-instance lock, named after its plug-in list, so two hosts of one user
// can run side by side only with different lists. It is a per-user lock: an advisory lock
// (flock) on a file with owner-only permissions in the configuration directory, so no
// other user of the machine can take it to keep the host from starting. The kernel drops
// the lock when the process ends, however it ends, so a host that crashed never blocks
// the next start. The file itself stays; only its lock counts.
class HostInstanceLock
{
public:
    explicit HostInstanceLock(const QString &pluginListName);
    ~HostInstanceLock();

    // "Global\Jorv3_" followed by the plug-in list name (one backslash).
    static QString LockName(const QString &pluginListName);
    // The lock file in directory. The list name is percent-encoded (also ".", so the name
    // never holds ".ini" for the clean-up of stale settings locks, nor a path separator).
    static QString LockFilePath(const QString &directory, const QString &pluginListName);

    // False when another process holds the lock or the file cannot be created;
    // errorText() then says which.
    bool TryLock(const QString &directory);
    QString name() const { return m_name; }
    QString errorText() const { return m_error; }
    // After a failed TryLock: true when another process holds the lock, false when the
    // lock file could not be opened or locked at all.
    bool heldByAnother() const { return m_heldByAnother; }

private:
    QString m_listName;
    QString m_name;
    QString m_error;
    int m_fd = -1; // open while the lock is held
    bool m_heldByAnother = false;
};

} // namespace jvl

#endif // JORV_HOSTLOCK_H
