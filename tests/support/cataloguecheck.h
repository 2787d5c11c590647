#ifndef JORV_TESTSUPPORT_CATALOGUECHECK_H
#define JORV_TESTSUPPORT_CATALOGUECHECK_H

// Whether translation catalogues hold the texts their sources give to translate: every
// one-line tr("...") literal of a .cpp file and every <string> of a .ui file that is not
// marked notr. Header only, on QtCore.

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>

namespace jvl {
namespace test {

// The source texts of a .ts file; empty when it cannot be read.
inline QSet<QString> CatalogueSources(const QString &tsFile)
{
    QSet<QString> texts;
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source"))
            texts.insert(xml.readElementText());
    }
    return texts;
}

// The texts to translate of one source file.
inline QStringList TranslatableTexts(const QString &sourceFile)
{
    QStringList texts;
    QFile file(sourceFile);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    const QByteArray bytes = file.readAll();
    if (sourceFile.endsWith(QLatin1String(".ui"))) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("string"))
                continue;
            const bool untranslated = xml.attributes().value(QLatin1String("notr")) == QLatin1String("true");
            const QString text = xml.readElementText();
            if (!untranslated && !text.isEmpty())
                texts << text;
        }
        return texts;
    }
    static const QRegularExpression literal(QStringLiteral("\\btr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
    auto it = literal.globalMatch(QString::fromUtf8(bytes));
    while (it.hasNext()) {
        QString text = it.next().captured(1);
        text.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\t"), QLatin1String("\t"));
        text.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
        texts << text;
    }
    return texts;
}

// "<catalogue>: <text>" for every text of the sources that a catalogue lacks, and
// "<catalogue>: unreadable" for a catalogue without texts.
inline QStringList MissingCatalogueTexts(const QStringList &tsFiles, const QStringList &sourceFiles)
{
    QStringList texts;
    for (const QString &source : sourceFiles)
        texts << TranslatableTexts(source);
    QStringList missing;
    for (const QString &ts : tsFiles) {
        const QSet<QString> held = CatalogueSources(ts);
        if (held.isEmpty()) {
            missing << ts + QStringLiteral(": unreadable");
            continue;
        }
        for (const QString &text : qAsConst(texts)) {
            if (!held.contains(text))
                missing << ts + QStringLiteral(": ") + text;
        }
    }
    return missing;
}

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_CATALOGUECHECK_H
