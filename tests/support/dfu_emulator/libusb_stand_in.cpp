// The libusb-1.0 calls that Debian's dfu-util makes, answered by the emulated bus named by
// ZARVO_DFU_EMULATOR, so that `LD_PRELOAD=this dfu-util ...` runs the real utility end to end on a
// machine without USB devices. Each of these definitions takes the place of libusb's own; a call
// dfu-util does not make is not here. The devices' DFU requests go to their Bootloader; string
// descriptors are answered here. A device whose file is gone answers LIBUSB_ERROR_NO_DEVICE, as
// libusb does for an unplugged one.
#include "support/dfu_emulator/bootloader.h"
#include "support/dfu_emulator/emulated_device.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// libusb only declares this type. It is empty because the emulation keeps no state per context;
// libusb_init() merely needs an object to hand out.
struct libusb_context
{
};

// A reference-counted snapshot of one listing. Each listing creates new objects, so two of them
// can stand for the same plugged device, and their addresses cannot identify it.
struct libusb_device
{
    int references;
    emulated_bus::Plugged plugged;
};

// Owns one reference to the device, taken in libusb_open() and dropped in libusb_close().
struct libusb_device_handle
{
    libusb_device *device;
};

namespace {

// Without the variable the path is empty, which plugged() lists as a bus without devices.
std::string busDirectory()
{
    const char *directory = std::getenv(emulated_bus::directoryVariable);
    return directory ? directory : "";
}

void log(const libusb_device *device, const std::string &line)
{
    emulated_bus::appendLog(busDirectory(), device->plugged.device.name, line);
}

// Looks at the directory again on each call, so an unplug takes effect between two requests of a
// running transfer sequence.
bool present(const libusb_device *device)
{
    return emulated_bus::stillPlugged(busDirectory(), device->plugged);
}

// The boot loader behind each device, for as long as this program runs.
Bootloader &bootloaderOf(const libusb_device *device)
{
    // Keyed by name and inode, not by libusb_device, so the state survives closing, listing again
    // and reopening. A device plugged anew with another inode gets a fresh Bootloader.
    static std::map<std::pair<std::string, uint64_t>, std::unique_ptr<Bootloader>> bootloaders;
    auto &bootloader = bootloaders[{device->plugged.device.name, device->plugged.inode}];
    if (!bootloader)
        bootloader = std::make_unique<Bootloader>(device->plugged, busDirectory());
    return *bootloader;
}

bool hasDfu(const EmulatedDevice &device)
{
    return device.dfuVersion != 0;
}

// The alternate settings' names of the DFU interface, as an STM32F4's boot loader gives them.
std::vector<std::string> alternateNames(const EmulatedDevice &device)
{
    // The sectors in the first name add up to Bootloader::flashSize: 4 x 16 + 64 + 7 x 128 = 1024
    // KiB. The number of names is also the number of alternate settings that configurationOf()
    // builds.
    if (device.dfuVersion == 0x011A)
        return {"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg", "@Option Bytes  /0x1FFFC000/01*016 e",
                "@OTP Memory /0x1FFF7800/01*512 e,01*016 e", "@Device Feature/0xFFFF0000/01*004 e"};
    if (hasDfu(device))
        return {"Flash"};
    return {};
}

// String descriptor N (from 1): manufacturer, product, serial, then the alternate settings' names.
std::vector<std::string> strings(const EmulatedDevice &device)
{
    std::vector<std::string> texts;
    if (device.dfuVersion == 0x011A)
        texts = {"STMicroelectronics", "STM32  BOOTLOADER"};
    else if (hasDfu(device))
        texts = {"pid.codes", "DFU 1.1 device"};
    else
        texts = {"Zarvo", "Zarvo"};
    // Added even when it is empty, so that the alternate settings' names start at index 4, where
    // configurationOf() points.
    texts.push_back(device.serial);
    for (std::string &name : alternateNames(device))
        texts.push_back(std::move(name));
    return texts;
}

// The DFU functional descriptor: download, upload, and will-detach (DfuSe) or
// manifestation-tolerant (DFU 1.1); detach timeout 255 ms.
std::vector<unsigned char> functionalDescriptor(const EmulatedDevice &device)
{
    // 0x0B sets bits 0, 1 and 3; 0x07 sets bits 0, 1 and 2.
    const unsigned char attributes = device.dfuVersion == 0x011A ? 0x0B : 0x07;
    // Multi-byte fields go low byte first: a transfer size of 2048 (0x0800) is sent as 0x00, 0x08,
    // and version 0x011A as 0x1A, 0x01.
    return {9, 0x21, attributes, 0xFF, 0x00, uint8_t(Bootloader::transferSize), uint8_t(Bootloader::transferSize >> 8),
            uint8_t(device.dfuVersion), uint8_t(device.dfuVersion >> 8)};
}

// libusb's parsed configuration descriptor with the storage it points into.
struct Configuration
{
    // The descriptor holds raw pointers into the vectors below, so a copy would still point into
    // the original. Instances are therefore built on the heap and handed on by unique_ptr, which
    // leaves their storage where it is.
    libusb_config_descriptor descriptor{};
    std::vector<std::vector<libusb_interface_descriptor>> alternates;
    std::vector<libusb_interface> interfaces;
    std::vector<unsigned char> functional;
};

// Owns each Configuration from libusb_get_config_descriptor() until it is freed. The key is the
// descriptor's address because that is all the caller hands back.
std::map<const libusb_config_descriptor *, std::unique_ptr<Configuration>> &configurations()
{
    static std::map<const libusb_config_descriptor *, std::unique_ptr<Configuration>> made;
    return made;
}

libusb_interface_descriptor interfaceDescriptor(uint8_t number, uint8_t alternate, uint8_t interfaceClass,
                                                uint8_t subClass, uint8_t protocol, uint8_t nameIndex)
{
    // Fields not set below stay zero: no endpoints and no extra bytes.
    libusb_interface_descriptor descriptor{};
    descriptor.bLength = LIBUSB_DT_INTERFACE_SIZE;
    descriptor.bDescriptorType = LIBUSB_DT_INTERFACE;
    descriptor.bInterfaceNumber = number;
    descriptor.bAlternateSetting = alternate;
    descriptor.bInterfaceClass = interfaceClass;
    descriptor.bInterfaceSubClass = subClass;
    descriptor.bInterfaceProtocol = protocol;
    descriptor.iInterface = nameIndex;
    return descriptor;
}

// One configuration: a DFU interface in DFU mode with an alternate setting per memory, the
// functional descriptor after the last one (where libusb leaves it, in that setting's extra
// bytes); or, for a Zarvo running its firmware, a CDC serial port's two interfaces.
std::unique_ptr<Configuration> configurationOf(const EmulatedDevice &device)
{
    auto made = std::make_unique<Configuration>();
    if (hasDfu(device)) {
        // Setting i is named by string 4 + i, after manufacturer, product and serial; the first
        // setting thus uses string 4.
        const std::size_t count = alternateNames(device).size();
        made->alternates.emplace_back();
        for (std::size_t i = 0; i < count; ++i)
            made->alternates[0].push_back(interfaceDescriptor(0, uint8_t(i), 0xFE, 0x01, 0x02, uint8_t(4 + i)));
        made->functional = functionalDescriptor(device);
        // Done after the loop, when back() really is the last setting.
        made->alternates[0].back().extra = made->functional.data();
        made->alternates[0].back().extra_length = int(made->functional.size());
    } else {
        made->alternates.push_back({interfaceDescriptor(0, 0, LIBUSB_CLASS_COMM, 0x02, 0x01, 0)});
        made->alternates.push_back({interfaceDescriptor(1, 0, LIBUSB_CLASS_DATA, 0x00, 0x00, 0)});
    }
    // These pointers are taken only once the settings are complete, since a further push_back
    // could reallocate them and leave the pointers dangling. The same goes for interfaces.data()
    // below, which is read after this loop.
    for (const auto &alternates : made->alternates)
        made->interfaces.push_back(libusb_interface{alternates.data(), int(alternates.size())});

    libusb_config_descriptor &descriptor = made->descriptor;
    descriptor.bLength = LIBUSB_DT_CONFIG_SIZE;
    descriptor.bDescriptorType = LIBUSB_DT_CONFIG;
    descriptor.bNumInterfaces = uint8_t(made->interfaces.size());
    descriptor.bConfigurationValue = 1;
    descriptor.bmAttributes = 0xC0;
    // Counted in units of 2 mA, so this is 100 mA.
    descriptor.MaxPower = 50;
    descriptor.interface = made->interfaces.data();
    return made;
}

// GET_DESCRIPTOR: strings (in US English) and the DFU functional descriptor.
int descriptorRequest(const libusb_device *device, uint16_t value, unsigned char *data, uint16_t length)
{
    // wValue carries the descriptor type in its high byte and the index in its low byte: 0x0302
    // asks for string 2.
    const uint8_t type = value >> 8;
    const uint8_t index = value & 0xFF;
    std::vector<unsigned char> bytes;
    if (type == LIBUSB_DT_STRING && index == 0) {
        log(device, "descriptor languages");
        bytes = {4, LIBUSB_DT_STRING, 0x09, 0x04};
    } else if (type == LIBUSB_DT_STRING) {
        log(device, "descriptor string " + std::to_string(index));
        const auto texts = strings(device->plugged.device);
        // Index 0 was handled above, so index - 1 below cannot wrap. An index past the end is
        // answered as a stall.
        if (index > texts.size())
            return LIBUSB_ERROR_PIPE;
        // The first byte is a placeholder for the length, filled in once the text is there. Each
        // character becomes a UTF-16 unit with a zero high byte, which is right for ASCII. The cut
        // at 126 characters keeps the length in one byte: 2 + 2 x 126 = 254.
        bytes = {0, LIBUSB_DT_STRING};
        for (char c : texts[index - 1].substr(0, 126)) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(0);
        }
        bytes[0] = uint8_t(bytes.size());
    } else if (type == 0x21 && hasDfu(device->plugged.device)) {
        log(device, "descriptor dfu");
        bytes = functionalDescriptor(device->plugged.device);
    } else {
        log(device, "descriptor " + std::to_string(type));
        return LIBUSB_ERROR_PIPE;
    }
    // A host may ask for fewer bytes than there are; it gets the beginning, and the return value
    // says how many were copied.
    const auto sent = std::min<std::size_t>(length, bytes.size());
    std::copy_n(bytes.begin(), sent, data);
    return int(sent);
}

} // namespace

extern "C" {

// A null argument asks for libusb's default context; nothing is allocated for it, and
// libusb_exit() with null then deletes nothing.
int libusb_init(libusb_context **context)
{
    if (context)
        *context = new libusb_context;
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context *context)
{
    delete context;
}

int libusb_set_option(libusb_context *, enum libusb_option, ...)
{
    return LIBUSB_SUCCESS;
}

const struct libusb_version *libusb_get_version(void)
{
    // Static because the caller receives a pointer that it does not free.
    static const libusb_version version{1, 0, 26, 11724, "", "emulated"};
    return &version;
}

const char *libusb_error_name(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

// Every entry starts with one reference, which belongs to the list. The array has one extra slot
// for the null that ends it, which libusb_free_device_list() relies on; the count returned leaves
// it out.
ssize_t libusb_get_device_list(libusb_context *, libusb_device ***list)
{
    const auto found = emulated_bus::plugged(busDirectory());
    *list = new libusb_device *[found.size() + 1];
    for (std::size_t i = 0; i < found.size(); ++i)
        (*list)[i] = new libusb_device{1, found[i]};
    (*list)[found.size()] = nullptr;
    return ssize_t(found.size());
}

// With unrefDevices at 0 only the array goes, and the caller keeps the references to its entries.
// Otherwise a device survives only if somebody else holds a reference, such as an open handle.
void libusb_free_device_list(libusb_device **list, int unrefDevices)
{
    if (!list)
        return;
    if (unrefDevices) {
        for (libusb_device **entry = list; *entry; ++entry)
            libusb_unref_device(*entry);
    }
    delete[] list;
}

libusb_device *libusb_ref_device(libusb_device *device)
{
    ++device->references;
    return device;
}

void libusb_unref_device(libusb_device *device)
{
    if (device && --device->references == 0)
        delete device;
}

uint8_t libusb_get_bus_number(libusb_device *device)
{
    return device->plugged.device.bus;
}

uint8_t libusb_get_device_address(libusb_device *device)
{
    return device->plugged.device.address;
}

int libusb_get_port_numbers(libusb_device *device, uint8_t *numbers, int length)
{
    const std::vector<uint8_t> &ports = device->plugged.device.ports;
    // Checked before copying, so an array that is too short is left untouched.
    if (int(ports.size()) > length)
        return LIBUSB_ERROR_OVERFLOW;
    std::copy(ports.begin(), ports.end(), numbers);
    return int(ports.size());
}

int libusb_get_device_descriptor(libusb_device *device, struct libusb_device_descriptor *descriptor)
{
    *descriptor = device->plugged.device.deviceDescriptor();
    return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device *device, uint8_t index, struct libusb_config_descriptor **config)
{
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    // The address is stored before ownership moves into the map. Moving the unique_ptr does not
    // move the Configuration, so the caller's pointer stays valid until it is freed.
    auto made = configurationOf(device->plugged.device);
    *config = &made->descriptor;
    configurations().emplace(*config, std::move(made));
    return LIBUSB_SUCCESS;
}

// Erasing the entry releases the descriptor together with the vectors it points into. A pointer
// that is not in the map, null included, changes nothing.
void libusb_free_config_descriptor(struct libusb_config_descriptor *config)
{
    configurations().erase(config);
}

// The handle takes its own reference, so the device outlives the list it came from. On failure the
// caller's handle pointer is not written.
int libusb_open(libusb_device *device, libusb_device_handle **handle)
{
    const int result = emulated_bus::open(busDirectory(), device->plugged);
    if (result != LIBUSB_SUCCESS)
        return result;
    *handle = new libusb_device_handle{libusb_ref_device(device)};
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle *handle)
{
    if (!handle)
        return;
    // A device that is gone gets no log line, but its memory is released all the same. Logging
    // comes first because dropping the reference may delete the device.
    if (present(handle->device))
        log(handle->device, "close");
    libusb_unref_device(handle->device);
    delete handle;
}

// Claims are logged but not tracked, so claiming twice succeeds.
int libusb_claim_interface(libusb_device_handle *handle, int interface)
{
    if (!present(handle->device))
        return LIBUSB_ERROR_NO_DEVICE;
    log(handle->device, "claim " + std::to_string(interface));
    return LIBUSB_SUCCESS;
}

int libusb_release_interface(libusb_device_handle *handle, int interface)
{
    if (!present(handle->device))
        return LIBUSB_ERROR_NO_DEVICE;
    log(handle->device, "release " + std::to_string(interface));
    return LIBUSB_SUCCESS;
}

// The choice is only logged; the Bootloader is not told of it, so requests are handled alike in
// every setting.
int libusb_set_interface_alt_setting(libusb_device_handle *handle, int interface, int alternate)
{
    if (!present(handle->device))
        return LIBUSB_ERROR_NO_DEVICE;
    log(handle->device, "alt " + std::to_string(interface) + " " + std::to_string(alternate));
    return LIBUSB_SUCCESS;
}

// Only logged as well: the Bootloader keeps its state, address pointer and flash across a reset.
int libusb_reset_device(libusb_device_handle *handle)
{
    if (!present(handle->device))
        return LIBUSB_ERROR_NO_DEVICE;
    log(handle->device, "reset");
    return LIBUSB_SUCCESS;
}

// The order of the checks matters. A device that is gone answers before anything else, and a hung
// one times out on every request, string descriptors included. Only then is the request sorted by
// type.
int libusb_control_transfer(libusb_device_handle *handle, uint8_t requestType, uint8_t request, uint16_t value,
                            uint16_t index, unsigned char *data, uint16_t length, unsigned int timeout)
{
    const libusb_device *device = handle->device;
    if (!present(device))
        return LIBUSB_ERROR_NO_DEVICE;
    Bootloader &bootloader = bootloaderOf(device);
    if (bootloader.hung()) {
        // Nothing comes back: the transfer ends at its timeout (none: never).
        do
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout ? timeout : 60000));
        while (!timeout);
        return LIBUSB_ERROR_TIMEOUT;
    }
    // Bits 5 and 6 hold the type and bits 0 to 4 the recipient: 0x21 and 0xA1 are both class
    // requests to an interface. They differ in bit 7, the direction, which is not examined here.
    const uint8_t type = requestType & (0x03 << 5);
    const uint8_t recipient = requestType & 0x1F;
    // The recipient is not checked, so descriptors asked of the device and of the interface are
    // both answered here.
    if (type == LIBUSB_REQUEST_TYPE_STANDARD && request == LIBUSB_REQUEST_GET_DESCRIPTOR)
        return descriptorRequest(device, value, data, length);
    // For a request to an interface, index carries the interface number; the DFU interface is
    // number 0.
    if (type == LIBUSB_REQUEST_TYPE_CLASS && recipient == LIBUSB_RECIPIENT_INTERFACE && index == 0
        && hasDfu(device->plugged.device))
        return bootloader.request(request, value, data, length);
    // Whatever is left is logged with its numbers and answered as a stall, the way a device
    // refuses a request it does not support.
    log(device, "request " + std::to_string(requestType) + " " + std::to_string(request));
    return LIBUSB_ERROR_PIPE;
}

} // extern "C"
