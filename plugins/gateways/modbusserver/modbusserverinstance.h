#ifndef JVL_MODBUSSERVERINSTANCE_H
#define JVL_MODBUSSERVERINSTANCE_H

#include <QtCore/QHash>
#include <QtSerialBus/QModbusDataUnit>
#include <QtSerialBus/QModbusDevice>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QModbusServer;
QT_END_NAMESPACE

namespace Ui {
class ModbusServer;
}

namespace jvl {

class ModbusServer;
class ModbusServerTags;
class SettingsDialog;

// One loaded Modbus server instance and its window: a Modbus RTU slave on a serial port or
// a Modbus TCP server, with ten coils, discrete inputs, input registers and holding
// registers (addresses 0..9) that the window shows and edits; masters write coils and
// holding registers, and other addresses get the exception "illegal data address". No
// register is bound to a tag; the instance's tags (ModbusServerTags) carry the link
// settings, timing and the link's state.
//
// A TCP server listens only on the address and port in the window's port field
// ("127.0.0.1:502"); a text without both is refused with a log line, and it serves masters
// within the bounds of ModbusTcpGuard. Everything runs in the host's main thread.
class ModbusServerInstance : public QWidget
{
    Q_OBJECT

public:
    ModbusServerInstance(ModbusServer *plugin, const QString &instance);
    // Releases the device and the link status, then the tags and the database.
    ~ModbusServerInstance() override;

    bool IsValid() const;
    // Why it is not (DriverInstance::StartRefusal).
    QString StartRefusal() const;
    // The instance name as loaded.
    QString GetInstanceName() const { return m_instance; }
    virtual int GetVerboseLevel() const;
    virtual const char *GetLogPrefix() const;

private slots:
    void on_connectButton_clicked();
    void onStateChanged(int state);
    void coilChanged(int id);
    void discreteInputChanged(int id);
    void bitChanged(int id, QModbusDataUnit::RegisterType table, bool value);
    void setRegister(const QString &value);
    void updateWidgets(QModbusDataUnit::RegisterType table, int address, int size);
    void on_connectType_currentIndexChanged(int index);
    void handleDeviceError(QModbusDevice::Error newError);

private:
    void Log(const QString &text) const;
    void bindRegisterWidgets();
    void copyWidgetsToDevice();
    // The TCP address and port of the port field; false, logged, when either is missing.
    bool SetNetworkParameters();
    void SetSerialParameters();
    void ReleaseDevice();
    void RequestServed();
    // What the TCP server's bounds begin their lines with.
    QString GuardLogName() const;

    ModbusServer *m_plugin;
    QString m_instance;
    ModbusServerTags *m_tags = nullptr;  // child
    QModbusServer *m_device = nullptr;   // child, null while none exists
    std::unique_ptr<Ui::ModbusServer> m_ui;
    QButtonGroup m_coilButtons;
    QButtonGroup m_discreteInputButtons;
    QHash<QString, QLineEdit *> m_registerEdits;  // by object name; property "ID": the address
    SettingsDialog *m_settingsDialog = nullptr;   // child
};

} // namespace jvl

#endif // JVL_MODBUSSERVERINSTANCE_H
