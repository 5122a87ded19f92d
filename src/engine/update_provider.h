#pragma once

#include "device/serial_port.h"
#include "engine/firmware_source.h"
#include "engine/update_target.h"
#include "models/update_status.h"
#include "platform/process_runner.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QCoroTask>
#include <QObject>

#include <QStringList>

#include <chrono>
#include <cstddef>
#include <memory>

struct AttemptFailure;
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

// Drives update attempts and is the only writer of the update status.
//
// An attempt checks first what it can without touching the Zarvo: where it sits on USB, that
// dfu-util is there, and the firmware (downloaded and checked, or the caller's held file). Only
// then does it lock the Zarvo against other updaters and ask it to restart into its boot loader,
// wait for the boot loader to come up where the Zarvo sat (or, where the system could not tell,
// for the one boot loader that was not there before), and pin the utility to it, so that no other
// device in DFU mode is ever flashed.
//
// One attempt at a time: a second one asked for while one runs is refused with a console line. An
// attempt that begins while the status still holds an earlier error (the user left the error view
// with "Go back") begins from a cleared status whose `retried` is true, like "Try again". Every
// failure ends in one error status with its kind, code and cause (the utility's own words, or the
// library's or system's message); its steps throw, the attempt publishes the end once.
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
    // The latest attempt's Zarvo is in its boot loader, or was asked to restart into it: what is
    // left to do when it stops there is a flash.
    bool inBootloader() const { return m_inBootloader; }
    // The latest attempt's device on USB and its checked firmware, once it has got that far.
    const QString &usbPath() const { return m_usbPath; }
    const std::optional<FirmwareFile> &firmware() const { return m_firmware; }
    // The first line of the utility's last run ("dfu-util 0.11"), empty until it has run.
    const QString &utilityVersion() const { return m_utilityVersion; }

    // One attempt, from the download to the final status. No port: the device is in its boot
    // loader already.
    QCoro::Task<> updateZarvoDevice(SerialPortPtr port);
    QCoro::Task<> updateZarvoDevice(std::nullptr_t) { return updateZarvoDevice(SerialPortPtr()); }
    // One attempt at `target`; `stop`, when given and cancelled, stops it as stop() does.
    QCoro::Task<> update(UpdateTarget target, std::shared_ptr<const Cancellation> stop = {});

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

    // The steps of an attempt, in their order. Each throws the failure that ends it; runAttempt
    // publishes the end.
    QCoro::Task<> runAttempt(Attempt &attempt);
    void begin();
    void locate(Attempt &attempt);
    void findUtility(Attempt &attempt);
    QCoro::Task<> getLatestFirmware(Attempt &attempt);
    void lockDevice(Attempt &attempt, const QString &device);
    void requestRestart(Attempt &attempt);
    QCoro::Task<> installFirmware(Attempt &attempt);
    QCoro::Task<> awaitBootloader(Attempt &attempt);
    QCoro::Task<UtilityRun> executeDfuUtil(Attempt &attempt, UtilityOutput &output);
    void judge(const UtilityOutput &output, const UtilityRun &run);
    void publishFailure(const Attempt &attempt, const AttemptFailure &failure);

    // What the steps share.
    QString pathOfRunningZarvo(const QString &path);
    QStringList bootloaderPaths();
    QString theOneBootloader();
    void checkBootloaderAt(const QString &path);
    [[noreturn]] void fail(ErrorType kind, const QString &cause) const;
    void throwIfStopped(const Attempt &attempt) const;

    void publish(UpdateStatusPtr status);
    void publishStage(const QString &stage);
    void setUpdating(bool updating);
    void setFlashing(bool flashing);

    Services m_services;
    state::StateCell<UpdateStatusPtr> m_state;
    bool m_updating = false;
    bool m_flashing = false;
    bool m_inBootloader = false;
    std::shared_ptr<Cancellation> m_cancellation; // the running attempt's, if any
    QString m_utilityVersion;
    QString m_usbPath;
    std::optional<FirmwareFile> m_firmware;
    std::chrono::milliseconds m_silenceLimit;
};

extern const state::Provider<UpdateNotifier> updateProvider;
