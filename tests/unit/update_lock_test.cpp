// Risk: two updaters (windows or commands) at one Zarvo: both restart it, both run dfu-util against
// it 7 ms apart, while other Zarvos must stay free.
#include "engine/update_provider.h"
#include "platform/device_locks.h"
#include "support/fake_platform.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(DeviceLocks, OneHolderPerDeviceForAsLongAsItLives)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SystemDeviceLocks locks(folder.path());

    DeviceLockResult first = locks.tryLock(QStringLiteral("usb-1-2"));
    ASSERT_NE(first.lock, nullptr) << first.problem.toStdString();
    // A second holder, in this process or another, is refused.
    const DeviceLockResult second = locks.tryLock(QStringLiteral("usb-1-2"));
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.heldElsewhere);
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-3")).lock, nullptr); // other Zarvos stay free

    first.lock.reset();
    EXPECT_NE(locks.tryLock(QStringLiteral("usb-1-2")).lock, nullptr);
    EXPECT_TRUE(QDir(folder.path()).isEmpty()); // nothing left behind once let go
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
