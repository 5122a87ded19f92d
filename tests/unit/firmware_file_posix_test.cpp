// Risk: --firmware naming a FIFO hangs in open() or read() for ever, where nothing can stop it.
#include "engine/firmware_source.h"
#include "platform/native_path.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(FirmwareFile, AFifoIsRefusedBeforeAnyRead)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString fifo = temporary.filePath(QStringLiteral("firmware.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); // with no writer, ever
    TestScope scope;

    const FirmwareResult result =
        QCoro::waitFor(copyFirmware(scope.read(state::consoleProvider), nativePath(fifo), temporary.path(), nullptr));

    const auto *problem = std::get_if<FirmwareProblem>(&result);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->cause, QStringLiteral("Could not read the firmware file %1: it is not a regular file").arg(fifo));
    EXPECT_FALSE(QFile::exists(temporary.filePath(QStringLiteral("Zarvo.dfu"))));
}

} // namespace
