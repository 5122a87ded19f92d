#pragma once

#include "support/dfu_emulator/emulated_device.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <string>

// An emulated USB bus on which Debian's real dfu-util runs: devices are plugged and unplugged as
// files in a temporary directory, and a libusb stand-in preloaded into dfu-util answers as those
// devices (see support/dfu_emulator/). While an emulator lives, the programs this process starts
// run over it: LD_PRELOAD names the stand-in and ZARVO_DFU_EMULATOR the directory in this
// process's environment, and both are restored when it goes. This process keeps the real libusb
// (a preload only takes effect in a program started after it is set); its own view of the bus is
// EmulatedUsbLibrary. One emulator at a time.
class DfuEmulator
{
public:
    DfuEmulator();
    ~DfuEmulator();
    DfuEmulator(const DfuEmulator &) = delete;
    DfuEmulator &operator=(const DfuEmulator &) = delete;

    // Plugs the device in; one of the same name is replaced by it, as a new device.
    void plug(const EmulatedDevice &device);
    void unplug(const std::string &name);
    bool plugged(const std::string &name) const;

    // The device's flash from 0x08000000 up to the last byte written, as the device wrote it when
    // it left (a plain DFU device: when it manifested); empty until then.
    QByteArray flash(const std::string &name) const;
    // Whether the device took the leave request and left the bus for its firmware.
    bool left(const std::string &name) const;
    // What the device received, a line per request in order ("open", "claim 0", "alt 0 0",
    // "GETSTATUS", "DNLOAD set-address 0x08000000", "DNLOAD erase 0x08004000",
    // "DNLOAD write 0x08000800 2048", "DNLOAD leave", "ABORT", "close"), and what it did on its own
    // ("gone", "hangs", "left", "manifested").
    QStringList requests(const std::string &name) const;

    QString directory() const;
    // The stand-in, as CMake built it.
    static QString modulePath();

private:
    std::string bus() const { return m_directory.path().toStdString(); }

    QTemporaryDir m_directory;
    std::optional<QByteArray> m_formerPreload;
    std::optional<QByteArray> m_formerDirectory;
};
