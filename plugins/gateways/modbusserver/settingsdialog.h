#ifndef JVL_MODBUSSERVER_SETTINGSDIALOG_H
#define JVL_MODBUSSERVER_SETTINGSDIALOG_H

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class SettingsDialog;
}

namespace jvl {

// The serial parameters of a Modbus RTU slave, taken by "Apply" and read at each connect;
// closing the dialog otherwise keeps them. Even parity, 19200 baud, 8 data bits and 1 stop
// bit at first.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct SerialParameters
    {
        int parity = 2;  // a QSerialPort::Parity
        int baud = 19200;
        int dataBits = 8;
        int stopBits = 1;  // a QSerialPort::StopBits (3: one and a half)
    };

    explicit SettingsDialog(QWidget *parent);
    ~SettingsDialog() override;

    SerialParameters serialParameters() const { return m_parameters; }

private:
    void apply();

    SerialParameters m_parameters;
    std::unique_ptr<Ui::SettingsDialog> m_ui;
};

} // namespace jvl

#endif // JVL_MODBUSSERVER_SETTINGSDIALOG_H
