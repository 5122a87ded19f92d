// Risk: a lock that outlives its holder (a crash) and blocks every later update; one that follows
// a link planted in a shared folder; one that users (or root under sudo) take in different places,
// so that two updaters flash one boot loader at once.
#include "platform/device_locks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Holds the device's lock file in `folder` from another process (util-linux's flock(1), which takes
// the same kind of lock) until killed, as an updater would.
class OtherHolder
{
public:
    OtherHolder(const QString &folder, const QString &device)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("zarvo-updater-%1.lock").arg(device));
        const QString holding = file + QStringLiteral(".holding");
        m_process.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), file, QStringLiteral("sh"),
                                                  QStringLiteral("-c"), QStringLiteral("touch '%1'; exec sleep 30").arg(holding)});
        m_holding = QTest::qWaitFor([&] { return QFile::exists(holding); }, 10'000);
        QFile::remove(holding);
    }
    ~OtherHolder() { kill(); }
    bool holding() const { return m_holding; }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    bool m_holding = false;
};

// An updater killed outright leaves its lock file (nothing removed it); the next updater, for
// whichever Zarvo, removes it. A file that another updater holds stays.
TEST(DeviceLocks, LockFilesLeftByKilledUpdatersGoWithTheNextOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    OtherHolder killed(folder.path(), QStringLiteral("usb-9-9"));
    OtherHolder running(folder.path(), QStringLiteral("usb-1-5"));
    ASSERT_TRUE(killed.holding() && running.holding());
    killed.kill();
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("zarvo-updater-usb-9-9.lock"))));

    const DeviceLockResult taken = SystemDeviceLocks(folder.path()).tryLock(QStringLiteral("usb-1-2"));
    ASSERT_NE(taken.lock, nullptr) << taken.problem.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("zarvo-updater-usb-1-2.lock"), QStringLiteral("zarvo-updater-usb-1-5.lock")}));
}

// The shared folder is chosen by its mode, whoever asks: a /run/lock that only root may write to
// would otherwise send root's run to one folder and a user's to another.
TEST(DeviceLocks, TheSharedFolderIsChosenByItsModeAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString candidate = folder.filePath(QStringLiteral("lock"));
    const QString fallback = QStringLiteral("/fallback");
    EXPECT_EQ(sharedLockFolder(candidate, fallback), fallback) << "missing";
    ASSERT_TRUE(QDir().mkdir(candidate));
    for (const auto &[mode, shared] : {std::pair{01777, true}, {0777, false}, {01755, false}, {0755, false}, {01773, true}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(candidate).constData(), mode_t(mode)), 0);
        EXPECT_EQ(sharedLockFolder(candidate, fallback), shared ? candidate : fallback) << std::oct << mode;
    }
    const QString file = folder.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 01777), 0);
    EXPECT_EQ(sharedLockFolder(file, fallback), fallback) << "a file";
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

} // namespace
