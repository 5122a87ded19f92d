// Risk: USB strings decoded wrongly or cached, the failure rule mis-read, port names lost or
// reordered, and port handles or configurations freed while a record is held, or leaked.
#include "device/serial_port.h"
#include "support/case_table.h"
#include "support/fake_serial_library.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using case_table::PrintTo;

using Port = FakeSerialLibrary::Port;

// Bytes from the library and the text expected; nullopt stands for a null pointer on one side and
// an absent text on the other.
struct TextCase
{
    const char *name;
    std::optional<QByteArray> bytes;
    std::optional<QString> text;
};

class LibraryText : public testing::TestWithParam<TextCase>
{
};

TEST_P(LibraryText, DecodesAsUtf8ThenLatin1AndKeepsAbsentApartFromEmpty)
{
    const TextCase &c = GetParam();
    // The bytes are owned by the row, so the pointer stays valid during the call.
    EXPECT_EQ(textFromLibrary(c.bytes ? c.bytes->constData() : nullptr), c.text);
}

// Bytes that are valid UTF-8 are read as such: C3 A9 becomes U+00E9. Otherwise the whole string is
// read as Latin-1: a lone E9 becomes the same letter, and the cut-off C3 at the end becomes U+00C3
// instead of a replacement character. In the row "empty", QString() equals an empty string, but
// the optional holds a value, which keeps it apart from "absent".
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryText,
    testing::Values(TextCase{"ascii", QByteArray("Zarvo"), QStringLiteral("Zarvo")},
                    TextCase{"utf8", QByteArray("Tavrin \xC3\xA9t\xC3\xA9"), QString::fromUtf8("Tavrin \u00e9t\u00e9")},
                    TextCase{"latin1", QByteArray("Tavrin \xE9t\xE9"), QString::fromUtf8("Tavrin \u00e9t\u00e9")},
                    TextCase{"truncatedUtf8", QByteArray("Zarvo\xC3"), QString::fromUtf8("Zarvo\u00c3")},
                    TextCase{"empty", QByteArray(""), QString()},
                    TextCase{"absent", std::nullopt, std::nullopt}),
    case_table::ByName());

// One result handed to checkSerial, the error code waiting in the library, and the library calls
// expected while it is judged.
struct RuleCase
{
    const char *name;
    int result;
    int code;
    bool throws;
    QStringList calls;
};

class FailureRule : public testing::TestWithParam<RuleCase>
{
};

TEST_P(FailureRule, ThrowsOnlyWithAnErrorCodeAndAlwaysFreesTheMessage)
{
    const RuleCase &c = GetParam();
    FakeSerialLibrary fake;
    // An earlier failed call leaves the error behind, as libserialport does.
    fake.failOn(QStringLiteral("sp_new_config"), {SP_ERR_FAIL, c.code, "Permission denied"});
    // Stays null, because the call below is made to fail; it serves just to leave an error behind.
    sp_port_config *config = nullptr;
    fake.newConfig(&config);
    // Drops the priming call, so the list compared at the end holds what checkSerial itself
    // called.
    fake.clearCalls();

    if (c.throws) {
        // Written out instead of EXPECT_THROW, because the message and the code of the error are
        // checked too.
        try {
            checkSerial(fake, c.result);
            ADD_FAILURE() << "no error thrown";
        } catch (const SerialPortError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Permission denied"));
            EXPECT_EQ(error.code(), c.code);
        }
    } else {
        // The result comes back unchanged: a count of 4 stays 4, and a failure without a code
        // comes back as SP_ERR_ARG. Callers must therefore still expect a negative result.
        EXPECT_EQ(checkSerial(fake, c.result), c.result);
    }
    EXPECT_EQ(fake.calls(), c.calls);
    EXPECT_EQ(fake.liveErrorMessages(), 0);
}

// The message is freed before the code is asked for, so it is released whether or not an error is
// then thrown.
const QStringList errorCalls{QStringLiteral("sp_last_error_message"), QStringLiteral("sp_free_error_message"),
                             QStringLiteral("sp_last_error_code")};

// The first two rows leave code 13 waiting but pass results of 0 and 4. No error call may follow,
// as libserialport's last error means something only after a failed call.
INSTANTIATE_TEST_SUITE_P(Cases, FailureRule,
                         testing::Values(RuleCase{"success", 0, 13, false, {}},
                                         RuleCase{"positiveCount", 4, 13, false, {}},
                                         RuleCase{"failureWithCode", SP_ERR_FAIL, 13, true, errorCalls},
                                         RuleCase{"failureWithoutCode", SP_ERR_ARG, 0, false, errorCalls}),
                         case_table::ByName());

TEST(PortNames, KeepLibraryOrderSkipAbsentNamesAndFreeTheList)
{
    // The names are out of alphabetical order, to show that they are not sorted; the nameless
    // entry is left out, and the last name goes through the Latin-1 fallback.
    FakeSerialLibrary fake({Port{QByteArray("/dev/ttyUSB1")}, Port{std::nullopt}, Port{QByteArray("/dev/ttyACM0")},
                            Port{QByteArray("/dev/tty\xE9")}});
    EXPECT_EQ(listSerialPortNames(fake), (QStringList{QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyACM0"),
                                                      QString::fromUtf8("/dev/tty\u00e9")}));
    EXPECT_EQ(fake.liveLists(), 0);
    EXPECT_EQ(fake.calls().first(), QStringLiteral("sp_list_ports"));
    // Freeing comes last because the names are read from the entries of the list.
    EXPECT_EQ(fake.calls().last(), QStringLiteral("sp_free_port_list"));
}

TEST(PortNames, AListingFailureWithoutCodeGivesNoNamesAndOneWithCodeThrows)
{
    FakeSerialLibrary fake({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    // The final 1 limits the failure to one call, so the next failOn starts from a working
    // library.
    fake.failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, 0, "nothing"}, {}, 1);
    EXPECT_TRUE(listSerialPortNames(fake).isEmpty());

    fake.failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, 2, "No such file or directory"}, {}, 1);
    EXPECT_THROW(listSerialPortNames(fake), SerialPortError);
    EXPECT_EQ(fake.liveLists(), 0);
    EXPECT_EQ(fake.count(QStringLiteral("sp_free_port_list")), 0); // the library handed out no list
}

TEST(SerialPortRecord, ReadsItsStringsThroughTheHandleOnEveryRequest)
{
    // One string is present, one absent and one empty, so the three cases can be told apart in one
    // record.
    auto fake = std::make_shared<FakeSerialLibrary>(
        std::vector<Port>{Port{QByteArray("/dev/ttyACM0"), QByteArray("Zarvo"), std::nullopt, QByteArray("")}});
    const SerialPortPtr port = serialPortByName(fake, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(fake->callsTo(QStringLiteral("sp_get_port_by_name")), QStringList{QStringLiteral("sp_get_port_by_name(/dev/ttyACM0)")});

    EXPECT_EQ(port->product(), QStringLiteral("Zarvo"));
    // Asked twice on purpose: the count of 2 below shows that the record does not cache the
    // string.
    EXPECT_EQ(port->product(), QStringLiteral("Zarvo"));
    EXPECT_EQ(port->manufacturer(), std::nullopt);
    EXPECT_EQ(port->serialNumber(), QString());
    EXPECT_EQ(fake->count(QStringLiteral("sp_get_port_usb_product")), 2);
    EXPECT_EQ(fake->count(QStringLiteral("sp_get_port_usb_manufacturer")), 1);
    EXPECT_EQ(fake->count(QStringLiteral("sp_get_port_usb_serial")), 1);
}

TEST(SerialPortRecord, ALookupFailureWithoutCodeGivesANullHandleWithAbsentStrings)
{
    auto fake = std::make_shared<FakeSerialLibrary>(std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    fake->failOn(QStringLiteral("sp_get_port_by_name"), {SP_ERR_ARG, 0, ""});
    // The result is a record and not a null pointer. Callers may ask for its strings, which come
    // back absent, but must check the handle before using it.
    const SerialPortPtr port = serialPortByName(fake, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(port->handle(), nullptr);
    EXPECT_EQ(port->product(), std::nullopt);
    EXPECT_EQ(port->manufacturer(), std::nullopt);
    EXPECT_EQ(port->serialNumber(), std::nullopt);
}

TEST(SerialPortRecord, ALookupFailureWithCodeThrowsAndLeavesNothingAllocated)
{
    auto fake = std::make_shared<FakeSerialLibrary>();
    fake->failOn(QStringLiteral("sp_get_port_by_name"), {SP_ERR_FAIL, 19, "No such device"});
    // With a code the failure is thrown, so no record with a null handle is returned here.
    EXPECT_THROW(serialPortByName(fake, QStringLiteral("/dev/ttyACM0")), SerialPortError);
    EXPECT_EQ(fake->liveHandles(), 0);
}

TEST(SerialPortRecord, TheHandleLivesUntilTheLastOwnerLetsGo)
{
    auto fake = std::make_shared<FakeSerialLibrary>(std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    SerialPortPtr list = serialPortByName(fake, QStringLiteral("/dev/ttyACM0"));
    // A second owner of the same record, as when a listed port is also selected.
    SerialPortPtr selected = list;
    // Borrowed from the record, which keeps ownership; it must not be used after the last owner
    // has gone.
    sp_port *handle = list->handle();
    EXPECT_EQ(fake->portNameOf(handle), QStringLiteral("/dev/ttyACM0"));

    list.reset();
    EXPECT_EQ(fake->liveHandles(), 1);
    EXPECT_EQ(fake->count(QStringLiteral("sp_free_port")), 0);
    EXPECT_EQ(selected->manufacturer(), QStringLiteral("Tavrin Ltd"));

    // The last owner frees the handle, once.
    selected.reset();
    EXPECT_EQ(fake->liveHandles(), 0);
    EXPECT_EQ(fake->callsTo(QStringLiteral("sp_free_port")), QStringList{QStringLiteral("sp_free_port(/dev/ttyACM0)")});
}

TEST(SerialPortRecord, KeepsOneConfigurationAndFreesItWithTheHandle)
{
    auto fake = std::make_shared<FakeSerialLibrary>(std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    // The device's starting settings; 8 bits are checked again after the change of speed.
    fake->setSettings(QStringLiteral("/dev/ttyACM0"), {115200, 8, 1, SP_RTS_OFF, SP_DTR_ON});
    SerialPortPtr port = serialPortByName(fake, QStringLiteral("/dev/ttyACM0"));
    // The first request allocates a configuration and reads the port into it. The next one returns
    // the same pointer without a new sp_get_config.
    sp_port_config *kept = port->configuration();
    EXPECT_EQ(port->configuration(), kept);
    EXPECT_EQ(fake->count(QStringLiteral("sp_new_config")), 1);
    EXPECT_EQ(fake->callsTo(QStringLiteral("sp_get_config")),
              QStringList{QStringLiteral("sp_get_config(/dev/ttyACM0, config#1)")});

    // A different record applied replaces the kept one, which is freed at once.
    sp_port_config *other = nullptr;
    fake->newConfig(&other);
    // Just the speed is set. The other fields keep their "not set" values, seen below as -1 and
    // INVALID, and leave the port's settings as they are: 1200 is applied and the 8 bits stay.
    fake->setConfigBaudrate(other, 1200);
    // The record takes ownership of other here and frees it later itself, so the test must not.
    port->applyConfiguration(other);
    EXPECT_EQ(fake->callsTo(QStringLiteral("sp_set_config")),
              QStringList{QStringLiteral("sp_set_config(/dev/ttyACM0, config#2 baudrate=1200 bits=-1 stopbits=-1 "
                                         "rts=SP_RTS_INVALID dtr=SP_DTR_INVALID)")});
    EXPECT_EQ(fake->settings(QStringLiteral("/dev/ttyACM0")).baudrate, 1200);
    EXPECT_EQ(fake->settings(QStringLiteral("/dev/ttyACM0")).bits, 8);
    EXPECT_EQ(fake->callsTo(QStringLiteral("sp_free_config")), QStringList{QStringLiteral("sp_free_config(config#1)")});
    EXPECT_EQ(port->configuration(), other);

    port.reset();
    EXPECT_EQ(fake->liveConfigs(), 0);
    EXPECT_EQ(fake->liveHandles(), 0);
    // The last two calls show the order: first the configuration, then the port.
    EXPECT_EQ(fake->calls().mid(fake->calls().size() - 2),
              (QStringList{QStringLiteral("sp_free_config(config#2)"), QStringLiteral("sp_free_port(/dev/ttyACM0)")}));
}

TEST(SerialPortRecord, AConfigurationThatCannotBeReadIsFreedAndNotKept)
{
    auto fake = std::make_shared<FakeSerialLibrary>(std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    // Fails once, so the second request further down can succeed.
    fake->failOn(QStringLiteral("sp_get_config"), {SP_ERR_FAIL, 5, "Input/output error"}, {}, 1);
    SerialPortPtr port = serialPortByName(fake, QStringLiteral("/dev/ttyACM0"));
    // The configuration had been allocated before the read failed, so it must be freed on the way
    // out.
    EXPECT_THROW(port->configuration(), SerialPortError);
    EXPECT_EQ(fake->liveConfigs(), 0);
    // Had the unread configuration been kept, this request would return it; instead a new one is
    // allocated and read.
    EXPECT_NE(port->configuration(), nullptr);
    EXPECT_EQ(fake->liveConfigs(), 1);
}

} // namespace
