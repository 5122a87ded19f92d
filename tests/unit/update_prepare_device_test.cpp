// Risk: the restart request that sends the wrong libserialport calls (order, mode, values, a
// configuration read twice), touches a port that is not a Zarvo, leaves the port open, hides why
// the port could not be opened, or lets a serial-port error leave the update screen on
// "preparing".
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

const QString acm = QStringLiteral("/dev/ttyACM0");

// A Zarvo whose line is not at the values the request sets, so "unchanged" shows.
std::shared_ptr<FakeSerialLibrary> zarvoOn(TestScope &scope)
{
    auto serial = FakeSerialLibrary::installIn(scope, {FakeSerialLibrary::zarvo(acm.toUtf8())});
    serial->setSettings(acm, {.baudrate = 115200, .bits = 7, .stopbits = 2, .rts = SP_RTS_OFF, .dtr = SP_DTR_ON});
    return serial;
}

const QStringList restartCalls{
    "sp_open(/dev/ttyACM0, SP_MODE_WRITE)",
    "sp_set_config_baudrate(config#1, 1200)",
    "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=7 stopbits=2 rts=SP_RTS_OFF dtr=SP_DTR_ON)",
    "sp_set_config_rts(config#1, SP_RTS_ON)",
    "sp_set_config_dtr(config#1, SP_DTR_OFF)",
    "sp_set_config_bits(config#1, 8)",
    "sp_set_config_stopbits(config#1, 1)",
    "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=8 stopbits=1 rts=SP_RTS_ON dtr=SP_DTR_OFF)",
    "sp_close(/dev/ttyACM0)",
};

TEST(PrepareDevice, AZarvoIsSetTo1200BaudThenToTheFullLineSettings)
{
    TestScope scope;
    auto serial = zarvoOn(scope);
    const SerialPortPtr port = serialPortByName(serial, acm);
    serial->clearCalls();

    EXPECT_TRUE(scope.read(updateProvider).prepareDevice(port));

    QStringList expected{"sp_get_port_usb_product(/dev/ttyACM0)", "sp_get_port_usb_manufacturer(/dev/ttyACM0)",
                         "sp_open(/dev/ttyACM0, SP_MODE_WRITE)", "sp_new_config",
                         "sp_get_config(/dev/ttyACM0, config#1)"};
    expected += restartCalls.mid(1);
    EXPECT_EQ(serial->calls(), expected);
    EXPECT_EQ(serial->openMode(acm), std::optional<sp_mode>(SP_MODE_WRITE));
    EXPECT_FALSE(serial->isOpen(acm));   // closed once the request is made
    EXPECT_EQ(serial->liveHandles(), 1); // the record's handle, never freed by the request
    EXPECT_EQ(serial->liveConfigs(), 1);
}

TEST(PrepareDevice, ASecondRequestReusesTheKeptConfiguration)
{
    TestScope scope;
    auto serial = zarvoOn(scope);
    const SerialPortPtr port = serialPortByName(serial, acm);
    UpdateNotifier &update = scope.read(updateProvider);
    update.prepareDevice(port);
    serial->clearCalls();

    update.prepareDevice(port);

    EXPECT_EQ(serial->count("sp_new_config"), 0);
    EXPECT_EQ(serial->count("sp_get_config"), 0);
    // The kept record now holds what the first request applied.
    EXPECT_EQ(serial->callsTo("sp_set_config"),
              QStringList(2, "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=8 stopbits=1 rts=SP_RTS_ON dtr=SP_DTR_OFF)"));
    EXPECT_EQ(serial->liveConfigs(), 1);
}

TEST(PrepareDevice, APortThatIsNotAZarvoIsLeftAlone)
{
    const std::vector<FakeSerialLibrary::Port> ports{
        FakeSerialLibrary::plain("/dev/ttyS0"),
        {"/dev/ttyUSB0", "Zarvo", "Other Ltd", "1"},
        {"/dev/ttyUSB1", "zarvo", "Tavrin Ltd", "1"},
        {"/dev/ttyUSB2", "Arduino Leonardo", "Arduino LLC", "1"},
    };
    for (const FakeSerialLibrary::Port &other : ports) {
        TestScope scope;
        auto serial = FakeSerialLibrary::installIn(scope, {other});
        const SerialPortPtr port = serialPortByName(serial, QString::fromUtf8(*other.name));
        serial->clearCalls();

        EXPECT_TRUE(scope.read(updateProvider).prepareDevice(port));

        for (const QString &call : serial->calls())
            EXPECT_TRUE(call.startsWith("sp_get_port_usb_")) << call.toStdString();
        EXPECT_EQ(serial->openMode(QString::fromUtf8(*other.name)), std::nullopt);
        EXPECT_EQ(scope.consoleLines(), QStringList{"Not a Zarvo: no restart request sent"});
    }
}

TEST(PrepareDevice, TheRequestRunsAfterTheFirstStatusAndBeforeTheDownload)
{
    TestScope scope;
    auto serial = zarvoOn(scope);
    fake::Platform platform;
    platform.installIn(scope);
    const SerialPortPtr port = serialPortByName(serial, acm);
    serial->clearCalls();
    UpdateNotifier &update = scope.read(updateProvider);
    qsizetype callsAtFirstStatus = -1;
    QObject::connect(&update, &UpdateNotifier::stateChanged, &update, [&] {
        if (callsAtFirstStatus < 0)
            callsAtFirstStatus = serial->calls().size();
    });
    platform.downloader->gate.close();

    QCoro::Task<> attempt = update.updateZarvoDevice(port);

    EXPECT_EQ(callsAtFirstStatus, 0);
    EXPECT_EQ(serial->count("sp_set_config"), 2);
    EXPECT_EQ(*platform.events, QStringList{"download /files/firmware/Zarvo.dfu into /fake-tmp/zarvo-1 as Zarvo.dfu"});
    platform.downloader->gate.release();
    QCoro::waitFor(std::move(attempt));
    EXPECT_EQ(statusText(*update.state()), QStringLiteral("0 unknown false 0 update-complete"));
}

struct FailureCase
{
    const char *name;
    QString function;
    int code;
    QByteArray message;
    bool endsTheAttempt;
};

class SerialFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(SerialFailure, EndsTheAttemptWithAnUpdateErrorOnlyWhenTheLibraryReportsOne)
{
    const FailureCase &c = GetParam();
    TestScope scope;
    auto serial = zarvoOn(scope);
    fake::Platform platform;
    platform.installIn(scope);
    serial->failOn(c.function, {SP_ERR_FAIL, c.code, c.message});
    const SerialPortPtr port = serialPortByName(serial, acm);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    QCoro::waitFor(update.updateZarvoDevice(port));

    EXPECT_FALSE(update.isUpdating());
    if (c.endsTheAttempt) {
        EXPECT_EQ(log.lines(), (QStringList{"0 unknown false 0 preparing-update", "1 update - 0 -"}));
        EXPECT_EQ(scope.consoleLines(),
                  QStringList{QStringLiteral("Serial port error %1: %2").arg(c.code).arg(QString::fromUtf8(c.message))});
        EXPECT_TRUE(platform.events->isEmpty()); // no download, no file
    } else {
        EXPECT_EQ(log.lines().last(), QStringLiteral("0 unknown false 0 update-complete"));
    }
    if (c.function != QLatin1String("sp_close"))
        EXPECT_FALSE(serial->isOpen(acm)); // never left open, however it ended
    EXPECT_EQ(serial->liveErrorMessages(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SerialFailure,
    testing::Values(FailureCase{"SetConfigWithCode", "sp_set_config", 5, "Input/output error", true},
                    FailureCase{"GetConfigWithCode", "sp_get_config", 13, "Permission denied", true},
                    FailureCase{"SetBaudrateWithCode", "sp_set_config_baudrate", 22, "Invalid argument", true},
                    FailureCase{"SetConfigWithoutCode", "sp_set_config", 0, "", false},
                    // Unplugged since it was listed: the port's own cause, not a later "Port not open".
                    FailureCase{"OpenOfAVanishedPort", "sp_open", 2, "No such file or directory", true},
                    FailureCase{"OpenOfAPortThatIsGoneAway", "sp_open", 19, "No such device", true},
                    FailureCase{"OpenBusy", "sp_open", 16, "Device or resource busy", true},
                    FailureCase{"CloseFailsAfterTheRequest", "sp_close", 5, "Input/output error", false}),
    case_table::ByName());

} // namespace
