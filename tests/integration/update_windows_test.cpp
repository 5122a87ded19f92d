// Risk: on Windows, an update that fails for a user whose name has letters outside the system's
// ANSI code page ("Zoë Müller"), in the temporary folder or in the program's own folder: dfu-util
// reads its arguments in that code page and cannot open the firmware; or a first attempt that
// flashes without the driver question. Runs the real engine, downloader and process runner with
// dfu-util's replay, against the test server in its own process.
#include "engine/update_provider.h"
#include "platform/delays.h"
#include "platform/network.h"
#include "support/fake_platform.h"
#include "support/fake_usb_library.h"
#include "support/https_server.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The process's own environment, which GetTempPath and a started program read (the C runtime's
// copy, which qputenv changes, they do not).
void setEnvironment(const wchar_t *name, const QString &value)
{
    SetEnvironmentVariableW(name, value.isNull() ? nullptr : reinterpret_cast<const wchar_t *>(value.utf16()));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An image the firmware check lets through: its vector table, then filler.
QByteArray firmwareImage()
{
    QByteArray image(10256, 'z');
    image.replace(0, 8, QByteArray("\x00\x00\x02\x20\x01\x01\x00\x08", 8));
    return image;
}

TEST(WindowsUpdate, FlashesFromFoldersNamedInAnyLetters)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The user's temporary folder and the folder the program runs from, with spaces and letters
    // that code pages other than the user's own cannot hold.
    const QString temporary = root.filePath(QStringLiteral("Zoë Müller/AppData/Local/Temp"));
    const QString work = root.filePath(QStringLiteral("Zoë Müller/Zarvo Updater ŁÓDŹ"));
    ASSERT_TRUE(QDir().mkpath(temporary) && QDir().mkpath(work + QStringLiteral("/assets/util")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVO_REPLAY_UTILITY), work + QStringLiteral("/assets/util/dfu-util.exe")));
    const QString arguments = root.filePath(QStringLiteral("arguments"));
    const QString previousDirectory = QDir::currentPath();
    const QString previousTemp = QDir::tempPath();
    QDir::setCurrent(work);
    setEnvironment(L"TMP", QDir::toNativeSeparators(temporary));
    setEnvironment(L"ZARVO_REPLAY_ARGS", QDir::toNativeSeparators(arguments));

    HttpsTestServer server;
    server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), {200, "application/octet-stream", firmwareImage()});
    TestScope scope;
    scope.overrideWithValue(networkProvider, networkFor(server));
    scope.overrideWithValue<Delays>(delaysProvider, std::make_shared<fake::NoDelays>(std::make_shared<QStringList>()));
    FakeUsbLibrary::installIn(scope, {FakeUsbLibrary::bootloader()});
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    // On Windows the first attempt stops for the driver; "Try again" flashes.
    QCoro::waitFor(update.updateZarvoDevice(nullptr));
    EXPECT_EQ(update.state()->error().type(), ErrorType::noDriver);
    update.resetErrors();
    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    QDir::setCurrent(previousDirectory);
    setEnvironment(L"TMP", QDir::toNativeSeparators(previousTemp));
    setEnvironment(L"ZARVO_REPLAY_ARGS", QString());
    EXPECT_FALSE(update.state()->isError()) << update.state()->error().cause().toStdString() << "\n"
                                            << scope.consoleLines().join('\n').toStdString();
    EXPECT_EQ(update.state()->stage(), std::optional<QString>(stage::updateComplete));
    EXPECT_TRUE(scope.consoleLines().contains(QStringLiteral("Download done.")));
    // The file by its plain name, in the folder it lies in: nothing of the user's name reaches
    // dfu-util's ANSI command line.
    EXPECT_TRUE(readAll(arguments).endsWith("-D\nZarvo.dfu\n")) << readAll(arguments).toStdString();
    // No firmware folder is left (the test scope's own folder for locks lies there too, until it goes).
    EXPECT_EQ(QDir(temporary).entryList({QStringLiteral("zarvo-*"), QStringLiteral("*.dfu*")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
}

} // namespace
