/*
 * Gives the host a private folder for help pages, picks the language variant of a page and lists
 * the sibling pages it links to. The functions do not call one another; only HelpFolder keeps
 * state, in two function statics that last until exit.
 */
#include "helppages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

namespace jvl {

QString HelpFolder()
{
    // mkdtemp makes the directory with mode 0700 under a fresh random name.
    static QTemporaryDir privateDirectory(QDir::tempPath() + QStringLiteral("/jorv3-help-XXXXXX"));
    // Evaluated on the first call only, so a failure is kept too and later calls return the same
    // empty string.
    static const QString folder = [] {
        if (!privateDirectory.isValid())
            return QString();
        const QString path = privateDirectory.path() + QStringLiteral("/jorv3");
        if (!QDir().mkpath(path))
            return QString();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path + QLatin1Char('/');
    }();
    return folder;
}

QString ChooseHelpPage(const QString &base, const QString &language, QString *lastCandidate)
{
    // Base "index" with language "de_DE" tries index_de_DE.html, index_de.html, then index.html.
    const QStringList candidates = {base + QLatin1Char('_') + language + QStringLiteral(".html"),
                                    base + QLatin1Char('_') + language.left(2) + QStringLiteral(".html"),
                                    base + QStringLiteral(".html")};
    for (const QString &candidate : candidates) {
        // Set before the test, so it names the returned page on success and the plain base page
        // when none is readable.
        if (lastCandidate)
            *lastCandidate = candidate;
        if (QFileInfo(candidate).isReadable() && QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

QStringList SameFolderLinks(QIODevice &page, const std::function<void(int, const QString &)> &log)
{
    QStringList links;
    QXmlStreamReader xml(&page);
    // atEnd() also turns true on a parse error, so a malformed page ends the loop and the links
    // found up to there are still returned.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            log(4, QStringLiteral(" --> name:") + xml.name().toString());
            if (xml.name() == QLatin1String("a")) {
                const QString href = xml.attributes().value(QLatin1String("href")).toString();
                // "next.html#top" is kept as "next.html", while "#top" and "../next.html" are
                // skipped.
                if (!href.isEmpty() && !href.startsWith(QLatin1Char('#')) && !href.contains(QLatin1Char('/'))) {
                    log(2, QStringLiteral(" --> href: ") + href);
                    // A link to a place in a page names that page: printed once, whole.
                    links << href.section(QLatin1Char('#'), 0, 0);
                }
            }
        } else if (xml.isEndElement()) {
            log(4, QStringLiteral(" --> name:") + QLatin1Char('/') + xml.name().toString());
        } else {
            log(4, QStringLiteral(" --> text:") + xml.text().toString());
        }
    }
    if (xml.hasError())
        log(1, QStringLiteral("error occurred while parsing xml document.."));
    links.removeDuplicates();
    links.sort();
    return links;
}

} // namespace jvl
