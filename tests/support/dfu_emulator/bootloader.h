#pragma once

// The DFU interface of one emulated device: the state machine of USB DFU 1.1 and of ST's DfuSe
// extension, as an STM32 system boot loader answers dfu-util, over 1 MiB of flash at 0x08000000
// (sectors of 4 x 16 KiB, 64 KiB, 7 x 128 KiB; erased bytes are 0xFF, and a write can only clear
// bits, so a page written without an erase does not verify).
// A DfuSe device takes its commands in block 0 (0x21 set the address pointer, 0x41 erase a page
// or, alone, the whole flash) and data in blocks from 2 on, at the address pointer plus
// (block - 2) x the transfer size; a zero-length download makes it leave: it writes its flash to
// NAME.flash and drops off the bus. A plain DFU 1.1 device writes its blocks one after the other
// from 0x08000000 and writes its flash when it has manifested, then waits in dfuIDLE.
// The state lives in the program that opened the device: every program finds it in dfuIDLE with
// its flash erased, as after a restart.

#include "support/dfu_emulator/emulated_device.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class Bootloader
{
public:
    static constexpr uint32_t flashBase = 0x08000000;
    static constexpr uint32_t flashSize = 1024 * 1024;
    static constexpr uint16_t transferSize = 2048;

    Bootloader(emulated_bus::Plugged device, std::string directory);

    // A DFU class request to the interface (bRequest DFU_DETACH ... DFU_ABORT) with its wValue and
    // data stage: the bytes transferred, or a libusb error (LIBUSB_ERROR_PIPE for a stall).
    int request(uint8_t request, uint16_t value, unsigned char *data, uint16_t length);

    // The device took the block it hangs at and answers nothing after it.
    bool hung() const { return m_hung; }

private:
    enum State : uint8_t {
        dfuIdle = 2,
        dnloadSync = 3,
        dnBusy = 4,
        dnloadIdle = 5,
        manifestSync = 6,
        manifest = 7,
        dfuError = 10,
    };
    enum Status : uint8_t {
        ok = 0x00,
        errTarget = 0x01,
        errWrite = 0x03,
        errErase = 0x04,
        errVerify = 0x07,
        errAddress = 0x08,
        errStalledPkt = 0x0F,
    };
    struct Operation
    {
        enum class Kind { setAddress, erase, massErase, readUnprotect, write } kind;
        uint32_t address = 0;
        std::vector<uint8_t> data;
        int number = 0; // of the data block or of the erase, counted from 1
    };

    bool dfuse() const { return m_device.device.dfuVersion == 0x011A; }
    bool faultAt(EmulatedDevice::Fault fault, int number) const;
    int download(uint16_t block, const unsigned char *data, uint16_t length);
    int command(const unsigned char *data, uint16_t length);
    int getStatus(unsigned char *data, uint16_t length);
    int answer(State state, int pollTimeoutMs, unsigned char *data, uint16_t length);
    Status perform(const Operation &operation);
    Status write(uint32_t address, const std::vector<uint8_t> &data, int number);
    int stall();
    void saveFlash() const;
    void leave();
    void dropOff();
    void log(const std::string &line) const;

    emulated_bus::Plugged m_device;
    std::string m_directory;
    State m_state = dfuIdle;
    Status m_status = ok;
    Operation m_pending{};
    std::chrono::steady_clock::time_point m_busyUntil;
    uint32_t m_addressPointer = flashBase;
    uint32_t m_nextPlainAddress = flashBase;
    int m_blocks = 0;
    int m_erases = 0;
    bool m_hung = false;
    std::vector<uint8_t> m_flash;
    uint32_t m_writtenEnd = 0; // offset just past the last byte written
};
