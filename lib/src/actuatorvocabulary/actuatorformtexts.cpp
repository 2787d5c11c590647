// The form-side lists of the actuator vocabularies and their translation in a form's context.
#include <jorvvocabulary/actuatorformtexts.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QCoreApplication>

namespace jvl {

// Provides the two list texts kept for the forms and translates whole lists entry by entry.
// TranslatedLabelEntries splits a list at the semicolons and looks each entry up; TranslatedLabels
// joins the result again. ActuatorVocabularySourceTexts gathers the untranslated entries from all
// the lists named in it.
QString ActuatorInitStatusLabels()
{
    // The installed forms' text, its uneven blanks kept: " 1: READING SERIAL #" is shown so.
    return QStringLiteral("0: READY; 1: READING SERIAL #;2: ADDRESSING; 3: DOWNLOADING;4: CONFIGURING");
}

QString LinkConnectedLabels()
{
    return QStringLiteral("disconnected;connected");
}

QStringList TranslatedLabelEntries(const char *context, const QString &labels)
{
    QStringList entries = labels.split(QLatin1Char(';'));
    for (QString &entry : entries) {
        if (!entry.isEmpty())
            entry = QCoreApplication::translate(context, entry.toUtf8().constData());
    }
    return entries;
}

// A translation must not contain a semicolon, or the joined text would have one entry too many.
QString TranslatedLabels(const char *context, const QString &labels)
{
    return TranslatedLabelEntries(context, labels).join(QLatin1Char(';'));
}

QStringList ActuatorVocabularySourceTexts()
{
    const QString lists[] = {
        ActuatorSystemTypeLabels(),
        ActuatorCommandLabels(),
        ActuatorStatusLabels(ActuatorStatusVariant::Serial),
        ActuatorStatusLabels(ActuatorStatusVariant::Tasowheel),
        ActuatorCardStatusBitLabels(CardStatusVariant::General),
        ActuatorCardStatusBitLabels(CardStatusVariant::Lvm6),
        ZoneStatusBitLabels(),
        TasowheelStatusBitLabels(),
        TasowheelModeBitLabels(),
        ActuatorInitStatusLabels(),
        LinkConnectedLabels(),
    };
    QStringList texts;
    for (const QString &list : lists) {
        for (const QString &entry : list.split(QLatin1Char(';'))) {
            // The lists overlap: "---" opens several bit lists, and the two status lists differ
            // only in entry 0. Each text is kept where it first occurs.
            if (!entry.isEmpty() && !texts.contains(entry))
                texts << entry;
        }
    }
    return texts;
}

} // namespace jvl
