// The ADS side of the instance: the server check of the reconnect timer, the symbol walk
// and the value notifications.
#include "adsclientinstance.h"

#include "adsaddress.h"
#include "adscallbacks.h"
#include "adsclientpublication.h"
#include "adssymboltable.h"
#include "adsvaluetype.h"

#include <jorvcore/tags/psabstract.h>

#include <QtCore/QThread>
#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {


// While connected only the server's state is read: a server that stopped or went away
// takes the link down and is checked again at once. While not connected the symbol-version
// notification is registered anew, which starts a walk.
void AdsClientInstance::LinkReconnectTriggered()
{
    if (!IsConnected() || !ServerRunning()) {
        Log(1, QStringLiteral("ADS server address:port '%1', transmit port: %2, receive port: %3")
                   .arg(AddressText())
                   .arg(m_transmitPort)
                   .arg(m_receivePort));
        if (ServerReady())
            RenewSymbolVersionNotification();
    }
    if (m_linkArmed && m_linkTimeout > 0)
        ArmReconnect(m_linkTimeout);
}

// State and device info of a server that is not followed yet; a server that does not run
// is left until the next check (its values would not change).
bool AdsClientInstance::ServerReady()
{
    uint16_t adsState = 0;
    uint16_t deviceState = 0;
    if (const int32_t e = AdsSyncReadStateReqEx(m_transmitPort, &m_server, &adsState, &deviceState)) {
        Log(1, QStringLiteral("AdsSyncReadStateReqEx(): %1").arg(AdsErrorText(e)));
        return false;
    }
    Log(1, QStringLiteral("reading ADS state: %1  device state: %2").arg(adsState).arg(deviceState));
    if (adsState != ADSSTATE_RUN) {
        Log(1, QStringLiteral("ADS server not running, checked again in %1 ms").arg(m_linkTimeout));
        return false;
    }
    char name[50];
    std::memset(name, 0, sizeof name);
    AdsVersion version{};
    if (const int32_t e = AdsSyncReadDeviceInfoReqEx(m_transmitPort, &m_server, name, &version)) {
        Log(1, QStringLiteral("AdsSyncReadDeviceInfoReqEx(): %1").arg(AdsErrorText(e)));
        return false;
    }
    name[sizeof name - 1] = '\0';
    Log(1, QStringLiteral("Device name: %1  version: %2  revision: %3  build: %4")
               .arg(QString::fromLatin1(name))
               .arg(version.version)
               .arg(version.revision)
               .arg(version.build));
    return true;
}

bool AdsClientInstance::ServerRunning()
{
    uint16_t adsState = 0;
    uint16_t deviceState = 0;
    const int32_t e = AdsSyncReadStateReqEx(m_transmitPort, &m_server, &adsState, &deviceState);
    if (e == 0 && adsState == ADSSTATE_RUN)
        return true;
    if (e)
        Log(1, QStringLiteral("AdsSyncReadStateReqEx(): %1").arg(AdsErrorText(e)));
    else
        Log(1, QStringLiteral("ADS server stopped: ADS state %1").arg(adsState));
    SetConnected(false);
    return false;
}

// Under the callback mutex, so that the report the server sends at once finds the
// notification attached.
void AdsClientInstance::RenewSymbolVersionNotification()
{
    QMutexLocker lock(&AdsCallbacks::Mutex());
    if (m_versionNotification) {
        const int32_t e = AdsSyncDelDeviceNotificationReqEx(m_transmitPort, &m_server, m_versionNotification);
        if (e)
            Log(1, QStringLiteral("AdsSyncDelDeviceNotificationReqEx() - SymbolNotification: %1").arg(AdsErrorText(e)));
        else
            Log(1, QStringLiteral("Success: deleted old symbol table notification: %1").arg(m_versionNotification));
        AdsCallbacks::Detach(m_server, m_versionNotification);
        m_versionNotification = 0;
    }
    const AdsNotificationAttrib attributes{1, ADSTRANS_SERVERONCHA, 5000000, 5000000};
    uint32_t handle = 0;
    const int32_t e = AdsSyncAddDeviceNotificationReqEx(m_transmitPort, &m_server, ADSIGRP_SYM_VERSION, 0, &attributes,
                                                        &AdsCallbacks::AdsSymbolVersionCallback, 0, &handle);
    if (e) {
        Log(1, QStringLiteral("AdsSyncAddDeviceNotificationReqEx() - ADSIGRP_SYM_VERSION: %1").arg(AdsErrorText(e)));
        return;
    }
    m_versionNotification = handle;
    AdsCallbacks::Attach(m_server, handle, this);
    Log(1, QStringLiteral("Success: added new symbol table notification: %1").arg(handle));
}

void AdsClientInstance::SymbolTableChanged(const AmsAddr *address)
{
    const AmsAddr server = *address;
    Log(1, QStringLiteral("ADS server symbol table has changed!"));
    Log(1, QStringLiteral("ADS server address:port '%1'").arg(AmsAddressText(server)));

    int32_t result = 0;
    AdsSymbolUploadInfo info{};
    uint32_t read = 0;
    result = AdsSyncReadReqEx2(m_receivePort, &server, ADSIGRP_SYM_UPLOADINFO, 0, sizeof info, &info, &read);
    if (result) {
        Log(1, QStringLiteral("AdsSyncReadReqEx2() - ADSIGRP_SYM_UPLOADINFO: %1").arg(AdsErrorText(result)));
        SetConnected(false);
        return;
    }
    QByteArray table(int(qMin<uint32_t>(info.nSymSize, 64u * 1024 * 1024)), '\0');
    read = 0;
    result = AdsSyncReadReqEx2(m_receivePort, &server, ADSIGRP_SYM_UPLOAD, 0, uint32_t(table.size()), table.data(), &read);
    if (result) {
        Log(1, QStringLiteral("AdsSyncReadReqEx2() - ADSIGRP_SYM_UPLOAD: %1").arg(AdsErrorText(result)));
    } else {
        table.truncate(int(qMin<uint32_t>(read, uint32_t(table.size()))));
    }

    QString problem;
    const QList<AdsSymbolEntry> entries =
        result == 0 ? ParseSymbolTable(table, info.nSymbols, &problem) : QList<AdsSymbolEntry>();
    if (!problem.isEmpty())
        Log(1, QStringLiteral("ADS %1").arg(problem));
    for (const AdsSymbolEntry &entry : entries) {
        const QString &name = entry.name;
        const QString &type = entry.type;
        const QString &comment = entry.comment;
        AdsClientPublication::Symbol symbol;
        symbol.indexGroup = entry.indexGroup;
        symbol.indexOffset = entry.indexOffset;
        symbol.size = entry.size;

        m_browsedNames.insert(name, 0);
        Log(2, QStringLiteral("%1\t\t%2\t%3\t%4\t%5\t%6")
                   .arg(name)
                   .arg(symbol.indexGroup)
                   .arg(symbol.indexOffset)
                   .arg(symbol.size)
                   .arg(type, comment));

        auto pattern = m_itemPatterns.constBegin();
        while (pattern != m_itemPatterns.constEnd() && !pattern->matches(name))
            ++pattern;
        if (pattern == m_itemPatterns.constEnd() || AdsTypeCode(type) == 0)
            continue;
        symbol.access = pattern->access;

        const QByteArray nameBytes = name.toLatin1() + '\0';
        result = AdsSyncReadWriteReqEx2(m_receivePort, &server, ADSIGRP_SYM_HNDBYNAME, 0, 4, &symbol.handle,
                                        uint32_t(nameBytes.size()), nameBytes.constData(), &read);
        if (result) {
            Log(1, QStringLiteral("AdsSyncReadWriteReqEx2() - ADSIGRP_SYM_HNDBYNAME: %1").arg(AdsErrorText(result)));
            break;
        }
        if (symbol.handle == 0)
            continue;

        AdsClientPublication *reused = nullptr;
        if (m_symbolHandles.contains(name)) {
            const uint32_t old = m_symbolHandles.take(name);
            if ((reused = m_publications.take(old))) {
                if (const int32_t e = AdsSyncWriteReqEx(m_receivePort, &server, ADSIGRP_SYM_RELEASEHND, 0, 4, &old))
                    Log(1, QStringLiteral("AdsSyncWriteReqEx() - ADSIGRP_SYM_RELEASEHND: %1").arg(AdsErrorText(e)));
                const uint32_t oldNotification = reused->symbol().notification;
                if (const int32_t e = AdsSyncDelDeviceNotificationReqEx(m_receivePort, &server, oldNotification))
                    Log(1, QStringLiteral("AdsSyncDelDeviceNotificationReqEx(): %1").arg(AdsErrorText(e)));
                AdsCallbacks::Detach(server, oldNotification);
            }
        }

        const AdsNotificationAttrib attributes{symbol.size, ADSTRANS_SERVERONCHA, 0, 10000000};
        result = AdsSyncAddDeviceNotificationReqEx(m_receivePort, &server, ADSIGRP_SYM_VALBYHND, symbol.handle,
                                                   &attributes, &AdsCallbacks::AdsValueCallback, symbol.handle,
                                                   &symbol.notification);
        if (result) {
            Log(1, QStringLiteral("AdsSyncAddDeviceNotificationReqEx() - ADSIGRP_SYM_VALBYHND: %1").arg(AdsErrorText(result)));
            // A tag without a notification would never change again: it goes.
            if (reused)
                reused->deleteLater();
            break;
        }

        AdsClientPublication *pub = reused;
        if (reused) {
            reused->SetSymbol(symbol);
            Log(0, reused->RefreshDataProperty(type, comment)
                       ? QStringLiteral("republishing: '%1'").arg(reused->getName())
                       : QStringLiteral("reusing pub: '%1'").arg(reused->getName()));
        } else {
            QString tagName = m_itemPrefix;
            if (!tagName.isEmpty() && !name.startsWith(QLatin1Char('.')))
                tagName += QLatin1Char('.');
            tagName += name;
            Log(0, QStringLiteral("publishing: '%1'").arg(tagName));
            pub = new AdsClientPublication(this, tagName, server, m_transmitPort, symbol, type, comment,
                                           m_ignoreOwnUpdates);
            pub->moveToThread(thread());
        }
        AdsCallbacks::Attach(server, symbol.notification, this);
        m_publications.insert(symbol.handle, pub);
        m_symbolHandles.insert(name, symbol.handle);
    }

    PublishSymbolLists();
    Log(1, QStringLiteral("ADS handle map size: %1").arg(m_publications.size()));
    SetConnected(result == 0);
}

// The lists go to the instance's thread, where its tags live.
void AdsClientInstance::PublishSymbolLists()
{
    JorvVArray browsed;
    for (auto it = m_browsedNames.constBegin(); it != m_browsedNames.constEnd(); ++it)
        browsed.append(it.key());
    JorvVArray selected;
    for (auto it = m_symbolHandles.constBegin(); it != m_symbolHandles.constEnd(); ++it)
        selected.append(QStringLiteral("%1  %2").arg(it.key()).arg(it.value()));
    QMetaObject::invokeMethod(
        this,
        [this, browsed, selected] {
            const struct
            {
                const char *suffix;
                const char *description;
                JorvVArray values;
            } lists[] = {{".ItemsBrowsed", "Beckhoff ADS client data: ADS server items browsed []", browsed},
                         {".ItemsSelected", "Beckhoff ADS client data: ADS server items selected []", selected}};
            for (const auto &list : lists) {
                if (BridgePublication *tag = Tag(QLatin1String(list.suffix)))
                    tag->Republish(list.values, UserDataProperty(TagDescription(list.description), list.values.size(),
                                                                 1, QVariant::String, true));
            }
        },
        Qt::QueuedConnection);
}

void AdsClientInstance::ValueNotification(const AmsAddr *address, const AdsNotificationHeader *notification,
                                          uint32_t user)
{
    const QByteArray sample(reinterpret_cast<const char *>(notification->data), int(notification->cbSampleSize));
    if (AdsClientPublication *pub = m_publications.value(user)) {
        pub->UpdateFromNotification(sample, QStringLiteral("ads-server_") + AmsAddressText(*address));
        Log(2, QStringLiteral("updated pub: %1  type: %2").arg(pub->getName(), pub->TypeName()));
    }
    if (VerboseLevel() >= 3) {
        QByteArray first = sample.left(4);
        first.append(QByteArray(4 - first.size(), '\0'));
        Log(3, QStringLiteral("ADS ulong value: %1  notification: %2  timestamp: %3")
                   .arg(qFromLittleEndian<uint32_t>(first.constData()))
                   .arg(notification->hNotification)
                   .arg(TimeStampText(notification->nTimeStamp)));
        Log(3, QStringLiteral("ADS sample size: %1  handle: %2  server address:port '%3'")
                   .arg(notification->cbSampleSize)
                   .arg(user)
                   .arg(AmsAddressText(*address)));
    }
}

} // namespace jvl
