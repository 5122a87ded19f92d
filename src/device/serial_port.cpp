/*
 * Wraps libserialport handles in owning SerialPort objects and turns the library's C results into
 * values or exceptions. Ports are listed by name, then looked up by name to get a handle of their
 * own. checkSerial decides which failures throw, while reads of USB strings and addresses give an
 * absent value instead. The configuration record is created on first use, and changes to it reach
 * the port only through applyConfiguration.
 */
#include "device/serial_port.h"

#include <QStringDecoder>

SerialPortError::SerialPortError(const QString &message, int code, QString call)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
    , m_call(std::move(call))
{
}

std::optional<QString> textFromLibrary(const char *bytes)
{
    if (!bytes)
        return std::nullopt;
    const QByteArrayView view(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // The conversion to QString above is what sets the error flag, so it is read only now. A lone
    // byte 0xE9 fails as UTF-8 and becomes é through Latin-1.
    if (utf8.hasError())
        return QString::fromLatin1(view);
    return text;
}

int checkSerial(SerialLibrary &library, int result)
{
    if (result >= 0)
        return result;
    char *raw = library.lastErrorMessage();
    const QString message = textFromLibrary(raw).value_or(QString());
    // The text has been copied, so the library's string can go before anything throws.
    library.freeErrorMessage(raw);
    const int code = library.lastErrorCode();
    if (code != 0)
        throw SerialPortError(message, code);
    return result;
}

SerialPort::SerialPort(std::shared_ptr<SerialLibrary> library, sp_port *handle)
    : m_library(std::move(library))
    , m_handle(handle)
{
}

SerialPort::~SerialPort()
{
    // m_library is still held here, because members are destroyed after this body.
    if (m_config)
        m_library->freeConfig(m_config);
    if (m_handle)
        m_library->freePort(m_handle);
}

std::optional<QString> SerialPort::readString(char *(SerialLibrary::*read)(const sp_port *)) const
{
    if (!m_handle)
        return std::nullopt;
    // libserialport owns these strings; they are not freed here.
    return textFromLibrary((m_library.get()->*read)(m_handle));
}

std::optional<QString> SerialPort::product() const
{
    return readString(&SerialLibrary::usbProduct);
}

std::optional<QString> SerialPort::manufacturer() const
{
    return readString(&SerialLibrary::usbManufacturer);
}

std::optional<QString> SerialPort::serialNumber() const
{
    return readString(&SerialLibrary::usbSerial);
}

std::optional<QString> SerialPort::name() const
{
    if (!m_handle)
        return std::nullopt;
    return textFromLibrary(m_library->portName(m_handle));
}

std::optional<UsbAddress> SerialPort::usbAddress() const
{
    int bus = 0;
    int address = 0;
    if (!m_handle || m_library->usbBusAddress(m_handle, &bus, &address) != SP_OK)
        return std::nullopt;
    return UsbAddress{bus, address};
}

QString SerialPort::handleText() const
{
    return QStringLiteral("Pointer<sp_port>: address=0x%1").arg(quintptr(m_handle), 0, 16);
}

sp_port_config *SerialPort::configuration()
{
    if (m_config)
        return m_config;
    sp_port_config *config = nullptr;
    checkSerial(*m_library, m_library->newConfig(&config));
    try {
        checkSerial(*m_library, m_library->getConfig(m_handle, config));
    } catch (...) {
        // The record is not yet kept, so it is freed here and the next request starts afresh.
        m_library->freeConfig(config);
        throw;
    }
    m_config = config;
    return m_config;
}

void SerialPort::applyConfiguration(sp_port_config *config)
{
    // If this throws, the old record stays kept and the caller still owns a new one.
    checkSerial(*m_library, m_library->setConfig(m_handle, config));
    // Reapplying the kept record, as requestBootloaderRestart does, must not free it.
    if (config != m_config) {
        if (m_config)
            m_library->freeConfig(m_config);
        m_config = config;
    }
}

QStringList listSerialPortNames(SerialLibrary &library)
{
    sp_port **list = nullptr;
    if (checkSerial(library, library.listPorts(&list)) < 0 || !list)
        return {};
    QStringList names;
    for (sp_port **entry = list; *entry; ++entry) {
        if (std::optional<QString> name = textFromLibrary(library.portName(*entry)))
            names.append(*name);
    }
    // Freed only now, since the names read above belong to the listed ports.
    library.freePortList(list);
    return names;
}

SerialPortPtr serialPortByName(std::shared_ptr<SerialLibrary> library, const QString &name)
{
    sp_port *handle = nullptr;
    const sp_return result = library->portByName(name.toUtf8().constData(), &handle);
    if (checkSerial(*library, result) < 0)
        handle = nullptr;
    return std::make_shared<SerialPort>(std::move(library), handle);
}

bool isZarvo(const SerialPort &port)
{
    return port.product() == QStringLiteral("Zarvo") && port.manufacturer() == QStringLiteral("Tavrin Ltd");
}
