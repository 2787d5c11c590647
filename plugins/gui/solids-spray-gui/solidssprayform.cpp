// The form of a solids-spray actuator instance: eight pages of tag-bound widgets in the
// Designer form. The actuator-system list comes from the shared vocabulary, translated here in
// the form's context whenever the form is translated; the addressing tables get their tag
// names in the same step.
#include "ui_solidsspraywidget.h"

#include <jorvguiframe/guiform.h>
#include <jorvvocabulary/actuatorformtexts.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace {

constexpr char Context[] = "SolidsSprayWidget";

// The addressing tables and their tags: names, set with the texts but never translated, so
// that no catalogue can rebind a table.
struct NamedTable
{
    JorvTableWidget *Ui::SolidsSprayWidget::*table;
    const char *tag;
};

const NamedTable AddressingTables[] = {
    {&Ui::SolidsSprayWidget::jorvTableEtherCatIOModuleNames, ".EtherCat.ModuleNames"},
    {&Ui::SolidsSprayWidget::jorvTableEtherCatIOModuleList, ".EtherCat.ModuleList"},
    {&Ui::SolidsSprayWidget::jorvTableEtherCatIOBusConfigRec, ".EtherCat.BusConfig.Ref"},
    {&Ui::SolidsSprayWidget::jorvTableEtherCatIOBusConfigAct, ".EtherCat.BusConfig.Act"},
    {&Ui::SolidsSprayWidget::jorvTableZoneAddressTable, ".Setup.AddressTable"},
};

// The item the combo box shows until the instance's type arrives: the EtherCAT EK9000
// solids-spray system.
constexpr int SolidsSpraySystem = 28;

class SolidsSprayForm final : public jvl::GuiForm
{
public:
    void setupUi(QWidget *form) override
    {
        m_ui.setupUi(form);
        // Setting a condition picture shows it; a stone shows nothing until its tag's value.
        for (QLabel *stone : {m_ui.jorvLabelSystemRunning, m_ui.jorvLabelSystemOnSheet, m_ui.jorvLabelLinkConnected})
            stone->clear();
        for (int code = 0; code < jvl::ActuatorSystemTypeCount; ++code)
            m_ui.jorvComboBoxActuatorSystem->addItem(QString());
        setCodeTexts();
        m_ui.tabWidgetSolidsSpray->setCurrentIndex(0);
        // Programmatic: the combo box writes only what a user picks.
        m_ui.jorvComboBoxActuatorSystem->setCurrentIndex(SolidsSpraySystem);
    }

    void retranslateUi(QWidget *form) override
    {
        m_ui.retranslateUi(form);
        setCodeTexts();
    }

private:
    void setCodeTexts()
    {
        for (const NamedTable &named : AddressingTables)
            (m_ui.*named.table)->setProperty("name", QLatin1String(named.tag));
        const QStringList systems = jvl::TranslatedLabelEntries(Context, jvl::ActuatorSystemTypeLabels());
        QComboBox *combo = m_ui.jorvComboBoxActuatorSystem;
        for (int code = 0; code < systems.size() && code < combo->count(); ++code)
            combo->setItemText(code, systems.at(code));
    }

    Ui::SolidsSprayWidget m_ui;
};

} // namespace

std::unique_ptr<jvl::GuiForm> jvl::CreateGuiForm()
{
    return std::make_unique<SolidsSprayForm>();
}

const QLoggingCategory &jvl::lcGui()
{
    static const QLoggingCategory category("jorv.gui.solids-spray-gui");
    return category;
}
