/*
 * Passes each call straight to the matching C function of libserialport and hands its result back
 * unchanged, so error handling and the freeing of records stay with the caller. The USB bus
 * address is the exception: on Windows it is refused without asking the library. The provider at
 * the end supplies this class wherever a scope asks for a SerialLibrary.
 */
#include "device/libserialport_library.h"

#include <memory>

// On success the list ends with a null entry and belongs to the caller, who gives it back through
// freePortList.
sp_return LibserialportLibrary::listPorts(sp_port ***list)
{
    return sp_list_ports(list);
}

// The text belongs to the port and dies with it, so callers copy it and do not free it.
char *LibserialportLibrary::portName(const sp_port *port)
{
    return sp_get_port_name(port);
}

// Frees the ports in the list too, so no entry or name taken from it may be used afterwards.
void LibserialportLibrary::freePortList(sp_port **list)
{
    sp_free_port_list(list);
}

sp_return LibserialportLibrary::portByName(const char *name, sp_port **port)
{
    return sp_get_port_by_name(name, port);
}

void LibserialportLibrary::freePort(sp_port *port)
{
    sp_free_port(port);
}

char *LibserialportLibrary::usbProduct(const sp_port *port)
{
    return sp_get_port_usb_product(port);
}

char *LibserialportLibrary::usbManufacturer(const sp_port *port)
{
    return sp_get_port_usb_manufacturer(port);
}

char *LibserialportLibrary::usbSerial(const sp_port *port)
{
    return sp_get_port_usb_serial(port);
}

sp_return LibserialportLibrary::usbBusAddress(const sp_port *port, int *bus, int *address)
{
#ifdef _WIN32
    // On Windows libserialport numbers buses and addresses its own way (the host controller's
    // index, the hub's address), which libusb's need not match: a match could name another Zarvo.
    // The place is not known, and the boot loader is told apart as the one that comes up new.
    (void)port;
    (void)bus;
    (void)address;
    // Anything but SP_OK makes SerialPort::usbAddress report no address; both outputs are left as
    // they were.
    return SP_ERR_SUPP;
#else
    return sp_get_port_usb_bus_address(port, bus, address);
#endif
}

sp_return LibserialportLibrary::open(sp_port *port, sp_mode mode)
{
    return sp_open(port, mode);
}

sp_return LibserialportLibrary::close(sp_port *port)
{
    return sp_close(port);
}

sp_return LibserialportLibrary::newConfig(sp_port_config **config)
{
    return sp_new_config(config);
}

void LibserialportLibrary::freeConfig(sp_port_config *config)
{
    sp_free_config(config);
}

sp_return LibserialportLibrary::getConfig(sp_port *port, sp_port_config *config)
{
    return sp_get_config(port, config);
}

sp_return LibserialportLibrary::setConfig(sp_port *port, const sp_port_config *config)
{
    return sp_set_config(port, config);
}

// Like the other field setters, this changes only the record in memory; the port sees it when
// setConfig runs.
sp_return LibserialportLibrary::setConfigBaudrate(sp_port_config *config, int baudrate)
{
    return sp_set_config_baudrate(config, baudrate);
}

sp_return LibserialportLibrary::setConfigRts(sp_port_config *config, sp_rts rts)
{
    return sp_set_config_rts(config, rts);
}

sp_return LibserialportLibrary::setConfigDtr(sp_port_config *config, sp_dtr dtr)
{
    return sp_set_config_dtr(config, dtr);
}

sp_return LibserialportLibrary::setConfigBits(sp_port_config *config, int bits)
{
    return sp_set_config_bits(config, bits);
}

sp_return LibserialportLibrary::setConfigStopbits(sp_port_config *config, int stopbits)
{
    return sp_set_config_stopbits(config, stopbits);
}

int LibserialportLibrary::lastErrorCode()
{
    return sp_last_error_code();
}

// Each call allocates a new string, which must go back through freeErrorMessage.
char *LibserialportLibrary::lastErrorMessage()
{
    return sp_last_error_message();
}

void LibserialportLibrary::freeErrorMessage(char *message)
{
    sp_free_error_message(message);
}

const state::Provider<SerialLibrary> serialLibraryProvider{"serialLibraryProvider", [](state::Scope &) {
                                                               return std::make_shared<LibserialportLibrary>();
                                                           }};
