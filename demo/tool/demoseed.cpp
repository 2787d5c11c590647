/*
 * Turns the text of a seed file into SeedLine entries and applies these to the instance databases
 * that do not exist yet. ParseSeed works on text alone; SeedDatabases takes its list and seeds
 * only databases whose file is missing when it is called. Those get their stored values first,
 * then one start of the instances that own them, then their lines again, this time with the links
 * between tags. The set of missing databases is fixed at the beginning and steers each later step.
 */
#include "demoseed.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/instanceseed.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace jvl {
namespace demo {

namespace {

// Flushes after each line, so that progress shows at once even when standard output is a pipe or a
// file and therefore buffered.
void Say(const QString &text)
{
    std::printf("demo: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Converts one item by the type word of its row. False means an unknown type, which leaves *value
// untouched, or text that does not convert; the caller must then ignore *value.
bool ParseValue(const QString &type, const QString &text, QVariant *value)
{
    bool ok = true;
    if (type == QLatin1String("int"))
        *value = text.toInt(&ok);
    else if (type == QLatin1String("uint"))
        *value = text.toUInt(&ok);
    else if (type == QLatin1String("double"))
        *value = text.toDouble(&ok);
    else if (type == QLatin1String("bool")) {
        // Only the exact lower-case words pass; without this test "True" or "1" would quietly be
        // stored as false.
        ok = text == QLatin1String("true") || text == QLatin1String("false");
        *value = text == QLatin1String("true");
    } else if (type == QLatin1String("text"))
        *value = text;
    else
        return false;
    return ok;
}

} // namespace

// Stops at the first bad row. The rows before it are already in *lines by then, so callers must go
// by the return value and not by the list.
bool ParseSeed(const QString &text, QList<SeedLine> *lines, QString *error)
{
    // The instance part may hold dots: drivers name their databases after their tag prefix
    // ("JS1.J-Serial.jserial").
    static const QRegularExpression database(QStringLiteral("^([^/\\s]+)\\.([^./\\s]+)$"));
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (int n = 0; n < rows.size(); ++n) {
        const QString row = rows[n].trimmed();
        // Skipped rows still count in n, so the reported numbers match the file. A '#' further
        // along a row starts no comment and stays part of it.
        if (row.isEmpty() || row.startsWith(QLatin1Char('#')))
            continue;
        // Returns false itself, so that a check can report and leave in one statement. n counts
        // from 0, the reported line from 1.
        auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return false;
        };
        const QStringList words = row.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words.size() < 4)
            return fail(QStringLiteral("expected '<instance>.<plug-in> <suffix> = ...' or '... follows <tag>'"));
        const QRegularExpressionMatch owner = database.match(words[0]);
        // Both parts end up in the name of a database file, so each must be fit for that on its
        // own.
        if (!owner.hasMatch() || !IsSafeFileNamePart(owner.captured(1)) || !IsSafeFileNamePart(owner.captured(2)))
            return fail(QStringLiteral("'%1' is not <instance>.<plug-in>").arg(words[0]));
        if (!words[1].startsWith(QLatin1Char('.')))
            return fail(QStringLiteral("the tag suffix '%1' does not begin with '.'").arg(words[1]));

        SeedLine line;
        line.lineNumber = n + 1;
        line.instance = owner.captured(1);
        line.plugin = owner.captured(2);
        line.suffix = words[1];
        if (words[2] == QLatin1String("follows")) {
            line.kind = SeedLine::Follows;
            line.followed = words[3];
            bool okIndex = true, okCount = true;
            // Index and count come as a pair: four words leave both at 0, six set both, and five
            // are refused.
            if (words.size() == 6) {
                line.index = words[4].toInt(&okIndex);
                line.count = words[5].toInt(&okCount);
            } else if (words.size() != 4) {
                return fail(QStringLiteral("'follows' takes a tag name and optionally an index and a count"));
            }
            if (!okIndex || !okCount || line.index < 0 || line.count < 0)
                return fail(QStringLiteral("index and count must be numbers of 0 or more"));
        } else if (words[2] == QLatin1String("=")) {
            line.kind = SeedLine::Values;
            const QString type = words[3];
            // The value is cut from the row and not joined from the words, which keeps the spacing
            // inside a text. The search for the type starts at '=' because the suffix may contain
            // the same letters: in "CD1.x .Point = int 5" the first "int" is in ".Point", while
            // the one after '=' leaves "5".
            const int at = row.indexOf(type, row.indexOf(QLatin1Char('='))) + type.size();
            const QString rest = row.mid(at).trimmed();
            if (rest.isEmpty())
                return fail(QStringLiteral("no value"));
            // The comma always separates, so a text value cannot contain one. "1, 2" gives two
            // values; "1,,2" fails for int because the empty item does not convert.
            for (const QString &item : rest.split(QLatin1Char(','))) {
                QVariant value;
                if (!ParseValue(type, item.trimmed(), &value))
                    return fail(QStringLiteral("'%1' is not a value of type '%2' (int, uint, double, bool, text)")
                                    .arg(item.trimmed(), type));
                line.values.append(value);
            }
        } else {
            return fail(QStringLiteral("expected '=' or 'follows' after the suffix"));
        }
        lines->append(line);
    }
    return true;
}

bool SeedDatabases(const QString &configurationPath, const QString &listName, const QList<SeedLine> &lines)
{
    // The path must be set before the storage location is asked for, as that belongs to the
    // configuration.
    SetConfigurePath(configurationPath);
    const QString storage = PropagateCloudInstance()->GetStorageLocation();
    auto fileOf = [&](const QString &database) { return QDir(storage).filePath(database + QStringLiteral(".db")); };

    // Remembered once, because the files come into being during the steps below. A second look at
    // the disk would then take them for existing databases and skip their lines.
    QSet<QString> fresh;
    for (const SeedLine &line : lines) {
        if (!QFileInfo::exists(fileOf(line.database())))
            fresh.insert(line.database());
    }
    if (fresh.isEmpty()) {
        Say(QStringLiteral("instance databases in %1 kept as they are").arg(storage));
        return true;
    }

    // Values are stored before the first start as well: a driver then talks to the seeded
    // link from its first start on (never to its default address), and the records it
    // writes follow the seeded settings. The seed fills the records again afterwards.
    for (const SeedLine &line : lines) {
        // The result is not checked here: the last pass applies the same line again and reports a
        // failure. Follows lines wait for that pass.
        if (line.kind == SeedLine::Values && fresh.contains(line.database()))
            vtype3::SeedTagValues(fileOf(line.database()), line.suffix, line.values);
    }

    // One start of each new instance writes its records; the seed then fills them.
    std::vector<std::unique_ptr<PluginLoader>> started;
    SetupConfiguration list(listName);
    for (const PluginA &entry : list.pluginList()) {
        // The instance's database is <instance>.<plug-in>, or <tag prefix>.<plug-in> for a
        // driver whose tags carry a prefix beginning with the instance id.
        const QString plugin = QLatin1Char('.') + PluginLoader::PluginNameFromFilename(entry.name);
        // With instance "JS1" and plug-in "jserial", "JS1.J-Serial.jserial" matches by its ending
        // ".jserial" and its beginning "JS1.". The dots keep "JS10" or a longer plug-in name from
        // matching by accident.
        const auto owned = std::find_if(fresh.begin(), fresh.end(), [&](const QString &database) {
            return database.endsWith(plugin)
                   && (database == entry.instance + plugin || database.startsWith(entry.instance + QLatin1Char('.')));
        });
        // Nothing to build for this entry: its database existed before, or the seed does not name
        // it.
        if (owned == fresh.end())
            continue;
        Say(QStringLiteral("building %1").arg(fileOf(*owned)));
        auto loader = std::make_unique<PluginLoader>(entry.instance, entry.name, entry.arguments);
        loader->LoadRun();
        if (!loader->pluginInterface()) {
            Say(QStringLiteral("*** plug-in '%1' of instance '%2' not loaded: %3 ***")
                    .arg(entry.name, entry.instance, loader->errorString()));
            return false;
        }
        // The loaders are kept, so each instance stays loaded until the whole list has been gone
        // through.
        started.push_back(std::move(loader));
    }
    // Unloads in the reverse order of loading. The final pass begins only after this, so it writes
    // with none of these instances still loaded.
    while (!started.empty()) {
        started.back()->Unload();
        started.pop_back();
    }

    bool allApplied = true;
    for (const SeedLine &line : lines) {
        if (!fresh.contains(line.database()))
            continue;
        const QString file = fileOf(line.database());
        bool applied = false;
        if (line.kind == SeedLine::Follows)
            applied = vtype3::SeedTagFollows(file, line.suffix, line.followed, line.index, line.count);
        else
            applied = vtype3::SeedTagValues(file, line.suffix, line.values);
        // A failed line does not end the pass, so one run reports every line that could not be
        // applied.
        if (!applied) {
            Say(QStringLiteral("*** line %1: %2 %3 not seeded: the database holds no record of that tag ***")
                    .arg(line.lineNumber).arg(line.database(), line.suffix));
            allApplied = false;
        }
    }
    Say(QStringLiteral("instance databases seeded in %1").arg(storage));
    return allApplied;
}

} // namespace demo
} // namespace jvl
