#pragma once

#include "device/serial_port.h"
#include "engine/firmware_source.h"
#include "models/update_status.h"
#include "platform/process_runner.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <memory>

class Cancellation;
class Delays;
class DeviceLocks;
class FileDownloader;
class FileRemover;
class HostSystem;
class ProcessRunner;
class TempDirectory;
class UsbLibrary;
class UtilityOutput;
namespace state {
class Console;
}

// Which device an attempt updates: a Zarvo on its serial port, or a boot loader at its USB path
// ("1-1.4"); with neither, the one boot loader that is plugged in. And what it flashes: the
// newest firmware from the maker's server, or a file that the caller has checked.
struct UpdateTarget
{
    SerialPortPtr port;
    QString bootloaderPath;
    // Checked already and kept in a private folder by the caller, who removes it: flashed as it
    // is, with no download. For a run that updates many Zarvos with one file.
    std::optional<FirmwareFile> firmware = std::nullopt;
    // The downloaded firmware's SHA-256 is taken, for a record.
    bool digestFirmware = false;
};

// Drives update attempts and is the only writer of the update status.
//
// An attempt downloads the firmware and checks it first, so that a Zarvo is asked to restart
// into its boot loader only for a file that can be flashed. It notes where the Zarvo sits on USB
// before the request, waits for the boot loader to come up at that very place, and pins the
// utility to it, so that no other device in DFU mode is ever flashed.
//
// One attempt at a time: a second one asked for while one runs is refused with a console line. One
// updater per Zarvo: before the restart request (or, for a boot loader, before the utility) an
// attempt locks its device's USB path across processes; another updater's attempt for that
// device ends there.
// An attempt that begins while the status still holds an earlier error (the user left the error
// view with "Go back") begins from a cleared status whose `retried` is true, like "Try again".
// Every failure ends in one error status with its kind, code and cause (the utility's own words,
// or the library's or system's message); its steps throw, the attempt publishes the end once.
//
// Each attempt downloads into a directory of its own that only this user may enter, removed with
// everything in it when the attempt ends.
class UpdateNotifier : public QObject, public std::enable_shared_from_this<UpdateNotifier>
{
    Q_OBJECT

public:
    // How long the utility may write nothing before it is stopped as hung.
    static constexpr std::chrono::milliseconds defaultSilenceLimit{90'000};
    // How often, and for how long at most, the boot loader is looked for after the restart request.
    static constexpr std::chrono::milliseconds bootloaderPollInterval{100};
    static constexpr std::chrono::milliseconds bootloaderWaitLimit{10'000};

    // What an attempt uses of the outside world.
    struct Services
    {
        std::shared_ptr<state::Console> console;
        std::shared_ptr<UsbLibrary> usb;
        std::shared_ptr<FileDownloader> downloader;
        std::shared_ptr<ProcessRunner> runner;
        std::shared_ptr<HostSystem> host;
        std::shared_ptr<Delays> delays;
        std::shared_ptr<TempDirectory> temp;
        std::shared_ptr<FileRemover> remover;
        std::shared_ptr<DeviceLocks> locks;
    };
    static Services servicesOf(state::Scope &scope);

    explicit UpdateNotifier(Services services, std::chrono::milliseconds silenceLimit = defaultSilenceLimit);
    ~UpdateNotifier() override;

    const UpdateStatusPtr &state() const { return m_state.value(); }
    bool isUpdating() const { return m_updating; }
    // The running attempt has started the utility: the device may be partly written from now on.
    bool isFlashing() const { return m_flashing; }
    // The latest attempt's device on USB and its checked firmware, once it has got that far.
    const QString &usbPath() const { return m_usbPath; }
    const std::optional<FirmwareFile> &firmware() const { return m_firmware; }
    // The first line of the utility's last run ("dfu-util 0.11"), empty until it has run.
    const QString &utilityVersion() const { return m_utilityVersion; }

    // One attempt, from the download to the final status. No port: the device is in its boot
    // loader already.
    QCoro::Task<> updateZarvoDevice(SerialPortPtr port);
    QCoro::Task<> updateZarvoDevice(std::nullptr_t) { return updateZarvoDevice(SerialPortPtr()); }
    QCoro::Task<> update(UpdateTarget target);

    // Publishes the cleared status at once.
    void resetErrors();
    // Publishes that no Zarvo is there to update: a search found none.
    void reportNoDevice();

    // Stops the running attempt: its download is broken off, its wait cut short, its utility
    // stopped (asked to end, then ended by force); the firmware file goes as on every end.
    // Completes once the attempt has ended, at once when none runs.
    QCoro::Task<> stop();

    // Asks a Zarvo to restart into its boot loader; any other port is left alone. Throws
    // SerialPortError.
    bool prepareDevice(const SerialPortPtr &port);

signals:
    void stateChanged();
    void updatingChanged();
    void flashingChanged();

private:
    struct Attempt;
    // How the utility's run ended, once its output has.
    struct UtilityRun
    {
        ProcessExit exit;
        bool silenced = false; // it wrote nothing for the silence limit and was stopped
        QString silenceCause;
    };

    // The steps of an attempt. Each throws the failure that ends it; runAttempt publishes the end.
    QCoro::Task<> runAttempt(Attempt &attempt);
    // Where the device sits on USB: the serial port's device, or the boot loader to update.
    QString locate(const Attempt &attempt);
    // Holds the device for this attempt, or ends it when another updater holds it.
    void lockDevice(Attempt &attempt);
    // The checked firmware file's path.
    QCoro::Task<QString> getLatestFirmware(Attempt &attempt);
    // Waits for the boot loader, flashes the file and judges the utility's run.
    QCoro::Task<> installFirmware(Attempt &attempt);
    QCoro::Task<> awaitBootloader(Attempt &attempt);
    // Runs the utility and publishes a status per line of its standard output; its standard error
    // goes to the console. Both are read into `output`.
    QCoro::Task<UtilityRun> executeDfuUtil(Attempt &attempt, QString suffix, UtilityOutput &output);
    void throwIfStopped(const Attempt &attempt) const;

    void publish(UpdateStatusPtr status);
    void publishStage(const QString &stage);
    void setUpdating(bool updating);
    void setFlashing(bool flashing);

    Services m_services;
    state::StateCell<UpdateStatusPtr> m_state;
    bool m_updating = false;
    bool m_flashing = false;
    std::shared_ptr<Cancellation> m_cancellation; // the running attempt's, if any
    QString m_utilityVersion;
    QString m_usbPath;
    std::optional<FirmwareFile> m_firmware;
    std::chrono::milliseconds m_silenceLimit;
};

extern const state::Provider<UpdateNotifier> updateProvider;
