#pragma once

#include "state/scope.h"

#include <libserialport.h>

// The libserialport calls this program makes, one to one, so that tests can stand in for the
// library and see every call. The application uses the real library.
class SerialLibrary
{
public:
    virtual ~SerialLibrary() = default;

    virtual sp_return listPorts(sp_port ***list) = 0;
    virtual char *portName(const sp_port *port) = 0;
    virtual void freePortList(sp_port **list) = 0;
    virtual sp_return portByName(const char *name, sp_port **port) = 0;
    virtual void freePort(sp_port *port) = 0;

    virtual char *usbProduct(const sp_port *port) = 0;
    virtual char *usbManufacturer(const sp_port *port) = 0;
    virtual char *usbSerial(const sp_port *port) = 0;
    // The bus and the address of the USB device behind the port.
    virtual sp_return usbBusAddress(const sp_port *port, int *bus, int *address) = 0;

    virtual sp_return open(sp_port *port, sp_mode mode) = 0;
    virtual sp_return close(sp_port *port) = 0;
    virtual sp_return newConfig(sp_port_config **config) = 0;
    virtual void freeConfig(sp_port_config *config) = 0;
    virtual sp_return getConfig(sp_port *port, sp_port_config *config) = 0;
    virtual sp_return setConfig(sp_port *port, const sp_port_config *config) = 0;
    virtual sp_return setConfigBaudrate(sp_port_config *config, int baudrate) = 0;
    virtual sp_return setConfigRts(sp_port_config *config, sp_rts rts) = 0;
    virtual sp_return setConfigDtr(sp_port_config *config, sp_dtr dtr) = 0;
    virtual sp_return setConfigBits(sp_port_config *config, int bits) = 0;
    virtual sp_return setConfigStopbits(sp_port_config *config, int stopbits) = 0;

    virtual int lastErrorCode() = 0;
    virtual char *lastErrorMessage() = 0;
    virtual void freeErrorMessage(char *message) = 0;
};

// The serial-port library of a scope: the real libserialport unless a test overrides it.
extern const state::Provider<SerialLibrary> serialLibraryProvider;
