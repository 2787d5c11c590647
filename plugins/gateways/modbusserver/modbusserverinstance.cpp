// The window of a Modbus server instance: its Modbus device, the register tables and the
// flow of values between widgets and device in both directions.
#include "modbusserverinstance.h"

#include "modbusserver.h"
#include "modbusservertags.h"
#include "modbusservedrequests.h"
#include "modbustcpguard.h"
#include "settingsdialog.h"

#include "ui_modbusserver.h"

#include <jorvcore/peer/acceptrecovery.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QRegularExpressionValidator>
#include <QtNetwork/QTcpServer>
#include <QtSerialBus/QModbusRtuSerialSlave>
#include <QtSerialBus/QModbusTcpServer>
#include <QtWidgets/QCheckBox>

namespace jvl {

namespace {

// Sizes the device's tables and also bounds updateWidgets, so addresses 0 to 9 exist. More
// registers need matching widgets in the form as well.
const int kRegisters = 10;  // entries of each table, from address 0
// These are item positions in connectType, so the order of entries in the form and these numbers
// must change together.
const int kSerial = 0;      // connection types of the combo box
const int kTcp = 1;

// A register edit's text: up to four hexadecimal digits, 0 when empty or unreadable.
quint16 RegisterValue(const QString &text)
{
    // "1F" gives 31. An empty text fails to parse and gives 0, and "12345" is 74565, above 0xFFFF,
    // so it gives 0 too.
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok && value <= 0xFFFF ? quint16(value) : 0;
}

} // namespace

// The order matters: the tags come first because the slots use them, and the register widgets are
// bound before the first device is made, because that device is filled from them.
ModbusServerInstance::ModbusServerInstance(ModbusServer *plugin, const QString &instance)
    : QWidget(nullptr), m_plugin(plugin), m_instance(instance), m_ui(std::make_unique<Ui::ModbusServer>())
{
    m_tags = new ModbusServerTags(plugin, instance, this);
    m_ui->setupUi(this);
    bindRegisterWidgets();
    // Busy and listen-only reach whichever device exists; a new device takes them over too.
    connect(m_ui->listenOnlyBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_device)
            m_device->setValue(QModbusServer::ListenOnlyMode, on);
    });
    connect(m_ui->setBusyBox, &QCheckBox::toggled, this, [this](bool on) {
        // Qt takes 0xffff as busy and 0x0000 as not busy for this option.
        if (m_device)
            m_device->setValue(QModbusServer::DeviceBusy, on ? 0xffff : 0x0000);
    });
    m_ui->connectType->setCurrentIndex(kSerial);
    // setCurrentIndex signals only a change, so with the serial entry already selected no device
    // would be made. The direct call makes one in either case; if the signal did come, the device
    // it made is released and replaced.
    on_connectType_currentIndexChanged(kSerial);
    m_settingsDialog = new SettingsDialog(this);
    connect(m_ui->parametersButton, &QPushButton::clicked, m_settingsDialog, &QDialog::show);
}

ModbusServerInstance::~ModbusServerInstance()
{
    // The device goes while the tags still live, because releasing it logs through them and clears
    // their link status. Both are children, but QWidget's destructor would delete them only after
    // m_ui and the button groups are gone.
    ReleaseDevice();
    delete m_tags;
    m_tags = nullptr;
}

bool ModbusServerInstance::IsValid() const
{
    return m_tags && m_tags->IsValid();
}

QString ModbusServerInstance::StartRefusal() const
{
    return m_tags ? m_tags->StartRefusal() : QString();
}

int ModbusServerInstance::GetVerboseLevel() const
{
    return m_tags ? m_tags->VerboseLevel() : 0;
}

const char *ModbusServerInstance::GetLogPrefix() const
{
    return m_tags ? m_tags->LogPrefix() : "modbus-server:";
}

// Device troubles are logged at every verbose level.
void ModbusServerInstance::Log(const QString &text) const
{
    if (m_tags)
        m_tags->Log(0, text);
}

// The link status drops before the device goes, so that no tag keeps showing a link.
QString ModbusServerInstance::GuardLogName() const
{
    return QStringLiteral("modbus-server <%1>").arg(m_instance);
}

// Closes and deletes the current device, if there is one. It serves both the destructor and a
// change of connection type, so picking another type ends a running link.
void ModbusServerInstance::ReleaseDevice()
{
    if (!m_device)
        return;
    // Only a device that is open, opening or closing is worth a log line; an idle one is replaced
    // silently.
    if (m_tags && m_device->state() != QModbusDevice::UnconnectedState) {
        m_tags->Log(1, QStringLiteral("releasing Modbus link to: %1, link connected: %2")
                           .arg(m_tags->LinkSettings()).arg(int(m_tags->LinkConnected())));
    }
    if (m_tags)
        m_tags->SetLinkConnected(false);
    // Cut the signals first: disconnectDevice changes the state, and onStateChanged should not run
    // for a device that is about to be deleted. This also drops the lambda connections, since they
    // were made with this window as context.
    m_device->disconnect(this);
    m_device->disconnectDevice();
    delete m_device;
    // The slots and the check box handlers test this pointer, so it must not keep the address of
    // the deleted device.
    m_device = nullptr;
}

// Finds the register widgets by object name and ties each to its address: "coils_7" becomes button
// id 7 in the coil group, "holdReg_3" an edit with property "ID" 3. Renaming a widget in the form
// therefore unbinds it or moves it to another address.
void ModbusServerInstance::bindRegisterWidgets()
{
    // A button group is exclusive by default, and ticking one coil would then untick the others.
    m_coilButtons.setExclusive(false);
    m_discreteInputButtons.setExclusive(false);
    const QRegularExpression coil(QStringLiteral("^coils_(?<ID>\\d+)$"));
    const QRegularExpression discrete(QStringLiteral("^disc_(?<ID>\\d+)$"));
    // Boxes that match neither pattern, such as listenOnlyBox and setBusyBox, stay out of both
    // groups.
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        QRegularExpressionMatch match = coil.match(box->objectName());
        if (match.hasMatch()) {
            m_coilButtons.addButton(box, match.captured(QStringLiteral("ID")).toInt());
            continue;
        }
        match = discrete.match(box->objectName());
        if (match.hasMatch())
            m_discreteInputButtons.addButton(box, match.captured(QStringLiteral("ID")).toInt());
    }
    // idClicked comes from the user's clicks and not from setChecked, which is why updateWidgets
    // can tick a box without starting another write.
    connect(&m_coilButtons, &QButtonGroup::idClicked, this, &ModbusServerInstance::coilChanged);
    connect(&m_discreteInputButtons, &QButtonGroup::idClicked, this, &ModbusServerInstance::discreteInputChanged);

    const QRegularExpression registerName(QStringLiteral("^(in|hold)Reg_(?<ID>\\d+)$"));
    // The validator limits what can be typed to zero to four hex digits in either case. An empty
    // edit is allowed and counts as 0.
    const QRegularExpression hexadecimal(QStringLiteral("[0-9a-f]{0,4}"), QRegularExpression::CaseInsensitiveOption);
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        const QRegularExpressionMatch match = registerName.match(edit->objectName());
        // Other line edits of the window, such as portEdit, are passed over here.
        if (!match.hasMatch())
            continue;
        m_registerEdits.insert(edit->objectName(), edit);
        edit->setProperty("ID", match.captured(QStringLiteral("ID")).toInt());
        edit->setValidator(new QRegularExpressionValidator(hexadecimal, this));
        // Unlike idClicked, textChanged also follows a setText from the program, so a value shown
        // by updateWidgets passes through setRegister again. It parses back to the same number, so
        // the device keeps its value.
        connect(edit, &QLineEdit::textChanged, this, &ModbusServerInstance::setRegister);
    }
}

// Runs from the device's processRequest, after the response has been worked out, and passes the
// sign of life on to the tags.
void ModbusServerInstance::RequestServed()
{
    if (m_tags)
        m_tags->RequestServed();
}

// Replaces the device by one of the chosen type and brings it to the state the window shows. The
// new device is left unconnected until the connect button is clicked. setupUi connects this slot
// to the combo box by its name, so renaming either one breaks the link.
void ModbusServerInstance::on_connectType_currentIndexChanged(int index)
{
    ReleaseDevice();
    if (index == kSerial) {
        m_device = new ServedRequests<QModbusRtuSerialSlave>([this] { RequestServed(); }, this);
    } else if (index == kTcp) {
        m_device = new ServedRequests<QModbusTcpServer>([this] { RequestServed(); }, this);
        // Qt's server listens through a QTcpServer of its own, which stops for good when
        // the process runs out of descriptors.
        if (auto *listener = m_device->findChild<QTcpServer *>())
            new AcceptRecovery(listener, GuardLogName(), lcModbusServer);
        // Only an empty field is filled from the tags, so text the user has typed survives a
        // change of type.
        if (m_ui->portEdit->text().isEmpty() && m_tags)
            m_ui->portEdit->setText(m_tags->LinkSettings());
    }
    m_ui->parametersButton->setVisible(index == kSerial);
    m_ui->listenOnlyBox->setEnabled(index == kSerial);
    // An index that is neither serial nor TCP, such as -1 for no selection, leaves no device after
    // the release above.
    if (!m_device) {
        m_ui->connectButton->setDisabled(true);
        Log(index == kSerial ? tr("Could not create Modbus/RTU slave") : tr("Could not create Modbus/TCP server"));
        return;
    }

    // The map must be set before copyWidgetsToDevice, because setData fails for addresses the
    // device does not have.
    QModbusDataUnitMap map;
    for (QModbusDataUnit::RegisterType table : {QModbusDataUnit::Coils, QModbusDataUnit::DiscreteInputs,
                                                QModbusDataUnit::InputRegisters, QModbusDataUnit::HoldingRegisters})
        map.insert(table, QModbusDataUnit(table, 0, kRegisters));
    m_device->setMap(map);
    connect(m_device, &QModbusServer::dataWritten, this, &ModbusServerInstance::updateWidgets);
    connect(m_device, &QModbusDevice::stateChanged, this,
            [this](QModbusDevice::State state) { onStateChanged(int(state)); });
    connect(m_device, &QModbusDevice::errorOccurred, this, &ModbusServerInstance::handleDeviceError);
    m_device->setValue(QModbusServer::ListenOnlyMode, m_ui->listenOnlyBox->isChecked());
    m_device->setValue(QModbusServer::DeviceBusy, m_ui->setBusyBox->isChecked() ? 0xffff : 0x0000);
    copyWidgetsToDevice();
}

// Fills a new device from the window, so that masters read what is shown instead of the zeros a
// fresh map holds.
void ModbusServerInstance::copyWidgetsToDevice()
{
    if (!m_device)
        return;
    // The count of buttons stands in for the address range, which relies on ids running from 0
    // without a gap. An id without a button is written as 0.
    for (int i = 0; i < m_coilButtons.buttons().size(); ++i) {
        const QAbstractButton *button = m_coilButtons.button(i);
        m_device->setData(QModbusDataUnit::Coils, quint16(i), button && button->isChecked() ? 1 : 0);
    }
    for (int i = 0; i < m_discreteInputButtons.buttons().size(); ++i) {
        const QAbstractButton *button = m_discreteInputButtons.button(i);
        m_device->setData(QModbusDataUnit::DiscreteInputs, quint16(i), button && button->isChecked() ? 1 : 0);
    }
    for (QLineEdit *edit : qAsConst(m_registerEdits)) {
        const quint16 address = quint16(edit->property("ID").toUInt());
        // bindRegisterWidgets admits only inReg and holdReg names, so whatever is not an input
        // register here is a holding register.
        const QModbusDataUnit::RegisterType table = edit->objectName().startsWith(QLatin1String("inReg"))
                                                        ? QModbusDataUnit::InputRegisters
                                                        : QModbusDataUnit::HoldingRegisters;
        m_device->setData(table, address, RegisterValue(edit->text()));
    }
}

// One button both opens and closes the link. Any state but unconnected, including connecting and
// closing, counts as a request to close. Otherwise the parameters are set first, since
// connectDevice reads them when it opens the port.
void ModbusServerInstance::on_connectButton_clicked()
{
    if (!m_device)
        return;
    if (m_device->state() != QModbusDevice::UnconnectedState) {
        m_device->disconnectDevice();
        return;
    }
    // The combo box index tells the device's real type, because each change of index rebuilds the
    // device. The static_cast below depends on that.
    if (m_ui->connectType->currentIndex() != kSerial) {
        if (!SetNetworkParameters())
            return;
        // The bounds as the host's ini file gives them now.
        auto *server = static_cast<QModbusTcpServer *>(m_device);
        // The server owns the observer and deletes the previous one, so each connect starts with a
        // fresh guard and newly read bounds.
        server->installConnectionObserver(new ModbusTcpGuard(GuardLogName(), ModbusTcpBounds::Read()));
    } else {
        SetSerialParameters();
    }
    m_device->setServerAddress(m_ui->serverEdit->value());
    if (!m_device->connectDevice())
        Log(tr("Modbus connect failed: ") + m_device->errorString());
}

// Only an address and a port that the text names: an empty host would listen on every
// interface, a missing port on no fixed one.
bool ModbusServerInstance::SetNetworkParameters()
{
    const QString text = m_ui->portEdit->text().trimmed();
    // fromUserInput adds a scheme where the text has none, so "localhost:502" splits into host
    // "localhost" and port 502. Without a port, port() returns -1 and the check below refuses the
    // text.
    const QUrl url = QUrl::fromUserInput(text);
    const QString host = url.host(QUrl::FullyDecoded);
    const int port = url.port();
    if (host.isEmpty() || port < 1 || port > 65535) {
        Log(tr("Modbus connect refused: '%1' names no address and port to listen on").arg(text));
        return false;
    }
    m_device->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    m_device->setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
    return true;
}

// The port name comes from the same field that holds the address for TCP; the other line settings
// come from the settings dialog.
void ModbusServerInstance::SetSerialParameters()
{
    const SettingsDialog::SerialParameters p = m_settingsDialog->serialParameters();
    m_device->setConnectionParameter(QModbusDevice::SerialPortNameParameter, m_ui->portEdit->text());
    m_device->setConnectionParameter(QModbusDevice::SerialParityParameter, p.parity);
    m_device->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, p.baud);
    m_device->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, p.dataBits);
    m_device->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, p.stopBits);
}

// The link status follows the device: connected while it listens or holds its port.
void ModbusServerInstance::onStateChanged(int state)
{
    // The passing states, connecting and closing, change neither the button text nor the link
    // status; both wait for the state that follows.
    if (state == QModbusDevice::UnconnectedState)
        m_ui->connectButton->setText(tr("Connect"));
    else if (state == QModbusDevice::ConnectedState)
        m_ui->connectButton->setText(tr("Disconnect"));
    if (m_tags && (state == QModbusDevice::UnconnectedState || state == QModbusDevice::ConnectedState))
        m_tags->SetLinkConnected(state == QModbusDevice::ConnectedState);
}

void ModbusServerInstance::coilChanged(int id)
{
    // The button id is the register address, as bindRegisterWidgets assigned it.
    const QAbstractButton *button = m_coilButtons.button(id);
    bitChanged(id, QModbusDataUnit::Coils, button && button->isChecked());
}

void ModbusServerInstance::discreteInputChanged(int id)
{
    const QAbstractButton *button = m_discreteInputButtons.button(id);
    bitChanged(id, QModbusDataUnit::DiscreteInputs, button && button->isChecked());
}

void ModbusServerInstance::bitChanged(int id, QModbusDataUnit::RegisterType table, bool value)
{
    // Without a device the click is ignored and nothing is logged; the box keeps its state, and
    // the next device takes it over in copyWidgetsToDevice.
    if (m_device && !m_device->setData(table, quint16(id), value))
        Log(tr("Modbus could not set data: ") + m_device->errorString());
}

void ModbusServerInstance::setRegister(const QString &value)
{
    if (!m_device)
        return;
    // The signal carries only the text, so the edit and its address come from sender(). That is
    // null in a direct call, and the slot then does nothing.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit || !m_registerEdits.contains(edit->objectName()))
        return;
    const quint16 address = quint16(edit->property("ID").toUInt());
    const QModbusDataUnit::RegisterType table = edit->objectName().startsWith(QLatin1String("inReg"))
                                                    ? QModbusDataUnit::InputRegisters
                                                    : QModbusDataUnit::HoldingRegisters;
    if (!m_device->setData(table, address, RegisterValue(value)))
        Log(tr("Modbus could not set register: ") + m_device->errorString());
}

// A master's write shows in the window; ticking a box this way sends nothing back.
void ModbusServerInstance::updateWidgets(QModbusDataUnit::RegisterType table, int address, int size)
{
    if (!m_device)
        return;
    // A write of 2 values at address 8 visits 8 and 9. The signal carries no values, so each one
    // is read back from the device, and an address outside the tables is skipped.
    for (int a = address; a < address + size; ++a) {
        quint16 value = 0;
        if (a < 0 || a >= kRegisters || !m_device->data(table, quint16(a), &value))
            continue;
        // Masters can write only coils and holding registers. The other two tables change from
        // this window alone, which already shows them.
        if (table == QModbusDataUnit::Coils) {
            if (QAbstractButton *button = m_coilButtons.button(a))
                button->setChecked(value != 0);
        } else if (table == QModbusDataUnit::HoldingRegisters) {
            // Shown in hex without leading zeros, the form RegisterValue reads back: 26 appears as
            // "1a".
            if (QLineEdit *edit = m_registerEdits.value(QStringLiteral("holdReg_%1").arg(a)))
                edit->setText(QString::number(value, 16));
        }
    }
}

void ModbusServerInstance::handleDeviceError(QModbusDevice::Error newError)
{
    // The signal can also report NoError, which is not worth a log line.
    if (m_device && newError != QModbusDevice::NoError)
        Log(tr("Modbus device error: ") + m_device->errorString());
}

} // namespace jvl
