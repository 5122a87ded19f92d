/*
 * Declares the SerialLibrary implementation that reaches the real serial ports. It has no state of
 * its own, so ports, configurations and strings are tracked by whoever calls it, and one instance
 * can serve many SerialPort objects.
 */
#pragma once

#include "device/serial_library.h"

// The real libserialport, linked with the program.
class LibserialportLibrary : public SerialLibrary
{
public:
    sp_return listPorts(sp_port ***list) override;
    char *portName(const sp_port *port) override;
    void freePortList(sp_port **list) override;
    // A port obtained here is a separate allocation released with freePort, while those from
    // listPorts go with their list.
    sp_return portByName(const char *name, sp_port **port) override;
    void freePort(sp_port *port) override;

    char *usbProduct(const sp_port *port) override;
    char *usbManufacturer(const sp_port *port) override;
    char *usbSerial(const sp_port *port) override;
    // Answers SP_ERR_SUPP on Windows, whatever the port.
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
};
