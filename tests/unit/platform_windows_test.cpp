// Risk: on Windows, Ctrl-C, Ctrl-Break or a closed console window that zarvo-cli never hears (its
// download and dfu-util run on, the file stays); a stop that only posts WM_CLOSE, which a console
// program such as dfu-util never sees; a lock that a second updater in another process walks past,
// or that a crashed updater leaves taken for good.
#include "platform/child_process.h"
#include "platform/device_locks.h"
#include "platform/stop_signals.h"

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

TEST(StopSignals, ConsoleEventsReachTheEventLoop)
{
    StopSignals signals;
    QSignalSpy received(&signals, &StopSignals::received);
    // To this process group only: the test program's own.
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) << GetLastError();
    ASSERT_TRUE(received.wait(generousWait));
    EXPECT_FALSE(signals.poll()); // told once
}

// dfu-util ignores the WM_CLOSE that QProcess::terminate() posts: the stop must end it.
TEST(ChildProcess, AConsoleProgramEndsWhenAskedTo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString firmware = folder.filePath(QStringLiteral("Zarvo.dfu"));
    QFile file(firmware);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(8192, 'z')) == 8192);
    file.close();
    const QString paused = folder.filePath(QStringLiteral("paused"));
    QProcess utility;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARVO_REPLAY_PAUSE_FILE"), paused);
    utility.setProcessEnvironment(environment);
    tieToThisProcess(utility);
    utility.start(QStringLiteral(ZARVO_REPLAY_UTILITY), {QStringLiteral("-D"), firmware});
    ASSERT_TRUE(utility.waitForStarted(generousWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(paused); }, generousWait)) << "the utility did not get going";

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
