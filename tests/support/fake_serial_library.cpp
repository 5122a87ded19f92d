/*
 * Plays libserialport in memory over a table of ports that a test can replace. A library call is
 * first written to the call log, may then be answered by a planned failure where the function
 * supports one, and otherwise works on handles, lists, configs and messages that the fake owns.
 * The pointers it gives out are found again by address, which is how a freed one is noticed.
 * Settings and open state are kept by port name, not by handle, so they outlast the handle that
 * set them. Config setters touch the config alone; setConfig carries its values to the port.
 */
#include "support/fake_serial_library.h"

#include <gtest/gtest.h>

#include <algorithm>

// One port as it was when the handle was made. The strings are copies, so a later setPorts does
// not change what a live handle answers. An absent string reaches the caller as a null pointer.
struct FakeSerialLibrary::Handle
{
    std::optional<QByteArray> name;
    std::optional<QByteArray> product;
    std::optional<QByteArray> manufacturer;
    std::optional<QByteArray> serial;
    std::optional<std::pair<int, int>> usbBusAddress;
};

// Owns the handles that its array points to, so erasing a list ends both together. These handles
// are never entered in m_handles, which is why freePort does not accept them.
struct FakeSerialLibrary::PortList
{
    std::vector<std::unique_ptr<Handle>> handles;
    std::vector<sp_port *> array; // null-terminated, as sp_list_ports hands it out
};

// A new config has every field unset, and setConfig skips a field that is still unset. The id
// stands for the config in the call log, where an address would differ from run to run.
struct FakeSerialLibrary::Config
{
    int id = 0;
    int baudrate = -1;
    int bits = -1;
    int stopbits = -1;
    sp_rts rts = SP_RTS_INVALID;
    sp_dtr dtr = SP_DTR_INVALID;
};

namespace {

// Makes an opaque token from the handle's address. There is no real sp_port behind it, so it may
// only be compared or looked up, never read through.
template <typename T>
sp_port *asPort(T *handle)
{
    return reinterpret_cast<sp_port *>(handle);
}

// A value outside the enumeration is logged as its number, so an odd argument still shows in the
// call log.
QString rtsText(sp_rts rts)
{
    switch (rts) {
    case SP_RTS_INVALID: return QStringLiteral("SP_RTS_INVALID");
    case SP_RTS_OFF: return QStringLiteral("SP_RTS_OFF");
    case SP_RTS_ON: return QStringLiteral("SP_RTS_ON");
    case SP_RTS_FLOW_CONTROL: return QStringLiteral("SP_RTS_FLOW_CONTROL");
    }
    return QString::number(int(rts));
}

QString dtrText(sp_dtr dtr)
{
    switch (dtr) {
    case SP_DTR_INVALID: return QStringLiteral("SP_DTR_INVALID");
    case SP_DTR_OFF: return QStringLiteral("SP_DTR_OFF");
    case SP_DTR_ON: return QStringLiteral("SP_DTR_ON");
    case SP_DTR_FLOW_CONTROL: return QStringLiteral("SP_DTR_FLOW_CONTROL");
    }
    return QString::number(int(dtr));
}

QString modeText(sp_mode mode)
{
    switch (mode) {
    case SP_MODE_READ: return QStringLiteral("SP_MODE_READ");
    case SP_MODE_WRITE: return QStringLiteral("SP_MODE_WRITE");
    case SP_MODE_READ_WRITE: return QStringLiteral("SP_MODE_READ_WRITE");
    }
    return QString::number(int(mode));
}

} // namespace

FakeSerialLibrary::Port FakeSerialLibrary::zarvo(const QByteArray &name, const QByteArray &serial)
{
    return Port{name, QByteArray("Zarvo"), QByteArray("Tavrin Ltd"), serial};
}

// With the USB strings absent, the product, manufacturer and serial calls all answer null for this
// port.
FakeSerialLibrary::Port FakeSerialLibrary::plain(const QByteArray &name)
{
    return Port{name, std::nullopt, std::nullopt, std::nullopt};
}

FakeSerialLibrary::FakeSerialLibrary(std::vector<Port> ports)
    : m_ports(std::move(ports))
{
}

// Defined here and not in the class because the owning pointers to Handle, PortList and Config
// need the complete types, which exist only in this file.
FakeSerialLibrary::FakeSerialLibrary() = default;
FakeSerialLibrary::~FakeSerialLibrary() = default;

std::shared_ptr<FakeSerialLibrary> FakeSerialLibrary::installIn(state::Scope &scope, std::vector<Port> ports)
{
    auto fake = std::make_shared<FakeSerialLibrary>(std::move(ports));
    scope.overrideWithValue<SerialLibrary>(serialLibraryProvider, fake);
    return fake;
}

// Affects later listings and lookups by name. Lists and handles already given out keep their
// copies.
void FakeSerialLibrary::setPorts(std::vector<Port> ports)
{
    m_ports = std::move(ports);
}

// A positive times is used up call by call, a negative one lasts until clearFailures, and 0 never
// applies. An empty port matches calls on every port.
void FakeSerialLibrary::failOn(const QString &function, Failure failure, const QString &port, int times)
{
    m_failures.push_back(PlannedFailure{function, port, std::move(failure), times});
}

void FakeSerialLibrary::clearFailures()
{
    m_failures.clear();
}

QStringList FakeSerialLibrary::callsTo(const QString &function) const
{
    QStringList found;
    for (const QString &call : m_calls) {
        // The bracket keeps longer names out: asking for "sp_set_config" finds
        // "sp_set_config(...)" but not "sp_set_config_rts(...)".
        if (call == function || call.startsWith(function + QLatin1Char('(')))
            found.append(call);
    }
    return found;
}

// Knows only handles made by portByName; one from a port list gives a null string, as does a freed
// one.
QString FakeSerialLibrary::portNameOf(const sp_port *handle) const
{
    const auto found = m_handles.find(handle);
    if (found == m_handles.end() || !found->second->name)
        return {};
    return QString::fromUtf8(*found->second->name);
}

// A port that was never configured answers with default Settings, and asking does not create an
// entry for it.
FakeSerialLibrary::Settings FakeSerialLibrary::settings(const QString &port) const
{
    const auto found = m_settings.find(port);
    return found == m_settings.end() ? Settings{} : found->second;
}

void FakeSerialLibrary::setSettings(const QString &port, Settings settings)
{
    m_settings[port] = settings;
}

// close leaves the mode in place, so this tells how the port was last opened, even after it was
// closed.
std::optional<sp_mode> FakeSerialLibrary::openMode(const QString &port) const
{
    const auto found = m_openModes.find(port);
    if (found == m_openModes.end())
        return std::nullopt;
    return found->second;
}

void FakeSerialLibrary::record(const QString &function, const QString &arguments)
{
    // A null string means a call logged without brackets; an empty but non-null one still gets
    // them.
    m_calls.append(arguments.isNull() ? function : function + QLatin1Char('(') + arguments + QLatin1Char(')'));
}

// Plans are tried in the order they were added and the first match wins. With a plan for one
// failure followed by another for the same function, the first call gets the first, the second
// call the second. A match also sets the last error code and message, which stay until the next
// planned failure, since successful calls do not reset them.
std::optional<sp_return> FakeSerialLibrary::injected(const QString &function, const QString &port)
{
    for (PlannedFailure &planned : m_failures) {
        if (planned.function != function || planned.remaining == 0)
            continue;
        // Functions without a port, such as sp_list_ports and the config setters, pass an empty
        // one here, so a plan that names a port never matches them.
        if (!planned.port.isEmpty() && planned.port != port)
            continue;
        if (planned.remaining > 0)
            --planned.remaining;
        m_lastCode = planned.failure.code;
        m_lastMessage = planned.failure.message;
        return planned.failure.result;
    }
    return std::nullopt;
}

// Looks among the handles made by name, then in every live list. A null port returns null without
// a test failure, leaving the caller to answer with its own error; any other unknown pointer is a
// failure.
const FakeSerialLibrary::Handle *FakeSerialLibrary::handleFor(const QString &function, const sp_port *port) const
{
    if (const auto found = m_handles.find(port); found != m_handles.end())
        return found->second.get();
    for (const auto &[array, list] : m_lists) {
        for (const auto &handle : list->handles) {
            if (asPort(handle.get()) == port)
                return handle.get();
        }
    }
    if (port)
        ADD_FAILURE() << function.toStdString() << " was given a port handle that is not live";
    return nullptr;
}

// Stricter than handleFor: a null config is a test failure too.
FakeSerialLibrary::Config *FakeSerialLibrary::configFor(const QString &function, const sp_port_config *config)
{
    if (const auto found = m_configs.find(config); found != m_configs.end())
        return found->second.get();
    ADD_FAILURE() << function.toStdString() << " was given a config that is not live";
    return nullptr;
}

// Used for the call log ahead of any check, so it never fails the test. A dead pointer is only
// compared, and comes out as "dead handle".
QString FakeSerialLibrary::nameOf(const sp_port *port) const
{
    if (!port)
        return QStringLiteral("null");
    if (const auto found = m_handles.find(port); found != m_handles.end())
        return found->second->name ? QString::fromUtf8(*found->second->name) : QStringLiteral("(no name)");
    for (const auto &[array, list] : m_lists) {
        for (const auto &handle : list->handles) {
            if (asPort(handle.get()) == port)
                return handle->name ? QString::fromUtf8(*handle->name) : QStringLiteral("(no name)");
        }
    }
    return QStringLiteral("dead handle");
}

QString FakeSerialLibrary::textOf(const sp_port_config *config) const
{
    const auto found = m_configs.find(config);
    if (found == m_configs.end())
        return config ? QStringLiteral("dead config") : QStringLiteral("null");
    const Config &c = *found->second;
    return QStringLiteral("config#%1").arg(c.id);
}

sp_return FakeSerialLibrary::listPorts(sp_port ***list)
{
    record(QStringLiteral("sp_list_ports"));
    *list = nullptr;
    // The caller's pointer is already null here, so a planned failure never leaves it with a stale
    // list.
    if (auto failed = injected(QStringLiteral("sp_list_ports"), {}))
        return *failed;
    auto made = std::make_unique<PortList>();
    for (const Port &port : m_ports) {
        made->handles.push_back(std::make_unique<Handle>(Handle{port.name, port.product, port.manufacturer, port.serial, port.usbBusAddress}));
        made->array.push_back(asPort(made->handles.back().get()));
    }
    made->array.push_back(nullptr);
    *list = made->array.data();
    // Moving the owner into the map does not move the PortList, so the array given to the caller
    // stays where it is and its address can serve as the key for freePortList.
    m_lists.emplace(*list, std::move(made));
    return SP_OK;
}

char *FakeSerialLibrary::portName(const sp_port *port)
{
    record(QStringLiteral("sp_get_port_name"), nameOf(port));
    const Handle *handle = handleFor(QStringLiteral("sp_get_port_name"), port);
    // No planned failure is consulted here; a null answer comes from a handle that is not live or
    // has no name.
    if (!handle || !handle->name)
        return nullptr;
    // The text belongs to the handle and ends with it. The cast only fits the C signature; the
    // caller must neither write to it nor free it.
    return const_cast<char *>(handle->name->constData());
}

// The list's handles go with it, and so do the names and USB strings read from them.
void FakeSerialLibrary::freePortList(sp_port **list)
{
    record(QStringLiteral("sp_free_port_list"));
    if (m_lists.erase(list) == 0)
        ADD_FAILURE() << "sp_free_port_list was given a list that is not live";
}

sp_return FakeSerialLibrary::portByName(const char *name, sp_port **port)
{
    const QByteArray bytes(name ? name : "");
    record(QStringLiteral("sp_get_port_by_name"), QString::fromUtf8(bytes));
    *port = nullptr;
    if (auto failed = injected(QStringLiteral("sp_get_port_by_name"), QString::fromUtf8(bytes)))
        return *failed;
    // A name that is not in the table still gets a live handle, only without USB details. A test
    // that wants the lookup to fail has to plan it with failOn.
    auto handle = std::make_unique<Handle>(Handle{bytes, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    for (const Port &known : m_ports) {
        if (known.name == bytes) {
            handle->product = known.product;
            handle->manufacturer = known.manufacturer;
            handle->serial = known.serial;
            handle->usbBusAddress = known.usbBusAddress;
            break;
        }
    }
    *port = asPort(handle.get());
    m_handles.emplace(*port, std::move(handle));
    return SP_OK;
}

void FakeSerialLibrary::freePort(sp_port *port)
{
    record(QStringLiteral("sp_free_port"), nameOf(port));
    if (m_handles.erase(port) == 0)
        ADD_FAILURE() << "sp_free_port was given a handle that is not live (or came from a port list)";
}

// The three USB string calls differ only in the member they read, which field selects. They ignore
// planned failures, and the returned text lives as long as the handle.
char *FakeSerialLibrary::usbString(const QString &function, const sp_port *port, std::optional<QByteArray> Handle::*field)
{
    record(function, nameOf(port));
    const Handle *handle = handleFor(function, port);
    if (!handle || !(handle->*field))
        return nullptr;
    return const_cast<char *>((handle->*field)->constData());
}

char *FakeSerialLibrary::usbProduct(const sp_port *port)
{
    return usbString(QStringLiteral("sp_get_port_usb_product"), port, &Handle::product);
}

char *FakeSerialLibrary::usbManufacturer(const sp_port *port)
{
    return usbString(QStringLiteral("sp_get_port_usb_manufacturer"), port, &Handle::manufacturer);
}

char *FakeSerialLibrary::usbSerial(const sp_port *port)
{
    return usbString(QStringLiteral("sp_get_port_usb_serial"), port, &Handle::serial);
}

sp_return FakeSerialLibrary::usbBusAddress(const sp_port *port, int *bus, int *address)
{
    const QString name = nameOf(port);
    record(QStringLiteral("sp_get_port_usb_bus_address"), name);
    // On a planned failure, as on SP_ERR_SUPP below, bus and address are left unwritten, so a
    // caller must check the result before reading them.
    if (auto failed = injected(QStringLiteral("sp_get_port_usb_bus_address"), name))
        return *failed;
    const Handle *handle = handleFor(QStringLiteral("sp_get_port_usb_bus_address"), port);
    if (!handle || !handle->usbBusAddress)
        return SP_ERR_SUPP; // what the library answers for a port that is not on USB
    *bus = handle->usbBusAddress->first;
    *address = handle->usbBusAddress->second;
    return SP_OK;
}

sp_return FakeSerialLibrary::open(sp_port *port, sp_mode mode)
{
    const QString name = nameOf(port);
    record(QStringLiteral("sp_open"), name + QStringLiteral(", ") + modeText(mode));
    if (auto failed = injected(QStringLiteral("sp_open"), name))
        return *failed;
    if (!handleFor(QStringLiteral("sp_open"), port))
        return SP_ERR_ARG;
    // Kept under the name, so two handles for one port share its open state, and the latest mode
    // replaces an earlier one.
    m_openModes[name] = mode;
    m_open.insert(name);
    return SP_OK;
}

sp_return FakeSerialLibrary::close(sp_port *port)
{
    const QString name = nameOf(port);
    record(QStringLiteral("sp_close"), name);
    // Returns before the open state is touched: after a planned failure the port still counts as
    // open and can be closed again.
    if (auto failed = injected(QStringLiteral("sp_close"), name))
        return *failed;
    if (!handleFor(QStringLiteral("sp_close"), port))
        return SP_ERR_ARG;
    if (m_open.erase(name) == 0)
        return SP_ERR_ARG; // libserialport refuses to close a port that is not open
    return SP_OK;
}

sp_return FakeSerialLibrary::newConfig(sp_port_config **config)
{
    record(QStringLiteral("sp_new_config"));
    *config = nullptr;
    if (auto failed = injected(QStringLiteral("sp_new_config"), {}))
        return *failed;
    auto made = std::make_unique<Config>();
    // Ids are not reused after a config is freed, so each "config#" in the log stands for one
    // config. A planned failure uses up no id.
    made->id = ++m_configsMade;
    *config = reinterpret_cast<sp_port_config *>(made.get());
    m_configs.emplace(*config, std::move(made));
    return SP_OK;
}

void FakeSerialLibrary::freeConfig(sp_port_config *config)
{
    record(QStringLiteral("sp_free_config"), textOf(config));
    if (m_configs.erase(config) == 0)
        ADD_FAILURE() << "sp_free_config was given a config that is not live";
}

sp_return FakeSerialLibrary::getConfig(sp_port *port, sp_port_config *config)
{
    const QString name = nameOf(port);
    record(QStringLiteral("sp_get_config"), name + QStringLiteral(", ") + textOf(config));
    if (auto failed = injected(QStringLiteral("sp_get_config"), name))
        return *failed;
    // Fetched before the port is checked, so when both pointers are dead, both are reported.
    Config *target = configFor(QStringLiteral("sp_get_config"), config);
    if (!handleFor(QStringLiteral("sp_get_config"), port) || !target)
        return SP_ERR_ARG;
    // The name is the link between handles: settings written through one handle are read back
    // through another for the same port.
    const Settings line = settings(name);
    target->baudrate = line.baudrate;
    target->bits = line.bits;
    target->stopbits = line.stopbits;
    target->rts = line.rts;
    target->dtr = line.dtr;
    return SP_OK;
}

sp_return FakeSerialLibrary::setConfig(sp_port *port, const sp_port_config *config)
{
    const QString name = nameOf(port);
    // Looked up directly and not through configFor, because the values are wanted for the log
    // first; a dead config is reported further down, after planned failures had their turn.
    const Config *source = m_configs.contains(config) ? m_configs.at(config).get() : nullptr;
    QString values = textOf(config);
    if (source) {
        // Unset fields are logged as well. A first config given only a baud rate reads "config#1
        // baudrate=115200 bits=-1 stopbits=-1 rts=SP_RTS_INVALID dtr=SP_DTR_INVALID".
        values += QStringLiteral(" baudrate=%1 bits=%2 stopbits=%3 rts=%4 dtr=%5")
                      .arg(source->baudrate)
                      .arg(source->bits)
                      .arg(source->stopbits)
                      .arg(rtsText(source->rts), dtrText(source->dtr));
    }
    record(QStringLiteral("sp_set_config"), name + QStringLiteral(", ") + values);
    if (auto failed = injected(QStringLiteral("sp_set_config"), name))
        return *failed;
    // Past this check source cannot be null, since configFor found the same config in the same
    // map.
    if (!handleFor(QStringLiteral("sp_set_config"), port) || !configFor(QStringLiteral("sp_set_config"), config))
        return SP_ERR_ARG;
    // Like libserialport, fields left at -1 keep the port's current setting.
    Settings line = settings(name);
    // For example, a port at 9600 baud with 8 bits and 1 stop bit, given a config that sets only
    // 115200, ends at 115200 with 8 and 1.
    if (source->baudrate >= 0)
        line.baudrate = source->baudrate;
    if (source->bits >= 0)
        line.bits = source->bits;
    if (source->stopbits >= 0)
        line.stopbits = source->stopbits;
    // SP_RTS_INVALID and SP_DTR_INVALID are -1 in libserialport, so the test for unset is the same
    // as for the numbers.
    if (source->rts >= 0)
        line.rts = source->rts;
    if (source->dtr >= 0)
        line.dtr = source->dtr;
    // Stored before the callback runs, so a callback that asks settings() sees the new values.
    // Failed calls neither store nor call back.
    m_settings[name] = line;
    if (m_onSetConfig)
        m_onSetConfig(name, line);
    return SP_OK;
}

// Shared by all the config setters. The value is stored without a range check and reaches no port
// until setConfig is called. The caller supplies the text for the log, since enumerators are
// written by name and numbers as digits.
template <typename Value>
sp_return FakeSerialLibrary::setConfigField(const QString &function, sp_port_config *config, Value Config::*field,
                                            Value value, const QString &valueText)
{
    record(function, textOf(config) + QStringLiteral(", ") + valueText);
    if (auto failed = injected(function, {}))
        return *failed;
    Config *target = configFor(function, config);
    if (!target)
        return SP_ERR_ARG;
    target->*field = value;
    return SP_OK;
}

sp_return FakeSerialLibrary::setConfigBaudrate(sp_port_config *config, int baudrate)
{
    return setConfigField(QStringLiteral("sp_set_config_baudrate"), config, &Config::baudrate, baudrate,
                          QString::number(baudrate));
}

sp_return FakeSerialLibrary::setConfigRts(sp_port_config *config, sp_rts rts)
{
    return setConfigField(QStringLiteral("sp_set_config_rts"), config, &Config::rts, rts, rtsText(rts));
}

sp_return FakeSerialLibrary::setConfigDtr(sp_port_config *config, sp_dtr dtr)
{
    return setConfigField(QStringLiteral("sp_set_config_dtr"), config, &Config::dtr, dtr, dtrText(dtr));
}

sp_return FakeSerialLibrary::setConfigBits(sp_port_config *config, int bits)
{
    return setConfigField(QStringLiteral("sp_set_config_bits"), config, &Config::bits, bits, QString::number(bits));
}

sp_return FakeSerialLibrary::setConfigStopbits(sp_port_config *config, int stopbits)
{
    return setConfigField(QStringLiteral("sp_set_config_stopbits"), config, &Config::stopbits, stopbits,
                          QString::number(stopbits));
}

// Reports the last planned failure only. An SP_ERR_ARG or SP_ERR_SUPP that the fake returns by
// itself does not change it.
int FakeSerialLibrary::lastErrorCode()
{
    record(QStringLiteral("sp_last_error_code"));
    return m_lastCode;
}

char *FakeSerialLibrary::lastErrorMessage()
{
    record(QStringLiteral("sp_last_error_message"));
    // The caller gets a copy of its own, so a later failure does not alter a message still in use.
    // The copy stays in m_messages until freeErrorMessage is given the same pointer.
    auto copy = std::make_unique<QByteArray>(m_lastMessage);
    char *text = copy->data();
    m_messages.emplace(text, std::move(copy));
    return text;
}

void FakeSerialLibrary::freeErrorMessage(char *message)
{
    record(QStringLiteral("sp_free_error_message"));
    if (m_messages.erase(message) == 0)
        ADD_FAILURE() << "sp_free_error_message was given a message that is not live";
}
