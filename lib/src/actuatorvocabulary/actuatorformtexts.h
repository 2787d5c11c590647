#ifndef JORV_ACTUATORFORMTEXTS_H
#define JORV_ACTUATORFORMTEXTS_H

// The vocabulary texts as the actuator forms show them: the two lists only the forms use
// (addressing states, link states) and the translation of every list in a form's context.
//
// How the texts reach a form's catalogue: each entry of a list is one translatable source
// text ("9: NO RESPONSE"), translated with QCoreApplication::translate under the form's
// class name ("JSerialWidget", "TasoWheelWidget", "SolidsSprayWidget"), never under a
// context of this library. A form applies them in its retranslation (after uic's
// retranslateUi, so at set-up and on every language change). lupdate does not see texts
// built at run time: a translation of them goes into the form's .ts files as messages of the
// form's context with these source texts, which ActuatorVocabularySourceTexts() lists; an
// entry without one shows as it stands here.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// ".Act.InitStatus" of the serial driver (ActuatorInitStatus): the one list text whose
// separators are not bare ";" - the texts of 1 and 3 begin with a blank.
QString ActuatorInitStatusLabels();

// ".Link.Connected": false (0) and true (1), without number prefixes.
QString LinkConnectedLabels();

// The entries of a list text, each translated in the form's context; empty entries and
// blanks stay as they are.
QStringList TranslatedLabelEntries(const char *context, const QString &labels);
// The same, joined again by ";" for JorvTableWidget::setItemsStringList.
QString TranslatedLabels(const char *context, const QString &labels);

// Every distinct entry of every list the forms show, in list order: the source texts a
// form's catalogue holds under its context.
QStringList ActuatorVocabularySourceTexts();

} // namespace jvl

#endif // JORV_ACTUATORFORMTEXTS_H
