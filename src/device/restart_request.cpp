#include "device/restart_request.h"

#include <QScopeGuard>

void requestBootloaderRestart(SerialPort &port)
{
    SerialLibrary &library = port.library();
    // A port unplugged since it was listed, or one this user may not open, fails here with its
    // own cause, named with the call.
    try {
        checkSerial(library, library.open(port.handle(), SP_MODE_WRITE));
    } catch (const SerialPortError &error) {
        throw SerialPortError(error.message(), error.code(),
                              QStringLiteral("sp_open(%1)").arg(port.name().value_or(QStringLiteral("?"))));
    }
    // The request has been made once the settings are applied; the device may already be gone
    // when the port is closed, so the outcome of closing changes nothing.
    const auto closePort = qScopeGuard([&] { library.close(port.handle()); });
    sp_port_config *config = port.configuration();
    checkSerial(library, library.setConfigBaudrate(config, 1200));
    port.applyConfiguration(config);
    checkSerial(library, library.setConfigRts(config, SP_RTS_ON));
    checkSerial(library, library.setConfigDtr(config, SP_DTR_OFF));
    checkSerial(library, library.setConfigBits(config, 8));
    checkSerial(library, library.setConfigStopbits(config, 1));
    port.applyConfiguration(config);
}
