/*
 * Shows the serial parameters in a form and copies them into m_parameters only on Apply, so
 * callers of serialParameters() never see a half-edited set.
 */
#include "settingsdialog.h"

#include "ui_settingsdialog.h"

namespace jvl {

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::SettingsDialog>())
{
    m_ui->setupUi(this);
    // Index 1 is Even, matching the initial parity value 2.
    m_ui->parityCombo->setCurrentIndex(1);
    m_ui->baudCombo->setCurrentText(QString::number(m_parameters.baud));
    m_ui->dataBitsCombo->setCurrentText(QString::number(m_parameters.dataBits));
    m_ui->stopBitsCombo->setCurrentText(QString::number(m_parameters.stopBits));
    connect(m_ui->applyButton, &QPushButton::clicked, this, &SettingsDialog::apply);
}

SettingsDialog::~SettingsDialog() = default;

// The parity items skip QSerialPort's value 1: No 0, Even 2, Odd 3, Space 4, Mark 5.
void SettingsDialog::apply()
{
    const int parity = m_ui->parityCombo->currentIndex();
    // Even, index 1, becomes 2 and Mark, index 4, becomes 5; No stays 0.
    m_parameters.parity = parity > 0 ? parity + 1 : parity;
    m_parameters.baud = m_ui->baudCombo->currentText().toInt();
    m_parameters.dataBits = m_ui->dataBitsCombo->currentText().toInt();
    m_parameters.stopBits = m_ui->stopBitsCombo->currentText().toInt();
    hide();
}

} // namespace jvl
