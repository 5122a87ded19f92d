#pragma once

#include "device/serial_library.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

// A stand-in for libserialport over a table of ports.
//
// - Every call is recorded in order as one text, e.g. "sp_get_port_by_name(/dev/ttyACM0)",
//   "sp_open(/dev/ttyACM0, SP_MODE_WRITE)", "sp_set_config_baudrate(config#1, 1200)",
//   "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=8 stopbits=1 rts=SP_RTS_ON dtr=SP_DTR_OFF)"
//   (the config's values at the moment of the call), "sp_free_config(config#1)". Handles show as
//   their port's name ("null" for a null pointer); configs as "config#N", N counting sp_new_config.
// - Any call that returns sp_return can be made to fail: it returns the given negative result and
//   sets the last error code and message that sp_last_error_code / sp_last_error_message report.
// - What is still allocated is counted (port handles, port lists, configs, error messages), so a
//   test can check that nothing is freed early and nothing leaks. Using or freeing something that
//   is not live is a test failure.
// - Like libserialport, a handle made by name copies the port's USB strings at that moment and
//   hands out pointers into its own storage, valid until the handle is freed.
class FakeSerialLibrary : public SerialLibrary
{
public:
    // One port as the system shows it. Bytes are raw so that invalid UTF-8 can be given;
    // std::nullopt is what the library reports as a null pointer.
    struct Port
    {
        std::optional<QByteArray> name;
        std::optional<QByteArray> product;
        std::optional<QByteArray> manufacturer;
        std::optional<QByteArray> serial;
        // The USB device behind it: its bus and address; none for a port that is not on USB.
        std::optional<std::pair<int, int>> usbBusAddress = std::nullopt;
    };
    // A port with the two strings of a Zarvo in normal operation.
    static Port zarvo(const QByteArray &name, const QByteArray &serial = "0001");
    // A port with no USB strings at all, like a built-in serial port.
    static Port plain(const QByteArray &name);

    // The settings of one port's line: what sp_get_config reads and sp_set_config changes.
    struct Settings
    {
        int baudrate = 9600;
        int bits = 8;
        int stopbits = 1;
        sp_rts rts = SP_RTS_OFF;
        sp_dtr dtr = SP_DTR_ON;
    };

    struct Failure
    {
        sp_return result = SP_ERR_FAIL;
        int code = 0;          // 0: the library has no operating-system error to report
        QByteArray message;
    };

    FakeSerialLibrary();
    explicit FakeSerialLibrary(std::vector<Port> ports);
    ~FakeSerialLibrary() override;

    // Makes a fake, installs it as the scope's serial-port library and returns it.
    static std::shared_ptr<FakeSerialLibrary> installIn(state::Scope &scope, std::vector<Port> ports = {});

    void setPorts(std::vector<Port> ports);

    // From now on every call of `function` (its libserialport name) fails, or only the first
    // `times` of them; with `port`, only calls about the port of that name.
    void failOn(const QString &function, Failure failure, const QString &port = {}, int times = -1);
    void clearFailures();

    const QStringList &calls() const { return m_calls; }
    QStringList callsTo(const QString &function) const;
    qsizetype count(const QString &function) const { return callsTo(function).size(); }
    void clearCalls() { m_calls.clear(); }

    int liveHandles() const { return int(m_handles.size()); }
    int liveLists() const { return int(m_lists.size()); }
    int liveConfigs() const { return int(m_configs.size()); }
    int liveErrorMessages() const { return int(m_messages.size()); }
    // The port name behind a live handle made by name; empty for anything else.
    QString portNameOf(const sp_port *handle) const;

    Settings settings(const QString &port) const;
    void setSettings(const QString &port, Settings settings);
    // The mode of the last successful sp_open of that port, if any.
    std::optional<sp_mode> openMode(const QString &port) const;
    // Called after every sp_set_config that took effect, with the port's name and its new
    // settings: a test's device can answer a 1200-baud touch.
    void onSetConfig(std::function<void(const QString &port, const Settings &settings)> handler)
    {
        m_onSetConfig = std::move(handler);
    }
    // Whether the port is open now: opened and not closed since.
    bool isOpen(const QString &port) const { return m_open.contains(port); }

    // SerialLibrary
    sp_return listPorts(sp_port ***list) override;
    char *portName(const sp_port *port) override;
    void freePortList(sp_port **list) override;
    sp_return portByName(const char *name, sp_port **port) override;
    void freePort(sp_port *port) override;
    char *usbProduct(const sp_port *port) override;
    char *usbManufacturer(const sp_port *port) override;
    char *usbSerial(const sp_port *port) override;
    sp_return usbBusAddress(const sp_port *port, int *bus, int *address) override;
    sp_return open(sp_port *port, sp_mode mode) override;
    sp_return close(sp_port *port) override;
    sp_return newConfig(sp_port_config **config) override;
    void freeConfig(sp_port_config *config) override;
    sp_return getConfig(sp_port *port, sp_port_config *config) override;
    sp_return setConfig(sp_port *port, const sp_port_config *config) override;
    sp_return setConfigBaudrate(sp_port_config *config, int baudrate) override;
    sp_return setConfigRts(sp_port_config *config, sp_rts rts) override;
    sp_return setConfigDtr(sp_port_config *config, sp_dtr dtr) override;
    sp_return setConfigBits(sp_port_config *config, int bits) override;
    sp_return setConfigStopbits(sp_port_config *config, int stopbits) override;
    int lastErrorCode() override;
    char *lastErrorMessage() override;
    void freeErrorMessage(char *message) override;

private:
    struct Handle;
    struct PortList;
    struct Config;
    struct PlannedFailure
    {
        QString function;
        QString port;
        Failure failure;
        int remaining;
    };

    void record(const QString &function, const QString &arguments = {});
    std::optional<sp_return> injected(const QString &function, const QString &port);
    const Handle *handleFor(const QString &function, const sp_port *port) const;
    Config *configFor(const QString &function, const sp_port_config *config);
    QString nameOf(const sp_port *port) const;
    QString textOf(const sp_port_config *config) const;
    char *usbString(const QString &function, const sp_port *port, std::optional<QByteArray> Handle::*field);
    // One sp_set_config_* call: recorded, failed when planned, else the field set.
    template <typename Value>
    sp_return setConfigField(const QString &function, sp_port_config *config, Value Config::*field, Value value,
                             const QString &valueText);

    std::vector<Port> m_ports;
    std::map<QString, Settings> m_settings;
    std::map<QString, sp_mode> m_openModes;
    std::set<QString> m_open;
    std::map<const sp_port *, std::unique_ptr<Handle>> m_handles;     // made by name
    std::map<sp_port **, std::unique_ptr<PortList>> m_lists;
    std::map<const sp_port_config *, std::unique_ptr<Config>> m_configs;
    std::map<const char *, std::unique_ptr<QByteArray>> m_messages;
    std::vector<PlannedFailure> m_failures;
    QStringList m_calls;
    std::function<void(const QString &, const Settings &)> m_onSetConfig;
    int m_configsMade = 0;
    int m_lastCode = 0;
    QByteArray m_lastMessage = "Success";
};
