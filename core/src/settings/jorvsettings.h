#ifndef JORV_JORVSETTINGS_H
#define JORV_JORVSETTINGS_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QObject;
class QSettings;
QT_END_NAMESPACE

namespace jvl {

// Where every file of the system lies. The storage directory is resolved afresh on each
// call from three process-wide values: the configuration path (a host's command line),
// the storage root under the home directory, and Qt's application name.

// Stores the path without a trailing separator; any thread may call it.
JORV3CORE_EXPORT void SetConfigurePath(QString path);
// The storage directory (JorvSettings::pathOfStorage()), not the raw configuration path.
JORV3CORE_EXPORT QString GetConfigurePath();
// Qt's application name; names the host's ini file and the last storage directory level.
JORV3CORE_EXPORT void SetConfigureApp(QString name);
JORV3CORE_EXPORT QString GetConfigureApp();
// The host's ini file: storage directory + "/" + application name + ".ini".
JORV3CORE_EXPORT QString GetConfigureAppIni();
// The directory under the home directory that holds one directory per application when
// no configuration path is set; "jorv3" by default.
JORV3CORE_EXPORT void SetStorageRoot(QString root);
// Removes the settings lock files ("<name>.ini.lock") that no process of this host holds
// from a directory: those a process left behind when it died while saving, empty and
// unreadable ones too. A lock a live process holds stays, and so does one modified less than
// 5 s ago (another host may have just created it), and every other file (settings, their
// backups, save temporaries).
JORV3CORE_EXPORT void CleanIniLocks(QString directory);

// Copies of the texts are kept for the life of the process: a pointer handed out stays
// valid even after a later Set, so earlier copies are never released.
JORV3CORE_EXPORT void SetProjectDirectory(char *text);
JORV3CORE_EXPORT void SetProjectName(char *text);
JORV3CORE_EXPORT const char *GetProjectDirectory();   // null until set
JORV3CORE_EXPORT const char *GetProjectName();        // null until set

// True when a name (an instance id, a prefix, a settings name) may become part of a file
// name: not empty, no path separator, no "..", no control character.
JORV3CORE_EXPORT bool IsSafeFileNamePart(const QString &name);
// Why a name may not become part of a file name ("it is empty", "it holds the path separator
// '/'", "it holds \"..\"", "it holds the control character U+0085"), empty when it may.
JORV3CORE_EXPORT QString FileNamePartFault(const QString &name);
// The host's ini files are UTF-8 text (instance ids and arguments may be any text): every
// QSettings on one of them is set to it before its first read.
JORV3CORE_EXPORT void ReadIniAsUtf8(QSettings &settings);

// Ini-format settings on storage directory + "/" + name + ".ini"; an empty name opens the
// host's ini file. Belongs to the thread that creates it; lives for one read or write
// sequence. The destructor writes pending changes. Not copyable: it owns its QSettings.
class JORV3CORE_EXPORT JorvSettings
{
public:
    explicit JorvSettings(QString name, QObject *parent = nullptr);
    virtual ~JorvSettings();

    JorvSettings(const JorvSettings &) = delete;
    JorvSettings &operator=(const JorvSettings &) = delete;

    QSettings *scfg() const { return m_settings; }

    // Configuration path if it exists or can be created (one level), else
    // home/<storage root>/<application name>, else the program's directory.
    static QString pathOfStorage();

private:
    QObject *m_parent;
    QString m_name;
    QSettings *m_settings;
};

} // namespace jvl

#endif // JORV_JORVSETTINGS_H
