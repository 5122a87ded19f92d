/*
 * Turns the USB strings of serial ports into the texts the device views show, and decides when a
 * tap has to go through the driver prompt. The free functions in device_list work on plain values
 * alone. The QObject's methods unwrap the port references, or ask the host for its system, and
 * pass the results on to those functions. A missing port and a missing string end up as the same
 * text.
 */
#include "providers/device_list_logic.h"

#include "errors/errors.h"
#include "state/qml_singleton.h"

namespace device_list {

QString shownText(const std::optional<QString> &text)
{
    // An empty string is not a missing one: it is shown empty, and only an absent value becomes
    // "null".
    return text ? *text : QStringLiteral("null");
}

QString consoleLineFor(const QStringList &handleTexts)
{
    // The texts "a" and "b" give "[a, b]"; an empty list gives "[]".
    return QStringLiteral("[") + handleTexts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QString tileTitleFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer)
{
    // A product "Zarvo" without a manufacturer gives "Zarvo by null".
    return shownText(product) + QStringLiteral(" by ") + shownText(manufacturer);
}

QStringList confirmationLinesFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer,
                                 const std::optional<QString> &serialNumber)
{
    return {QStringLiteral("Name: ") + shownText(product), QStringLiteral("Manufacturer: ") + shownText(manufacturer),
            QStringLiteral("Serial Number: ") + shownText(serialNumber)};
}

ErrorMessage emptyListMessage()
{
    return ErrorMessage(QStringLiteral("No devices found!"), QStringLiteral("Try refreshing again..."),
                        {QStringLiteral("If this issue persists, try restarting your Zarvo by holding the top and "
                                        "middle bottons down at the same time for 10 seconds and turning it on "
                                        "again.")});
}

bool tapOpensDriverPrompt(OperatingSystem system, bool driverDownloaded)
{
    return system == OperatingSystem::Windows && !driverDownloaded;
}

} // namespace device_list

namespace {

// No port reads like a port that reports no strings.
std::optional<QString> product(const SerialPortRef &port)
{
    return port.port() ? port.port()->product() : std::nullopt;
}
std::optional<QString> manufacturer(const SerialPortRef &port)
{
    return port.port() ? port.port()->manufacturer() : std::nullopt;
}
std::optional<QString> serialNumber(const SerialPortRef &port)
{
    return port.port() ? port.port()->serialNumber() : std::nullopt;
}

} // namespace

DeviceListLogic::DeviceListLogic(std::shared_ptr<HostSystem> host)
    : m_host(std::move(host))
{
}

DeviceListLogic *DeviceListLogic::create(QQmlEngine *, QJSEngine *engine)
{
    // QML calls this in place of a constructor, since the constructor needs a host that QML could
    // not supply.
    return state::singletonFor(deviceListLogicProvider, engine);
}

QString DeviceListLogic::consoleLine(const QVariantList &ports) const
{
    // An element that holds no SerialPortRef converts to a default one, whose text is "null", so
    // the line has one entry for each element of the list.
    QStringList texts;
    texts.reserve(ports.size());
    for (const QVariant &port : ports)
        texts.append(port.value<SerialPortRef>().handleText());
    return device_list::consoleLineFor(texts);
}

QString DeviceListLogic::tileTitle(const SerialPortRef &port) const
{
    return device_list::tileTitleFor(product(port), manufacturer(port));
}

QStringList DeviceListLogic::confirmationLines(const SerialPortRef &port) const
{
    return device_list::confirmationLinesFor(product(port), manufacturer(port), serialNumber(port));
}

ErrorMessageRef DeviceListLogic::emptyListMessage() const
{
    return ErrorMessageRef(device_list::emptyListMessage());
}

ErrorMessageRef DeviceListLogic::driverMessage() const
{
    // The catalogue can lack the entry, so the pointer is checked; the views then get a default
    // reference.
    const ErrorMessage *entry = errorContentFor(ErrorType::noDriver);
    return entry ? ErrorMessageRef(*entry) : ErrorMessageRef();
}

bool DeviceListLogic::tapOpensDriverPrompt(bool driverDownloaded) const
{
    // The system comes from the host object passed in at construction, not from a compile-time
    // check, so the answer follows whatever host the scope provides.
    return device_list::tapOpensDriverPrompt(m_host->operatingSystem(), driverDownloaded);
}

// The logic shares ownership of the scope's host system, so m_host stays valid as long as this
// object lives.
const state::Provider<DeviceListLogic> deviceListLogicProvider{
    "deviceListLogicProvider",
    [](state::Scope &scope) { return std::make_shared<DeviceListLogic>(scope.shared(hostSystemProvider)); }};
