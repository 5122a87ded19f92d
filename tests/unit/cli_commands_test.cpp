// Risk (and: text from outside, a USB string or the release notes, printed raw so that it can
// clear or retitle the user's terminal): `list` and `update` that choose the wrong Zarvo (or one when they must refuse, such as one
// of several boot loaders), run an update without a confirmation or after a "no", report an
// outcome with the wrong exit code, lose an error's title or its cause, tell a terminal's user to
// press a window's button, print something other than JSON events with --json, start
// from an earlier error (Windows' driver stop), or leave the firmware file when Ctrl-C comes
// during the download or the utility; `notes` that hides a failure or cannot be interrupted while
// the server keeps silent. Over fakes of the devices, the update's services and the HTTP GET.
#include "cli/commands.h"
#include "cli/console_log.h"
#include "cli/exit_codes.h"
#include "cli/update_report.h"
#include "errors/errors.h"
#include "platform/cancellation.h"
#include "platform/http_get.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"

#include <QRegularExpression>
#include <QTest>

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;
using Port = FakeSerialLibrary::Port;
using Device = FakeUsbLibrary::Device;

// The attempt's own directory, as the fake temporary directory makes it; the USB path aside.
const QString dfuArguments =
    QStringLiteral("-d 0x16D0:0x0CC4,0x0483:0xdf11 -a 0 -s 0x08000000:leave -D /fake-tmp/zarvo-1/Zarvo.dfu");

// A second boot loader, at 1-3.
Device secondBootloader()
{
    Device device = FakeUsbLibrary::bootloader(4);
    device.ports = {3};
    return device;
}
const QString downloaded = QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp/zarvo-1 as Zarvo.dfu");
const QStringList removed{QStringLiteral("remove /fake-tmp/zarvo-1/Zarvo.dfu"),
                          QStringLiteral("remove directory /fake-tmp/zarvo-1")};

const fake::Script flashing{{"Opening DFU capable USB device...\n",
                             "\rDownload\t[===========              ]  45%         4608 bytes",
                             "\rDownload\t[=========================] 100%        10240 bytes", "\nDownload done.\n"}};

// One run of a command over fakes, with its output captured.
class CommandRun
{
public:
    // Zarvos on serial ports sit at 1-2 and restart there into their boot loader.
    CommandRun(std::vector<Port> ports, std::vector<Device> devices = {})
    {
        serial = FakeSerialLibrary::installIn(scope);
        usb = platform.usb;
        fake_zarvo::plugIn(*serial, *usb, std::move(ports), std::move(devices));
        platform.installIn(scope);
        cli::installConsoleLog(scope, std::make_shared<cli::ConsoleLog>());
    }

    // Starts the command; it runs until its first wait.
    QCoro::Task<int> start(cli::Command command, const QStringList &options)
    {
        cli::Invocation invocation;
        invocation.command = command;
        invocation.json = options.contains("--json");
        invocation.yes = options.contains("--yes");
        invocation.details = options.contains("--details");
        if (const qsizetype at = options.indexOf("--port"); at >= 0)
            invocation.port = options.at(at + 1);
        if (const qsizetype at = options.indexOf("--dfu-path"); at >= 0)
            invocation.dfuPath = options.at(at + 1);
        return cli::runCommand(scope, invocation, io, interruption);
    }

    int run(cli::Command command, const QStringList &options = {})
    {
        return QCoro::waitFor(start(command, options));
    }

    QString out() { return (m_out.flush(), m_outText); }
    QString err() { return (m_err.flush(), m_errText); }
    // Each stdout line read as JSON; a line that is not a JSON object fails the test.
    QList<QJsonObject> events()
    {
        QList<QJsonObject> read;
        for (const QString &line : out().split('\n', Qt::SkipEmptyParts)) {
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
            EXPECT_TRUE(document.isObject()) << "not a JSON object: " << line.toStdString();
            read.append(document.object());
        }
        return read;
    }
    QStringList eventTexts()
    {
        QStringList texts;
        for (const QJsonObject &event : events())
            texts.append(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        return texts;
    }
    // "start dfu-util-linux at 1-2" when the utility was started with the right arguments, pinned
    // to that USB path.
    QStringList platformEvents() const
    {
        static const QRegularExpression pinned(QStringLiteral(" -p (\\S+)"));
        QStringList shown;
        for (QString event : *platform.events) {
            const QRegularExpressionMatch path = pinned.match(event);
            if (event.startsWith("start ./assets/util/") && path.hasMatch()
                && QString(event).remove(path.capturedStart(), path.capturedLength()).endsWith(" " + dfuArguments))
                event = "start " + event.section(' ', 1, 1).section('/', -1) + " at " + path.captured(1);
            shown.append(event);
        }
        return shown;
    }
    QStringList openedPorts() const { return serial->callsTo("sp_open"); }

    TestScope scope;
    fake::Platform platform;
    std::shared_ptr<FakeSerialLibrary> serial;
    std::shared_ptr<FakeUsbLibrary> usb;
    std::shared_ptr<cli::Interruption> interruption = std::make_shared<cli::Interruption>();
    std::optional<QString> answer; // what the user types, when asked
    int questions = 0;

private:
    QString m_outText;
    QString m_errText;
    QTextStream m_out{&m_outText};
    QTextStream m_err{&m_errText};

public:
    cli::Io io{m_out, m_err, false, false, [this] {
                   ++questions;
                   return answer;
               }};
};

const QStringList successEvents{
    R"({"event":"stage","stage":"preparing-update"})", R"({"event":"stage","stage":"update-working"})",
    R"({"event":"progress","value":0})",
    R"({"event":"progress","phase":"download","value":0.45})",
    R"({"event":"progress","phase":"download","value":1})",
    R"({"event":"stage","stage":"update-complete"})",
    R"({"event":"done"})"};
QStringList flashedAt(const QString &path)
{
    return QStringList{downloaded, "start dfu-util-linux at " + path, "output ended", "exited 0"} + removed;
}

// Which Zarvo `update --json --yes` takes, and what it does when it cannot choose.
struct ChoiceCase
{
    const char *name;
    std::vector<Port> ports;
    std::vector<Device> usb;
    QStringList options;
    int exitCode;
    QStringList opened;   // the ports sent the restart request
    QString flashedPath;  // where the utility ran, after the download; empty: nothing ran
    QStringList stderrHas; // lines that the message holds
};

class UpdateChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(UpdateChoice, TakesTheRightZarvoOrRefuses)
{
    const ChoiceCase &c = GetParam();
    CommandRun run(c.ports, c.usb);
    run.platform.runner->script = flashing;

    EXPECT_EQ(run.run(cli::Command::update, QStringList{"--json", "--yes"} + c.options), c.exitCode);

    EXPECT_EQ(run.openedPorts(), c.opened);
    if (!c.flashedPath.isEmpty()) {
        EXPECT_EQ(run.platformEvents(), flashedAt(c.flashedPath));
        EXPECT_EQ(run.eventTexts(), successEvents);
    } else {
        EXPECT_EQ(*run.platform.events, QStringList());
        EXPECT_EQ(run.out(), QString()); // no event: nothing was attempted
    }
    for (const QString &line : c.stderrHas)
        EXPECT_TRUE(run.err().contains(line)) << run.err().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, UpdateChoice,
    testing::Values(
        ChoiceCase{"OneZarvo", {fake_zarvo::port("/dev/ttyACM0", "ZV0001")}, {}, {}, cli::ExitCode::done,
                   {"sp_open(/dev/ttyACM0, SP_MODE_WRITE)"}, "1-2", {}},
        ChoiceCase{"NoneAnywhere", {FakeSerialLibrary::plain("/dev/ttyS0")}, {}, {}, cli::ExitCode::noDevice, {}, {},
                   {"No Zarvo found."}},
        ChoiceCase{"TwoWithoutPort",
                   {fake_zarvo::port("/dev/ttyACM0", "ZV0001"), fake_zarvo::port("/dev/ttyACM1", "ZV0002")},
                   {},
                   {},
                   cli::ExitCode::usage,
                   {},
                   {},
                   {"choose one with --port", "  /dev/ttyACM0  serial ZV0001", "  /dev/ttyACM1  serial ZV0002"}},
        ChoiceCase{"TwoWithPort",
                   {fake_zarvo::port("/dev/ttyACM0", "ZV0001"), fake_zarvo::port("/dev/ttyACM1", "ZV0002")},
                   {},
                   {"--port", "/dev/ttyACM1"},
                   cli::ExitCode::done,
                   {"sp_open(/dev/ttyACM1, SP_MODE_WRITE)"},
                   "1-2",
                   {}},
        ChoiceCase{"PortWithoutAZarvo",
                   {fake_zarvo::port("/dev/ttyACM0", "ZV0001"), FakeSerialLibrary::plain("/dev/ttyS0")},
                   {},
                   {"--port", "/dev/ttyS0"},
                   cli::ExitCode::noDevice,
                   {},
                   {},
                   {"No Zarvo on /dev/ttyS0.", "  /dev/ttyACM0  serial ZV0001"}},
        ChoiceCase{"BootLoaderOnly", {}, {FakeUsbLibrary::bootloader()}, {}, cli::ExitCode::done, {}, "1-1", {}},
        ChoiceCase{"BootLoaderButAPortNamed",
                   {},
                   {FakeUsbLibrary::bootloader()},
                   {"--port", "/dev/ttyACM0"},
                   cli::ExitCode::noDevice,
                   {},
                   {},
                   {"run zarvo-cli update without --port"}},
        // Which of two is the Zarvo nothing tells: neither is flashed unless one is named.
        ChoiceCase{"TwoBootLoaders",
                   {},
                   {FakeUsbLibrary::bootloader(), secondBootloader()},
                   {},
                   cli::ExitCode::noDevice,
                   {},
                   {},
                   {"Several devices wait in a boot loader, at USB paths 1-1, 1-3.",
                    "Unplug every one of them except your Zarvo, or choose one with --dfu-path PATH."}},
        ChoiceCase{"TwoBootLoadersOneNamed",
                   {},
                   {FakeUsbLibrary::bootloader(), secondBootloader()},
                   {"--dfu-path", "1-3"},
                   cli::ExitCode::done,
                   {},
                   "1-3",
                   {}},
        // A path where no boot loader waits: no Zarvo, and the paths that were found.
        ChoiceCase{"ADfuPathWithNoBootLoader",
                   {},
                   {FakeUsbLibrary::bootloader(), secondBootloader()},
                   {"--dfu-path", "1-7"},
                   cli::ExitCode::noDevice,
                   {},
                   {},
                   {"No device waits in a boot loader at USB path 1-7.", "Boot loaders found at USB paths 1-1, 1-3."}}),
    case_table::ByName());

// How each outcome of an attempt ends: exit code, the error event and the message on stderr.
struct OutcomeCase
{
    const char *name;
    bool heldByAnotherUpdater = false;
    QString lockFailure = {};   // the lock cannot be had at all
    QString notRunnable = {};   // why dfu-util cannot be run
    OperatingSystem system = OperatingSystem::Linux;
    DownloadStatus download = DownloadStatus::complete;
    fake::Script utility = flashing;
    int exitCode;
    QString lastEvent;
    QStringList stderrHas;
};

class UpdateOutcome : public testing::TestWithParam<OutcomeCase>
{
};

TEST_P(UpdateOutcome, EndsWithItsCodeAndMessage)
{
    const OutcomeCase &c = GetParam();
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.platform.host->system = c.system;
    run.platform.downloader->status = c.download;
    run.platform.runner->script = c.utility;
    run.platform.locks->failure = c.lockFailure;
    run.platform.runner->notRunnable = c.notRunnable;
    const DeviceLockResult other =
        c.heldByAnotherUpdater ? run.platform.locks->tryLock("usb-" + fake_zarvo::path) : DeviceLockResult{};

    EXPECT_EQ(run.run(cli::Command::update, {"--json", "--yes"}), c.exitCode);

    const QStringList events = run.eventTexts();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), c.lastEvent);
    EXPECT_EQ(events.filter(R"("event":"error")").size(), c.exitCode == cli::ExitCode::done ? 0 : 1);
    for (const QString &line : c.stderrHas)
        EXPECT_TRUE(run.err().contains(line)) << run.err().toStdString();
    if (c.download == DownloadStatus::complete && c.notRunnable.isEmpty())
        EXPECT_EQ(run.platform.events->mid(run.platform.events->size() - 2), removed);
    // Nothing goes on without the lock or the utility: the Zarvo is never asked to restart.
    if (!c.lockFailure.isEmpty() || !c.notRunnable.isEmpty())
        EXPECT_EQ(run.openedPorts(), QStringList());
    if (!c.notRunnable.isEmpty())
        EXPECT_EQ(run.platform.events->filter("download ").size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateOutcome,
    testing::Values(
        OutcomeCase{.name = "DownloadFails",
                    .download = DownloadStatus::networkError,
                    .exitCode = cli::ExitCode::noInternet,
                    .lastEvent = R"({"cause":"The server could not be reached","code":1,"event":"error","kind":"noInternet","title":"Internet connection required"})",
                    .stderrHas = {"Internet connection required\nYou require an internet connection"}},
        OutcomeCase{.name = "UtilityFails",
                    .utility = {{"dfu-util 0.11\n"}, 74},
                    .exitCode = cli::ExitCode::updateFailed,
                    .lastEvent = R"({"cause":"dfu-util ended with code 74","code":74,"event":"error","kind":"update","title":"Failed to update"})",
                    .stderrHas = {"Failed to update\nAn error occured while attempting to update your Zarvo.\n"
                                  "dfu-util ended with code 74\n  If this issue persists"}},
        OutcomeCase{.name = "UtilityCannotStart",
                    .utility = {.startFailure = QStringLiteral("No such file or directory")},
                    .exitCode = cli::ExitCode::updateFailed,
                    .lastEvent = R"({"cause":"Could not start ./assets/util/dfu-util-linux: No such file or directory","code":1,"event":"error","kind":"update","title":"Failed to update"})",
                    .stderrHas = {"Could not start ./assets/util/dfu-util-linux: No such file or directory"}},
        // A lock file that cannot be opened (another user's, in a folder of theirs) is no reason
        // to go on unlocked.
        OutcomeCase{.name = "TheLockCannotBeTaken",
                    .lockFailure = QStringLiteral("/run/lock/zarvo-updater-usb-1-2.lock: Permission denied"),
                    .exitCode = cli::ExitCode::busy,
                    .lastEvent = R"({"cause":"Could not take the update lock: /run/lock/zarvo-updater-usb-1-2.lock: Permission denied","code":1,"event":"error","kind":"anotherUpdate","title":"Another update is running"})",
                    .stderrHas = {"The updater could not make sure that no other updater is using your Zarvo."}},
        // Found missing before the download and the restart request, and said where it was looked for.
        OutcomeCase{.name = "TheUtilityIsMissing",
                    .notRunnable = QStringLiteral("it is not there"),
                    .exitCode = cli::ExitCode::updateFailed,
                    .lastEvent = R"x({"cause":"dfu-util cannot be run: it is not there (looked for ./assets/util/dfu-util-linux)","code":1,"event":"error","kind":"update","title":"Failed to update"})x",
                    .stderrHas = {"Install the Zarvo Updater again."}},
        OutcomeCase{.name = "AnotherUpdaterHasTheZarvo",
                    .heldByAnotherUpdater = true,
                    .exitCode = cli::ExitCode::busy,
                    .lastEvent = R"({"cause":"Another updater is updating the Zarvo at USB path 1-2","code":1,"event":"error","kind":"anotherUpdate","title":"Another update is running"})",
                    .stderrHas = {"Another update is running\nThis Zarvo is being updated by another Zarvo Updater window or command.\n"}},
        // Started from a cleared status: the first attempt of a run flashes, no driver stop.
        OutcomeCase{.name = "WindowsFlashesAtOnce",
                    .system = OperatingSystem::Windows,
                    .exitCode = cli::ExitCode::done,
                    .lastEvent = R"({"event":"done"})"},
        OutcomeCase{.name = "OtherSystem",
                    .system = OperatingSystem::Other,
                    .exitCode = cli::ExitCode::updateFailed,
                    .lastEvent = R"({"cause":"The updater runs on Linux, macOS and Windows only","code":1,"event":"error","kind":"incompatablePlatform","title":"Unable to update"})",
                    .stderrHas = {"Unable to update"}}),
    case_table::ByName());

// What a message tells the user to do is something a terminal's user can do: no window's button.
struct InstructionCase
{
    const char *name;
    ErrorType type;
    LocalProblem problem;
    QStringList instructions;
};

class Instructions : public testing::TestWithParam<InstructionCase>
{
};

TEST_P(Instructions, NameWhatToRunInsteadOfAButton)
{
    const InstructionCase &c = GetParam();
    const UpdateError error(1, c.type, std::nullopt, QString(), c.problem);

    const ErrorMessage shown = cli::shownFor(error);

    EXPECT_EQ(shown.instructions(), c.instructions);
    const std::optional<ErrorMessage> window = messageFor(error);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(shown.title(), window->title());
    EXPECT_EQ(shown.subtitle(), window->subtitle());
    EXPECT_EQ(shown.link(), window->link());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Instructions,
    testing::Values(
        InstructionCase{"DidNotRestart", ErrorType::noBootloader, LocalProblem::none,
                        {"Unplug your Zarvo and plug it in again.", "Then run zarvo-cli update again."}},
        InstructionCase{"SeveralBootLoaders", ErrorType::severalBootloaders, LocalProblem::none,
                        {"Unplug every one of them except your Zarvo.", "Then run zarvo-cli update again."}},
        InstructionCase{"DiskFull", ErrorType::update, LocalProblem::noRoom,
                        {"There is no room for the firmware file on this computer.",
                         "Make room on the disk that holds it, then run zarvo-cli update again."}},
        InstructionCase{"PortGone", ErrorType::update, LocalProblem::portGone,
                        {"Your Zarvo is no longer connected.",
                         "Plug it in again, bring it to its main menu and run zarvo-cli update again."}},
        InstructionCase{"PortBusy", ErrorType::update, LocalProblem::portBusy,
                        {"Another program is using your Zarvo's port, such as a serial terminal or ModemManager.",
                         "Close it, then run zarvo-cli update again."}},
        InstructionCase{"FailedUpdateKeepsItsWords", ErrorType::update, LocalProblem::none,
                        {"If this issue persists, try rebooting your Zarvo by holding down the middle button for 10 seconds."}},
        InstructionCase{"NoInternetKeepsItsWords", ErrorType::noInternet, LocalProblem::none,
                        {"Please ensure that you have a stable internet connection and try again..."}}),
    case_table::ByName());

// The report goes to standard error after the message, only when asked for and only on failure.
TEST(UpdateCommand, DetailsFollowAFailureWhenAskedFor)
{
    const auto failedRun = [](const QStringList &options) {
        auto run = std::make_unique<CommandRun>(std::vector<Port>{fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
        run->platform.runner->script = {{"dfu-util 0.11\n"}, 74};
        EXPECT_EQ(run->run(cli::Command::update, options), cli::ExitCode::updateFailed);
        return run;
    };
    const auto asked = failedRun({"--yes", "--details"});
    const QString err = asked->err();
    const qsizetype at = err.indexOf("\nDetails (paste them when asking for help):\n");
    ASSERT_GT(at, err.indexOf("Failed to update\n")) << err.toStdString();
    const QString report = err.mid(at).section('\n', 2);
    EXPECT_TRUE(report.startsWith("Zarvo Updater ")) << report.toStdString();
    EXPECT_TRUE(report.contains("\nUtility: dfu-util 0.11\nError: ErrorType.update, code 74\n"
                                "Cause: dfu-util ended with code 74\nZarvo: /dev/ttyACM0, serial ZV0001\n"))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith("\nFailed to complete update util\n")) << report.toStdString();
    EXPECT_FALSE(asked->out().contains("Zarvo Updater")); // standard output keeps the results alone

    EXPECT_FALSE(failedRun({"--yes"})->err().contains("Details"));

    CommandRun succeeded({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    succeeded.platform.runner->script = flashing;
    EXPECT_EQ(succeeded.run(cli::Command::update, {"--yes", "--details"}), cli::ExitCode::done);
    EXPECT_EQ(succeeded.err(), QString());
}

TEST(UpdateCommand, PlainOutputFollowsTheStagesAndEndsWithTheResult)
{
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.platform.runner->script = flashing;

    EXPECT_EQ(run.run(cli::Command::update, {"--yes"}), cli::ExitCode::done);

    EXPECT_EQ(run.out(), "Preparing update...\nUpdating device...\nUpdating device... 45%\n"
                         "Updating device... 100%\nUpdate complete!\n");
    EXPECT_EQ(run.err(), QString());
}

TEST(UpdateCommand, WindowsRunsTheUtilityOnItsFirstAttempt)
{
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.platform.host->system = OperatingSystem::Windows;

    EXPECT_EQ(run.run(cli::Command::update, {"--yes"}), cli::ExitCode::done);

    ASSERT_EQ(run.platform.events->filter("start ").size(), 1);
    EXPECT_TRUE(run.platform.events->filter("start ").first().contains("dfu-util.exe"));
}

// The question: asked on a terminal only, and only "y" or "yes" goes on.
struct ConfirmCase
{
    const char *name;
    bool terminal;
    bool json;
    std::optional<QString> answer;
    int exitCode;
    int questions;
};

class Confirmation : public testing::TestWithParam<ConfirmCase>
{
};

TEST_P(Confirmation, UpdatesOnlyWhenConfirmed)
{
    const ConfirmCase &c = GetParam();
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.io.inIsTerminal = c.terminal;
    run.io.outIsTerminal = c.terminal;
    run.answer = c.answer;

    EXPECT_EQ(run.run(cli::Command::update, c.json ? QStringList{"--json"} : QStringList{}), c.exitCode);

    EXPECT_EQ(run.questions, c.questions);
    const bool updated = c.exitCode == cli::ExitCode::done;
    EXPECT_EQ(run.platform.events->isEmpty(), !updated);
    EXPECT_EQ(run.openedPorts().isEmpty(), !updated);
    const QString question = QStringLiteral("Update /dev/ttyACM0? [y/N] ");
    if (c.questions == 0)
        EXPECT_TRUE(run.err().contains("add --yes")) << run.err().toStdString();
    else if (c.json) // stdout stays JSON
        EXPECT_TRUE(run.err().startsWith(question)) << run.err().toStdString();
    else
        EXPECT_TRUE(run.out().startsWith(question)) << run.out().toStdString();
    if (c.json)
        run.events(); // every line is JSON
}

INSTANTIATE_TEST_SUITE_P(Answers, Confirmation,
                         testing::Values(ConfirmCase{"NoTerminal", false, false, "y", cli::ExitCode::usage, 0},
                                         ConfirmCase{"NoTerminalJson", false, true, "y", cli::ExitCode::usage, 0},
                                         ConfirmCase{"Yes", true, false, "y", cli::ExitCode::done, 1},
                                         ConfirmCase{"YesInWords", true, false, " YES ", cli::ExitCode::done, 1},
                                         ConfirmCase{"JsonAsksOnStderr", true, true, "y", cli::ExitCode::done, 1},
                                         ConfirmCase{"No", true, false, "n", cli::ExitCode::usage, 1},
                                         ConfirmCase{"JustEnter", true, false, "", cli::ExitCode::usage, 1},
                                         ConfirmCase{"EndOfInput", true, false, std::nullopt, cli::ExitCode::usage, 1}),
                         case_table::ByName());

// Ctrl-C while the attempt runs: the engine stops the step, the file goes, the exit code is 130.
struct InterruptCase
{
    const char *name;
    bool duringUtility; // else during the download
    QStringList events;
    QString lastEvent;
    QString message;
};

class Interrupt : public testing::TestWithParam<InterruptCase>
{
};

TEST_P(Interrupt, StopsTheAttemptAndLeavesNoFile)
{
    const InterruptCase &c = GetParam();
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    if (c.duringUtility) {
        run.platform.runner->script = flashing;
        run.platform.runner->script.readGate = std::make_shared<fake::Gate>();
        run.platform.runner->script.readGate->close();
    } else {
        run.platform.downloader->gate.close();
    }

    QCoro::Task<int> command = run.start(cli::Command::update, {"--json", "--yes"});
    // The search turns the event loop between its USB steps: the attempt is reached after it.
    const QString reached = c.duringUtility ? QStringLiteral("start ") : QStringLiteral("download ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.platform.events->filter(reached).isEmpty(); }, 10'000));
    ASSERT_FALSE(command.isReady());
    if (c.duringUtility)
        run.platform.runner->script.readGate->letThrough(); // dfu-util's first line
    run.interruption->cancel();

    EXPECT_EQ(QCoro::waitFor(std::move(command)), cli::ExitCode::interrupted);
    EXPECT_EQ(run.platformEvents(), c.events);
    const QStringList events = run.eventTexts();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), c.lastEvent);
    EXPECT_TRUE(events.filter(R"("event":"error")").isEmpty()); // the stop is no failure of the update
    // Said whole: what is left, and only when the Zarvo waits in its boot loader, how to finish.
    EXPECT_EQ(run.err(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Interrupt,
    testing::Values(InterruptCase{"DuringTheDownload",
                                  false,
                                  {downloaded, "download cancelled", "remove directory /fake-tmp/zarvo-1"},
                                  R"({"event":"interrupted","flashing":false})",
                                  "Interrupted before the Zarvo was touched: the update was stopped and no firmware "
                                  "file is left.\n"},
                    InterruptCase{"DuringTheUtility",
                                  true,
                                  QStringList{downloaded, "start dfu-util-linux at 1-2", "stop", "output ended",
                                              "exited by a signal"} + removed,
                                  R"({"event":"interrupted","flashing":true})",
                                  "Interrupted while flashing: dfu-util was stopped and the firmware file removed.\n"
                                  "The Zarvo waits in its boot loader; zarvo-cli update --dfu-path 1-2 will finish "
                                  "the job.\n"}),
    case_table::ByName());

TEST(UpdateCommand, InterruptedWhileAskingStartsNothing)
{
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.io.inIsTerminal = true;
    run.io.readAnswer = [&run]() -> std::optional<QString> {
        run.interruption->cancel(); // the signal breaks the read off
        return std::nullopt;
    };

    EXPECT_EQ(run.run(cli::Command::update), cli::ExitCode::interrupted);
    EXPECT_TRUE(run.platform.events->isEmpty());
    EXPECT_TRUE(run.openedPorts().isEmpty());
}

TEST(UpdateCommand, AFailedSearchEndsWithNoDevice)
{
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.serial->failOn("sp_list_ports", {SP_ERR_FAIL, 13, "Permission denied"});

    EXPECT_EQ(run.run(cli::Command::update, {"--yes"}), cli::ExitCode::noDevice);
    EXPECT_TRUE(run.platform.events->isEmpty());
}

struct ListCase
{
    const char *name;
    std::vector<Port> ports;
    std::vector<Device> usb;
    bool json;
    int exitCode;
    QString out;
    QString err;
};

class ListCommand : public testing::TestWithParam<ListCase>
{
};

TEST_P(ListCommand, PrintsTheZarvosAndTheBootLoader)
{
    const ListCase &c = GetParam();
    CommandRun run(c.ports, c.usb);

    EXPECT_EQ(run.run(cli::Command::list, c.json ? QStringList{"--json"} : QStringList{}), c.exitCode);

    EXPECT_EQ(run.out(), c.out);
    EXPECT_EQ(run.err(), c.err);
    EXPECT_TRUE(run.openedPorts().isEmpty()); // listing sends no restart request
}

const QString bootloaderLine =
    "A Zarvo waits in its boot loader (USB 0483:df11) at USB path 1-1; zarvo-cli update flashes it.\n";
const QString noneLine = "No Zarvo found. Plug it in and bring it to its main menu.\n";

INSTANTIATE_TEST_SUITE_P(
    Devices, ListCommand,
    testing::Values(
        ListCase{"OneZarvo", {FakeSerialLibrary::plain("/dev/ttyS0"), FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001")},
                 {}, false, cli::ExitCode::done, "/dev/ttyACM0  serial ZV0001  USB path 1-2\n", ""},
        // A boot loader beside a Zarvo is listed too: update --all and station take it.
        ListCase{"AZarvoAndABootLoader", {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001")}, {FakeUsbLibrary::bootloader()},
                 false, cli::ExitCode::done,
                 "/dev/ttyACM0  serial ZV0001  USB path 1-2\nA device waits in a boot loader (USB 0483:df11) at USB path "
                 "1-1; zarvo-cli update --dfu-path 1-1 flashes it.\n",
                 ""},
        ListCase{"OneZarvoJson", {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001")}, {FakeUsbLibrary::bootloader()},
                 true, cli::ExitCode::done, R"({"bootloader":false,"bootloaders":["1-1"],"ports":[{"path":"1-2","port":"/dev/ttyACM0","serial":"ZV0001"}]})" "\n", ""},
        ListCase{"TwoZarvos",
                 {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001"), Port{"/dev/ttyACM1", "Zarvo", "Tavrin Ltd", std::nullopt}},
                 {}, false, cli::ExitCode::done, "/dev/ttyACM0  serial ZV0001  USB path 1-2\n/dev/ttyACM1  serial (none)  USB path 1-2\n", ""},
        ListCase{"TwoZarvosJson",
                 {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001"), Port{"/dev/ttyACM1", "Zarvo", "Tavrin Ltd", std::nullopt}},
                 {}, true, cli::ExitCode::done,
                 R"({"bootloader":false,"bootloaders":[],"ports":[{"path":"1-2","port":"/dev/ttyACM0","serial":"ZV0001"},{"path":"1-2","port":"/dev/ttyACM1","serial":null}]})" "\n", ""},
        ListCase{"BootLoaderOnly", {}, {FakeUsbLibrary::bootloader()}, false, cli::ExitCode::done, bootloaderLine, ""},
        ListCase{"BootLoaderOnlyJson", {}, {FakeUsbLibrary::bootloader()}, true, cli::ExitCode::done,
                 R"({"bootloader":true,"bootloaders":["1-1"],"ports":[]})" "\n", ""},
        ListCase{"TwoBootLoaders", {}, {FakeUsbLibrary::bootloader(), secondBootloader()}, false, cli::ExitCode::done,
                 "Devices wait in a boot loader (USB 0483:df11) at USB paths 1-1, 1-3; zarvo-cli update --dfu-path PATH "
                 "flashes one.\n",
                 ""},
        ListCase{"ASerialNumberWithAnEscape", {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV\x1b[2J01")}, {}, false,
                 cli::ExitCode::done, "/dev/ttyACM0  serial ZV\\x1b[2J01  USB path 1-2\n", ""},
        ListCase{"ASerialNumberWithAnEscapeJson", {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV\x1b[2J01")}, {}, true,
                 cli::ExitCode::done,
                 R"({"bootloader":false,"bootloaders":[],"ports":[{"path":"1-2","port":"/dev/ttyACM0","serial":"ZV\u001b[2J01"}]})" "\n", ""},
        // U+009B is a one-byte CSI; U+202E turns what follows around.
        ListCase{"ASerialNumberWithC1AndBidiControls", {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV\xc2\x9b" "2J\xe2\x80\xae" "10")},
                 {}, false, cli::ExitCode::done, "/dev/ttyACM0  serial ZV\\u009b2J\\u202e10  USB path 1-2\n", ""},
        ListCase{"ASerialNumberWithC1AndBidiControlsJson",
                 {FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV\xc2\x9b" "2J\xe2\x80\xae" "10")}, {}, true, cli::ExitCode::done,
                 R"({"bootloader":false,"bootloaders":[],"ports":[{"path":"1-2","port":"/dev/ttyACM0","serial":"ZV\u009b2J\u202e10"}]})" "\n", ""},
        ListCase{"None", {FakeSerialLibrary::plain("/dev/ttyS0")}, {Device{3, 0x0483, 0x5740}}, false,
                 cli::ExitCode::noDevice, "", noneLine},
        ListCase{"NoneJson", {}, {}, true, cli::ExitCode::noDevice, R"({"bootloader":false,"bootloaders":[],"ports":[]})" "\n", noneLine}),
    case_table::ByName());

TEST(ListCommand, AFailedSearchEndsWithNoDevice)
{
    CommandRun run({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    run.serial->failOn("sp_list_ports", {SP_ERR_FAIL, 13, "Permission denied"});

    EXPECT_EQ(run.run(cli::Command::list, {"--json"}), cli::ExitCode::noDevice);
    EXPECT_EQ(run.out(), QString());
}

// Answers every GET with one response, or nothing (no answer); a silent one answers only when
// the test opens `silence`, as a real request ends at its timeout.
class CannedHttpGet : public HttpGet
{
public:
    std::optional<HttpResponse> response;
    bool silent = false;
    fake::Gate silence;
    QObject m_context; // the connections to a fetch's cancellation go with the fake

    QCoro::Task<std::optional<HttpResponse>> get(HttpGetRequest request) override
    {
        if (silent) {
            silence.close();
            // As the real one does, a cancelled fetch ends at once, with no answer.
            if (request.cancellation)
                QObject::connect(request.cancellation.get(), &Cancellation::cancelled, &m_context, [this] { silence.release(); });
            co_await silence.wait();
            if (request.cancellation && request.cancellation->isCancelled())
                co_return std::nullopt;
        }
        co_return response;
    }
};

struct NotesCase
{
    const char *name;
    std::optional<HttpResponse> response;
    bool silent;
    int exitCode;
    QString out;
    QString err;
};

class NotesCommand : public testing::TestWithParam<NotesCase>
{
};

TEST_P(NotesCommand, PrintsTheNotesOrFails)
{
    const NotesCase &c = GetParam();
    CommandRun run({});
    auto http = std::make_shared<CannedHttpGet>();
    http->response = c.response;
    http->silent = c.silent;
    run.scope.overrideWithValue<HttpGet>(httpGetProvider, http);

    QCoro::Task<int> command = run.start(cli::Command::notes, {});
    if (c.silent) {
        ASSERT_FALSE(command.isReady());
        run.interruption->cancel(); // Ctrl-C while the server keeps silent
    }

    EXPECT_EQ(QCoro::waitFor(std::move(command)), c.exitCode);
    // The fetch left behind when interrupted ends by itself later, and prints nothing.
    http->silence.release();
    EXPECT_EQ(run.out(), c.out);
    EXPECT_EQ(run.err(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NotesCommand,
    testing::Values(
        NotesCase{"Fetched", HttpResponse{200, "text/plain; charset=utf-8", "\xEF\xBB\xBF  Zarvo 2.4\n- faster\n\n"}, false,
                  cli::ExitCode::done, "Zarvo 2.4\n- faster\n", ""},
        NotesCase{"NotFound", HttpResponse{404, "text/html", "<h1>404</h1>"}, false, cli::ExitCode::noInternet, "",
                  "Could not fetch the release notes. The maker's server did not give them.\n"},
        NotesCase{"NoAnswer", std::nullopt, false, cli::ExitCode::noInternet, "",
                  "Could not fetch the release notes. No answer from the maker's server.\n"},
        NotesCase{"InterruptedWhileWaiting", std::nullopt, true, cli::ExitCode::interrupted, "", "Interrupted.\n"},
        // Bytes that would clear the terminal, retitle it or move its cursor are shown, not obeyed.
        NotesCase{"ControlCharactersShownAsEscapes",
                  HttpResponse{200, "text/plain; charset=utf-8", "Zarvo 2.5\x1b[2J\x1b]0;owned\x07\n\t- fixes\r\n\xc2\x9b" "6n"},
                  false, cli::ExitCode::done, "Zarvo 2.5\\x1b[2J\\x1b]0;owned\\x07\n\t- fixes\\x0d\n\\u009b6n\n", ""},
        // A file name turned around: "photo_\u202egnp.exe" shows as "photo_exe.png".
        NotesCase{"BidiControlsShownAsEscapes",
                  HttpResponse{200, "text/plain; charset=utf-8", "photo_\xe2\x80\xaegnp.exe \xe2\x81\xa7x\xe2\x81\xa9"}, false,
                  cli::ExitCode::done, "photo_\\u202egnp.exe \\u2067x\\u2069\n", ""}),
    case_table::ByName());

} // namespace
