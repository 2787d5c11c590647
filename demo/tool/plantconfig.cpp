/*
 * Turns a folder of loop ini files into one host configuration. ReadPlantLoops parses and checks
 * the files into PlantLoop values, SelectPlantLoops copies the wanted ones, and
 * WritePlantConfiguration merges them into one ini file and one seed file. @PLANT_DIR@ is replaced
 * while reading, when the folder is known; the port placeholders stay in the text until writing,
 * because the caller passes the ports only then. A failure returns false with a text in *error,
 * and an output list may by then hold part of the result.
 */
#include "plantconfig.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

#include <algorithm>

namespace jvl {
namespace demo {

const char kPlantPluginList[] = "PlantPlugins";
const char kPlantWindowList[] = "PlantWindow";
const char kPlantSeedFile[] = "plant.seed";

namespace {

// Shared by FillIn and by the name check in ReadLoop, so both agree on what a name is. Capture 1
// is the name without its @ signs; a lone @ matches nothing and stays as text.
const QRegularExpression &Placeholder()
{
    static const QRegularExpression placeholder(QStringLiteral("@([A-Za-z0-9_]+)@"));
    return placeholder;
}

QList<PlantEntry> ReadEntries(QSettings &file, const QString &list)
{
    QList<PlantEntry> entries;
    // The count comes from the array's "size" key: entries numbered above it are not read, and a
    // missing array gives 0 and so an empty list.
    const int n = file.beginReadArray(list);
    for (int i = 0; i < n; ++i) {
        file.setArrayIndex(i);
        entries.append({file.value(QStringLiteral("name")).toString(), file.value(QStringLiteral("instance")).toString(),
                        file.value(QStringLiteral("arguments")).toStringList()});
    }
    file.endArray();
    return entries;
}

// @PLANT_DIR@ is the folder of the loop files, for files that lie beside them (a key file).
QString WithPlantDir(QString text, const QFileInfo &info)
{
    return text.replace(QStringLiteral("@PLANT_DIR@"), info.absolutePath());
}

// The loop's key files (the words naming a "*.key" file beside the loop files) are taken by
// their readers only when their owner alone may read them, and a checkout gives them the
// umask's mode: every starter reads the loops here first, so the mode is set here.
bool KeepKeysPrivate(const QFileInfo &info, const QStringList &words, QString *error)
{
    for (const QString &word : words) {
        // Without '=' indexOf gives -1, so mid(0) keeps the whole word; "key=/p/a.key" gives
        // "/p/a.key".
        const QString path = word.mid(word.indexOf(QLatin1Char('=')) + 1);
        const QFileInfo file(path);
        // A relative path resolves against the working directory, not the loop folder, so the
        // words must have gone through WithPlantDir before this comparison. A key file that does
        // not exist is passed over without an error.
        if (!path.endsWith(QLatin1String(".key")) || file.absolutePath() != info.absolutePath() || !file.isFile())
            continue;
        // Only bits of group and others lead to a change: mode 0644 becomes 0600, while 0400 stays
        // as it is.
        if (file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                                  | QFile::ExeGroup | QFile::ExeOther)) {
            if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
                *error = QStringLiteral("%1: cannot make %2 readable by its owner alone").arg(info.fileName(), path);
                return false;
            }
        }
    }
    return true;
}

// Fills the whole loop first and checks it at the end. KeepKeysPrivate runs before those checks,
// so a file refused for its content may already have had its key files' modes changed.
bool ReadLoop(const QFileInfo &info, PlantLoop *loop, QString *error)
{
    QSettings file(info.absoluteFilePath(), QSettings::IniFormat);
    ReadIniAsUtf8(file);
    if (file.status() != QSettings::NoError) {
        *error = QStringLiteral("%1: not a readable ini file").arg(info.fileName());
        return false;
    }
    loop->id = info.completeBaseName();
    loop->title = file.value(QStringLiteral("Loop/title"), loop->id).toString();
    loop->control = file.value(QStringLiteral("Loop/control")).toString();
    // The seed path is taken from the ini file's folder: "../demo.seed" in /x/demo/plant becomes
    // /x/demo/demo.seed. When no file is there seedFile stays empty, which is no error: the loop
    // then adds no seed lines.
    const QString seed = file.value(QStringLiteral("Loop/seed"), loop->id + QStringLiteral(".seed")).toString();
    const QString seedPath = QDir::cleanPath(info.dir().absoluteFilePath(seed));
    loop->seedFile = QFileInfo::exists(seedPath) ? seedPath : QString();

    const int n = file.beginReadArray(QStringLiteral("Simulators"));
    for (int i = 0; i < n; ++i) {
        file.setArrayIndex(i);
        PlantSimulator simulator;
        simulator.name = file.value(QStringLiteral("name")).toString();
        simulator.program = file.value(QStringLiteral("program")).toString();
        // A list when the words hold commas; the words are what counts.
        const QString words = file.value(QStringLiteral("arguments")).toStringList().join(QLatin1Char(','));
        // "--port 0 --zones 10" becomes four words, and runs of spaces give no empty ones. A value
        // "a=1,2 b" is read as the list "a=1" and "2 b", joined back, then split into "a=1,2" and
        // "b".
        simulator.arguments = WithPlantDir(words, info).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        loop->simulators.append(simulator);
    }
    file.endArray();
    loop->plugins = ReadEntries(file, QStringLiteral("Plugins"));
    for (PlantEntry &entry : loop->plugins) {
        for (QString &argument : entry.arguments)
            argument = WithPlantDir(argument, info);
    }
    // Window entries keep their text as read: no placeholder in them is replaced, neither here nor
    // on writing.
    loop->window = ReadEntries(file, QStringLiteral("Window"));
    for (const PlantSimulator &simulator : qAsConst(loop->simulators)) {
        if (!KeepKeysPrivate(info, simulator.arguments, error))
            return false;
    }
    for (const PlantEntry &entry : qAsConst(loop->plugins)) {
        if (!KeepKeysPrivate(info, entry.arguments, error))
            return false;
    }

    auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(info.fileName(), why);
        return false;
    };
    if (loop->control.isEmpty())
        return fail(QStringLiteral("[Loop] names no control instance"));
    if (loop->plugins.isEmpty())
        return fail(QStringLiteral("[Plugins] is empty"));
    for (const PlantSimulator &simulator : qAsConst(loop->simulators)) {
        // The name is tested in the form it takes as a placeholder: LINE is tried as @LINE@ and
        // passes, A-B as @A-B@ and fails, and an empty name as @@ fails too.
        if (!Placeholder().match(QLatin1Char('@') + simulator.name + QLatin1Char('@')).hasMatch()
            || simulator.program.isEmpty() || simulator.program.contains(QLatin1Char('/')))
            return fail(QStringLiteral("a simulator needs a name of letters, digits and '_' and a program "
                                       "of the build's bin folder"));
    }
    for (const PlantEntry &entry : loop->plugins + loop->window) {
        if (entry.name.isEmpty() || entry.instance.isEmpty())
            return fail(QStringLiteral("a plug-in entry without name or instance"));
    }
    return true;
}

// Replaces @NAME@ by the loop's simulator ports and @PEER_PORT@; false naming what is left.
bool FillIn(QString *text, const QHash<QString, QString> &values, QString *unknown)
{
    QString out;
    int at = 0;
    QRegularExpressionMatchIterator it = Placeholder().globalMatch(*text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text->midRef(at, m.capturedStart() - at);
        const auto value = values.constFind(m.captured(1));
        if (value == values.constEnd()) {
            *unknown = m.captured(0);
            return false;
        }
        out += *value;
        at = m.capturedEnd();
    }
    out += text->midRef(at);
    *text = out;
    return true;
}

// A plug-in list of the host's ini: [<list>] plugins\size, plugins\1\name, ...
void WriteEntries(QSettings &ini, const QString &list, const QList<PlantEntry> &entries)
{
    ini.beginGroup(list);
    // The size is given up front, so an empty list is written too, with size 0. Indexes passed to
    // setArrayIndex count from 0, the stored keys from 1.
    ini.beginWriteArray(QStringLiteral("plugins"), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("name"), entries[i].name);
        ini.setValue(QStringLiteral("instance"), entries[i].instance);
        ini.setValue(QStringLiteral("arguments"), entries[i].arguments);
    }
    ini.endArray();
    ini.endGroup();
}

} // namespace

// Appends to *loops, and the check for emptiness and the sort cover the whole list, so the caller
// should pass an empty one.
bool ReadPlantLoops(const QString &folder, QList<PlantLoop> *loops, QString *error)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        *error = QStringLiteral("%1: no such folder").arg(folder);
        return false;
    }
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    QStringList controls;
    for (const QFileInfo &info : files) {
        PlantLoop loop;
        if (!ReadLoop(info, &loop, error))
            return false;
        // A control instance may belong to one loop only. Files are read in name order, so the
        // later name is the one reported.
        if (controls.contains(loop.control)) {
            *error = QStringLiteral("%1: the control instance %2 belongs to another loop").arg(info.fileName(),
                                                                                             loop.control);
            return false;
        }
        controls << loop.control;
        loops->append(loop);
    }
    if (loops->isEmpty()) {
        *error = QStringLiteral("%1: no loop files (*.ini)").arg(folder);
        return false;
    }
    // Loop order: by control instance, its number as a number (CD2 before CD10).
    const auto key = [](const QString &control) {
        // Splits off the trailing digits: "CD10" gives ("CD", 10) and "CD2" gives ("CD", 2), where
        // plain text order would put CD10 first. A name without trailing digits gets the number 0.
        int digits = control.size();
        while (digits > 0 && control.at(digits - 1).isDigit())
            --digits;
        return qMakePair(control.left(digits), control.mid(digits).toLongLong());
    };
    // Different names can have equal keys, such as CD1 and CD01; the stable sort leaves these in
    // file name order.
    std::stable_sort(loops->begin(), loops->end(), [&key](const PlantLoop &a, const PlantLoop &b) {
        return key(a.control) < key(b.control);
    });
    return true;
}

// "all" replaces *selected, while ids are appended to it in the order they are given, not in loop
// order. Empty parts are skipped, so "a,,b" names two loops and "," alone ends in the "no loop
// named" error.
bool SelectPlantLoops(const QList<PlantLoop> &loops, const QString &ids, QList<PlantLoop> *selected,
                      QString *error)
{
    if (ids == QLatin1String("all")) {
        *selected = loops;
        return true;
    }
    for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto found = std::find_if(loops.begin(), loops.end(), [&](const PlantLoop &l) { return l.id == id; });
        if (found == loops.end()) {
            *error = QStringLiteral("no loop '%1'").arg(id);
            return false;
        }
        selected->append(*found);
    }
    if (selected->isEmpty()) {
        *error = QStringLiteral("no loop named");
        return false;
    }
    return true;
}

bool WritePlantConfiguration(const QString &configurationPath, const QList<PlantLoop> &loops,
                             const QHash<QString, quint16> &ports, quint16 peerPort, QString *error)
{
    const QDir dir(configurationPath);
    QList<PlantEntry> plugins{{QStringLiteral("jorv3multipeer"), QStringLiteral("Peer"),
                               {QStringLiteral("DEST=NULL:%1").arg(peerPort)}}};
    QList<PlantEntry> window;
    QString seed = QStringLiteral("# The plant's instance databases at their first start: every loop's seed.\n");

    // Everything is resolved in memory before a file is touched: a missing port, an unknown
    // placeholder or an unreadable seed leaves the existing configuration as it was.
    for (const PlantLoop &loop : loops) {
        // The values are built anew for each loop, so two loops may both name a simulator LINE and
        // each gets its own port.
        QHash<QString, QString> values{{QStringLiteral("PEER_PORT"), QString::number(peerPort)}};
        for (const PlantSimulator &simulator : loop.simulators) {
            const auto port = ports.constFind(loop.portKey(simulator));
            if (port == ports.constEnd()) {
                *error = QStringLiteral("no port for the simulator %1").arg(loop.portKey(simulator));
                return false;
            }
            values.insert(simulator.name, QString::number(*port));
        }
        QString unknown;
        // Captures unknown by reference, so it reports what the FillIn call just before it left
        // there.
        auto unknownFault = [&](const QString &where) {
            *error = QStringLiteral("%1: %2 names %3, which is no simulator of the loop").arg(loop.id, where, unknown);
            return false;
        };
        // A copy, so the caller's loops keep their placeholders and can be written again with
        // other ports.
        for (PlantEntry entry : loop.plugins) {
            for (QString &argument : entry.arguments) {
                if (!FillIn(&argument, values, &unknown))
                    return unknownFault(QStringLiteral("the arguments of ") + entry.instance);
            }
            plugins.append(entry);
        }
        window += loop.window;
        if (loop.seedFile.isEmpty())
            continue;
        QFile file(loop.seedFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = QStringLiteral("%1: %2").arg(loop.seedFile, file.errorString());
            return false;
        }
        QString lines = QString::fromUtf8(file.readAll());
        // The whole text is filled in, comment lines included, so a placeholder in a seed's
        // comment must be a known one too.
        if (!FillIn(&lines, values, &unknown))
            return unknownFault(QFileInfo(loop.seedFile).fileName());
        seed += QStringLiteral("\n# loop %1: %2\n").arg(loop.id, loop.title) + lines;
        // Keeps the next loop's first line from being joined to a last line that has no line end.
        if (!seed.endsWith(QLatin1Char('\n')))
            seed += QLatin1Char('\n');
    }

    const QString iniPath = dir.filePath(QStringLiteral("jorv3.1.ini"));
    // QSettings merges into an existing file: without the removal, entries 5 to 9 of an earlier
    // list of nine would stay behind a new list of four.
    QFile::remove(iniPath);
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ReadIniAsUtf8(ini);
        // Instance databases go to the configuration directory; the peer link serves this
        // machine only.
        ini.setValue(QStringLiteral("storagepath"), QStringLiteral("null"));  // written under [General]
        ini.setValue(QStringLiteral("PeerLink/ListenAddress"), QStringLiteral("127.0.0.1"));
        WriteEntries(ini, QString::fromLatin1(kPlantPluginList), plugins);
        WriteEntries(ini, QString::fromLatin1(kPlantWindowList), window);
        // Writes now, so that status() can tell of a failure; left to the destructor, it would
        // come too late to report.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("%1: cannot be written").arg(iniPath);
            return false;
        }
    }
    // Written last, so when this fails the new ini file is already in place.
    QFile seedOut(dir.filePath(QString::fromLatin1(kPlantSeedFile)));
    if (!seedOut.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
        || seedOut.write(seed.toUtf8()) < 0) {
        *error = QStringLiteral("%1: %2").arg(seedOut.fileName(), seedOut.errorString());
        return false;
    }
    return true;
}

} // namespace demo
} // namespace jvl
