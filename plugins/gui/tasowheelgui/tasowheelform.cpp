// The service and operator form of a Tasowheel actuator instance: ten pages of tag-bound
// widgets in the Designer form. The actuator vocabularies (system types, commands, statuses,
// bit and link-state texts) come from their shared lists and are translated here, entry by
// entry, in the form's context, whenever the form is translated; two tables get their tag
// names in the same step.
#include "ui_tasowheelwidget.h"

#include <jorvguiframe/guiform.h>
#include <jorvvocabulary/actuatorformtexts.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtWidgets/QHeaderView>

namespace {

constexpr char Context[] = "TasoWheelWidget";

QString translatedList(const QString &list)
{
    return jvl::TranslatedLabels(Context, list);
}

class TasoWheelForm final : public jvl::GuiForm
{
public:
    void setupUi(QWidget *form) override
    {
        m_ui.setupUi(form);
        for (int code = 0; code < jvl::ActuatorSystemTypeCount; ++code)
            m_ui.jorvComboBoxActuatorSystem->addItem(QString());
        setVocabularies();
        // Command texts ("10: ...") and linearization values are wider than the designed
        // columns: the columns follow their contents, and the tables grow with them.
        for (QTableWidget *table : {static_cast<QTableWidget *>(m_ui.jorvTableActuatorCommands),
                                    static_cast<QTableWidget *>(m_ui.jorvTableLinearizationData)}) {
            table->horizontalHeader()->setStretchLastSection(false);
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
            table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        }
        // The commands share their page with five other tables: the column keeps its whole
        // width, the page scrolls instead.
        QTableWidget *commands = m_ui.jorvTableActuatorCommands;
        const int designedWidth = commands->minimumWidth();
        QObject::connect(commands->model(), &QAbstractItemModel::dataChanged, commands, [commands, designedWidth] {
            int whole = 2 * commands->frameWidth()
                + (commands->verticalHeader()->isHidden() ? 0 : commands->verticalHeader()->sizeHint().width());
            for (int c = 0; c < commands->columnCount(); ++c) {
                int widest = commands->horizontalHeader()->sectionSizeHint(c);
                for (int r = 0; r < commands->rowCount(); ++r) {
                    if (const QTableWidgetItem *cell = commands->item(r, c))
                        widest = qMax(widest, commands->fontMetrics().horizontalAdvance(cell->text()) + 12);
                }
                whole += widest;
            }
            commands->setMinimumWidth(qMax(designedWidth, whole));
        });
        // Programmatic: the combo box writes only what a user chooses.
        m_ui.jorvComboBoxActuatorSystem->setCurrentIndex(50);
    }

    void retranslateUi(QWidget *form) override
    {
        m_ui.retranslateUi(form);
        setVocabularies();
    }

private:
    void setVocabularies()
    {
        const QStringList systems = jvl::TranslatedLabelEntries(Context, jvl::ActuatorSystemTypeLabels());
        for (int code = 0; code < systems.size() && code < m_ui.jorvComboBoxActuatorSystem->count(); ++code)
            m_ui.jorvComboBoxActuatorSystem->setItemText(code, systems.at(code));
        m_ui.jorvTableActuatorLinkStatus->setItemsStringList(translatedList(jvl::LinkConnectedLabels()));
        m_ui.jorvTableActuatorCommands->setItemsStringList(translatedList(jvl::ActuatorCommandLabels()));
        m_ui.jorvTableActuatorStatus->setItemsStringList(
            translatedList(jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Tasowheel)));
        m_ui.jorvTableActuatorStatusBits->setItemsStringList(translatedList(jvl::ZoneStatusBitLabels()));
        m_ui.jorvTableActuatorBinaryStatus->setItemsStringList(translatedList(jvl::TasowheelStatusBitLabels()));
        m_ui.jorvTableActuatorBinaryMode->setItemsStringList(translatedList(jvl::TasowheelModeBitLabels()));
        // Tag names set with the texts but never translated: no catalogue may rebind a table.
        m_ui.jorvTableActuatorFirmwareVersion->setProperty("name", QStringLiteral(".Set.FirmwareVersion"));
        m_ui.jorvTableActuatorRegisterLock->setProperty("name", QStringLiteral(".Set.RegisterLock"));
    }

    Ui::TasoWheelWidget m_ui;
};

} // namespace

std::unique_ptr<jvl::GuiForm> jvl::CreateGuiForm()
{
    return std::make_unique<TasoWheelForm>();
}

const QLoggingCategory &jvl::lcGui()
{
    static const QLoggingCategory category("jorv.gui.tasowheel");
    return category;
}
