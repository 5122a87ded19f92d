// Risk: the search lists the wrong ports, in the wrong order, or not as a fresh list; answers
// "bootloader" when a Zarvo is on a serial port, lists on a library that failed to start, misses or
// mis-detects the boot loader; hides, repeats or crashes on a failure; leaks or frees port handles
// early.
#include "device/usb_devices.h"
#include "engine/devices_provider.h"
#include "support/case_table.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/test_scope.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using case_table::PrintTo;

using Port = FakeSerialLibrary::Port;
using Device = FakeUsbLibrary::Device;
using Notifier = AvailableDevicesNotifier;

// Answers are compared as the text searchAnswerText gives, so these must match its spelling
// exactly.
const QString Bootloader = QStringLiteral("bootloader");
const QString Prepare = QStringLiteral("prepare");
// Expected on the console when the answer is "bootloader". It is one line for the whole search, so
// two boot loaders still give it once.
const QString BootloaderLine = QStringLiteral("Zarvo has been detected to be in BOOTLOADER MODE!");

// Warnings of the device search, as written to standard error.
class StderrCapture
{
public:
    // The captured lines are static and outlive one instance, so they are emptied here. Otherwise
    // warnings from an earlier test would count in the next one.
    StderrCapture()
    {
        lines().clear();
        // The handler in force before is kept so that the destructor can put it back. Captures
        // must therefore end in the reverse order of their start, which scoped locals give.
        m_previous = qInstallMessageHandler(&StderrCapture::handle);
    }
    ~StderrCapture() { qInstallMessageHandler(m_previous); }
    // Qt's message handler is a plain function pointer without user data, so handle cannot reach
    // an instance. The list lives in a function-local static instead, shared by the captures of
    // the test program.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    // Nothing is passed on to the previous handler: while a capture lives, messages that fail the
    // test below are dropped, and the others go to the list instead of standard error.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The category prefix keeps Qt's own messages out of the count: "zarvo.devices" passes,
        // Qt's "default" does not. qFormatLogMessage applies the current message pattern, so a
        // captured line reads as it would on standard error.
        if (type >= QtWarningMsg && QByteArray(context.category).startsWith("zarvo."))
            lines().append(qFormatLogMessage(type, context, message));
    }
    QtMessageHandler m_previous;
};

// How one search ended. While it runs, finished is false and both optionals are empty; the end
// fills one of them, the answer on success or the error on failure. Checking that the other stayed
// empty tells the two endings apart.
struct Outcome
{
    bool finished = false;
    std::optional<QString> answer;
    std::optional<QString> error;
};

// Starts a search and returns at once, usually before the search has ended; pass the result to
// finish before reading the answer. Both callbacks hold the shared Outcome by value, so it stays
// valid even if the test lets go of its own pointer or the notifier is gone by then.
std::shared_ptr<Outcome> startSearch(Notifier &devices)
{
    auto outcome = std::make_shared<Outcome>();
    devices.findZarvoDevices().then(
        [outcome](SearchAnswer answer) {
            outcome->finished = true;
            outcome->answer = searchAnswerText(answer);
        },
        [outcome](const std::exception &error) {
            outcome->finished = true;
            outcome->error = QString::fromUtf8(error.what());
        });
    return outcome;
}

// Runs the event loop until a callback sets the flag, for at most 10 seconds. Without a running
// loop the search could not get past its first wait. ASSERT_TRUE needs a void function and leaves
// just this one, so after a timeout the caller goes on, with a failure already recorded and an
// outcome that is still empty.
void finish(const std::shared_ptr<Outcome> &outcome)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->finished; }, 10000)) << "the search did not end";
}

// Names the records by asking the fake about their handles. Records are made anew by a search, so
// comparing pointers with expected values is not possible, while port names are stable and keep
// the order of the list.
QStringList namesOf(const FakeSerialLibrary &fake, const QList<SerialPortPtr> &ports)
{
    QStringList names;
    for (const SerialPortPtr &port : ports)
        names.append(fake.portNameOf(port->handle()));
    return names;
}

// The same calls as usbListing(0): the list is fetched and freed even when it is empty. The 1 in
// libusb_free_device_list(1) is the argument that also drops the list's references to the devices.
const QStringList fullUsbListing{QStringLiteral("libusb_init"), QStringLiteral("libusb_get_device_list"),
                                 QStringLiteral("libusb_free_device_list(1)"), QStringLiteral("libusb_exit")};

// The calls of one listing of `devices` devices; the boot loaders among them are asked where they sit.
QStringList usbListing(int devices, const std::set<int> &bootloaders = {})
{
    // For usbListing(2, {2}) the result is init, get list, address and descriptor of device#1,
    // address and descriptor of device#2, port numbers and bus number of device#2, free, exit: ten
    // calls. Port numbers and bus follow directly after the descriptor that identified the boot
    // loader, not after the loop over the devices.
    QStringList calls{QStringLiteral("libusb_init"), QStringLiteral("libusb_get_device_list")};
    // The number is the position in the list counted from 1, not the USB address:
    // FakeUsbLibrary::bootloader(4) in second place is device#2.
    for (int n = 1; n <= devices; ++n) {
        calls << QStringLiteral("libusb_get_device_address(device#%1)").arg(n)
              << QStringLiteral("libusb_get_device_descriptor(device#%1)").arg(n);
        if (bootloaders.contains(n))
            calls << QStringLiteral("libusb_get_port_numbers(device#%1)").arg(n)
                  << QStringLiteral("libusb_get_bus_number(device#%1)").arg(n);
    }
    return calls << QStringLiteral("libusb_free_device_list(1)") << QStringLiteral("libusb_exit");
}

// One row of the search table, filled by position, so the order of the members is part of the
// table. Rows may stop early: the members left out take their defaults, meaning no warnings and no
// boot loader paths. A row that gives paths must write the warnings before them.
struct SearchCase
{
    const char *name;
    std::vector<Port> ports;
    std::vector<Device> usb;
    // Sets up failures in the fakes before the search starts; empty when the row needs none.
    std::function<void(FakeSerialLibrary &, FakeUsbLibrary &)> arrange;
    QStringList listed;   // names of the published records, in order
    QString answer;
    // Lines the program prints for the user, kept apart from the warnings on standard error.
    QStringList console;
    QStringList usbCalls; // exactly these libusb calls, in order
    int warnings = 0;     // lines on standard error
    // Where the boot loaders sit, written as bus, a dash, then the port numbers joined by dots, in
    // the order of the USB listing.
    QStringList bootloaderPaths;
};

class SearchTable : public testing::TestWithParam<SearchCase>
{
};

TEST_P(SearchTable, PublishesTheZarvosAndAnswers)
{
    const SearchCase &c = GetParam();
    TestScope scope;
    // The fakes go into the scope before devicesProvider is read, so that the notifier works on
    // them from its first call.
    auto serial = FakeSerialLibrary::installIn(scope, c.ports);
    auto usb = FakeUsbLibrary::installIn(scope, c.usb);
    // Rows without a set-up hold an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.arrange)
        c.arrange(*serial, *usb);
    StderrCapture stderrLines;
    Notifier &devices = scope.read(devicesProvider);
    // The spies must be connected before the search starts, because the list is published inside
    // the starting call and that signal would otherwise be missed.
    QSignalSpy published(&devices, &Notifier::stateChanged);
    QSignalSpy ended(&devices, &Notifier::searchFinished);

    const auto outcome = startSearch(devices);
    // The list is replaced within the call, before the search first waits.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(namesOf(*serial, devices.state()), c.listed);
    // The serial part is over by now; what is waited for here is the USB part, which decides the
    // answer.
    finish(outcome);
    EXPECT_EQ(ended.count(), 1);

    // The left side is an optional, so a search that ended with an error, and thus has no answer,
    // fails this comparison as well.
    EXPECT_EQ(outcome->answer, c.answer);
    EXPECT_EQ(scope.consoleLines(), c.console);
    // The whole sequence is compared, so an extra call, a missing free or a changed order fails,
    // not just a wrong result.
    EXPECT_EQ(usb->calls(), c.usbCalls);
    EXPECT_EQ(devices.found().bootloaderPaths(), c.bootloaderPaths);
    // Together with the next check this covers the failure rows too: after a failed listing there
    // is no list to free, but the library still has to be shut down.
    EXPECT_EQ(usb->liveLists(), 0);
    EXPECT_FALSE(usb->initialised());
    // Counted a second time on purpose: the end of the USB part must not publish the list again.
    EXPECT_EQ(published.count(), 1);
    // Only the listed records hold a handle; the others were released at once.
    EXPECT_EQ(serial->liveHandles(), c.listed.size());
    EXPECT_EQ(serial->liveLists(), 0);
    EXPECT_EQ(serial->liveErrorMessages(), 0);
    // The number of warnings is compared, and the lines themselves are printed on a mismatch so
    // that the unexpected one can be read.
    EXPECT_EQ(stderrLines.lines().size(), c.warnings) << stderrLines.lines().join(QLatin1Char('\n')).toStdString();
}

// Builds a port with free choice of the two strings the search matches on. An absent string
// (nullopt) is not the same as an empty one. The serial number is fixed at "1", since these rows
// differ in product and manufacturer.
Port port(const char *name, std::optional<QByteArray> product, std::optional<QByteArray> manufacturer)
{
    return Port{QByteArray(name), std::move(product), std::move(manufacturer), QByteArray("1")};
}

// A port is listed when its product is exactly "Zarvo" and its manufacturer exactly "Tavrin Ltd".
// These rows miss by a shortened name, by letter case, by a trailing space, by an absent or empty
// string, or by one byte outside ASCII: "Zarv\xF6" reads as Latin-1 o with diaeresis, and the
// final \xA0 is a no-break space that must not be trimmed away.
const std::vector<Port> nearMisses{
    port("/dev/ttyACM0", QByteArray("Zarvo"), QByteArray("Tavrin")),
    port("/dev/ttyACM1", QByteArray("zarvo"), QByteArray("Tavrin Ltd")),
    port("/dev/ttyACM2", QByteArray("Zarvo"), QByteArray("tavrin ltd")),
    port("/dev/ttyACM3", QByteArray("Zarvo "), QByteArray("Tavrin Ltd")),
    port("/dev/ttyACM4", std::nullopt, QByteArray("Tavrin Ltd")),
    port("/dev/ttyACM5", QByteArray("Zarvo"), std::nullopt),
    port("/dev/ttyACM6", QByteArray("Zarv\xF6"), QByteArray("Tavrin Ltd")),
    port("/dev/ttyACM7", QByteArray("Zarvo"), QByteArray("Tavrin Ltd\xA0")),
    port("/dev/ttyACM8", QByteArray(""), QByteArray("")),
    FakeSerialLibrary::plain("/dev/ttyS0"),
};

// A negative result with error code 0 does not count as an error: the search goes on as if no port
// were there. So the row using this answers "bootloader" although a Zarvo is on a port, and writes
// no warning.
void failListing(FakeSerialLibrary &serial, FakeUsbLibrary &)
{
    serial.failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, 0, "Success"});
}

void failFirstLookup(FakeSerialLibrary &serial, FakeUsbLibrary &)
{
    // The last argument limits the failure to ttyACM0. Its record gets no handle, so its product
    // is absent and it drops out of the list, while ttyACM1 is still looked up and listed.
    serial.failOn(QStringLiteral("sp_get_port_by_name"), {SP_ERR_ARG, 0, "Success"}, QStringLiteral("/dev/ttyACM0"));
}

// The boot loader is recognised by vendor 0x0483 together with product 0xDF11;
// bootloaderNearMisses changes one of them in turn and then swaps the two. The USB failures differ
// in what must follow: after a failed init there is one warning and no libusb_exit, since nothing
// was started, while after a failed listing there is no warning, no free and one libusb_exit. Both
// still end with "prepare", not with an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    testing::Values(
        SearchCase{"nothingPlugged", {}, {}, {}, {}, Prepare, {}, fullUsbListing},
        SearchCase{"onlyABuiltInPort", {FakeSerialLibrary::plain("/dev/ttyS0")}, {Device{3, 0x1d6b, 0x0002}}, {}, {},
                   Prepare, {}, usbListing(1)},
        // USB is looked at for where the Zarvos sit; the answer stays "prepare" and no line is
        // written for the boot loader beside them.
        SearchCase{"zarvoAndBootloaderAnswerPrepare",
                   {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                   {FakeUsbLibrary::bootloader()},
                   {},
                   {QStringLiteral("/dev/ttyACM0")},
                   Prepare,
                   {},
                   usbListing(1, {1}),
                   0,
                   {"1-1"}},
        SearchCase{"twoZarvosInLibraryOrder",
                   {FakeSerialLibrary::zarvo("/dev/ttyUSB3"), FakeSerialLibrary::plain("/dev/ttyS0"),
                    FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                   {},
                   {},
                   {QStringLiteral("/dev/ttyUSB3"), QStringLiteral("/dev/ttyACM0")},
                   Prepare,
                   {},
                   fullUsbListing},
        SearchCase{"nearMissesAreNotListed", nearMisses, {FakeUsbLibrary::bootloader(9)}, {}, {}, Bootloader,
                   {BootloaderLine}, usbListing(1, {1}), 0, {"1-1"}},
        SearchCase{"bootloaderNearMisses",
                   {},
                   {Device{1, 0x0483, 0xDF12}, Device{2, 0x0484, 0xDF11}, Device{3, 0xDF11, 0x0483}},
                   {},
                   {},
                   Prepare,
                   {},
                   usbListing(3)},
        SearchCase{"bootloaderAfterOtherDevices",
                   {},
                   {Device{1, 0x046d, 0xc52b}, FakeUsbLibrary::bootloader(4)},
                   {},
                   {},
                   Bootloader,
                   {BootloaderLine},
                   usbListing(2, {2}),
                   0,
                   {"1-1"}},
        SearchCase{"twoBootloadersOneLineAndTheirPlaces",
                   {},
                   {FakeUsbLibrary::bootloader(4), [] {
                        // The second boot loader sits on bus 3 behind ports 1, 4 and 2, which
                        // gives "3-1.4.2"; the unchanged first one gives "1-1". Distinct numbers
                        // show that bus and ports are not mixed up and that the port order is
                        // kept.
                        Device other = FakeUsbLibrary::bootloader(5);
                        other.bus = 3;
                        other.ports = {1, 4, 2};
                        return other;
                    }()},
                   {},
                   {},
                   Bootloader,
                   {BootloaderLine},
                   usbListing(2, {1, 2}),
                   0,
                   {"1-1", "3-1.4.2"}},
        SearchCase{"portListingFailsWithoutCode", {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                   {FakeUsbLibrary::bootloader()}, failListing, {}, Bootloader, {BootloaderLine}, usbListing(1, {1}), 0,
                   {"1-1"}},
        SearchCase{"lookupFailsWithoutCode",
                   {FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")},
                   {},
                   failFirstLookup,
                   {QStringLiteral("/dev/ttyACM1")},
                   Prepare,
                   {},
                   fullUsbListing},
        SearchCase{"usbInitFails",
                   {},
                   {FakeUsbLibrary::bootloader()},
                   [](FakeSerialLibrary &, FakeUsbLibrary &usb) { usb.failInit(LIBUSB_ERROR_OTHER); },
                   {},
                   Prepare,
                   {},
                   {QStringLiteral("libusb_init")},
                   1},
        SearchCase{"usbListingFails",
                   {},
                   {FakeUsbLibrary::bootloader()},
                   [](FakeSerialLibrary &, FakeUsbLibrary &usb) { usb.failDeviceList(LIBUSB_ERROR_NO_MEM); },
                   {},
                   Prepare,
                   {},
                   {QStringLiteral("libusb_init"), QStringLiteral("libusb_get_device_list"), QStringLiteral("libusb_exit")}},
        SearchCase{"unreadableDescriptorNeverMatches",
                   {},
                   {Device{6, 0x0483, 0xDF11, 1, true}},
                   {},
                   {},
                   Prepare,
                   {},
                   usbListing(1)}),
    case_table::ByName());

// The product is compared first, and a mismatch frees the port without reading further strings.
// The second port carries the right manufacturer, so it is the product alone that rules it out.
TEST(Search, ReadsTheManufacturerOnlyOfPortsNamedZarvo)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(
        scope, {FakeSerialLibrary::zarvo("/dev/ttyACM0"), port("/dev/ttyACM1", QByteArray("Other"), QByteArray("Tavrin Ltd"))});
    FakeUsbLibrary::installIn(scope);
    finish(startSearch(scope.read(devicesProvider)));
    // The order carries two rules. The names are read before sp_free_port_list, as they belong to
    // the list, and ports are looked up by name afterwards. The unwanted port is freed during the
    // pass, while the Zarvo's handle stays open for the later question about its bus address.
    EXPECT_EQ(serial->calls(),
              (QStringList{
                  QStringLiteral("sp_list_ports"),
                  QStringLiteral("sp_get_port_name(/dev/ttyACM0)"),
                  QStringLiteral("sp_get_port_name(/dev/ttyACM1)"),
                  QStringLiteral("sp_free_port_list"),
                  QStringLiteral("sp_get_port_by_name(/dev/ttyACM0)"),
                  QStringLiteral("sp_get_port_usb_product(/dev/ttyACM0)"),
                  QStringLiteral("sp_get_port_usb_manufacturer(/dev/ttyACM0)"),
                  QStringLiteral("sp_get_port_usb_serial(/dev/ttyACM0)"),
                  QStringLiteral("sp_get_port_by_name(/dev/ttyACM1)"),
                  QStringLiteral("sp_get_port_usb_product(/dev/ttyACM1)"),
                  QStringLiteral("sp_free_port(/dev/ttyACM1)"),
                  // Where the Zarvo sits on USB, once USB has been listed.
                  QStringLiteral("sp_get_port_usb_bus_address(/dev/ttyACM0)"),
              }));
}

// One failing serial call. An empty port means the failure is not tied to a port, as for the
// listing, which has none.
struct FailureCase
{
    const char *name;
    QString function;
    QString port;
};

class FailingSearch : public testing::TestWithParam<FailureCase>
{
};

TEST_P(FailingSearch, ReportsOneLineKeepsThePreviousListAndGivesNoAnswer)
{
    const FailureCase &c = GetParam();
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(
        scope, {FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")});
    auto usb = FakeUsbLibrary::installIn(scope, {FakeUsbLibrary::bootloader()});
    Notifier &devices = scope.read(devicesProvider);
    finish(startSearch(devices));
    // This copy is what the list is compared with after the failure.
    const QList<SerialPortPtr> before = devices.state();
    // Stops here if the first search did not list both ports, since the checks below would then
    // say nothing about keeping a list.
    ASSERT_EQ(before.size(), 2);

    // Code 13 is what makes this an error: with code 0 the same result would be passed over, as in
    // the rows of SearchTable.
    serial->failOn(c.function, {SP_ERR_FAIL, 13, "Permission denied"}, c.port);
    // Drops the calls of the first, successful search, so that the check for no USB calls sees the
    // failing search alone.
    usb->clearCalls();
    StderrCapture stderrLines;
    QSignalSpy published(&devices, &Notifier::stateChanged);
    QSignalSpy ended(&devices, &Notifier::searchFinished);
    const auto outcome = startSearch(devices);
    finish(outcome);

    EXPECT_EQ(ended.count(), 1); // a failure ends the search too
    EXPECT_EQ(outcome->answer, std::nullopt);
    EXPECT_EQ(outcome->error, QStringLiteral("Permission denied"));
    // The whole line is compared: category, message and error code, written once.
    EXPECT_EQ(stderrLines.lines(),
              QStringList{QStringLiteral("zarvo.devices: Device search failed: Permission denied (error code 13)")});
    EXPECT_EQ(published.count(), 0);
    // Asks for the same list object, not an equal one: a search that failed must not have assigned
    // the state at all.
    EXPECT_TRUE(state::sameObject(devices.state(), before));
    // The serial ports come first, so their failure ends the search before libusb is even
    // initialised.
    EXPECT_TRUE(usb->calls().isEmpty());
    EXPECT_TRUE(scope.consoleLines().isEmpty());
    // The records made before the failure are gone; the published ones are still held.
    EXPECT_EQ(serial->liveHandles(), 2);
    EXPECT_EQ(serial->liveLists(), 0);
    EXPECT_EQ(serial->liveErrorMessages(), 0);

    // The program goes on: the next search works.
    serial->clearFailures();
    const auto next = startSearch(devices);
    finish(next);
    // A boot loader is plugged as well, but the two Zarvos on serial ports decide the answer.
    EXPECT_EQ(next->answer, Prepare);
    EXPECT_EQ(published.count(), 1);
}

// In secondLookup the record of ttyACM0 already exists when ttyACM1 fails, so this row shows that
// a half-built list is released. In firstLookup nothing has been made yet.
INSTANTIATE_TEST_SUITE_P(Cases, FailingSearch,
                         testing::Values(FailureCase{"portListing", QStringLiteral("sp_list_ports"), {}},
                                         FailureCase{"firstLookup", QStringLiteral("sp_get_port_by_name"),
                                                     QStringLiteral("/dev/ttyACM0")},
                                         FailureCase{"secondLookup", QStringLiteral("sp_get_port_by_name"),
                                                     QStringLiteral("/dev/ttyACM1")}),
                         case_table::ByName());

TEST(Search, EverySearchPublishesANewListEvenWhenNothingChanged)
{
    // The empty list matters as much as the filled one: two empty lists are equal, so a notifier
    // that compared contents would skip the second signal.
    for (const std::vector<Port> &ports : {std::vector<Port>{}, std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")}}) {
        TestScope scope;
        auto serial = FakeSerialLibrary::installIn(scope, ports);
        FakeUsbLibrary::installIn(scope);
        Notifier &devices = scope.read(devicesProvider);
        QSignalSpy published(&devices, &Notifier::stateChanged);
        finish(startSearch(devices));
        // Holding the old list also keeps its records alive, so a new record cannot get the
        // address of an old one and the pointer comparison below is reliable.
        const QList<SerialPortPtr> first = devices.state();
        finish(startSearch(devices));
        EXPECT_EQ(published.count(), 2) << ports.size() << " ports";
        EXPECT_FALSE(state::sameObject(devices.state(), first));
        EXPECT_EQ(devices.state().size(), first.size());
        // Calling first() on an empty list is not allowed, hence the check.
        if (!first.isEmpty())
            EXPECT_NE(devices.state().first(), first.first()); // new records too
    }
}

TEST(Search, RecordsOfAReplacedListStayValidWhileHeldElsewhere)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, {FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    FakeUsbLibrary::installIn(scope);
    Notifier &devices = scope.read(devicesProvider);
    finish(startSearch(devices));
    // A second owner beside the published list, like a selection that outlasts the next search.
    const SerialPortPtr held = devices.state().first();

    // The Zarvo is unplugged: the next search finds no port and replaces the list with an empty
    // one.
    serial->setPorts({});
    finish(startSearch(devices));
    EXPECT_TRUE(devices.state().isEmpty());
    // The replaced list gave up its record, but the handle belongs to the record and the record
    // still has an owner. Freeing it with the list would leave held with a dangling handle.
    EXPECT_EQ(serial->count(QStringLiteral("sp_free_port")), 0);
    EXPECT_EQ(held->product(), QStringLiteral("Zarvo"));
}

// The list and the answers follow different rules: an answer belongs to the search that was
// started, the state to the search started last.
TEST(Search, OverlappingSearchesEachAnswerAndTheLastStartedListStays)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, {});
    auto usb = FakeUsbLibrary::installIn(scope, {FakeUsbLibrary::bootloader()});
    Notifier &devices = scope.read(devicesProvider);

    const auto first = startSearch(devices); // waits on USB
    // Changed while the first search is pending, so the two searches see different ports: none for
    // the first, one Zarvo for the second.
    serial->setPorts({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    const auto second = startSearch(devices);
    finish(first);
    finish(second);

    // The first search answers from the ports it saw itself, although the published list already
    // holds the Zarvo of the second.
    EXPECT_EQ(first->answer, Bootloader);
    EXPECT_EQ(second->answer, Prepare);
    EXPECT_EQ(namesOf(*serial, devices.state()), QStringList{QStringLiteral("/dev/ttyACM0")});
    // Two searches mean two complete init and exit pairs; neither relies on the other's session.
    EXPECT_EQ(usb->count(QStringLiteral("libusb_init")), 2);
    EXPECT_EQ(usb->count(QStringLiteral("libusb_exit")), 2);
    // What the last started search found, whichever ended last.
    EXPECT_EQ(devices.found().onSerialPorts.size(), 1);
}

TEST(Search, AHolderGoneMidSearchDoesNotStopTheUsbSteps)
{
    // Declared outside the block because both are read after the scope has gone.
    std::shared_ptr<FakeUsbLibrary> usb;
    std::shared_ptr<Outcome> outcome;
    {
        TestScope scope;
        FakeSerialLibrary::installIn(scope);
        usb = FakeUsbLibrary::installIn(scope);
        // The scope ends right after the start, so the notifier is destroyed while the search
        // still waits on USB.
        outcome = startSearch(scope.read(devicesProvider));
    }
    finish(outcome);
    EXPECT_EQ(outcome->answer, Prepare);
    // The full sequence, including the free and the exit, shows that the USB part is carried
    // through rather than dropped halfway, which would leave the library initialised.
    EXPECT_EQ(usb->calls(), fullUsbListing);
}

// A device as the fake reports it, and the record expected from it.
struct UsbCase
{
    const char *name;
    Device device;
    UsbDevice expected;
};

class UsbListing : public testing::TestWithParam<UsbCase>
{
};

TEST_P(UsbListing, MakesOneRecordPerDevice)
{
    const UsbCase &c = GetParam();
    // A fixed device comes first, so the row's device is the second record; an unreadable
    // descriptor there must not cost the first its record.
    FakeUsbLibrary usb({Device{1, 0x1d6b, 0x0002}, c.device});
    // listUsbDevices does not start or stop the library: the caller keeps init and exit around it.
    usb.init();
    const QList<UsbDevice> devices = listUsbDevices(usb);
    usb.exit();
    ASSERT_EQ(devices.size(), 2);
    // The identifier is the device address written in decimal.
    EXPECT_EQ(devices[0].identifier, QStringLiteral("1"));
    const UsbDevice &d = devices[1];
    EXPECT_EQ(d.identifier, c.expected.identifier);
    EXPECT_EQ(d.vendorId, c.expected.vendorId);
    EXPECT_EQ(d.productId, c.expected.productId);
    EXPECT_EQ(d.configurationCount, c.expected.configurationCount);
    EXPECT_EQ(usb.liveLists(), 0);
}

// fullWidthFields uses values at the top of 16 and 8 bits, which a signed or narrower type would
// change. With an unreadable descriptor the record stays, with its address 12 and zeros for the
// rest, so it cannot pass for a boot loader even though the device has those ids.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbListing,
    testing::Values(UsbCase{"bootloader", Device{127, 0x0483, 0xDF11, 1}, UsbDevice{QStringLiteral("127"), 0x0483, 0xDF11, 1}},
                    UsbCase{"fullWidthFields", Device{255, 0xFFFF, 0xFFFE, 255}, UsbDevice{QStringLiteral("255"), 0xFFFF, 0xFFFE, 255}},
                    UsbCase{"unreadableDescriptor", Device{12, 0x0483, 0xDF11, 3, true}, UsbDevice{QStringLiteral("12"), 0, 0, 0}}),
    case_table::ByName());

} // namespace

namespace {

// Where a Zarvo on its serial port sits, as the search reports it: libserialport's bus and address
// trusted only where libusb has a running Zarvo there (on Windows the two count them differently).
struct PlaceCase
{
    const char *name;
    // Bus first, then address; nullopt when the serial library knows no place.
    std::optional<std::pair<int, int>> portsBusAddress;
    std::vector<Device> usb;
    // Empty when the place cannot be confirmed.
    QString path;
};

class ZarvoPlace : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(ZarvoPlace, IsTheRunningZarvosPathOrNone)
{
    const PlaceCase &c = GetParam();
    TestScope scope;
    Port zarvo = FakeSerialLibrary::zarvo("COM3", "ZV0001");
    zarvo.usbBusAddress = c.portsBusAddress;
    FakeSerialLibrary::installIn(scope, {zarvo});
    FakeUsbLibrary::installIn(scope, c.usb);
    Notifier &devices = scope.read(devicesProvider);
    finish(startSearch(devices));

    // first() below needs an entry. The Zarvo is reported in every row, whether or not its place
    // is known.
    ASSERT_EQ(devices.found().onSerialPorts.size(), 1);
    EXPECT_EQ(devices.found().onSerialPorts.first().usbPath, c.path);
    EXPECT_EQ(devices.found().onSerialPorts.first().serialNumber, QStringLiteral("ZV0001"));
}

// Takes the device by value and returns the changed copy, so a table row can place a device within
// one expression.
Device at(Device device, uint8_t bus, std::vector<uint8_t> ports)
{
    device.bus = bus;
    device.ports = std::move(ports);
    return device;
}

// In the first row bus 2 and address 9 lead to a running Zarvo behind ports 1 and 4, hence
// "2-1.4". In AnotherDeviceThere a Zarvo does sit at 1-3, but its address is 5 and not 9, so it is
// not taken as a guess. In NoDeviceThere the address 9 fits but the bus does not: both have to.
INSTANTIATE_TEST_SUITE_P(
    Places, ZarvoPlace,
    testing::Values(PlaceCase{"TheRunningZarvoThere", std::pair{2, 9}, {at(Device{9, 0x16D0, 0x0CC4}, 2, {1, 4})}, "2-1.4"},
                    // A hub at the bus and address libserialport gave: not the Zarvo's place.
                    PlaceCase{"AnotherDeviceThere", std::pair{1, 9}, {at(Device{9, 0x1d6b, 0x0002}, 1, {1}),
                                                                      at(Device{5, 0x16D0, 0x0CC4}, 1, {3})}, ""},
                    PlaceCase{"NoDeviceThere", std::pair{3, 9}, {at(Device{9, 0x16D0, 0x0CC4}, 1, {2})}, ""},
                    PlaceCase{"NoPlaceKnown", std::nullopt, {at(Device{9, 0x16D0, 0x0CC4}, 1, {2})}, ""}),
    case_table::ByName());

} // namespace
