// Risk: two updaters (windows or commands of one user) at one Zarvo: both restart it, both run
// dfu-util against it 7 ms apart; or a lock that outlives its holder (a crash) and blocks every
// later update; or one that follows a link planted in a shared folder.
#include "engine/update_provider.h"
#include "platform/device_locks.h"
#include "support/fake_platform.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DeviceLocks, OneHolderPerDeviceForAsLongAsItLives)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SystemDeviceLocks locks(folder.path());

    DeviceLockResult first = locks.tryLock(QStringLiteral("usb-1-2"));
    ASSERT_NE(first.lock, nullptr) << first.problem.toStdString();
    // flock(2) holds per open file: a second holder, in this process or another, is refused.
    const DeviceLockResult second = locks.tryLock(QStringLiteral("usb-1-2"));
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.heldElsewhere);
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-3")).lock, nullptr); // other Zarvos stay free

    first.lock.reset();
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-2")).lock, nullptr);
    EXPECT_TRUE(QDir(folder.path()).isEmpty()); // nothing left behind once let go
}

TEST(DeviceLocks, ALockGoesWithItsProcess)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SystemDeviceLocks locks(folder.path());
    const QString file = folder.filePath(QStringLiteral("zarvo-updater-usb-1-2.lock"));
    const QString holding = folder.filePath(QStringLiteral("holding"));
    QProcess holder; // util-linux's flock(1) takes the same kind of lock, then says so
    holder.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), file, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("touch '%1'; exec sleep 30").arg(holding)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(holding); }, 10'000));
    EXPECT_TRUE(locks.tryLock(QStringLiteral("usb-1-2")).heldElsewhere);

    holder.kill(); // as a crash would end it
    holder.waitForFinished();
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-2")).lock, nullptr);
}

TEST(DeviceLocks, APlantedLinkIsNotFollowed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString victim = folder.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QFile::link(victim, folder.filePath(QStringLiteral("zarvo-updater-usb-1-2.lock"))));

    const DeviceLockResult taken = SystemDeviceLocks(folder.path()).tryLock(QStringLiteral("usb-1-2"));
    EXPECT_EQ(taken.lock, nullptr);
    EXPECT_FALSE(taken.heldElsewhere);
    EXPECT_FALSE(taken.problem.isEmpty());
    EXPECT_FALSE(QFile::exists(victim));
}

// A run under sudo has no XDG_RUNTIME_DIR and maybe another TMPDIR: it must still meet the
// user's run at the same lock.
TEST(DeviceLocks, EveryUsersRunsMeetAtOnePlace)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString device = QStringLiteral("usb-test-%1").arg(QCoreApplication::applicationPid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("TMPDIR", QFile::encodeName(runtime.path()));
    DeviceLockResult users = SystemDeviceLocks().tryLock(device);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
    const DeviceLockResult roots = SystemDeviceLocks().tryLock(device);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemporary);

    ASSERT_NE(users.lock, nullptr) << users.problem.toStdString();
    EXPECT_TRUE(roots.heldElsewhere);
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());
}

// Another user's lock file in the shared folder is that user's lock: held, it keeps this updater
// away; let go, this updater takes the very same file. Something else planted under the name
// (a folder) ends the attempt instead of letting it go on unlocked.
TEST(DeviceLocks, AnotherUsersLockIsSharedAndAPlantedNameRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0); // sticky, as /run/lock
    SystemDeviceLocks locks(shared.path());
    const QString file = shared.filePath(QStringLiteral("zarvo-updater-usb-1-2.lock"));
    const QString holding = shared.filePath(QStringLiteral("holding"));
    QProcess other; // util-linux's flock(1) as the user nobody, who makes the file
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                 QStringLiteral("flock"), QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), file,
                 QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("touch '%1'; exec sleep 30").arg(holding)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(holding); }, 10'000)) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(locks.tryLock(QStringLiteral("usb-1-2")).heldElsewhere);
    other.kill();
    other.waitForFinished();
    {
        const DeviceLockResult taken = locks.tryLock(QStringLiteral("usb-1-2"));
        EXPECT_NE(taken.lock, nullptr) << taken.problem.toStdString();
    }

    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("zarvo-updater-usb-1-3.lock")));
    const DeviceLockResult planted = locks.tryLock(QStringLiteral("usb-1-3"));
    EXPECT_EQ(planted.lock, nullptr);
    EXPECT_FALSE(planted.heldElsewhere);
    EXPECT_TRUE(planted.problem.endsWith(QStringLiteral("it is not a regular file"))) << planted.problem.toStdString();
}

// Two updaters in one test, as two programs would be: each its own scope and fakes, one folder of
// real locks between them.
class TwoUpdaters : public testing::Test
{
protected:
    struct Updater
    {
        TestScope scope;
        fake::Platform platform;
        std::unique_ptr<UpdateStatusLog> log;

        Updater(const QString &lockFolder, std::vector<FakeUsbLibrary::Device> devices)
        {
            platform.usb->setDevices(std::move(devices));
            platform.installIn(scope);
            scope.overrideWithValue<DeviceLocks>(deviceLocksProvider, std::make_shared<SystemDeviceLocks>(lockFolder));
            log = std::make_unique<UpdateStatusLog>(update());
        }
        UpdateNotifier &update() { return scope.read(updateProvider); }
        qsizetype started() const { return platform.events->filter(QStringLiteral("start ")).size(); }
    };

    QTemporaryDir m_locks;
};

FakeUsbLibrary::Device bootloaderAt(std::vector<uint8_t> ports)
{
    FakeUsbLibrary::Device device = FakeUsbLibrary::bootloader();
    device.ports = std::move(ports);
    return device;
}

TEST_F(TwoUpdaters, TheSecondForOneZarvoEndsBeforeTouchingItAndOtherZarvosStayFree)
{
    ASSERT_TRUE(m_locks.isValid());
    Updater first(m_locks.path(), {bootloaderAt({2})});
    auto flashing = std::make_shared<fake::Gate>();
    flashing->close();
    first.platform.runner->script.readGate = flashing;
    QCoro::Task<> running = first.update().updateZarvoDevice(nullptr);
    ASSERT_EQ(first.started(), 1);

    Updater second(m_locks.path(), {bootloaderAt({2})});
    QCoro::waitFor(second.update().updateZarvoDevice(nullptr));
    EXPECT_EQ(second.log->lines().last(), QStringLiteral("1 anotherUpdate - 0 -"));
    EXPECT_EQ(second.update().state()->error().cause(),
              QStringLiteral("Another updater is updating the Zarvo at USB path 1-2"));
    EXPECT_EQ(second.started(), 0);

    Updater other(m_locks.path(), {bootloaderAt({3})});
    QCoro::waitFor(other.update().updateZarvoDevice(nullptr));
    EXPECT_EQ(other.log->lines().last(), QStringLiteral("0 unknown false 0 update-complete"));

    flashing->release();
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(first.log->lines().last(), QStringLiteral("0 unknown false 0 update-complete"));
    // Once the first has ended, the Zarvo is free again.
    QCoro::waitFor(second.update().updateZarvoDevice(nullptr));
    EXPECT_EQ(second.log->lines().last(), QStringLiteral("0 unknown true 0 update-complete"));
}

} // namespace
