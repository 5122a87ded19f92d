// Risk: a --firmware file read in one go, so that a stop asked for during a slow read (a network
// share, a sleeping disk) is heard only once the whole file is in.
#include "engine/firmware_source.h"
#include "platform/cancellation.h"
#include "platform/native_path.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Whether the copy ended with Stopped (QCoro::waitFor never returns from a task that throws).
QCoro::Task<bool> stoppedCopying(state::Console &console, NativePath source, QString directory,
                                 std::shared_ptr<const Cancellation> stop)
{
    try {
        co_await copyFirmware(console, std::move(source), std::move(directory), std::move(stop));
    } catch (const Stopped &) {
        co_return true;
    }
    co_return false;
}

TEST(FirmwareCopy, AStopIsHeardBetweenThePiecesOfTheRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("given.dfu"));
    QFile file(source);
    const QByteArray image(1536 * 1024, 'z'); // six pieces
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("copy")));
    TestScope scope;
    const auto stop = std::make_shared<Cancellation>();
    // Asked for once the read has begun: the next turn of the event loop.
    QTimer::singleShot(0, stop.get(), [stop] { stop->cancel(); });

    EXPECT_TRUE(QCoro::waitFor(
        stoppedCopying(scope.read(state::consoleProvider), nativePath(source), folder.filePath(QStringLiteral("copy")), stop)));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("copy/Zarvo.dfu"))));
}

} // namespace
