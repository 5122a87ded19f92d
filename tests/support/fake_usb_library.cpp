/*
 * Answers libusb calls from a table of devices held in memory and logs them as text, so a test can
 * check what was asked and in what order. A listing copies the table into a heap-owned List and
 * hands out its pointer array; the device pointers in it are the addresses of the copies, and each
 * per-device call looks its pointer up again among the live lists. Misuse adds a gtest failure but
 * does not stop the call, which still returns a defined result.
 */
#include "support/fake_usb_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

FakeUsbLibrary::FakeUsbLibrary(std::vector<Device> devices)
    : m_devices(std::move(devices))
{
}

FakeUsbLibrary::FakeUsbLibrary() = default;
FakeUsbLibrary::~FakeUsbLibrary() = default;

std::shared_ptr<FakeUsbLibrary> FakeUsbLibrary::installIn(state::Scope &scope, std::vector<Device> devices)
{
    auto fake = std::make_shared<FakeUsbLibrary>(std::move(devices));
    scope.overrideWithValue<UsbLibrary>(usbLibraryProvider, fake);
    return fake;
}

qsizetype FakeUsbLibrary::count(const QString &function) const
{
    qsizetype found = 0;
    for (const QString &call : m_calls) {
        // Calls without arguments are logged as the bare name, the others with a bracket after it.
        // Asking for the bracket keeps "libusb_get_device" from counting "libusb_get_device_list".
        if (call == function || call.startsWith(function + QLatin1Char('(')))
            ++found;
    }
    return found;
}

int FakeUsbLibrary::init()
{
    m_calls.append(QStringLiteral("libusb_init"));
    // A failed init is logged but not counted, so it calls for no exit.
    if (m_initResult == 0)
        ++m_inits;
    return m_initResult;
}

ssize_t FakeUsbLibrary::getDeviceList(libusb_device ***list)
{
    m_calls.append(QStringLiteral("libusb_get_device_list"));
    if (m_inits == 0)
        ADD_FAILURE() << "libusb_get_device_list on a library that is not initialised";
    // A planned result returns before *list is written and before any list becomes live, so the
    // caller has nothing to free.
    if (m_listResult)
        return *m_listResult;
    auto made = std::make_unique<List>();
    int number = 0;
    for (const Device &device : m_devices) {
        // Each entry is its own allocation, because its address serves as the libusb_device
        // pointer and must not move when the vector grows. The device is copied, so a later
        // setDevices leaves lists already handed out unchanged.
        made->devices.push_back(std::make_unique<Listed>(Listed{++number, device}));
        made->array.push_back(reinterpret_cast<libusb_device *>(made->devices.back().get()));
    }
    // The terminator is not part of the returned count: two devices give an array of three and a
    // result of 2. The array's address may be taken only after this last push_back, which can
    // still reallocate.
    made->array.push_back(nullptr);
    *list = made->array.data();
    m_lists.emplace(*list, std::move(made));
    return ssize_t(m_devices.size());
}

// Compares addresses only and reads nothing through `device` before a match, so a pointer from a
// freed list ends in a test failure here. `function` serves only the failure's text.
const FakeUsbLibrary::Listed *FakeUsbLibrary::listed(const char *function, libusb_device *device) const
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

uint8_t FakeUsbLibrary::getDeviceAddress(libusb_device *device)
{
    const Listed *entry = listed("libusb_get_device_address", device);
    // An unknown device is logged as device#0, a number no listed device has, since numbering
    // starts at 1.
    m_calls.append(QStringLiteral("libusb_get_device_address(device#%1)").arg(entry ? entry->number : 0));
    return entry ? entry->device.address : 0;
}

uint8_t FakeUsbLibrary::getBusNumber(libusb_device *device)
{
    const Listed *entry = listed("libusb_get_bus_number", device);
    m_calls.append(QStringLiteral("libusb_get_bus_number(device#%1)").arg(entry ? entry->number : 0));
    return entry ? entry->device.bus : 0;
}

int FakeUsbLibrary::getPortNumbers(libusb_device *device, uint8_t *numbers, int length)
{
    const Listed *entry = listed("libusb_get_port_numbers", device);
    m_calls.append(QStringLiteral("libusb_get_port_numbers(device#%1)").arg(entry ? entry->number : 0));
    if (!entry)
        return LIBUSB_ERROR_NOT_FOUND;
    const std::vector<uint8_t> &ports = entry->device.ports;
    // A buffer that is too short gets nothing written: ports {2, 4} with length 1 give the
    // overflow error, with length 7 the result 2.
    if (int(ports.size()) > length)
        return LIBUSB_ERROR_OVERFLOW;
    std::copy(ports.begin(), ports.end(), numbers);
    return int(ports.size());
}

int FakeUsbLibrary::getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
    const Listed *entry = listed("libusb_get_device_descriptor", device);
    m_calls.append(QStringLiteral("libusb_get_device_descriptor(device#%1)").arg(entry ? entry->number : 0));
    if (!entry)
        return LIBUSB_ERROR_NOT_FOUND;
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    if (entry->device.descriptorFails) {
        descriptor->idVendor = 0x0483;
        descriptor->idProduct = 0xDF11;
        descriptor->bNumConfigurations = 1;
        return LIBUSB_ERROR_IO;
    }
    descriptor->idVendor = entry->device.vendorId;
    descriptor->idProduct = entry->device.productId;
    descriptor->bNumConfigurations = entry->device.configurations;
    return LIBUSB_SUCCESS;
}

void FakeUsbLibrary::freeDeviceList(libusb_device **list, int unrefDevices)
{
    m_calls.append(QStringLiteral("libusb_free_device_list(%1)").arg(unrefDevices));
    // Erasing destroys the copies along with the array, so their pointers fail every later lookup,
    // whatever unrefDevices says; that flag is only logged.
    if (m_lists.erase(list) == 0)
        ADD_FAILURE() << "libusb_free_device_list was given a list that is not live";
}

void FakeUsbLibrary::exit()
{
    m_calls.append(QStringLiteral("libusb_exit"));
    if (m_inits == 0)
        ADD_FAILURE() << "libusb_exit without a successful libusb_init";
    else
        --m_inits;
}

int FakeUsbLibrary::open(libusb_device *device, libusb_device_handle **handle)
{
    const Listed *entry = listed("libusb_open", device);
    m_calls.append(QStringLiteral("libusb_open(device#%1)").arg(entry ? entry->number : 0));
    *handle = nullptr;
    // The handle is already null at this point, so both error returns below leave the caller
    // without one.
    if (!entry)
        return LIBUSB_ERROR_NO_DEVICE;
    if (entry->device.openResult != LIBUSB_SUCCESS)
        return entry->device.openResult;
    ++m_openHandles;
    // A handle stands for its device's number; libusb_close tells which it was given.
    *handle = reinterpret_cast<libusb_device_handle *>(quintptr(entry->number));
    return LIBUSB_SUCCESS;
}

void FakeUsbLibrary::close(libusb_device_handle *handle)
{
    // The handle is a number in a pointer's clothing and is never dereferenced, so closing still
    // names the right device after its list was freed.
    m_calls.append(QStringLiteral("libusb_close(device#%1)").arg(quintptr(handle)));
    if (m_openHandles == 0)
        ADD_FAILURE() << "libusb_close without an open handle";
    else
        --m_openHandles;
}
