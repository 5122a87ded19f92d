// Risk: the program itself misbehaving where the fakes cannot see it: stdout that is not pure
// JSON, a wrong exit code, console lines that miss the log file, output or a log lost on a full
// disk while the run says it succeeded, the firmware file left in the
// temporary directory, and a stop signal (Ctrl-C, SIGTERM, a closed terminal's SIGHUP) during the
// download or dfu-util that leaves the utility running without its parent or the file behind.
// Runs zarvo-cli's `run` as a program (zarvo-cli-testbed: only the devices faked, the network
// aimed at a local HTTPS server) with the real downloader, the real waits, the real process
// runner and the replay script as dfu-util, in a working directory of its own.
#include "cli/exit_codes.h"
#include "support/case_table.h"
#include "support/https_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

constexpr int generousWait = 60'000; // a guard only: a run takes a few seconds

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool placeExecutable(const QString &source, const QString &target)
{
    return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target)
        && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class CliProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid() && m_temp.isValid() && m_files.isValid());
        // An image the firmware check lets through: its vector table, then filler.
        QByteArray image(10256, 'z');
        image.replace(0, 8, QByteArray("\x00\x00\x02\x20\x01\x01\x00\x08", 8));
        m_server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), {200, "application/octet-stream", image});
        QFile ca(m_files.filePath(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(m_server.caCertificate().toPem());
        ca.close();
        // The program and the utility side by side in the working directory: the engine finds
        // the utility there whether it looks in the working directory or beside the program.
        ASSERT_TRUE(placeExecutable(QStringLiteral(ZARVO_CLI_TESTBED), m_work.filePath(QStringLiteral("zarvo-cli-testbed"))));
        ASSERT_TRUE(placeExecutable(QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh"),
                                    m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"))));

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
        m_environment.insert(QStringLiteral("ZARVO_TESTBED_SERVER"), m_server.url().toString());
        m_environment.insert(QStringLiteral("ZARVO_TESTBED_CA"), ca.fileName());
        m_environment.insert(QStringLiteral("ZARVO_REPLAY_ARGS"), m_files.filePath(QStringLiteral("arguments")));
        // Out of the temporary directory, whose every entry the tests account for.
        m_environment.insert(QStringLiteral("ZARVO_TESTBED_LOCKS"), m_files.path());
        m_environment.remove(QStringLiteral("ZARVO_REPLAY_EXIT"));
        m_environment.remove(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"));
    }

    // Starts the program; the test's event loop goes on serving HTTPS while it runs.
    void start(const QStringList &arguments)
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.setWorkingDirectory(m_work.path());
        m_program.setStandardInputFile(QProcess::nullDevice()); // no terminal: --yes is needed
        m_program.start(m_work.filePath(QStringLiteral("zarvo-cli-testbed")), arguments);
        ASSERT_TRUE(m_program.waitForStarted(generousWait)) << m_program.errorString().toStdString();
    }

    // Waits for the end, serving meanwhile; the exit code.
    int finish()
    {
        QSignalSpy finished(&m_program, &QProcess::finished);
        if (m_program.state() != QProcess::NotRunning && !finished.wait(generousWait)) {
            ADD_FAILURE() << "zarvo-cli-testbed did not end";
            m_program.kill();
            m_program.waitForFinished();
        }
        m_stdout += m_program.readAllStandardOutput();
        m_stderr = QString::fromUtf8(m_program.readAllStandardError());
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        return m_program.exitCode();
    }

    QStringList stdoutLines()
    {
        m_stdout += m_program.readAllStandardOutput();
        return QString::fromUtf8(m_stdout).split('\n', Qt::SkipEmptyParts);
    }

    // Each stdout line, checked to be one JSON object, in the compact form the program writes.
    QStringList events()
    {
        QStringList read;
        for (const QString &line : stdoutLines()) {
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
            EXPECT_TRUE(document.isObject()) << "not a JSON object: " << line.toStdString();
            read.append(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
        }
        return read;
    }

    QStringList tempEntries() const
    {
        return QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    // The firmware file, in the attempt's own directory inside the temporary directory: the one
    // there now, or the one the utility was handed.
    QString firmwareFile() const
    {
        const QStringList own = QDir(m_temp.path()).entryList({QStringLiteral("zarvo-*")}, QDir::Dirs);
        if (!own.isEmpty())
            return QDir(m_temp.path()).filePath(own.constFirst() + QStringLiteral("/Zarvo.dfu"));
        return QString::fromUtf8(readAll(m_files.filePath(QStringLiteral("arguments")))).split('\n', Qt::SkipEmptyParts).value(9);
    }

    HttpsTestServer m_server;
    QTemporaryDir m_work;
    QTemporaryDir m_temp;
    QTemporaryDir m_files;
    QProcessEnvironment m_environment;
    QProcess m_program;
    QByteArray m_stdout;
    QString m_stderr;
};

QStringList progressEvents(const char *phase, std::initializer_list<const char *> values)
{
    QStringList events;
    for (const char *value : values)
        events.append(QStringLiteral(R"({"event":"progress","phase":"%1","value":%2})").arg(QLatin1String(phase), QLatin1String(value)));
    return events;
}

struct RunCase
{
    const char *name;
    bool leaveFails; // the device restarts before it answers the leave request
    int exitCode;
    QString lastEvent;
    QString lastLogLine;
};

class CliRun : public CliProgram, public testing::WithParamInterface<RunCase>
{
};

TEST_P(CliRun, UpdatesWithJsonEventsAndLeavesNoFile)
{
    const QString log = m_files.filePath(QStringLiteral("run.log"));
    if (GetParam().leaveFails)
        m_environment.insert(QStringLiteral("ZARVO_REPLAY_LEAVE_FAILS"), QStringLiteral("1"));
    start({"update", "--json", "--yes", "--log-file", log});

    EXPECT_EQ(finish(), GetParam().exitCode) << m_stderr.toStdString();

    // Erase, then download, each half the bar; the figure of lines without one is not repeated.
    const QStringList flashing = QStringList{R"({"event":"stage","stage":"preparing-update"})",
                                             R"({"event":"stage","stage":"update-working"})",
                                             R"({"event":"progress","value":0})"}
                               + progressEvents("erase", {"0", "0.095", "0.195", "0.295", "0.395", "0.495", "0.5"})
                               + progressEvents("download", {"0.5", "0.595", "0.695", "0.795", "0.895", "0.995", "1"});
    const QStringList read = events();
    EXPECT_EQ(read.mid(0, flashing.size()), flashing);
    EXPECT_EQ(read.mid(flashing.size()).join('\n'), GetParam().lastEvent);
    // The utility was handed the file in a directory of the attempt's own, inside the temporary
    // directory the program was given.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/zarvo-[A-Za-z0-9]{6}/Zarvo\\.dfu$")
                                       .arg(QRegularExpression::escape(m_temp.path())))
                    .match(firmwareFile())
                    .hasMatch())
        << firmwareFile().toStdString();
    EXPECT_EQ(QString::fromUtf8(readAll(m_files.filePath(QStringLiteral("arguments")))),
              "-d\n0x16D0:0x0CC4,0x0483:0xdf11\n-p\n1-2\n-a\n0\n-s\n0x08000000:leave\n-D\n" + firmwareFile() + "\n");
    EXPECT_EQ(tempEntries(), QStringList());
    // The console went to the log, and only there.
    const QStringList logLines = QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(logLines.size(), 3);
    EXPECT_EQ(logLines.mid(0, 2), (QStringList{"Success!", "Saved to \"" + firmwareFile() + "\""}));
    EXPECT_EQ(logLines.last(), GetParam().lastLogLine);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliRun,
    testing::Values(RunCase{"Done", false, cli::ExitCode::done,
                            R"({"event":"stage","stage":"update-complete"})" "\n" R"({"event":"done"})",
                            "Update util done!"},
                    RunCase{"LeaveRequestUnanswered", true, cli::ExitCode::done,
                            R"({"event":"stage","stage":"update-complete"})" "\n" R"({"event":"done"})",
                            "Update util done! (the device restarted before answering the leave request)"}),
    case_table::ByName());

// Debian's dfu-util, with no device to find, fails with 74 before any progress.
TEST_F(CliProgram, AFailingUtilityExits4WithItsCode)
{
    ASSERT_TRUE(QFile::remove(m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"))));
    ASSERT_TRUE(placeExecutable(QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux"),
                                m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"))));
    start({"update", "--json", "--yes"});

    EXPECT_EQ(finish(), cli::ExitCode::updateFailed) << m_stderr.toStdString();
    EXPECT_EQ(events().last(),
              R"({"cause":"No DFU capable USB device available","code":74,"event":"error","kind":"update","title":"Failed to update"})");
    EXPECT_EQ(tempEntries(), QStringList());
}

// A log file that is a link (planted in a shared folder by another user) is not written through,
// and a TMPDIR that names no folder is said so before anything is fetched.
TEST_F(CliProgram, RefusesALinkedLogFileAndATemporaryDirectoryThatIsNotThere)
{
    const QString victim = m_files.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5);
    file.close();
    const QString link = m_files.filePath(QStringLiteral("update.log"));
    ASSERT_TRUE(QFile::link(victim, link));
    start({"update", "--yes", "--log-file", link});
    EXPECT_EQ(finish(), cli::ExitCode::usage);
    EXPECT_TRUE(m_stderr.contains("cannot open the log file " + link + ": it is a symbolic link, which is not followed"))
        << m_stderr.toStdString();
    EXPECT_EQ(readAll(victim), "mine\n");

    m_environment.insert(QStringLiteral("TMPDIR"), m_temp.filePath(QStringLiteral("gone")));
    m_program.close();
    m_stdout.clear();
    start({"update", "--yes"});
    EXPECT_EQ(finish(), cli::ExitCode::unexpected);
    EXPECT_EQ(m_stderr, "zarvo-cli: cannot download the firmware: " + m_temp.filePath(QStringLiteral("gone"))
                            + " is no directory (TMPDIR)\n");
    EXPECT_EQ(m_server.requests(QStringLiteral("/files/firmware/Zarvo.dfu")), 0);
    EXPECT_TRUE(QDir(m_work.path()).entryList({QStringLiteral("zarvo-*")}, QDir::Dirs).isEmpty());
}

// With --json, a run over many Zarvos that cannot even begin still says why and ends with its count.
TEST_F(CliProgram, AnAllThatCannotBeginEndsWithItsSummary)
{
    m_environment.insert(QStringLiteral("TMPDIR"), m_temp.filePath(QStringLiteral("gone")));
    start({"update", "--all", "--yes", "--json"});
    EXPECT_EQ(finish(), cli::ExitCode::unexpected);
    const QStringList events = this->events();
    ASSERT_EQ(events.size(), 2) << events.join('\n').toStdString();
    EXPECT_TRUE(events.first().startsWith(R"({"cause":"cannot download the firmware: )")) << events.first().toStdString();
    EXPECT_TRUE(events.first().endsWith(R"(","event":"error","kind":"update"})")) << events.first().toStdString();
    EXPECT_EQ(events.last(), R"({"event":"summary","failed":0,"updated":0})");
}

// --firmware naming anything but a regular file is refused before it is read (a FIFO with no
// writer would block the read for ever), before any Zarvo is touched, and leaves no folder.
struct NotAFileCase
{
    const char *name;
    std::function<QString(const QTemporaryDir &)> make; // the name to give, made in the folder
    QString reason;
};

class CliFirmwareFile : public CliProgram, public testing::WithParamInterface<NotAFileCase>
{
};

TEST_P(CliFirmwareFile, AnythingButARegularFileIsRefusedAtOnce)
{
    const QString given = GetParam().make(m_files);
    ASSERT_FALSE(given.isEmpty());
    start({"update", "--all", "--yes", "--json", "--firmware", given});
    EXPECT_EQ(finish(), cli::ExitCode::badFirmware) << m_stderr.toStdString();
    EXPECT_TRUE(m_stderr.contains(GetParam().reason)) << m_stderr.toStdString();
    EXPECT_EQ(events().constLast(), R"({"event":"summary","failed":0,"updated":0})");
    EXPECT_EQ(tempEntries(), QStringList());
    EXPECT_EQ(m_server.requests(QStringLiteral("/files/firmware/Zarvo.dfu")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliFirmwareFile,
    testing::Values(NotAFileCase{"Fifo",
                                 [](const QTemporaryDir &folder) {
                                     const QString fifo = folder.filePath(QStringLiteral("firmware.fifo"));
                                     return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
                                 },
                                 QStringLiteral("it is not a regular file")},
                    NotAFileCase{"Device", [](const QTemporaryDir &) { return QStringLiteral("/dev/null"); },
                                 QStringLiteral("it is not a regular file")},
                    NotAFileCase{"Folder", [](const QTemporaryDir &folder) { return folder.path(); },
                                 QStringLiteral("it is a folder")}),
    case_table::ByName());

// Output or a log that does not reach its reader is no success: exit 1 (or the failure's own code)
// and the reason on standard error. "--log-file -" puts the diagnostic lines on standard error.
struct WriteCase
{
    const char *name;
    QStringList arguments;
    bool stdoutFull;   // standard output is a full disk
    bool firmwareGone; // the server has no firmware
    int exitCode;
    QStringList stderrHas;
};

class CliWrites : public CliProgram, public testing::WithParamInterface<WriteCase>
{
};

TEST_P(CliWrites, AFailedWriteIsNoSuccess)
{
    const WriteCase &c = GetParam();
    m_server.route(QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt"), {200, "text/plain", "Zarvo 2.5\n"});
    if (c.firmwareGone)
        m_server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), {404, "text/html", "<h1>404</h1>"});
    if (c.stdoutFull)
        m_program.setStandardOutputFile(QStringLiteral("/dev/full"));
    start(c.arguments);

    EXPECT_EQ(finish(), c.exitCode) << m_stderr.toStdString();
    for (const QString &line : c.stderrHas)
        EXPECT_TRUE(m_stderr.contains(line)) << m_stderr.toStdString();
    events(); // standard output, when it is not the full disk, holds JSON alone
    EXPECT_FALSE(QFile::exists(m_work.filePath(QStringLiteral("-"))));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CliWrites,
    testing::Values(
        WriteCase{"NotesOnAFullDisk", {"notes"}, true, false, cli::ExitCode::unexpected,
                  {"zarvo-cli: cannot write to standard output: No space left on device\n"}},
        WriteCase{"LogOnAFullDisk", {"update", "--yes", "--json", "--log-file", "/dev/full"}, false, false,
                  cli::ExitCode::unexpected, {"zarvo-cli: cannot write to the log file /dev/full: No space left on device\n"}},
        WriteCase{"AFailedUpdateKeepsItsCode", {"update", "--yes", "--json", "--log-file", "/dev/full"}, false, true,
                  cli::ExitCode::noInternet, {"zarvo-cli: cannot write to the log file /dev/full: No space left on device\n"}},
        WriteCase{"LogOnStandardError", {"update", "--yes", "--json", "--log-file", "-"}, false, false,
                  cli::ExitCode::done, {"Success!\n", "Update util done!\n"}}),
    case_table::ByName());

struct StopCase
{
    const char *name;
    int signal;
    bool duringTheUtility; // else during the download
};

class CliStop : public CliProgram, public testing::WithParamInterface<StopCase>
{
};

TEST_P(CliStop, StopsTheDownloadOrTheUtilityRemovesTheFileAndExits130)
{
    const StopCase &c = GetParam();
    const QString pauseFile = m_files.filePath(QStringLiteral("replay.pid"));
    if (c.duringTheUtility)
        m_environment.insert(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"), pauseFile);
    else
        m_server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), {.body = QByteArray(10256, 'z'), .mode = HttpsTestServer::Response::Mode::Stall});
    m_environment.insert(QStringLiteral("ZARVO_TESTBED_DEVICE"), QStringLiteral("bootloader"));
    start({"update", "--json", "--yes"});

    // The moment that matters: the replay script stands still after its first bar (dfu-util
    // runs, the file is in place), or the download has begun in the attempt's own folder.
    const auto reached = [&] {
        if (c.duringTheUtility)
            return QFile::exists(pauseFile) && !events().filter(R"("event":"progress")").isEmpty();
        return !tempEntries().filter(QStringLiteral("zarvo-")).isEmpty();
    };
    const QDeadlineTimer deadline(generousWait);
    while (!reached() && !deadline.hasExpired() && m_program.state() == QProcess::Running)
        QTest::qWait(20);
    ASSERT_TRUE(reached()) << "the stage was not reached; stderr: " << m_program.readAllStandardError().toStdString();
    pid_t utility = 0;
    if (c.duringTheUtility) {
        bool isNumber = false;
        utility = readAll(pauseFile).trimmed().toInt(&isNumber);
        ASSERT_TRUE(isNumber && utility > 0);
        ASSERT_TRUE(QFile::exists(firmwareFile()));
    }
    ASSERT_EQ(::kill(pid_t(m_program.processId()), c.signal), 0);

    EXPECT_EQ(finish(), cli::ExitCode::interrupted) << m_stderr.toStdString();
    EXPECT_TRUE(m_stderr.contains(c.duringTheUtility
                                      ? "Interrupted while flashing: dfu-util was stopped and the firmware file removed.\n"
                                      : "Interrupted before flashing: the update was stopped and no firmware file is left.\n"))
        << m_stderr.toStdString();
    EXPECT_EQ(events().last(), c.duringTheUtility ? R"({"event":"interrupted","flashing":true})"
                                                  : R"({"event":"interrupted","flashing":false})");
    EXPECT_EQ(tempEntries(), QStringList());
    if (c.duringTheUtility) {
        errno = 0;
        EXPECT_EQ(::kill(utility, 0), -1) << "the replay script still runs";
        EXPECT_EQ(errno, ESRCH);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SignalsAndStages, CliStop,
    testing::Values(StopCase{"CtrlCDuringTheUtility", SIGINT, true}, StopCase{"SigtermDuringTheUtility", SIGTERM, true},
                    StopCase{"SighupDuringTheUtility", SIGHUP, true}, StopCase{"CtrlCDuringTheDownload", SIGINT, false},
                    StopCase{"SighupDuringTheDownload", SIGHUP, false}),
    case_table::ByName());

// A Zarvo whose port the system cannot place on USB (as libserialport leaves bus and address
// unknown for some ports, and counts them its own way on Windows): its boot loader is the one that
// comes up new after the restart request, and only that one is flashed, not the board that was
// waiting already.
TEST_F(CliProgram, APortWithNoUsbLocationIsFlashedAtItsNewBootLoader)
{
    m_environment.insert(QStringLiteral("ZARVO_TESTBED_DEVICE"), QStringLiteral("serial-unplaced"));
    start({"update", "--yes"});

    EXPECT_EQ(finish(), cli::ExitCode::done) << m_stderr.toStdString();
    EXPECT_TRUE(stdoutLines().contains(QStringLiteral("Update complete!"))) << m_stderr.toStdString();
    EXPECT_EQ(QString::fromUtf8(readAll(m_files.filePath(QStringLiteral("arguments")))).split('\n').mid(2, 2),
              (QStringList{"-p", "1-2"}));
}

// Killed outright (SIGKILL: no handler runs), the program takes dfu-util with it, and the folder it
// left is removed by the next run that makes one.
TEST_F(CliProgram, AKilledRunTakesDfuUtilWithItAndItsFolderGoesNextTime)
{
    const QString pauseFile = m_files.filePath(QStringLiteral("replay.pid"));
    m_environment.insert(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"), pauseFile);
    m_environment.insert(QStringLiteral("ZARVO_TESTBED_DEVICE"), QStringLiteral("bootloader"));
    start({"update", "--yes"});
    const QDeadlineTimer deadline(generousWait);
    while (!QFile::exists(pauseFile) && !deadline.hasExpired() && m_program.state() == QProcess::Running)
        QTest::qWait(20);
    bool isNumber = false;
    const pid_t utility = readAll(pauseFile).trimmed().toInt(&isNumber);
    ASSERT_TRUE(isNumber && utility > 0) << "dfu-util did not start";
    const QStringList left = tempEntries();
    ASSERT_EQ(left.filter(QStringLiteral("zarvo-")).size(), 1);

    ASSERT_EQ(::kill(pid_t(m_program.processId()), SIGKILL), 0);
    m_program.waitForFinished(generousWait);
    // The system ends it with its parent; a moment passes before it has.
    const QDeadlineTimer ending(generousWait);
    while (::kill(utility, 0) == 0 && !ending.hasExpired())
        QTest::qWait(20);
    errno = 0;
    EXPECT_EQ(::kill(utility, 0), -1) << "dfu-util runs on without its parent";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(tempEntries(), left); // nothing ran to remove it

    m_environment.remove(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"));
    m_program.close();
    m_stdout.clear();
    start({"update", "--yes"});
    EXPECT_EQ(finish(), cli::ExitCode::done) << m_stderr.toStdString();
    EXPECT_EQ(tempEntries(), QStringList());
}

// File names that are not UTF-8 are the system's bytes: --firmware finds its file and --report
// writes to the file named, not to one whose name has U+FFFD in it.
TEST_F(CliProgram, NamesThatAreNotUtf8ReachTheSystemAsTheyAre)
{
    QByteArray image(10256, 'z');
    image.replace(0, 8, QByteArray("\x00\x00\x02\x20\x01\x01\x00\x08", 8));
    const QByteArray folder = QFile::encodeName(m_files.path());
    const QByteArray firmware = folder + "/fw\xff.dfu";
    const QByteArray report = folder + "/rep\xff.jsonl";
    const QByteArray log = folder + "/log\xff.txt";
    // Removed by their bytes: the temporary folder, which removes by name, cannot.
    struct Unlink
    {
        std::vector<QByteArray> names;
        ~Unlink()
        {
            for (const QByteArray &name : names)
                ::unlink(name.constData());
        }
    } cleanup{{firmware, report, log}};
    const int file = ::open(firmware.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, image.constData(), size_t(image.size())), image.size());
    ::close(file);
    m_environment.insert(QStringLiteral("ZARVO_TESTBED_DEVICE"), QStringLiteral("bootloader"));
    // The bytes are made by the shell: a QProcess argument is text.
    const QString program = m_work.filePath(QStringLiteral("zarvo-cli-testbed"));
    m_program.setProcessEnvironment(m_environment);
    m_program.setWorkingDirectory(m_work.path());
    m_program.setStandardInputFile(QProcess::nullDevice());
    m_program.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec \"$0\" update --yes --firmware \"$(printf '%s/fw\\377.dfu' \"$1\")\" "
                                    "--report \"$(printf '%s/rep\\377.jsonl' \"$1\")\" "
                                    "--log-file \"$(printf '%s/log\\377.txt' \"$1\")\""),
                     program, m_files.path()});
    ASSERT_TRUE(m_program.waitForStarted(generousWait));

    EXPECT_EQ(finish(), cli::ExitCode::done) << m_stderr.toStdString();
    struct stat written = {};
    EXPECT_EQ(::stat(report.constData(), &written), 0) << "no report under the name given";
    EXPECT_GT(written.st_size, 0);
    written = {};
    EXPECT_EQ(::stat(log.constData(), &written), 0) << "no log under the name given";
    EXPECT_GT(written.st_size, 0);
    EXPECT_EQ(QDir(m_files.path()).entryList({QStringLiteral("*\uFFFD*")}), QStringList());
}

} // namespace
