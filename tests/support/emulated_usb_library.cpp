/*
 * Answers libusb's calls from the bus kept in the emulator's directory. A listing reads that bus
 * anew into heap entries, and the address of each entry serves as its libusb_device pointer until
 * the list is freed. Opening copies the entry into a handle of its own, so a handle outlives the
 * list it came from. Calls out of order, or with pointers that are not live, are reported as test
 * failures and then answered with an error or a zero where the call returns one.
 */
#include "support/emulated_usb_library.h"

#include <gtest/gtest.h>

#include <algorithm>

EmulatedUsbLibrary::EmulatedUsbLibrary(const DfuEmulator &emulator)
    : m_directory(emulator.directory().toStdString())
{
}

EmulatedUsbLibrary::~EmulatedUsbLibrary() = default;

std::shared_ptr<EmulatedUsbLibrary> EmulatedUsbLibrary::installIn(state::Scope &scope, const DfuEmulator &emulator)
{
    auto library = std::make_shared<EmulatedUsbLibrary>(emulator);
    scope.overrideWithValue<UsbLibrary>(usbLibraryProvider, library);
    return library;
}

int EmulatedUsbLibrary::init()
{
    // A count, not a flag: after two inits the library still counts as initialised until the
    // second exit.
    ++m_inits;
    return LIBUSB_SUCCESS;
}

void EmulatedUsbLibrary::exit()
{
    if (m_inits == 0)
        ADD_FAILURE() << "libusb_exit without a successful libusb_init";
    else
        --m_inits;
}

ssize_t EmulatedUsbLibrary::getDeviceList(libusb_device ***list)
{
    if (m_inits == 0)
        ADD_FAILURE() << "libusb_get_device_list on a library that is not initialised";
    auto made = std::make_unique<List>();
    for (emulated_bus::Plugged &device : emulated_bus::plugged(m_directory)) {
        // Every entry has its own allocation, so the address handed out stays put while the vector
        // grows.
        made->devices.push_back(std::make_unique<emulated_bus::Plugged>(std::move(device)));
        made->array.push_back(reinterpret_cast<libusb_device *>(made->devices.back().get()));
    }
    made->array.push_back(nullptr);
    *list = made->array.data();
    // Taken before made is moved away, and without the terminator: two devices give three array
    // slots and a count of 2.
    const auto count = ssize_t(made->devices.size());
    m_lists.emplace(*list, std::move(made));
    return count;
}

// Compares addresses and never reads through the pointer it is given, so one from a freed list can
// be reported instead of dereferenced.
const emulated_bus::Plugged *EmulatedUsbLibrary::listed(const char *function, libusb_device *device) const
{
    for (const auto &[array, list] : m_lists) {
        for (const auto &entry : list->devices) {
            if (reinterpret_cast<libusb_device *>(entry.get()) == device)
                return entry.get();
        }
    }
    ADD_FAILURE() << function << " was given a device that is not in a live list";
    return nullptr;
}

uint8_t EmulatedUsbLibrary::getDeviceAddress(libusb_device *device)
{
    const emulated_bus::Plugged *entry = listed("libusb_get_device_address", device);
    return entry ? entry->device.address : 0;
}

uint8_t EmulatedUsbLibrary::getBusNumber(libusb_device *device)
{
    const emulated_bus::Plugged *entry = listed("libusb_get_bus_number", device);
    return entry ? entry->device.bus : 0;
}

int EmulatedUsbLibrary::getPortNumbers(libusb_device *device, uint8_t *numbers, int length)
{
    const emulated_bus::Plugged *entry = listed("libusb_get_port_numbers", device);
    if (!entry)
        return LIBUSB_ERROR_NOT_FOUND;
    const std::vector<uint8_t> &ports = entry->device.ports;
    // Nothing is written when the caller's buffer is too short: three ports with a length of 2
    // give the overflow error.
    if (int(ports.size()) > length)
        return LIBUSB_ERROR_OVERFLOW;
    std::copy(ports.begin(), ports.end(), numbers);
    return int(ports.size());
}

int EmulatedUsbLibrary::getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
    const emulated_bus::Plugged *entry = listed("libusb_get_device_descriptor", device);
    if (!entry)
        return LIBUSB_ERROR_NOT_FOUND;
    *descriptor = entry->device.deviceDescriptor();
    return LIBUSB_SUCCESS;
}

void EmulatedUsbLibrary::freeDeviceList(libusb_device **list, int)
{
    // Erasing the list destroys its entries too, so its device pointers die with it.
    if (m_lists.erase(list) == 0)
        ADD_FAILURE() << "libusb_free_device_list was given a list that is not live";
}

int EmulatedUsbLibrary::open(libusb_device *device, libusb_device_handle **handle)
{
    *handle = nullptr;
    const emulated_bus::Plugged *entry = listed("libusb_open", device);
    if (!entry)
        return LIBUSB_ERROR_NO_DEVICE;
    const int result = emulated_bus::open(m_directory, *entry);
    if (result != LIBUSB_SUCCESS)
        return result;
    auto opened = std::make_unique<emulated_bus::Plugged>(*entry);
    *handle = reinterpret_cast<libusb_device_handle *>(opened.get());
    m_handles.insert(std::move(opened));
    return LIBUSB_SUCCESS;
}

void EmulatedUsbLibrary::close(libusb_device_handle *handle)
{
    // The set is keyed by owning pointers, so a raw handle is found by scanning.
    const auto open = std::find_if(m_handles.begin(), m_handles.end(), [handle](const auto &entry) {
        return reinterpret_cast<libusb_device_handle *>(entry.get()) == handle;
    });
    if (open == m_handles.end()) {
        ADD_FAILURE() << "libusb_close was given a handle that is not open";
        return;
    }
    // The device's log gets a "close" only while it is still plugged in; the handle goes either
    // way.
    if (emulated_bus::stillPlugged(m_directory, **open))
        emulated_bus::appendLog(m_directory, (*open)->device.name, "close");
    m_handles.erase(open);
}
