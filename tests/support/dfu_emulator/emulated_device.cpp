/*
 * Keeps emulated USB devices as small text files in a directory and answers questions about them
 * from those files. plug() turns a description into text with toText() and renames it into place;
 * plugged() lists the directory, parses each file with fromText() and pairs the result with the
 * file's inode. stillPlugged() and open() later check that pair against the directory again.
 * Nothing is cached in between, so the directory is the state that separate processes share.
 * toText() and fromText() have to agree on keys, number bases and fault names, because plugged()
 * silently leaves out a file that does not parse.
 */
#include "support/dfu_emulator/emulated_device.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {

// Read in both directions. toText() dereferences its match without checking, so every enumerator
// of Fault needs an entry here; fromText() reads a name up to the next whitespace, so the names
// must not contain any.
constexpr std::array<std::pair<EmulatedDevice::Fault, const char *>, 9> faultNames{{
    {EmulatedDevice::Fault::none, "none"},
    {EmulatedDevice::Fault::writeRefused, "write-refused"},
    {EmulatedDevice::Fault::verifyFails, "verify-fails"},
    {EmulatedDevice::Fault::eraseFails, "erase-fails"},
    {EmulatedDevice::Fault::goneAtBlock, "gone-at-block"},
    {EmulatedDevice::Fault::goneAtErase, "gone-at-erase"},
    {EmulatedDevice::Fault::hangAtBlock, "hang-at-block"},
    {EmulatedDevice::Fault::busy, "busy"},
    {EmulatedDevice::Fault::openRefused, "open-refused"},
}};

// The mask limits the value to 16 bits, so the result has exactly four digits and fits the buffer:
// 0x483 gives "0483".
std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

// The whole text has to be a number: "12" gives 12, while "12x" gives nothing because std::stoul
// stops after two characters. It throws when there are no digits or the value overflows, and both
// cases also end as nothing.
std::optional<unsigned long> number(const std::string &text, int base)
{
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try {
        const unsigned long value = std::stoul(text, &used, base);
        if (used == text.size())
            return value;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// A file that cannot be opened reads as an empty string, which fromText() then rejects for its
// missing keys.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The member defaults already describe this device, so only the name is set.
EmulatedDevice EmulatedDevice::stm32Bootloader(std::string name)
{
    EmulatedDevice device;
    device.name = std::move(name);
    return device;
}

// Bus, ports and address keep their defaults, so this device also sits at "1-1" until at() moves
// it.
EmulatedDevice EmulatedDevice::plainDfu(std::string name)
{
    EmulatedDevice device;
    device.name = std::move(name);
    device.vendorId = 0x1209;
    device.productId = 0x2003;
    device.bcdDevice = 0x0100;
    device.serial = "00000001";
    device.dfuVersion = 0x0110;
    return device;
}

EmulatedDevice EmulatedDevice::zarvoFirmware(std::string name)
{
    EmulatedDevice device;
    device.name = std::move(name);
    device.vendorId = 0x16D0;
    device.productId = 0x0CC4;
    device.bcdDevice = 0x0100;
    device.serial = "ZV0001";
    device.dfuVersion = 0;
    return device;
}

// Changes a copy and leaves the original alone, so a test can chain calls:
// stm32Bootloader("a").withFault(Fault::verifyFails, 3).
EmulatedDevice EmulatedDevice::withFault(Fault kind, int at) const
{
    EmulatedDevice device = *this;
    device.fault = kind;
    device.faultAt = at;
    return device;
}

EmulatedDevice EmulatedDevice::at(uint8_t busNumber, std::vector<uint8_t> portNumbers, uint8_t deviceAddress) const
{
    EmulatedDevice device = *this;
    device.bus = busNumber;
    device.ports = std::move(portNumbers);
    device.address = deviceAddress;
    return device;
}

// Only the first port follows a dash: bus 1 with ports 2 and 4 gives "1-2.4". Without ports the
// bus number stands alone.
std::string EmulatedDevice::path() const
{
    std::string text = std::to_string(bus);
    for (std::size_t i = 0; i < ports.size(); ++i)
        text += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return text;
}

libusb_device_descriptor EmulatedDevice::deviceDescriptor() const
{
    libusb_device_descriptor descriptor{};
    descriptor.bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor.bcdUSB = 0x0200;
    descriptor.bMaxPacketSize0 = 64;
    descriptor.idVendor = vendorId;
    descriptor.idProduct = productId;
    descriptor.bcdDevice = bcdDevice;
    descriptor.iManufacturer = 1;
    descriptor.iProduct = 2;
    descriptor.iSerialNumber = serial.empty() ? 0 : 3;
    descriptor.bNumConfigurations = 1;
    return descriptor;
}

std::string EmulatedDevice::toText() const
{
    std::string portText;
    for (uint8_t port : ports)
        portText += (portText.empty() ? "" : ".") + std::to_string(port);
    const auto faultName = std::find_if(faultNames.begin(), faultNames.end(),
                                        [this](const auto &entry) { return entry.first == fault; });
    std::ostringstream text;
    // The uint8_t members are cast to int because a stream would print them as characters. IDs and
    // versions are written in hexadecimal and the other numbers in decimal, as fromText() reads
    // them.
    text << "vendor=" << hex4(vendorId) << '\n'
         << "product=" << hex4(productId) << '\n'
         << "bcd-device=" << hex4(bcdDevice) << '\n'
         << "bus=" << int(bus) << '\n'
         << "ports=" << portText << '\n'
         << "address=" << int(address) << '\n'
         << "serial=" << serial << '\n'
         << "dfu=" << hex4(dfuVersion) << '\n'
         << "leave-answered=" << (leaveAnswered ? 1 : 0) << '\n'
         << "block-delay-ms=" << blockDelayMs << '\n'
         << "erase-delay-ms=" << eraseDelayMs << '\n'
         << "fault=" << faultName->second << ' ' << faultAt << '\n';
    return text.str();
}

// The lines may come in any order, unknown keys are ignored, and the last of several equal keys
// wins.
std::optional<EmulatedDevice> EmulatedDevice::fromText(const std::string &name, const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=' only, so a value may itself contain one.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // Looking up a missing key yields an empty string, which number() refuses, so missing and
    // malformed numbers are rejected alike.
    const auto hex = [&](const char *key) { return number(values[key], 16); };
    const auto decimal = [&](const char *key) { return number(values[key], 10); };

    EmulatedDevice device;
    device.name = name;
    const auto vendor = hex("vendor"), product = hex("product"), bcd = hex("bcd-device"), dfu = hex("dfu");
    const auto bus = decimal("bus"), address = decimal("address"), leave = decimal("leave-answered");
    const auto blockDelay = decimal("block-delay-ms"), eraseDelay = decimal("erase-delay-ms");
    if (!vendor || !product || !bcd || !dfu || !bus || !address || !leave || !blockDelay || !eraseDelay)
        return std::nullopt;
    device.vendorId = uint16_t(*vendor);
    device.productId = uint16_t(*product);
    device.bcdDevice = uint16_t(*bcd);
    device.dfuVersion = uint16_t(*dfu);
    device.bus = uint8_t(*bus);
    device.address = uint8_t(*address);
    device.leaveAnswered = *leave != 0;
    device.blockDelayMs = int(*blockDelay);
    device.eraseDelayMs = int(*eraseDelay);
    device.serial = values["serial"];

    // The default already holds port 1; if it stayed, "2.4" would be read as ports 1, 2 and 4.
    device.ports.clear();
    std::istringstream ports(values["ports"]);
    for (std::string port; std::getline(ports, port, '.');) {
        const auto value = number(port, 10);
        if (!value)
            return std::nullopt;
        device.ports.push_back(uint8_t(*value));
    }

    std::istringstream faultText(values["fault"]);
    std::string faultName;
    // "verify-fails 3" gives the name and 3; without a number faultAt stays 0.
    faultText >> faultName >> device.faultAt;
    const auto fault = std::find_if(faultNames.begin(), faultNames.end(),
                                    [&](const auto &entry) { return faultName == entry.second; });
    if (fault == faultNames.end())
        return std::nullopt;
    device.fault = fault->first;
    return device;
}

namespace emulated_bus {

std::string devicePath(const std::string &directory, const std::string &name)
{
    return directory + "/" + name + ".device";
}

std::string logPath(const std::string &directory, const std::string &name)
{
    return directory + "/" + name + ".log";
}

std::string flashPath(const std::string &directory, const std::string &name)
{
    return directory + "/" + name + ".flash";
}

// A directory that cannot be opened counts as a bus without devices.
std::vector<Plugged> plugged(const std::string &directory)
{
    std::vector<Plugged> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
        // This also skips the files writeFile() is still filling, since "a.device.partial" has the
        // extension ".partial".
        if (entry.path().extension() != ".device")
            continue;
        struct stat status {};
        // Read the inode before the text: a device replugged in between reads as the new one.
        if (::stat(entry.path().c_str(), &status) != 0)
            continue;
        const auto device = EmulatedDevice::fromText(entry.path().stem().string(), readFile(entry.path().string()));
        if (device)
            found.push_back(Plugged{*device, uint64_t(status.st_ino)});
    }
    // A directory is iterated in no particular order; sorting keeps listings repeatable.
    std::sort(found.begin(), found.end(),
              [](const Plugged &a, const Plugged &b) { return a.device.name < b.device.name; });
    return found;
}

// plug() renames a new file over the old one. Both exist until then, so their inodes differ and a
// replaced device no longer matches.
bool stillPlugged(const std::string &directory, const Plugged &device)
{
    struct stat status {};
    return ::stat(devicePath(directory, device.device.name).c_str(), &status) == 0
        && uint64_t(status.st_ino) == device.inode;
}

// A device that is gone is answered before anything is logged.
int open(const std::string &directory, const Plugged &device)
{
    if (!stillPlugged(directory, device))
        return LIBUSB_ERROR_NO_DEVICE;
    if (device.device.fault == EmulatedDevice::Fault::openRefused) {
        appendLog(directory, device.device.name, "open refused");
        return LIBUSB_ERROR_ACCESS;
    }
    appendLog(directory, device.device.name, "open");
    return LIBUSB_SUCCESS;
}

void plug(const std::string &directory, const EmulatedDevice &device)
{
    writeFile(devicePath(directory, device.name), device.toText());
}

// Removes only the device file; its log and flash stay readable. An absent file is not an error.
void unplug(const std::string &directory, const std::string &name)
{
    std::error_code ignored;
    std::filesystem::remove(devicePath(directory, name), ignored);
}

// The stream is closed before this returns, so another process can read the line at once.
void appendLog(const std::string &directory, const std::string &name, const std::string &line)
{
    std::ofstream(logPath(directory, name), std::ios::app) << line << '\n';
}

void writeFile(const std::string &path, const std::string &bytes)
{
    const std::string partial = path + ".partial";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename publishes it.
    std::ofstream(partial, std::ios::binary | std::ios::trunc) << bytes;
    std::error_code ignored;
    std::filesystem::rename(partial, path, ignored);
}

} // namespace emulated_bus
