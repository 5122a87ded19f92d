// Risk: the selected port's first state is not the first port present, is matched like a search,
// or makes the holder unusable (a crash, a thrown error) when there is no port or listing fails.
#include "engine/selected_device_provider.h"
#include "support/case_table.h"
#include "support/fake_serial_library.h"
#include "support/test_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using case_table::PrintTo;

using Port = FakeSerialLibrary::Port;
using Notifier = SelectedDeviceNotifier;

// One row: the ports present, an optional failure, and the name of the port expected to be
// selected.
struct FirstStateCase
{
    const char *name;
    std::vector<Port> ports;
    std::function<void(FakeSerialLibrary &)> arrange;
    QString selected; // empty: no port
};

class FirstState : public testing::TestWithParam<FirstStateCase>
{
};

TEST_P(FirstState, IsTheFirstPortPresentOrNone)
{
    const FirstStateCase &c = GetParam();
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, c.ports);
    if (c.arrange)
        c.arrange(*serial);
    EXPECT_TRUE(serial->calls().isEmpty()); // nothing happens before the holder is first used

    // The first read creates the holder, and that is when the ports are listed and the first one
    // is looked up. A failure there must end in a null state and not in an exception out of this
    // call.
    Notifier &selected = scope.read(selectedDeviceProvider);
    if (c.selected.isEmpty()) {
        EXPECT_EQ(selected.state(), nullptr);
    } else {
        // ASSERT rather than EXPECT, since the next line goes through the pointer.
        ASSERT_NE(selected.state(), nullptr);
        EXPECT_EQ(serial->portNameOf(selected.state()->handle()), c.selected);
    }
    EXPECT_EQ(serial->count(QStringLiteral("sp_get_port_usb_product")), 0); // no matching
    // One handle at most: the other ports are not opened to choose the first.
    EXPECT_EQ(serial->liveHandles(), c.selected.isEmpty() ? 0 : 1);
    EXPECT_EQ(serial->liveLists(), 0);
    EXPECT_EQ(serial->liveErrorMessages(), 0);

    // The holder works from there on.
    QSignalSpy changed(&selected, &Notifier::stateChanged);
    // A record with a null handle is enough here, as the holder is checked for keeping the very
    // pointer it was given.
    auto chosen = std::make_shared<SerialPort>(serial, nullptr);
    selected.setState(chosen);
    EXPECT_EQ(selected.state(), chosen);
    EXPECT_EQ(changed.count(), 1);
}

// Lets the named call fail with a chosen code. A code other than 0 makes it an error, while 0
// makes it count as nothing found; the rows use both, and both must end with no port.
void failing(FakeSerialLibrary &serial, const char *function, int code)
{
    serial.failOn(QString::fromLatin1(function), {SP_ERR_FAIL, code, "Permission denied"});
}

// firstPortWithoutMatching puts a plain port before a Zarvo and expects the plain one, unlike the
// search. In firstNamedPort the first entry has no name and is skipped, so the first port that can
// be looked up is ttyACM0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstState,
    testing::Values(
        FirstStateCase{"firstPortWithoutMatching",
                       {FakeSerialLibrary::plain("/dev/ttyS0"), FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                       {},
                       QStringLiteral("/dev/ttyS0")},
        FirstStateCase{"firstNamedPort",
                       {Port{std::nullopt}, FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                       {},
                       QStringLiteral("/dev/ttyACM0")},
        FirstStateCase{"noPort", {}, {}, {}},
        FirstStateCase{"listingFailsWithCode",
                       {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                       [](FakeSerialLibrary &s) { failing(s, "sp_list_ports", 13); },
                       {}},
        FirstStateCase{"listingFailsWithoutCode",
                       {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                       [](FakeSerialLibrary &s) { failing(s, "sp_list_ports", 0); },
                       {}},
        FirstStateCase{"lookupFailsWithCode",
                       {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                       [](FakeSerialLibrary &s) { failing(s, "sp_get_port_by_name", 13); },
                       {}}),
    case_table::ByName());

TEST(SelectedPort, TakesOnlyTheFirstPortOnce)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(
        scope, {FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")});
    scope.read(selectedDeviceProvider);
    // The second read must give the holder already made, so the ports are not listed again.
    scope.read(selectedDeviceProvider);
    EXPECT_EQ(serial->count(QStringLiteral("sp_list_ports")), 1);
    // ttyACM1 is listed but not looked up, as one port is enough.
    EXPECT_EQ(serial->callsTo(QStringLiteral("sp_get_port_by_name")),
              QStringList{QStringLiteral("sp_get_port_by_name(/dev/ttyACM0)")});
}

} // namespace
