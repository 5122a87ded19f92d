// Risk: on Windows, Ctrl-C, Ctrl-Break or a closed console window that zarvo-cli never hears (its
// download and dfu-util run on, the file stays); a stop that only posts WM_CLOSE, which a console
// program such as dfu-util never sees; a lock that a second updater in another process walks past,
// or that a crashed updater leaves taken for good; a file name whose letters pass through the ANSI
// code page on their way to the system.
#include "platform/child_process.h"
#include "platform/device_locks.h"
#include "platform/native_path.h"
#include "platform/stop_signals.h"
#include "platform/temp_directory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

namespace {

constexpr int generousWait = 60'000; // a guard only

// A name given on the command line reaches the system as the same UTF-16, whatever the code page.
TEST(NativePath, NamesStayTheirUtf16)
{
    const QString name = QStringLiteral("C:\\Users\\Zo\u00eb M\u00fcller\\\u30d5\u30a1\u30fc\u30e0.dfu");
    EXPECT_EQ(nativePath(name).native(), std::wstring(L"C:\\Users\\Zo\u00eb M\u00fcller\\\u30d5\u30a1\u30fc\u30e0.dfu"));
    EXPECT_EQ(displayName(nativePath(name)), name);
}

// A TMP that names no folder is said so, by its own name: Windows reads TMP (else TEMP), not TMPDIR.
TEST(TemporaryDirectory, ATmpThatNamesNoFolderIsReported)
{
    const QString previous = qEnvironmentVariable("TMP");
    const auto setTmp = [](const QString &value) {
        qputenv("TMP", value.toLocal8Bit()); // the C runtime's copy, which Qt reads
        SetEnvironmentVariableW(L"TMP", reinterpret_cast<const wchar_t *>(value.utf16())); // GetTempPath's
    };
    setTmp(QStringLiteral("C:\\nonexistent\\zarvo-tmp"));
    const PrivateDirectory made = QtTempDirectory().makePrivateDirectory(QStringLiteral("zarvo"));
    setTmp(previous);
    EXPECT_TRUE(made.path.isEmpty());
    EXPECT_EQ(made.error, QStringLiteral("C:\\nonexistent\\zarvo-tmp is no directory (TMP)"));
}

// Starts dfu-util's replay, which waits for ever once it has begun (its firmware in `folder`);
// false when it did not get going.
bool startWaitingUtility(QProcess &utility, const QTemporaryDir &folder)
{
    const QString firmware = folder.filePath(QStringLiteral("Zarvo.dfu"));
    QFile file(firmware);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(8192, 'z')) != 8192)
        return false;
    file.close();
    const QString paused = folder.filePath(QStringLiteral("paused"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"), paused);
    utility.setProcessEnvironment(environment);
    utility.start(QStringLiteral(ZARVO_REPLAY_UTILITY), {QStringLiteral("-D"), firmware});
    return utility.waitForStarted(generousWait) && QTest::qWaitFor([&] { return QFile::exists(paused); }, generousWait);
}

TEST(StopSignals, ConsoleEventsReachTheEventLoop)
{
    // The tests run without a console of their own (under CTest, under wine): a console program
    // started with a new console lends it, and the event goes to every process attached to it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess lender;
    lender.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_NEW_CONSOLE; });
    ASSERT_TRUE(startWaitingUtility(lender, folder));
    FreeConsole();
    ASSERT_TRUE(AttachConsole(DWORD(lender.processId()))) << GetLastError();
    StopSignals stops;
    QSignalSpy received(&stops, &StopSignals::received);

    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_TRUE(received.wait(generousWait));
    EXPECT_FALSE(stops.poll()); // told once

    FreeConsole();
    lender.kill();
    lender.waitForFinished(generousWait);
}

// dfu-util ignores the WM_CLOSE that QProcess::terminate() posts: the stop must end it.
TEST(ChildProcess, AConsoleProgramEndsWhenAskedTo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess utility;
    tieToThisProcess(utility);
    ASSERT_TRUE(startWaitingUtility(utility, folder)) << "the utility did not get going";

    askToEnd(utility);

    // It waits for ever by itself: only being ended ends it.
    EXPECT_TRUE(utility.waitForFinished(generousWait));
}

// Another updater in another process holds the mutex by its name; a thread of this test stands
// for it, and ends without letting go, as a crashed updater would.
TEST(DeviceLocks, AnotherHolderKeepsTheZarvoAndOneThatCrashedLetsItGo)
{
    QTemporaryDir scope; // names of their own, apart from those of tests running beside
    SystemDeviceLocks locks(scope.path());
    const std::wstring name = locks.placeOf(QStringLiteral("usb-1-2")).toStdWString();
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        SetEvent(holding);
        WaitForSingleObject(letGo, INFINITE);
        CloseHandle(mutex); // without ReleaseMutex: abandoned
    });
    ASSERT_EQ(WaitForSingleObject(holding, generousWait), WAIT_OBJECT_0);

    EXPECT_TRUE(locks.tryLock(QStringLiteral("usb-1-2")).heldElsewhere);
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-3")).lock, nullptr); // other Zarvos stay free

    SetEvent(letGo);
    other.join();
    const DeviceLockResult after = locks.tryLock(QStringLiteral("usb-1-2"));
    EXPECT_NE(after.lock, nullptr) << after.problem.toStdString();
    CloseHandle(holding);
    CloseHandle(letGo);
}

} // namespace
