#pragma once

// A device on the emulated USB bus. The bus is a directory with one small text file per device
// (NAME.device), read anew at every listing by the test process and by the libusb stand-in that
// is preloaded into dfu-util, so that both see one bus and a test can plug and unplug devices
// while a run goes on. Beside each file the stand-in appends the requests the device received
// (NAME.log) and writes its flash when the device leaves (NAME.flash).
// Plain C++: this is compiled into the stand-in, which is loaded into programs without Qt.

#include <libusb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct EmulatedDevice
{
    // What goes wrong. Data blocks and page erases are counted from 1 in the order the device
    // receives them, from the start of the program that opened it.
    enum class Fault {
        none,
        writeRefused, // data block `faultAt` is not written: dfuERROR, errWRITE
        verifyFails,  // data block `faultAt` is written but does not verify: dfuERROR, errVERIFY
        eraseFails,   // page erase `faultAt` does not happen: dfuERROR, errERASE
        goneAtBlock,  // the device takes data block `faultAt` and drops off the bus
        goneAtErase,  // the device takes page erase `faultAt` and drops off the bus
        hangAtBlock,  // the device takes data block `faultAt`, then answers nothing: every later
                      // request waits for its timeout and fails with LIBUSB_ERROR_TIMEOUT
        busy,         // once a download has begun, every status request answers dfuDNBUSY
        openRefused,  // libusb_open answers LIBUSB_ERROR_ACCESS, as for a device this user may not open
    };

    std::string name; // the test's handle and the file's name: letters, digits, '-' and '_'
    uint16_t vendorId = 0x0483;
    uint16_t productId = 0xDF11;
    uint16_t bcdDevice = 0x2200;
    // Where it sits: the bus and the ports from the root hub down ("1-2.4" is bus 1, ports 2, 4).
    uint8_t bus = 1;
    std::vector<uint8_t> ports{1};
    uint8_t address = 5;
    std::string serial = "3360376A3137";
    // The DFU interface's bcdDFU: 0x011A for DfuSe (the STM32 system boot loader), 0x0110 for a
    // plain DFU 1.1 device, 0 for none (a Zarvo running its firmware: listed, not a DFU device).
    uint16_t dfuVersion = 0x011A;
    // Whether the status request after the leave request is answered (dfuMANIFEST); STM32 boot
    // loaders commonly restart before they answer it.
    bool leaveAnswered = false;
    // How long the device stays busy after a data block and after a page erase: the poll timeout
    // it answers, and until then it answers dfuDNBUSY again.
    int blockDelayMs = 0;
    int eraseDelayMs = 0;
    Fault fault = Fault::none;
    int faultAt = 0;

    // The STM32 system boot loader of the reference runs: 0483:df11 on "1-1", devnum 5.
    static EmulatedDevice stm32Bootloader(std::string name);
    // A plain DFU 1.1 device, 1209:2003.
    static EmulatedDevice plainDfu(std::string name);
    // A Zarvo running its firmware, 16d0:0cc4: a serial port, no DFU interface.
    static EmulatedDevice zarvoFirmware(std::string name);

    EmulatedDevice withFault(Fault kind, int at = 0) const;
    EmulatedDevice at(uint8_t busNumber, std::vector<uint8_t> portNumbers, uint8_t deviceAddress) const;

    // "1-2.4", as dfu-util prints it and takes it with -p.
    std::string path() const;
    libusb_device_descriptor deviceDescriptor() const;

    std::string toText() const;
    // Nothing for a text that is not a device's.
    static std::optional<EmulatedDevice> fromText(const std::string &name, const std::string &text);
};

// The bus directory and the files in it.
namespace emulated_bus {

// The environment variable that names the directory for the stand-in.
inline constexpr const char *directoryVariable = "ZARVO_DFU_EMULATOR";

// A device as one listing found it. The file's inode tells a device from one plugged later
// under the same name: requests to an unplugged device fail even if the name is back.
struct Plugged
{
    EmulatedDevice device;
    uint64_t inode = 0;
};

std::string devicePath(const std::string &directory, const std::string &name);
std::string logPath(const std::string &directory, const std::string &name);
std::string flashPath(const std::string &directory, const std::string &name);

// The devices plugged now, in the order of their names.
std::vector<Plugged> plugged(const std::string &directory);
bool stillPlugged(const std::string &directory, const Plugged &device);

// What libusb_open answers for it now: LIBUSB_SUCCESS, LIBUSB_ERROR_ACCESS or
// LIBUSB_ERROR_NO_DEVICE. The attempt is logged.
int open(const std::string &directory, const Plugged &device);

void plug(const std::string &directory, const EmulatedDevice &device);
void unplug(const std::string &directory, const std::string &name);
void appendLog(const std::string &directory, const std::string &name, const std::string &line);
// Writes the file whole under a temporary name first, so that a reader never sees half of it.
void writeFile(const std::string &path, const std::string &bytes);

} // namespace emulated_bus
