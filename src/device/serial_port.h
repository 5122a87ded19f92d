#pragma once

#include "device/serial_library.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// A libserialport call failed with an operating-system error.
class SerialPortError : public std::runtime_error
{
public:
    // `call`, when known: the failing call as the console names it, "sp_open(/dev/ttyACM0)".
    SerialPortError(const QString &message, int code, QString call = {});

    const QString &message() const { return m_message; }
    int code() const { return m_code; }
    const QString &call() const { return m_call; }

private:
    QString m_message;
    int m_code;
    QString m_call;
};

// Bytes from libserialport as text: UTF-8, Latin-1 when not valid UTF-8; a null pointer is absent.
std::optional<QString> textFromLibrary(const char *bytes);

// The failure rule: a negative result throws the library's last error when its code is not 0;
// with code 0 the negative result stands and is returned.
int checkSerial(SerialLibrary &library, int result);

// Where a USB device is reached now: its bus and its address on that bus.
struct UsbAddress
{
    int bus = 0;
    int address = 0;
};

// A serial port, shared by the lists, holders and views that show it. Owns its libserialport
// handle and its kept configuration, released when the last owner lets go.
class SerialPort
{
public:
    SerialPort(std::shared_ptr<SerialLibrary> library, sp_port *handle);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    sp_port *handle() const { return m_handle; }
    SerialLibrary &library() const { return *m_library; }

    // Read through the handle on every request, never cached.
    std::optional<QString> product() const;
    std::optional<QString> manufacturer() const;
    std::optional<QString> serialNumber() const;
    // The system's name for the port ("/dev/ttyACM0"), read through the handle like the strings.
    std::optional<QString> name() const;

    // The USB device behind the port, read through the handle; nothing for a port not on USB or
    // a system where the library cannot tell.
    std::optional<UsbAddress> usbAddress() const;

    // A short text that shows the handle, for console lines.
    QString handleText() const;

    // The configuration record kept for the port's life: made and read from the port on first
    // request, the same record afterwards.
    sp_port_config *configuration();
    // Applies a configuration; it becomes the kept record, and a different one kept before is freed.
    void applyConfiguration(sp_port_config *config);

private:
    std::optional<QString> readString(char *(SerialLibrary::*read)(const sp_port *)) const;

    std::shared_ptr<SerialLibrary> m_library;
    sp_port *m_handle;
    sp_port_config *m_config = nullptr;
};

using SerialPortPtr = std::shared_ptr<SerialPort>;

// A port whose USB strings read "Zarvo" and "Tavrin Ltd". The manufacturer is read only for a
// port that names itself "Zarvo".
bool isZarvo(const SerialPort &port);

// The system names of the serial ports, in libserialport's order; ports without a name are left
// out. A listing that fails without an error code gives no names.
QStringList listSerialPortNames(SerialLibrary &library);

// A new record for the port of that name. A lookup that fails without an error code gives a
// record with a null handle, whose USB strings are all absent.
SerialPortPtr serialPortByName(std::shared_ptr<SerialLibrary> library, const QString &name);
