// Risk: a run over many Zarvos that flashes one twice or another not at all, downloads the
// firmware for each, stops at the first failure, counts or records an outcome wrongly, ends with
// the wrong exit code, updates again a Zarvo that it has just updated (the station seeing it come
// back with its new firmware), or touches a Zarvo with a firmware file that it then refuses. Over
// the real engine and fakes of the devices and the update's services.
#include "cli/commands.h"
#include "cli/console_log.h"
#include "cli/exit_codes.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/test_scope.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>


namespace {

using case_table::PrintTo;

// Zarvos on USB bus 1, each at a port of its own ("1-2", "1-3", ...), that answer the 1200-baud
// request as the real one does: the boot loader comes up at the same place.
class Bench
{
public:
    struct Zarvo
    {
        QByteArray portName; // empty: plugged in already waiting in its boot loader
        QByteArray serial;
        uint8_t usbPort = 2;
        bool restarts = true;    // false: its boot loader never comes up
        bool inBootloader = false;
    };

    Bench(FakeSerialLibrary &serial, FakeUsbLibrary &usb)
        : m_serial(serial)
        , m_usb(usb)
    {
        m_serial.onSetConfig([this](const QString &port, const FakeSerialLibrary::Settings &settings) {
            for (Zarvo &zarvo : m_zarvos) {
                if (settings.baudrate == 1200 && port == zarvo.portName && zarvo.restarts)
                    zarvo.inBootloader = true;
            }
            apply();
        });
    }

    void plug(std::vector<Zarvo> zarvos)
    {
        m_zarvos = std::move(zarvos);
        for (Zarvo &zarvo : m_zarvos)
            zarvo.inBootloader = zarvo.inBootloader || zarvo.portName.isEmpty();
        apply();
    }

private:
    // Serial ports stay listed after the restart, as the fakes of one Zarvo keep them.
    void apply()
    {
        std::vector<FakeSerialLibrary::Port> ports;
        std::vector<FakeUsbLibrary::Device> devices;
        for (const Zarvo &zarvo : m_zarvos) {
            const uint8_t address = uint8_t(10 + zarvo.usbPort);
            if (!zarvo.portName.isEmpty()) {
                FakeSerialLibrary::Port port = FakeSerialLibrary::zarvo(zarvo.portName, zarvo.serial);
                port.usbBusAddress = std::pair{1, int(address)};
                ports.push_back(port);
            }
            FakeUsbLibrary::Device device =
                zarvo.inBootloader ? FakeUsbLibrary::bootloader(uint8_t(address + 50)) : FakeUsbLibrary::Device{address, 0x16D0, 0x0CC4};
            device.bus = 1;
            device.ports = {zarvo.usbPort};
            devices.push_back(device);
        }
        m_serial.setPorts(ports);
        m_usb.setDevices(devices);
    }

    FakeSerialLibrary &m_serial;
    FakeUsbLibrary &m_usb;
    std::vector<Zarvo> m_zarvos;
};

const fake::Script flashing{{"Opening DFU capable USB device...\n", "\rDownload\t[=========================] 100%        10240 bytes",
                             "\nDownload done.\n"}};

// One run of a command over the fakes, its output captured, its record in a real file.
class ManyRun
{
public:
    ManyRun()
    {
        serial = FakeSerialLibrary::installIn(scope);
        platform.runner->script = flashing;
        platform.usb->setDevices({});
        platform.installIn(scope);
        cli::installConsoleLog(scope, std::make_shared<cli::ConsoleLog>());
    }

    int run(cli::Invocation invocation)
    {
        invocation.reportFile = reportPath();
        return QCoro::waitFor(cli::runCommand(scope, invocation, io, interruption));
    }

    QString reportPath() const { return m_folder.filePath("report.jsonl"); }
    QList<QJsonObject> report() const
    {
        QFile file(reportPath());
        QList<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }
    // Where dfu-util ran, in order: the -p of each start.
    QStringList flashedPaths() const
    {
        static const QRegularExpression pinned(QStringLiteral(" -p (\\S+) "));
        QStringList paths;
        for (const QString &event : *platform.events) {
            if (event.startsWith("start "))
                paths.append(pinned.match(event).captured(1));
        }
        return paths;
    }
    qsizetype downloads() const { return platform.events->filter(QRegularExpression("^download ")).size(); }
    QString out() { return (m_out.flush(), m_outText); }
    QString err() { return (m_err.flush(), m_errText); }

    TestScope scope;
    fake::Platform platform;
    std::shared_ptr<FakeSerialLibrary> serial;
    std::shared_ptr<cli::Interruption> interruption = std::make_shared<cli::Interruption>();

private:
    QTemporaryDir m_folder;
    QString m_outText;
    QString m_errText;
    QTextStream m_out{&m_outText};
    QTextStream m_err{&m_errText};

public:
    cli::Io io{m_out, m_err, false, false, [] { return std::optional<QString>(); }};
};

cli::Invocation invocationOf(cli::Command command, bool json = false)
{
    cli::Invocation invocation;
    invocation.command = command;
    invocation.all = command == cli::Command::update;
    invocation.yes = true;
    invocation.json = json;
    return invocation;
}

const QString firmwareSha256 = QString::fromLatin1(QCryptographicHash::hash(fake::firmwareImage(), QCryptographicHash::Sha256).toHex());

struct AllCase
{
    const char *name;
    std::vector<Bench::Zarvo> zarvos;
    QString goneOnOpen; // this port vanishes before its restart request
    int exitCode;
    QStringList flashed;  // the USB paths dfu-util was pinned to, in order
    QStringList outcomes; // of the record's lines, in order
    QString summary;
};

class UpdateAll : public testing::TestWithParam<AllCase>
{
};

TEST_P(UpdateAll, UpdatesEachZarvoOnceWithOneDownload)
{
    const AllCase &c = GetParam();
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug(c.zarvos);
    if (!c.goneOnOpen.isEmpty())
        run.serial->failOn("sp_open", {SP_ERR_FAIL, ENODEV, "No such device"}, c.goneOnOpen);

    EXPECT_EQ(run.run(invocationOf(cli::Command::update)), c.exitCode) << run.err().toStdString();

    EXPECT_EQ(run.flashedPaths(), c.flashed);
    EXPECT_EQ(run.downloads(), c.zarvos.empty() ? 0 : 1);
    QStringList outcomes;
    for (const QJsonObject &line : run.report()) {
        outcomes.append(line.value("outcome").toString());
        EXPECT_EQ(line.value("firmware").toObject().value("sha256").toString(), firmwareSha256);
        EXPECT_EQ(line.value("firmware").toObject().value("size").toInt(), fake::firmwareImage().size());
        EXPECT_EQ(line.value("cause").isNull(), line.value("outcome") == "updated") << line.value("cause").toString().toStdString();
    }
    EXPECT_EQ(outcomes, c.outcomes);
    if (c.zarvos.empty())
        EXPECT_TRUE(run.err().contains("No Zarvo found.")) << run.err().toStdString();
    else
        EXPECT_TRUE(run.out().endsWith(c.summary)) << run.out().toStdString();
    // The held file goes when the run ends.
    if (!c.zarvos.empty())
        EXPECT_EQ(run.platform.events->mid(run.platform.events->size() - 2),
                  (QStringList{"remove /fake-tmp/zarvo-1/Zarvo.dfu", "remove directory /fake-tmp/zarvo-1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Benches, UpdateAll,
    testing::Values(
        AllCase{"TwoZarvos",
                {{"/dev/ttyACM0", "ZV0001", 2}, {"/dev/ttyACM1", "ZV0002", 3}},
                {},
                cli::ExitCode::done,
                {"1-2", "1-3"},
                {"updated", "updated"},
                "2 updated, 0 failed\n"},
        // A failure does not stop the others.
        AllCase{"ThreeOneWithoutBootLoaderOneUnplugged",
                {{"/dev/ttyACM0", "ZV0001", 2, false}, {"/dev/ttyACM1", "ZV0002", 3}, {"/dev/ttyACM2", "ZV0003", 4}},
                "/dev/ttyACM2",
                cli::ExitCode::updateFailed,
                {"1-3"},
                {"failed", "updated", "failed"},
                "1 updated, 2 failed\n"},
        AllCase{"OneAlreadyInItsBootLoader",
                {{"/dev/ttyACM0", "ZV0001", 2}, {"", "", 5}},
                {},
                cli::ExitCode::done,
                {"1-2", "1-5"},
                {"updated", "updated"},
                "2 updated, 0 failed\n"},
        AllCase{"None", {}, {}, cli::ExitCode::noDevice, {}, {}, ""}),
    case_table::ByName());

// With --json every event names its Zarvo, and a summary ends the stream.
TEST(UpdateAll, JsonEventsNameTheirZarvo)
{
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({{"/dev/ttyACM0", "ZV0001", 2}, {"", "", 5}});

    EXPECT_EQ(run.run(invocationOf(cli::Command::update, true)), cli::ExitCode::done);

    QList<QJsonObject> events;
    for (const QString &line : run.out().split('\n', Qt::SkipEmptyParts))
        events.append(QJsonDocument::fromJson(line.toUtf8()).object());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.takeLast(), (QJsonObject{{"event", "summary"}, {"updated", 2}, {"failed", 0}}));
    QStringList devices;
    for (const QJsonObject &event : events) {
        ASSERT_TRUE(event.contains("port") && event.contains("path") && event.contains("serial"))
            << QJsonDocument(event).toJson().toStdString();
        const QString device = event.value("port").toString() + "@" + event.value("path").toString() + "#" + event.value("serial").toString();
        if (devices.isEmpty() || devices.last() != device)
            devices.append(device);
    }
    EXPECT_EQ(devices, (QStringList{"/dev/ttyACM0@1-2#ZV0001", "@1-5#"}));
    EXPECT_EQ(std::count_if(events.cbegin(), events.cend(), [](const QJsonObject &event) { return event.value("event") == "result"; }),
              2);
}

// What the bench holds at the station's first look and at each look after its wait; Ctrl-C after
// the last.
void plugAtEachLook(ManyRun &run, Bench &bench, std::vector<std::vector<Bench::Zarvo>> polls)
{
    bench.plug(polls.front());
    run.platform.delays->onWait = [&run, &bench, polls, poll = std::size_t(0)]() mutable {
        if (run.platform.events->last() != "wait 500 ms")
            return;
        if (++poll < polls.size())
            bench.plug(polls.at(poll));
        else
            run.interruption->cancel();
    };
}

// The station: a Zarvo updated as it is plugged in, the same one again skipped wherever it is
// plugged, one in its boot loader updated and then known by the serial number it comes back with.
TEST(Station, UpdatesEachNewZarvoOnceUntilInterrupted)
{
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    const std::vector<std::vector<Bench::Zarvo>> polls{
        {{"/dev/ttyACM0", "ZV0001", 2}},
        {{"", "", 2}}, // its boot loader not gone yet
        {},
        {{"/dev/ttyACM0", "ZV0001", 3}}, // plugged into another USB port
        {{"", "", 4}},                   // a Zarvo waiting in its boot loader
        {{"/dev/ttyACM1", "ZV0002", 4}}, // ...back with its new firmware
        {{"/dev/ttyACM1", "ZV0002", 2}}, // ...and plugged in elsewhere
    };
    plugAtEachLook(run, bench, polls);

    EXPECT_EQ(run.run(invocationOf(cli::Command::station)), cli::ExitCode::done) << run.err().toStdString();

    EXPECT_EQ(run.flashedPaths(), (QStringList{"1-2", "1-4"}));
    EXPECT_EQ(run.downloads(), 1);
    EXPECT_EQ(run.report().size(), 2);
    const QString out = run.out();
    EXPECT_TRUE(out.startsWith("Waiting for a Zarvo… (Ctrl-C ends)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("/dev/ttyACM0 (USB 1-3, serial ZV0001): updated already in this run; skipped\n"));
    EXPECT_TRUE(out.contains("/dev/ttyACM1 (USB 1-2, serial ZV0002): updated already in this run; skipped\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("1 updated, 0 failed, waiting for the next Zarvo…\n"));
    // Nothing tells a Zarvo swapped in there from the one updated in its boot loader: a line says so.
    EXPECT_TRUE(out.contains("/dev/ttyACM1 (USB 1-4, serial ZV0002): taken to be the Zarvo just updated here, not updated "
                             "again; if it is another one, update it with zarvo-cli update --port /dev/ttyACM1\n"))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith("2 updated, 0 failed\n")) << out.toStdString();
}

// A Zarvo that fails stays failed until it is unplugged; plugged in again, it is tried again. It is
// counted once, by how it ended last: updated, and the run ends well.
TEST(Station, TriesAFailedZarvoAgainOnlyOnceReplugged)
{
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    const std::vector<std::vector<Bench::Zarvo>> polls{
        {{"/dev/ttyACM0", "ZV0001", 2, false}}, {{"/dev/ttyACM0", "ZV0001", 2, false}}, {}, {{"/dev/ttyACM0", "ZV0001", 2}}};
    plugAtEachLook(run, bench, polls);

    EXPECT_EQ(run.run(invocationOf(cli::Command::station)), cli::ExitCode::done);

    EXPECT_EQ(run.flashedPaths(), QStringList{"1-2"});
    QStringList outcomes;
    for (const QJsonObject &line : run.report())
        outcomes.append(line.value("outcome").toString());
    EXPECT_EQ(outcomes, (QStringList{"failed", "updated"}));
    EXPECT_TRUE(run.out().endsWith("1 updated, 0 failed\n")) << run.out().toStdString();
}

// A look whose search failed is no look: the Zarvo updated before it, still plugged in, is neither
// taken for a new one (updated again) nor skipped with a line once the search works again.
TEST(Station, ASearchThatFailsForgetsNothing)
{
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({{"/dev/ttyACM0", "", 2}});
    run.platform.delays->onWait = [&run, &bench, looks = 0]() mutable {
        if (run.platform.events->last() != "wait 500 ms")
            return;
        if (++looks == 1)
            bench.plug({{"/dev/ttyACM0", "", 2}}); // back with its new firmware
        else if (looks == 2)
            run.serial->failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, EIO, "bus gone"}, {}, 1);
        else if (looks == 4)
            run.interruption->cancel();
    };

    EXPECT_EQ(run.run(invocationOf(cli::Command::station)), cli::ExitCode::done);

    EXPECT_EQ(run.flashedPaths(), QStringList{"1-2"});
    EXPECT_TRUE(run.err().contains("zarvo-cli: cannot list the serial ports: ")) << run.err().toStdString();
    const QString out = run.out();
    EXPECT_EQ(out.count("/dev/ttyACM0 (USB 1-2, serial (none)): "), 2) << out.toStdString(); // its result, and back once
    EXPECT_TRUE(out.endsWith("1 updated, 0 failed\n")) << out.toStdString();
}

// A refresh that fails is tried again an interval later, with one line each time, while the
// station goes on flashing the firmware it has: never a request at every look.
TEST(Station, AFailedRefreshIsTriedAgainAnIntervalLater)
{
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({});
    // Looks every 500 ms for 3.5 minutes of the fake clock, the server down after the first
    // download.
    run.platform.delays->onWait = [&run, looks = 0]() mutable {
        if (run.platform.events->last() != "wait 500 ms")
            return;
        if (++looks == 1)
            run.platform.downloader->status = DownloadStatus::networkError;
        else if (looks == 420)
            run.interruption->cancel();
    };
    cli::Invocation invocation = invocationOf(cli::Command::station, true);
    invocation.refreshMinutes = 1;

    EXPECT_EQ(run.run(invocation), cli::ExitCode::done) << run.err().toStdString();

    EXPECT_EQ(run.downloads(), 4); // at the start, then at 1, 2 and 3 minutes
    EXPECT_EQ(run.out().count(R"("event":"refresh-failed")"), 3) << run.out().toStdString();
}

// One update's line in the record: the device, the firmware that was flashed or none when it ended
// before it had one, the outcome with the error's kind and cause.
struct RecordCase
{
    const char *name;
    DownloadStatus download;
    int exitCode;
    QJsonObject expected; // the line without its time and seconds
};

class OneUpdateRecord : public testing::TestWithParam<RecordCase>
{
};

TEST_P(OneUpdateRecord, IsOneLineForTheZarvo)
{
    const RecordCase &c = GetParam();
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({{"/dev/ttyACM0", "ZV0001", 2}});
    run.platform.downloader->status = c.download;
    cli::Invocation invocation = invocationOf(cli::Command::update);
    invocation.all = false;

    EXPECT_EQ(run.run(invocation), c.exitCode);

    const QList<QJsonObject> lines = run.report();
    ASSERT_EQ(lines.size(), 1);
    QJsonObject line = lines.first();
    EXPECT_TRUE(QDateTime::fromString(line.take("time").toString(), Qt::ISODate).isValid());
    EXPECT_GE(line.take("seconds").toDouble(-1), 0.0);
    EXPECT_EQ(line, c.expected) << QJsonDocument(line).toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OneUpdateRecord,
    testing::Values(RecordCase{"Updated", DownloadStatus::complete, cli::ExitCode::done,
                               QJsonObject{{"port", "/dev/ttyACM0"}, {"path", "1-2"}, {"serial", "ZV0001"},
                                           {"firmware", QJsonObject{{"sha256", firmwareSha256}, {"size", fake::firmwareImage().size()}}},
                                           {"outcome", "updated"}, {"kind", QJsonValue()}, {"cause", QJsonValue()}}},
                    RecordCase{"NoInternet", DownloadStatus::networkError, cli::ExitCode::noInternet,
                               QJsonObject{{"port", "/dev/ttyACM0"}, {"path", "1-2"}, {"serial", "ZV0001"},
                                           {"firmware", QJsonValue()}, {"outcome", "failed"}, {"kind", "noInternet"},
                                           {"cause", "The server could not be reached"}}}),
    case_table::ByName());

// --firmware: the file's copy is checked before any Zarvo is asked to restart, and flashed as it was checked.
struct FileCase
{
    const char *name;
    QByteArray contents;
    int exitCode;
    QString stderrHas;
};

class FirmwareFileRun : public testing::TestWithParam<FileCase>
{
};

TEST_P(FirmwareFileRun, IsCheckedBeforeAnyZarvoIsTouched)
{
    const FileCase &c = GetParam();
    ManyRun run;
    QTemporaryDir temporary;
    run.platform.temp->directory = temporary.path();
    ASSERT_TRUE(QDir(temporary.path()).mkdir("zarvo-1"));
    const QString source = temporary.filePath("given.dfu");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.contents);
    file.close();
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({{"/dev/ttyACM0", "ZV0001", 2}, {"/dev/ttyACM1", "ZV0002", 3}});
    cli::Invocation invocation = invocationOf(cli::Command::update);
    invocation.firmwareFile = source;

    EXPECT_EQ(run.run(invocation), c.exitCode);

    EXPECT_TRUE(run.err().contains(c.stderrHas)) << run.err().toStdString();
    EXPECT_EQ(run.downloads(), 0);
    if (c.exitCode != cli::ExitCode::done) {
        EXPECT_EQ(run.serial->callsTo("sp_open"), QStringList());
        EXPECT_EQ(run.flashedPaths(), QStringList());
        return;
    }
    EXPECT_EQ(run.flashedPaths(), (QStringList{"1-2", "1-3"}));
    EXPECT_TRUE(run.platform.events->filter("start ").first().endsWith("-D " + temporary.filePath("zarvo-1/Zarvo.dfu")));
    EXPECT_EQ(run.report().first().value("firmware").toObject().value("sha256").toString(), firmwareSha256);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareFileRun,
    testing::Values(FileCase{"Good", fake::firmwareImage(), cli::ExitCode::done, ""},
                    FileCase{"NotFirmware", QByteArray("<html>Sign in to the network</html>"), cli::ExitCode::badFirmware,
                             "The firmware file cannot be flashed: "},
                    FileCase{"Empty", QByteArray(), cli::ExitCode::badFirmware, "The firmware file cannot be flashed: "}),
    case_table::ByName());

} // namespace

namespace {

// How a run over many Zarvos ends when something goes wrong around its Zarvos: what a script
// reading its output, and a person reading its words, are told.
struct RunEndCase
{
    const char *name;
    cli::Command command;
    bool json;
    std::vector<Bench::Zarvo> zarvos;
    std::function<void(ManyRun &, Bench &, cli::Invocation &)> arrange;
    int exitCode;
    QStringList outHas;
    QStringList errHas;
    QStringList flashed = {};
    bool needsDevFull = false;
};

class RunEnds : public testing::TestWithParam<RunEndCase>
{
};

TEST_P(RunEnds, SayWhatHappenedAndEndWithTheRightCode)
{
    const RunEndCase &c = GetParam();
    if (c.needsDevFull && !QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full on this system";
    ManyRun run;
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug(c.zarvos);
    cli::Invocation invocation = invocationOf(c.command, c.json);
    invocation.reportFile = run.reportPath();
    if (c.arrange)
        c.arrange(run, bench, invocation);

    EXPECT_EQ(QCoro::waitFor(cli::runCommand(run.scope, invocation, run.io, run.interruption)), c.exitCode)
        << run.err().toStdString();

    const QString out = run.out();
    const QString err = run.err();
    for (const QString &text : c.outHas)
        EXPECT_TRUE(out.contains(text)) << "no " << text.toStdString() << " in:\n" << out.toStdString();
    for (const QString &text : c.errHas)
        EXPECT_TRUE(err.contains(text)) << "no " << text.toStdString() << " in:\n" << err.toStdString();
    EXPECT_EQ(run.flashedPaths(), c.flashed);
    // With --json, every line is an event and the summary ends the stream.
    if (c.json) {
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &line : lines)
            EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("event"), "summary");
    }
}

// Ctrl-C at the first wait of the station, once a look has been made.
void interruptAtTheFirstWait(ManyRun &run, Bench &, cli::Invocation &)
{
    run.platform.delays->onWait = [&run] {
        if (run.platform.events->last() == "wait 500 ms")
            run.interruption->cancel();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunEnds,
    testing::Values(
        RunEndCase{"AllWithNoZarvoSaysSoInJson", cli::Command::update, true, {}, {}, cli::ExitCode::noDevice,
                   {R"("event":"error")", R"("kind":"noDevice")", R"({"event":"summary","failed":0,"updated":0})"},
                   {"No Zarvo found."}},
        RunEndCase{"AllWhoseDownloadFailsSaysSoInJson", cli::Command::update, true, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &run, Bench &, cli::Invocation &) { run.platform.downloader->status = DownloadStatus::networkError; },
                   cli::ExitCode::noInternet, {R"("kind":"noInternet")", R"("event":"summary")"},
                   {"The server could not be reached"}},
        // Three Zarvos without a serial number are three Zarvos: each is flashed.
        RunEndCase{"StationUpdatesZarvosWithoutASerialNumber", cli::Command::station, false,
                   {{"/dev/ttyACM0", "", 2}, {"/dev/ttyACM1", "", 3}, {"/dev/ttyACM2", "", 4}}, interruptAtTheFirstWait,
                   cli::ExitCode::done, {"3 updated, 0 failed\n"}, {}, {"1-2", "1-3", "1-4"}},
        // A Zarvo already updated in this run, plugged in again elsewhere: a `skipped` event.
        RunEndCase{"StationSkipsAreEvents", cli::Command::station, true, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &run, Bench &bench, cli::Invocation &) {
                       run.platform.delays->onWait = [&run, &bench, looks = 0]() mutable {
                           if (run.platform.events->last() != "wait 500 ms")
                               return;
                           if (++looks == 1)
                               bench.plug({});
                           else if (looks == 2)
                               bench.plug({{"/dev/ttyACM0", "ZV0001", 3}});
                           else
                               run.interruption->cancel();
                       };
                   },
                   cli::ExitCode::done,
                   {R"("event":"skipped")", R"("reason":"updated already in this run; skipped")", R"("serial":"ZV0001")"},
                   {}, {"1-2"}},
        // Interrupted in the middle of --all: what finishes the job is --all again, which takes
        // the Zarvo left in its boot loader and those not yet reached.
        RunEndCase{"AnInterruptedAllSaysHowToFinish", cli::Command::update, false,
                   {{"/dev/ttyACM0", "ZV0001", 2}, {"/dev/ttyACM1", "ZV0002", 3}},
                   [](ManyRun &run, Bench &, cli::Invocation &) {
                       run.platform.runner->script.readGate = std::make_shared<fake::Gate>();
                       run.platform.runner->script.readGate->close();
                       UpdateNotifier &update = run.scope.read(updateProvider);
                       QObject::connect(&update, &UpdateNotifier::flashingChanged, &update, [&run, &update] {
                           if (update.isFlashing())
                               run.interruption->cancel();
                       });
                   },
                   cli::ExitCode::interrupted, {"0 updated, 0 failed\n"},
                   {"The Zarvo waits in its boot loader; zarvo-cli update --all will finish the job."}, {"1-2"}},
        // Ctrl-C during the search that begins --all: no Zarvo touched, and the count still ends it.
        RunEndCase{"AnAllInterruptedInItsSearchEndsWithItsSummary", cli::Command::update, true, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &run, Bench &, cli::Invocation &) { run.interruption->cancel(); }, cli::ExitCode::interrupted,
                   {R"({"event":"summary","failed":0,"updated":0})"}, {"Interrupted.\n"}},
        RunEndCase{"AReportThatCannotBeOpenedIsAnErrorEvent", cli::Command::station, true, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &, Bench &, cli::Invocation &invocation) {
                       invocation.reportFile = QStringLiteral("/nonexistent-folder/report.jsonl");
                   },
                   cli::ExitCode::usage, {R"("event":"error")", R"("kind":"report")"},
                   {"cannot open the report file /nonexistent-folder/report.jsonl: "}},
        RunEndCase{"AnUnconfirmedAllEndsWithItsSummary", cli::Command::update, true, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &, Bench &, cli::Invocation &invocation) { invocation.yes = false; }, cli::ExitCode::usage,
                   {R"({"event":"summary","failed":0,"updated":0})"}, {"without a confirmation: add --yes."}},
        // A record that lost a line is no success.
        RunEndCase{"AReportThatCannotBeWrittenIsNoSuccess", cli::Command::update, false, {{"/dev/ttyACM0", "ZV0001", 2}},
                   [](ManyRun &, Bench &, cli::Invocation &invocation) { invocation.reportFile = QStringLiteral("/dev/full"); },
                   cli::ExitCode::unexpected, {"1 updated, 0 failed\n"}, {"could not write to the report file"}, {"1-2"},
                   true}),
    case_table::ByName());

// --firmware naming a folder is refused at once, before any Zarvo is touched.
TEST(FirmwareFileRun, AFolderIsRefusedAtOnce)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    ManyRun run;
    run.platform.temp->directory = temporary.path();
    Bench bench(*run.serial, *run.platform.usb);
    bench.plug({{"/dev/ttyACM0", "ZV0001", 2}});
    cli::Invocation invocation = invocationOf(cli::Command::update);
    invocation.firmwareFile = temporary.path();

    EXPECT_EQ(run.run(invocation), cli::ExitCode::badFirmware);
    EXPECT_TRUE(run.err().contains("it is a folder")) << run.err().toStdString();
    EXPECT_EQ(run.serial->callsTo("sp_open"), QStringList());
}

} // namespace
