// Risk: the application's real parts (downloader over HTTPS, process runner, timed waits, file
// removal) do not carry a user from a tap on the tile to "Update complete!" and "Home" with the
// console lines of that road in order, or leave the firmware file behind.
#include "platform/network.h"
#include "engine/devices_provider.h"
#include "engine/firmware_check.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/https_server.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"
#include "support/update_status_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString replayScript = QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh");

// A firmware file whose bytes differ along it: an image that begins with its vector table, and a
// DFU suffix for the boot loader.
QByteArray firmware()
{
    QByteArray bytes(10'000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + i / 97) & 0xff);
    qToLittleEndian<quint32>(0x2000'8000, bytes.data());
    qToLittleEndian<quint32>(0x0800'0121, bytes.data() + 4);
    QByteArray suffix("\xff\xff\x11\xdf\x83\x04\x00\x01UFD\x10", 12);
    bytes += suffix;
    QByteArray crc(4, '\0');
    qToLittleEndian(firmware_check::suffixCrc(bytes), crc.data());
    return bytes + crc;
}

// The lines that the replayed utility writes for a file: its output cut at every CR and LF,
// without empty lines. Worked out by running the script directly.
QStringList replayedLines(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {replayScript, QStringLiteral("-D"), file});
    if (!process.waitForFinished(30'000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput())
        .split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
}

QObject *topDialog(UiHarness &ui)
{
    const QVariantList dialogs = ui.navigator()->property("openDialogs").toList();
    return dialogs.isEmpty() ? nullptr : dialogs.constLast().value<QObject *>();
}

// The program is started from a folder that holds assets/util/; the temporary directory is a
// private one, so that no other run meets this run's Zarvo.dfu.
class FullUpdateWithRealParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(workDirectory.isValid() && tempDirectory.isValid());
        ASSERT_TRUE(QDir(workDirectory.path()).mkpath(QStringLiteral("assets/util")));
        utility = QDir(workDirectory.path()).filePath(QStringLiteral("assets/util/dfu-util-linux"));
        ASSERT_TRUE(QFile::copy(replayScript, utility));
        ASSERT_TRUE(QFile::setPermissions(utility, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        argumentsFile = QDir(workDirectory.path()).filePath(QStringLiteral("arguments.txt"));
        qputenv("ZARVO_REPLAY_ARGS", argumentsFile.toLocal8Bit());
        previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tempDirectory.path().toLocal8Bit());
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(workDirectory.path());

        server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), {200, "application/octet-stream", firmware()});
        scope.overrideWithValue(networkProvider, networkFor(server));
        host->system = OperatingSystem::Linux;
        scope.overrideWithValue<HostSystem>(hostSystemProvider, host);
        fake_zarvo::plugIn(*serial, *usb);
        serial->setPorts({fake_zarvo::port("/dev/ttyACM0", "0042")});
    }

    void TearDown() override
    {
        QDir::setCurrent(previousDirectory);
        qputenv("TMPDIR", previousTmp);
        qunsetenv("ZARVO_REPLAY_ARGS");
    }

    QTemporaryDir workDirectory;
    QTemporaryDir tempDirectory;
    QString utility;
    QString argumentsFile;
    QByteArray previousTmp;
    QString previousDirectory;
    HttpsTestServer server;
    TestScope scope;
    // A Zarvo at USB path 1-2 that restarts there into its boot loader when asked.
    std::shared_ptr<FakeSerialLibrary> serial = FakeSerialLibrary::installIn(scope);
    std::shared_ptr<FakeUsbLibrary> usb = FakeUsbLibrary::installIn(scope);
    std::shared_ptr<fake::Host> host = std::make_shared<fake::Host>();
};

TEST_F(FullUpdateWithRealParts, FromTheTileToUpdateCompleteAndHome)
{
    UiHarness ui(scope);
    auto stackAtRest = [&] { return !ui.find(QStringLiteral("navigationStack"))->property("busy").toBool(); };
    ASSERT_TRUE(ui.waitUntil([&] { return ui.find(QStringLiteral("deviceTile0")) != nullptr; }));
    const SerialPortPtr port = scope.read(devicesProvider).state().value(0);
    const QString firstList = QStringLiteral("[") + port->handleText() + QStringLiteral("]");

    ui.click(ui.find(QStringLiteral("deviceTile0")));
    ASSERT_TRUE(ui.waitUntil([&] { return topDialog(ui) && topDialog(ui)->objectName() == "updateConfirmation"; }));
    ui.click(ui.waitFor(QStringLiteral("confirmationConfirm")));

    ASSERT_TRUE(ui.waitUntil([&] { return ui.find(QStringLiteral("homeButton")) != nullptr; }, 60'000))
        << statusText(*scope.read(updateProvider).state()).toStdString();
    EXPECT_TRUE(visibleTexts(ui.find(QStringLiteral("updateScreen"))).contains(QStringLiteral("Update complete!")));
    EXPECT_EQ(serial->openMode(QStringLiteral("/dev/ttyACM0")), std::optional<sp_mode>(SP_MODE_WRITE));
    EXPECT_EQ(server.requests(QStringLiteral("/files/firmware/Zarvo.dfu")), 1);
    // Saved in a directory of the attempt's own inside the temporary directory.
    const QRegularExpression saved(QStringLiteral("^Saved to \"(%1/zarvo-[A-Za-z0-9]{6}/Zarvo\\.dfu)\"$")
                                       .arg(QRegularExpression::escape(tempDirectory.path())));
    const QString path = scope.consoleLines().filter(saved).value(0).section(QLatin1Char('"'), 1, 1);
    ASSERT_FALSE(path.isEmpty()) << scope.consoleLines().join(QLatin1Char('\n')).toStdString();
    QFile arguments(argumentsFile);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"-d", "0x16D0:0x0CC4,0x0483:0xdf11", "-p", "1-2", "-a", "0", "-s", "0x08000000:leave", "-D",
                           path}));
    ASSERT_TRUE(ui.waitUntil([&] { return QDir(tempDirectory.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }))
        << "the attempt left something behind"; // the file and its directory removed after flashing

    ASSERT_TRUE(ui.waitUntil(stackAtRest));
    ui.click(ui.find(QStringLiteral("homeButton")));
    ASSERT_TRUE(ui.waitUntil([&] { return ui.stackDepth() == 1 && stackAtRest(); }));
    ASSERT_TRUE(ui.waitUntil([&] { return ui.find(QStringLiteral("deviceTile0")) != nullptr; }));
    const QString lastList =
        QStringLiteral("[") + scope.read(devicesProvider).state().value(0)->handleText() + QStringLiteral("]");

    // The utility's lines as the replayed program writes them for a file of the same bytes.
    QFile copy(QDir(workDirectory.path()).filePath(QStringLiteral("copy.dfu")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(firmware()) == firmware().size());
    copy.close();
    const QStringList utilityLines = replayedLines(copy.fileName());
    ASSERT_GT(utilityLines.size(), 10);
    ASSERT_TRUE(utilityLines.contains(QStringLiteral("Download\t[=========================] 100%        10000 bytes")));

    QStringList expected{QStringLiteral("[]"),
                         firstList,
                         QStringLiteral("Finished rendering prep screen"),
                         QStringLiteral("Success!"),
                         QStringLiteral("Saved to \"") + path + QStringLiteral("\""),
                         QStringLiteral("Firmware location: \"") + path + QStringLiteral("\"")};
    expected += utilityLines;
    expected += {QStringLiteral("Update util done!"), QStringLiteral("Finished rendering prep screen"), lastList};

    QStringList seen = scope.consoleLines();
    // The preparing view writes its line on each build, however many there are.
    seen.erase(std::unique(seen.begin(), seen.end(),
                           [](const QString &a, const QString &b) {
                               return a == b && a == QStringLiteral("Finished rendering prep screen");
                           }),
               seen.end());
    EXPECT_EQ(seen, expected);
}

} // namespace
