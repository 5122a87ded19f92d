#include "device/restart_request.h"

void requestBootloaderRestart(SerialPort &port)
{
    SerialLibrary &library = port.library();
    library.open(port.handle(), SP_MODE_WRITE); // the device restarts whatever this answers
    sp_port_config *config = port.configuration();
    checkSerial(library, library.setConfigBaudrate(config, 1200));
    port.applyConfiguration(config);
    checkSerial(library, library.setConfigRts(config, SP_RTS_ON));
    checkSerial(library, library.setConfigDtr(config, SP_DTR_OFF));
    checkSerial(library, library.setConfigBits(config, 8));
    checkSerial(library, library.setConfigStopbits(config, 1));
    port.applyConfiguration(config);
}
