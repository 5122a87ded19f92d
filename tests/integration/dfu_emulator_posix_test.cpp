// Risk: the emulated boot loader that the integration tests flash through Debian's real dfu-util
// answers otherwise than a real STM32 boot loader does, so that those tests pass on output, exit
// codes or flash contents that no device would give; or dfu-util and the engine in the test
// process see different buses. Every run here is compared with what dfu-util 0.11 printed
// against a real-protocol device (fixtures/dfu-util-output/, stdout and stderr in `cat -A` form).
#include "device/usb_devices.h"
#include "support/case_table.h"
#include "support/dfu_emulator.h"
#include "support/dfu_util_references.h"
#include "support/emulated_usb_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using case_table::PrintTo;
using Fault = EmulatedDevice::Fault;

const QString dfuUtil = QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux");
constexpr int generousWait = 30000;

// --- Images -------------------------------------------------------------------------------------

// 64 KiB of firmware: a Cortex-M vector table's stack pointer and reset handler, then bytes that
// differ from block to block, so that a block written to the wrong place shows.
QByteArray firmware()
{
    QByteArray image(64 * 1024, '\0');
    std::minstd_rand random(7);
    for (char &byte : image)
        byte = char(random());
    const uint32_t words[] = {0x20008000, 0x08000151};
    for (int i = 0; i < 8; ++i)
        image[i] = char(words[i / 4] >> (8 * (i % 4)));
    return image;
}

// The DFU suffix's CRC: reflected 0xEDB88320, from 0xFFFFFFFF, no final inversion.
uint32_t suffixCrc(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return crc;
}

void appendLittleEndian(QByteArray &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char(value >> (8 * i)));
}

QByteArray withSuffix(QByteArray body, uint16_t vendor, uint16_t product, uint16_t bcdDfu = 0x0100)
{
    appendLittleEndian(body, 0xFFFF, 2); // bcdDevice
    appendLittleEndian(body, product, 2);
    appendLittleEndian(body, vendor, 2);
    appendLittleEndian(body, bcdDfu, 2);
    body.append("UFD\x10", 4);
    appendLittleEndian(body, suffixCrc(body), 4);
    return body;
}

// A DfuSe container as dfuse-pack makes it: one target for alternate setting 0, one element at
// 0x08000000.
QByteArray dfuseContainer(const QByteArray &image)
{
    QByteArray target("Target\0", 7);
    appendLittleEndian(target, 0, 4);          // not named
    target.append(QByteArray(255, '\0'));      // the name
    appendLittleEndian(target, uint32_t(8 + image.size()), 4);
    appendLittleEndian(target, 1, 4);          // elements
    appendLittleEndian(target, 0x08000000, 4);
    appendLittleEndian(target, uint32_t(image.size()), 4);
    target.append(image);
    QByteArray file("DfuSe\x01", 6);
    appendLittleEndian(file, uint32_t(11 + target.size()), 4);
    file.append(char(1)); // targets
    return withSuffix(file + target, 0x0483, 0xDF11, 0x011A);
}

enum class Image { suffixed, raw, otherId, container, tooLarge };

QByteArray fileOf(Image image)
{
    switch (image) {
    case Image::suffixed:
        return withSuffix(firmware(), 0x0483, 0xDF11);
    case Image::raw:
        return firmware();
    case Image::otherId:
        return withSuffix(firmware(), 0x1234, 0x5678);
    case Image::container:
        return dfuseContainer(firmware());
    case Image::tooLarge:
        return QByteArray(1024 * 1024 + 8, '\x5A');
    }
    return {};
}

// --- Runs and references ------------------------------------------------------------------------

using dfu_util_references::Output;
using dfu_util_references::reference;

Output run(const QStringList &arguments)
{
    QProcess process;
    process.start(dfuUtil, arguments);
    const bool finished = process.waitForFinished(generousWait);
    EXPECT_TRUE(finished) << "dfu-util still runs";
    if (!finished)
        process.kill();
    process.waitForFinished();
    return {process.readAllStandardOutput(), process.readAllStandardError(),
            process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
}

QStringList updateArguments(const QString &file, const QStringList &more = {})
{
    return QStringList{"-d", "0x16D0:0x0CC4,0x0483:0xdf11", "-a", "0", "-s", "0x08000000:leave", "-D", file} + more;
}

// dfu-util reprints a progress bar whose cells have not moved when the wall clock's second has
// turned since the last print, so that a run straddling a second shows an extra frame (the
// references' slow run has one at 15 %). Such frames are left out on both sides; the text after
// one (" failed!") stays.
QByteArray withoutRepeatedFrames(const QByteArray &out)
{
    const QList<QByteArray> pieces = out.split('\r');
    QByteArray kept = pieces.first();
    QByteArray lastBar;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray &piece = pieces[i];
        const qsizetype barEnd = piece.indexOf(']'), frameEnd = piece.indexOf(" bytes");
        const QByteArray bar = piece.left(barEnd + 1);
        if (barEnd >= 0 && frameEnd > barEnd && bar == lastBar) {
            kept += piece.mid(frameEnd + 6);
            continue;
        }
        lastBar = bar;
        kept += '\r' + piece;
    }
    return kept;
}

// glibc's warnx() names the program as it was started: the staged copy is dfu-util-linux.
QByteArray asStaged(const QByteArray &referenceErr)
{
    QByteArray err;
    for (const QByteArray &line : referenceErr.split('\n'))
        err += (line.startsWith("dfu-util: ") ? "dfu-util-linux: " + line.mid(10) : line) + '\n';
    err.chop(1);
    return err;
}

bool receivedAny(const QStringList &requests, const QString &kind)
{
    return std::any_of(requests.begin(), requests.end(), [&](const QString &line) { return line.startsWith(kind); });
}

bool erasedOrWritten(const QStringList &requests)
{
    return receivedAny(requests, "DNLOAD erase") || receivedAny(requests, "DNLOAD write");
}

// --- The references, replayed -------------------------------------------------------------------

EmulatedDevice bootloader()
{
    return EmulatedDevice::stm32Bootloader("stm");
}

EmulatedDevice answeringLeave()
{
    EmulatedDevice device = bootloader();
    device.leaveAnswered = true;
    return device;
}

// Short delays: the poll timeouts and the busy answers in between are what matter, not the time.
EmulatedDevice slow()
{
    EmulatedDevice device = bootloader();
    device.blockDelayMs = 3;
    device.eraseDelayMs = 9;
    return device;
}

enum class Command { update, list, plainDownload };
enum class Outcome {
    flashed,     // the flash holds the image, written when the device left or manifested
    interrupted, // erased or written, then stopped: no flash written, not left
    untouched,   // never erased nor written
};

struct Scenario
{
    const char *name; // the reference's
    EmulatedDevice device;
    Image image;
    Command command;
    Outcome outcome;
};

const Scenario scenarios[] = {
    {"good-64k-suffix", bootloader(), Image::suffixed, Command::update, Outcome::flashed},
    {"good-64k-raw", bootloader(), Image::raw, Command::update, Outcome::flashed},
    {"leave-answered", answeringLeave(), Image::suffixed, Command::update, Outcome::flashed},
    {"slow-100ms", slow(), Image::suffixed, Command::update, Outcome::flashed},
    {"errWRITE-block5", bootloader().withFault(Fault::writeRefused, 5), Image::suffixed, Command::update, Outcome::interrupted},
    {"errVERIFY-block5", bootloader().withFault(Fault::verifyFails, 5), Image::suffixed, Command::update, Outcome::interrupted},
    {"errERASE-erase2", bootloader().withFault(Fault::eraseFails, 2), Image::suffixed, Command::update, Outcome::interrupted},
    {"unplug-block5", bootloader().withFault(Fault::goneAtBlock, 5), Image::suffixed, Command::update, Outcome::interrupted},
    {"unplug-erase2", bootloader().withFault(Fault::goneAtErase, 2), Image::suffixed, Command::update, Outcome::interrupted},
    // dfu-util gives up after its own timeout of 5 s.
    {"hang-block5", bootloader().withFault(Fault::hangAtBlock, 5), Image::suffixed, Command::update, Outcome::interrupted},
    {"no-permission", bootloader().withFault(Fault::openRefused), Image::suffixed, Command::update, Outcome::untouched},
    {"other-file-id", bootloader(), Image::otherId, Command::update, Outcome::untouched},
    {"dfuse-container", bootloader(), Image::container, Command::update, Outcome::untouched},
    {"too-large", bootloader(), Image::tooLarge, Command::update, Outcome::untouched},
    {"list", bootloader(), Image::raw, Command::list, Outcome::untouched},
    {"plain-dfu11", EmulatedDevice::plainDfu("dfu11"), Image::raw, Command::plainDownload, Outcome::flashed},
};

class ReferenceRun : public ::testing::TestWithParam<Scenario>
{
protected:
    DfuEmulator emulator;
    QTemporaryDir files;
};

TEST_P(ReferenceRun, PrintsWhatTheRealDeviceMadeItPrintAndFlashesAsItSays)
{
    const Scenario &scenario = GetParam();
    ASSERT_TRUE(files.isValid());
    emulator.plug(scenario.device);
    const QString file = files.filePath("image");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fileOf(scenario.image));
    }

    const QStringList arguments = scenario.command == Command::list            ? QStringList{"-l"}
                                  : scenario.command == Command::plainDownload ? QStringList{"-a", "0", "-D", file}
                                                                               : updateArguments(file);
    const Output output = run(arguments);
    const Output expected = reference(QString::fromLatin1(scenario.name));

    EXPECT_EQ(output.exitCode, expected.exitCode);
    EXPECT_EQ(withoutRepeatedFrames(output.out).toStdString(), withoutRepeatedFrames(expected.out).toStdString());
    EXPECT_EQ(output.err.toStdString(), asStaged(expected.err).toStdString());

    const QStringList requests = emulator.requests(scenario.device.name);
    switch (scenario.outcome) {
    case Outcome::flashed:
        EXPECT_TRUE(emulator.flash(scenario.device.name) == firmware()) << "the flash is not the image";
        break;
    case Outcome::interrupted:
        EXPECT_TRUE(erasedOrWritten(requests));
        EXPECT_FALSE(emulator.left(scenario.device.name));
        EXPECT_TRUE(emulator.flash(scenario.device.name).isEmpty());
        break;
    case Outcome::untouched:
        EXPECT_FALSE(erasedOrWritten(requests)) << requests.join('\n').toStdString();
        EXPECT_TRUE(emulator.flash(scenario.device.name).isEmpty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(References, ReferenceRun, ::testing::ValuesIn(scenarios), [](const auto &info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// --- Which device is flashed --------------------------------------------------------------------

EmulatedDevice bootloaderAt(std::string name, std::vector<uint8_t> ports, uint8_t address, std::string serial)
{
    EmulatedDevice device = answeringLeave().at(1, std::move(ports), address);
    device.name = std::move(name);
    device.serial = std::move(serial);
    return device;
}

struct BusCase
{
    const char *name;
    std::vector<EmulatedDevice> devices;
    QStringList moreArguments;
    int exitCode;
    QByteArray errLine; // empty: nothing on standard error
    const char *flashed; // the device that holds the image afterwards, if any
};

const BusCase busCases[] = {
    {"PathNamesTheFirst",
     {bootloaderAt("first", {1}, 5, "3360376A3137"), bootloaderAt("second", {2, 4}, 9, "206A36705430")},
     {"-p", "1-1"}, 0, "", "first"},
    {"PathNamesOneBehindAHub",
     {bootloaderAt("first", {1}, 5, "3360376A3137"), bootloaderAt("second", {2, 4}, 9, "206A36705430")},
     {"-p", "1-2.4"}, 0, "", "second"},
    {"TwoBootloadersWithoutAPath",
     {bootloaderAt("first", {1}, 5, "3360376A3137"), bootloaderAt("second", {2, 4}, 9, "206A36705430")},
     {}, 74,
     "dfu-util-linux: More than one DFU capable USB device found! Try `--list' and specify the serial number or "
     "disconnect all but one device",
     nullptr},
    {"AZarvoRunningItsFirmwareIsNoDfuDevice", {EmulatedDevice::zarvoFirmware("zarvo")}, {}, 74,
     "dfu-util-linux: No DFU capable USB device available", nullptr},
};

class WhichDevice : public ::testing::TestWithParam<BusCase>
{
protected:
    DfuEmulator emulator;
    QTemporaryDir files;
};

TEST_P(WhichDevice, OnlyTheChosenDeviceIsErasedOrWritten)
{
    const BusCase &bus = GetParam();
    for (const EmulatedDevice &device : bus.devices)
        emulator.plug(device);
    const QString file = files.filePath("image.dfu");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fileOf(Image::suffixed));
    }

    const Output output = run(updateArguments(file, bus.moreArguments));

    EXPECT_EQ(output.exitCode, bus.exitCode) << output.err.toStdString();
    if (bus.errLine.isEmpty())
        EXPECT_EQ(output.err.toStdString(), "");
    else
        EXPECT_TRUE(output.err.split('\n').contains(bus.errLine)) << output.err.toStdString();
    for (const EmulatedDevice &device : bus.devices) {
        SCOPED_TRACE(device.name);
        if (bus.flashed && device.name == bus.flashed) {
            EXPECT_TRUE(emulator.flash(device.name) == firmware());
            EXPECT_TRUE(emulator.left(device.name));
        } else {
            EXPECT_FALSE(erasedOrWritten(emulator.requests(device.name)));
            EXPECT_TRUE(emulator.flash(device.name).isEmpty());
        }
    }
    // The path filter comes before anything else: a device elsewhere is not even opened.
    if (bus.moreArguments.contains("-p")) {
        for (const EmulatedDevice &device : bus.devices) {
            if (device.name != bus.flashed)
                EXPECT_TRUE(emulator.requests(device.name).isEmpty()) << device.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, WhichDevice, ::testing::ValuesIn(busCases), case_table::ByName());

// --- While a run goes on ------------------------------------------------------------------------

class RunningDfuUtil : public ::testing::Test
{
protected:
    void start(const EmulatedDevice &device)
    {
        emulator.plug(device);
        ASSERT_TRUE(files.isValid());
        const QString file = files.filePath("image.dfu");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fileOf(Image::suffixed));
        out.close();
        process.start(dfuUtil, updateArguments(file));
        ASSERT_TRUE(process.waitForStarted());
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    DfuEmulator emulator;
    QTemporaryDir files;
    QProcess process;
};

// dfu-util has no limit on a device that stays busy: it polls until something stops it.
TEST_F(RunningDfuUtil, ABusyDeviceKeepsDfuUtilPollingUntilItIsKilled)
{
    start(bootloader().withFault(Fault::busy));

    EXPECT_FALSE(process.waitForFinished(3000));
    EXPECT_EQ(process.state(), QProcess::Running);
    const QStringList requests = emulator.requests("stm");
    const qsizetype lastDownload = requests.lastIndexOf(QRegularExpression("DNLOAD .*"));
    ASSERT_GE(lastDownload, 0);
    EXPECT_GE(requests.mid(lastDownload).count("GETSTATUS"), 10) << requests.join('\n').toStdString();

    process.kill();
    EXPECT_TRUE(process.waitForFinished());
    EXPECT_FALSE(emulator.left("stm"));
}

TEST_F(RunningDfuUtil, ADeviceUnpluggedByTheTestFailsTheRun)
{
    EmulatedDevice device = bootloader();
    device.blockDelayMs = 20;
    start(device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivedAny(emulator.requests("stm"), "DNLOAD write"); }, generousWait));

    emulator.unplug("stm");

    ASSERT_TRUE(process.waitForFinished(generousWait));
    EXPECT_EQ(process.exitCode(), 74);
    EXPECT_TRUE(process.readAllStandardError().contains("dfu-util-linux: Error during "));
    EXPECT_FALSE(emulator.left("stm"));
    EXPECT_TRUE(emulator.flash("stm").isEmpty());
}

// --- The engine's own view of the bus -----------------------------------------------------------

TEST(EmulatedUsbLibrary, TheEngineSeesTheBusThatDfuUtilSees)
{
    DfuEmulator emulator;
    EmulatedDevice bootloader = EmulatedDevice::stm32Bootloader("stm").at(1, {2, 4}, 9);
    emulator.plug(bootloader);
    emulator.plug(EmulatedDevice::zarvoFirmware("zarvo").at(1, {3}, 4));
    EmulatedUsbLibrary library(emulator);
    ASSERT_EQ(library.init(), LIBUSB_SUCCESS);

    const QList<UsbDevice> devices = listUsbDevices(library);
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].identifier, "9");
    EXPECT_EQ(devices[0].vendorId, 0x0483);
    EXPECT_EQ(devices[0].productId, 0xDF11);
    EXPECT_TRUE(isBootloader(devices[0]));
    EXPECT_EQ(devices[1].vendorId, 0x16D0);
    EXPECT_EQ(devices[1].productId, 0x0CC4);

    EXPECT_EQ(devices[0].path, "1-2.4");
    const Output listed = run({"-l"});
    EXPECT_TRUE(listed.out.contains("devnum=9, cfg=1, intf=0, path=\"1-2.4\", alt=0")) << listed.out.toStdString();

    EXPECT_EQ(openBootloaderAt(library, "1-2.4"), LIBUSB_SUCCESS);
    EXPECT_EQ(openBootloaderAt(library, "1-2"), std::nullopt);
    emulator.plug(bootloader.withFault(Fault::openRefused));
    EXPECT_EQ(openBootloaderAt(library, "1-2.4"), LIBUSB_ERROR_ACCESS);
    emulator.unplug("stm");
    EXPECT_EQ(openBootloaderAt(library, "1-2.4"), std::nullopt);
    EXPECT_EQ(listUsbDevices(library).size(), 1);

    EXPECT_EQ(library.liveLists(), 0);
    EXPECT_EQ(library.liveHandles(), 0);
    library.exit();
}

} // namespace
