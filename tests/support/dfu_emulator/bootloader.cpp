/*
 * Plays a USB boot loader as a state machine over a flash image in memory. request() sorts the
 * requests; a DNLOAD with data is only checked and kept as the pending operation, and the status
 * requests that follow start it, wait out its delay and carry it out. A host must therefore poll
 * GETSTATUS to the end before its next DNLOAD. Errors lead to dfuError, which only CLRSTATUS
 * leaves. The image reaches the bus directory when the device leaves or manifests.
 */
#include "support/dfu_emulator/bootloader.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The order matters: the values 0 to 6 are the request numbers of the DFU standard.
enum Request : uint8_t { dfuDetach, dfuDnload, dfuUpload, dfuGetStatus, dfuClrStatus, dfuGetState, dfuAbort };

// How long a device that never finishes asks to be left alone between status requests.
constexpr int busyPollTimeoutMs = 50;

std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The flash sector holding `offset`: its start and size.
std::pair<uint32_t, uint32_t> sectorOf(uint32_t offset)
{
    constexpr uint32_t kib = 1024;
    // Sectors are 16 KiB up to 64 KiB, then one of 64 KiB, then 128 KiB each. Offset 20 KiB gives
    // start 16 KiB, size 16 KiB; offset 300 KiB gives start 256 KiB, size 128 KiB.
    if (offset < 64 * kib)
        return {offset / (16 * kib) * 16 * kib, 16 * kib};
    if (offset < 128 * kib)
        return {64 * kib, 64 * kib};
    return {offset / (128 * kib) * 128 * kib, 128 * kib};
}

} // namespace

Bootloader::Bootloader(emulated_bus::Plugged device, std::string directory)
    : m_device(std::move(device))
    , m_directory(std::move(directory))
    , m_flash(flashSize, 0xFF)
{
}

// Numbers count from 1, as the counters are raised before use; erases and writes are counted
// apart.
bool Bootloader::faultAt(EmulatedDevice::Fault fault, int number) const
{
    return m_device.device.fault == fault && m_device.device.faultAt == number;
}

// Returns the number of bytes transferred or a negative libusb error, like a control transfer.
int Bootloader::request(uint8_t request, uint16_t value, unsigned char *data, uint16_t length)
{
    switch (request) {
    case dfuDnload:
        return download(value, data, length);
    case dfuGetStatus:
        log("GETSTATUS");
        return getStatus(data, length);
    case dfuGetState:
        log("GETSTATE");
        if (length < 1)
            return stall();
        data[0] = m_state;
        return 1;
    case dfuClrStatus:
        log("CLRSTATUS");
        // Out of place, the request stalls, and stall() itself puts the device into dfuError.
        if (m_state != dfuError)
            return stall();
        m_state = dfuIdle;
        m_status = ok;
        return 0;
    case dfuAbort:
        log("ABORT");
        if (m_state != dfuIdle && m_state != dnloadIdle)
            return stall();
        m_state = dfuIdle;
        return 0;
    default: // DETACH is for a device in run-time mode; uploads are not emulated
        log(request == dfuDetach ? "DETACH" : request == dfuUpload ? "UPLOAD" : "request " + std::to_string(request));
        return stall();
    }
}

int Bootloader::download(uint16_t block, const unsigned char *data, uint16_t length)
{
    // Also reached when the host sends a block before it has polled the last one to its end.
    if (m_state != dfuIdle && m_state != dnloadIdle) {
        log("DNLOAD out of turn");
        return stall();
    }
    if (length == 0) {
        if (!dfuse()) {
            log("DNLOAD end");
            // A plain device has nothing to manifest if no block came before.
            if (m_state == dfuIdle)
                return stall();
            m_state = manifestSync;
            return 0;
        }
        log("DNLOAD leave");
        // With leaveAnswered the device stays for one more GETSTATUS and leaves after it;
        // otherwise it is off the bus before the host can ask.
        if (m_device.device.leaveAnswered)
            m_state = manifestSync;
        else
            leave();
        return 0;
    }
    if (length > transferSize) {
        log("DNLOAD too long");
        return stall();
    }
    // In DfuSe, block 0 carries a command, block 1 is not used, and data starts at block 2.
    if (dfuse() && block == 0)
        return command(data, length);
    if (dfuse() && block == 1) {
        log("DNLOAD block 1");
        return stall();
    }

    Operation operation{Operation::Kind::write, 0, std::vector<uint8_t>(data, data + length), ++m_blocks};
    if (dfuse()) {
        // Block 2 lands on the address pointer itself, block 3 one transferSize further. The step
        // is transferSize and not the length, so a short block does not shift those after it.
        operation.address = m_addressPointer + uint32_t(block - 2) * transferSize;
    } else {
        // A plain DFU device erases what it is about to write by itself.
        if (m_state == dfuIdle) {
            // Idle means the first block of a download; later blocks arrive in dnloadIdle and
            // follow on from the last address, whatever their block number.
            std::fill(m_flash.begin(), m_flash.end(), 0xFF);
            m_nextPlainAddress = flashBase;
        }
        operation.address = m_nextPlainAddress;
        m_nextPlainAddress += length;
    }
    log("DNLOAD write " + hex8(operation.address) + " " + std::to_string(length));
    m_pending = std::move(operation);
    m_state = dnloadSync;
    // The device goes with the block still pending: it is neither written nor is the image saved.
    if (faultAt(EmulatedDevice::Fault::goneAtBlock, m_pending.number))
        dropOff();
    if (faultAt(EmulatedDevice::Fault::hangAtBlock, m_pending.number)) {
        log("hangs");
        m_hung = true;
    }
    return length;
}

int Bootloader::command(const unsigned char *data, uint16_t length)
{
    // The address follows the command byte, lowest byte first: 21 00 00 00 08 sets 0x08000000. Its
    // range is checked only in perform(), so a bad one shows in the status and not here.
    const uint32_t address = length == 5 ? uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16
                                               | uint32_t(data[4]) << 24
                                         : 0;
    Operation operation{};
    operation.address = address;
    if (data[0] == 0x21 && length == 5) {
        operation.kind = Operation::Kind::setAddress;
        log("DNLOAD set-address " + hex8(address));
    } else if (data[0] == 0x41 && length == 5) {
        operation.kind = Operation::Kind::erase;
        operation.number = ++m_erases;
        log("DNLOAD erase " + hex8(address));
    } else if (data[0] == 0x41 && length == 1) {
        operation.kind = Operation::Kind::massErase;
        log("DNLOAD mass-erase");
    } else if (data[0] == 0x92 && length == 1) {
        operation.kind = Operation::Kind::readUnprotect;
        log("DNLOAD read-unprotect");
    } else {
        log("DNLOAD command " + std::to_string(data[0]));
        return stall();
    }
    m_pending = std::move(operation);
    m_state = dnloadSync;
    if (m_pending.kind == Operation::Kind::erase && faultAt(EmulatedDevice::Fault::goneAtErase, m_pending.number))
        dropOff();
    return length;
}

int Bootloader::getStatus(unsigned char *data, uint16_t length)
{
    using namespace std::chrono;
    switch (m_state) {
    case dnloadSync: {
        // The operation starts now and keeps the device busy for its delay.
        const bool erases = m_pending.kind == Operation::Kind::erase || m_pending.kind == Operation::Kind::massErase;
        const int delay = m_pending.kind == Operation::Kind::write ? m_device.device.blockDelayMs
                          : erases                                 ? m_device.device.eraseDelayMs
                                                                   : 0;
        m_busyUntil = steady_clock::now() + milliseconds(delay);
        // Even with no delay the host sees dnBusy once; the operation is carried out at a later
        // GETSTATUS.
        m_state = dnBusy;
        return answer(dnBusy, delay, data, length);
    }
    case dnBusy: {
        if (m_device.device.fault == EmulatedDevice::Fault::busy)
            return answer(dnBusy, busyPollTimeoutMs, data, length);
        // A host that asks early is told the rest: 40 ms into a 100 ms erase, about 60 ms.
        const auto left = duration_cast<milliseconds>(m_busyUntil - steady_clock::now()).count();
        if (left > 0)
            return answer(dnBusy, int(left), data, length);
        m_status = perform(m_pending);
        m_state = m_status == ok ? dnloadIdle : dfuError;
        return answer(m_state, 0, data, length);
    }
    case manifestSync:
        if (dfuse()) {
            // It answers the leave request's status, then leaves.
            const int result = answer(manifest, 0, data, length);
            leave();
            return result;
        }
        saveFlash();
        log("manifested");
        m_state = manifest;
        return answer(manifest, 0, data, length);
    case manifest:
        // Manifestation tolerant: back to idle for the next download.
        m_state = dfuIdle;
        return answer(dfuIdle, 0, data, length);
    default:
        return answer(m_state, 0, data, length);
    }
}

int Bootloader::answer(State state, int pollTimeoutMs, unsigned char *data, uint16_t length)
{
    // The poll timeout takes three bytes, lowest first: 5000 ms is 88 13 00. A shorter request
    // gets only the first bytes.
    const unsigned char status[6] = {
        m_status,
        uint8_t(pollTimeoutMs),
        uint8_t(pollTimeoutMs >> 8),
        uint8_t(pollTimeoutMs >> 16),
        state,
        0,
    };
    const uint16_t sent = std::min<uint16_t>(length, sizeof status);
    std::copy(status, status + sent, data);
    return sent;
}

Bootloader::Status Bootloader::perform(const Operation &operation)
{
    // The first test guards the unsigned subtraction, which would wrap for an address below
    // flashBase.
    const bool inFlash = operation.address >= flashBase && operation.address - flashBase < flashSize;
    switch (operation.kind) {
    case Operation::Kind::setAddress:
        if (!inFlash)
            return errTarget;
        m_addressPointer = operation.address;
        return ok;
    case Operation::Kind::erase: {
        if (!inFlash)
            return errTarget;
        if (faultAt(EmulatedDevice::Fault::eraseFails, operation.number))
            return errErase;
        // Any address inside a sector erases the whole of it.
        const auto [start, size] = sectorOf(operation.address - flashBase);
        std::fill_n(m_flash.begin() + start, size, 0xFF);
        return ok;
    }
    case Operation::Kind::massErase:
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        return ok;
    case Operation::Kind::readUnprotect:
        return ok;
    case Operation::Kind::write:
        return write(operation.address, operation.data, operation.number);
    }
    return errTarget;
}

Bootloader::Status Bootloader::write(uint32_t address, const std::vector<uint8_t> &data, int number)
{
    // Compares by subtraction, so that an address near the top of the 32-bit range cannot wrap; a
    // block that ends exactly at the flash's end passes.
    if (address < flashBase || address - flashBase > flashSize - data.size())
        return errAddress;
    if (faultAt(EmulatedDevice::Fault::writeRefused, number))
        return errWrite;
    const uint32_t offset = address - flashBase;
    bool verifies = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // As in real flash, a write can only clear bits. Over an erased 0xFF, 0xF0 is stored as it
        // is; over 0x0F it leaves 0x00, which fails the verification.
        m_flash[offset + i] &= data[i];
        verifies = verifies && m_flash[offset + i] == data[i];
    }
    m_writtenEnd = std::max<uint32_t>(m_writtenEnd, offset + uint32_t(data.size()));
    return verifies && !faultAt(EmulatedDevice::Fault::verifyFails, number) ? ok : errVerify;
}

int Bootloader::stall()
{
    // A stalled control transfer is what libusb reports as LIBUSB_ERROR_PIPE.
    m_state = dfuError;
    m_status = errStalledPkt;
    return LIBUSB_ERROR_PIPE;
}

void Bootloader::saveFlash() const
{
    // Bytes below m_writtenEnd that no block covered are saved too, as 0xFF if erased.
    emulated_bus::writeFile(emulated_bus::flashPath(m_directory, m_device.device.name),
                            std::string(m_flash.begin(), m_flash.begin() + m_writtenEnd));
}

void Bootloader::leave()
{
    // Saved and logged before the unplugging, so whoever sees the device gone finds both files
    // complete.
    saveFlash();
    log("left");
    emulated_bus::unplug(m_directory, m_device.device.name);
}

void Bootloader::dropOff()
{
    // Unlike leave(), saves no flash.
    log("gone");
    emulated_bus::unplug(m_directory, m_device.device.name);
}

void Bootloader::log(const std::string &line) const
{
    emulated_bus::appendLog(m_directory, m_device.device.name, line);
}
