// The form of a serial actuator instance (or an LVM-6 instance, actuator system 6): nine
// pages of tag-bound widgets in the Designer form, plus the actuator vocabulary texts, which
// come from the vocabulary library rather than the .ui so that the drivers and all actuator
// forms share one copy.
#include "ui_jserialwidget.h"

#include <jorvguiframe/guiform.h>
#include <jorvvocabulary/actuatorformtexts.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>

namespace {

// The translation context of every text of the form, the vocabulary's included.
constexpr char Context[] = "JSerialWidget";

// The tables that show a vocabulary, by object name, with its list text.
struct VocabularyTable
{
    const char *object;
    QString (*labels)();
};

QString serialStatuses() { return jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Serial); }
QString cardBits() { return jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::General); }
QString cardBitsLvm6() { return jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::Lvm6); }

const VocabularyTable VocabularyTables[] = {
    {"jorvTableLinkStatus", &jvl::LinkConnectedLabels},
    {"jorvTableCalibrationCommands", &jvl::ActuatorCommandLabels},
    {"jorvTableCalibrationStatus", &serialStatuses},
    {"jorvTableCalibrationStatusBinaryOtherText", &cardBits},
    {"jorvTableCalibrationStatusBinaryLVM6Text", &cardBitsLvm6},
    {"jorvTableActuatorInitStatus", &jvl::ActuatorInitStatusLabels},
    {"jorvTableActuatorStatus", &serialStatuses},
    {"jorvTableActuatorStatusBinaryOtherText", &cardBits},
    {"jorvTableActuatorStatusBinaryLVM6Text", &cardBitsLvm6},
};

class JSerialForm final : public jvl::GuiForm
{
public:
    void setupUi(QWidget *form) override
    {
        m_ui.setupUi(form);
        applyVocabulary(form);
    }
    void retranslateUi(QWidget *form) override
    {
        m_ui.retranslateUi(form);
        applyVocabulary(form);
        // A table redraws its cells with its list on a language change; it may have seen the
        // change before the form set the new list, so it sees it once more.
        for (const VocabularyTable &table : VocabularyTables) {
            if (QWidget *widget = form->findChild<QWidget *>(QLatin1String(table.object))) {
                QEvent change(QEvent::LanguageChange);
                QCoreApplication::sendEvent(widget, &change);
            }
        }
    }

private:
    // Sets every vocabulary text, translated in the form's context; the tables show their
    // values again with the new texts, and the combo box keeps its item.
    void applyVocabulary(QWidget *form)
    {
        const QStringList systems = jvl::TranslatedLabelEntries(Context, jvl::ActuatorSystemTypeLabels());
        QComboBox *combo = m_ui.jorvComboBoxActuatorSystem;
        for (int i = 0; i < combo->count() && i < systems.size(); ++i)
            combo->setItemText(i, systems.at(i));
        for (const VocabularyTable &table : VocabularyTables) {
            if (QWidget *widget = form->findChild<QWidget *>(QLatin1String(table.object)))
                widget->setProperty("itemsStringList", jvl::TranslatedLabels(Context, table.labels()));
        }
    }

    Ui::JSerialWidget m_ui;
};

} // namespace

std::unique_ptr<jvl::GuiForm> jvl::CreateGuiForm()
{
    return std::make_unique<JSerialForm>();
}

const QLoggingCategory &jvl::lcGui()
{
    static const QLoggingCategory category("jorv.gui.jserialgui");
    return category;
}
