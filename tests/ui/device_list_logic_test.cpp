// Risk: the device list or the confirmation shows a wrong title or line for a port (an absent
// string not shown as "null"), writes a malformed console line, shows the wrong empty-list texts,
// or leads a tap to the driver prompts on the wrong system or after the driver was declared.
#include "errors/errors.h"
#include "support/fake_serial_library.h"
#include "support/test_scope.h"
#include "ui/device_list_logic.h"
#include "ui/device_screen_actions.h"

#include <gtest/gtest.h>

namespace {

using namespace device_list;

// Tests the functions that turn a port, a list of ports or a system into what the device list
// shows, prints or opens, with no window on screen. Ports come from a fake serial library and are
// looked up by name, so their strings take the same path as those of a listed port. Most tests are
// tables of inputs with the exact text expected. The last one reads its message through the
// screen's actions and compares it with the error catalogue.
struct PortCase
{
    FakeSerialLibrary::Port port;
    QString title;
    QStringList lines;
};

// An absent string and an empty one are different cases: std::nullopt reads as "null", while an
// empty array leaves nothing after the label, as in "Zarvo by ". The last row holds the single
// byte 0xF6, which is not valid UTF-8 on its own but is ö in Latin-1, and ö is what must be shown.
TEST(DeviceListLogic, TitlesAndConfirmationLinesAreReadFromThePort)
{
    const std::vector<PortCase> cases{
        {FakeSerialLibrary::zarvo("/dev/ttyACM0", "A1B2"),
         "Zarvo by Tavrin Ltd",
         {"Name: Zarvo", "Manufacturer: Tavrin Ltd", "Serial Number: A1B2"}},
        {{"/dev/ttyACM1", QByteArray("Zarvo"), QByteArray("Tavrin Ltd"), std::nullopt},
         "Zarvo by Tavrin Ltd",
         {"Name: Zarvo", "Manufacturer: Tavrin Ltd", "Serial Number: null"}},
        {{"/dev/ttyACM2", QByteArray("Zarvo"), QByteArray(""), QByteArray("")},
         "Zarvo by ",
         {"Name: Zarvo", "Manufacturer: ", "Serial Number: "}},
        {FakeSerialLibrary::plain("/dev/ttyS0"),
         "null by null",
         {"Name: null", "Manufacturer: null", "Serial Number: null"}},
        {{"/dev/ttyACM3", QByteArray("Zarv\xf6"), QByteArray("Tavrin Ltd"), QByteArray("7")},
         QString::fromUtf8("Zarvö by Tavrin Ltd"),
         {QString::fromUtf8("Name: Zarvö"), "Manufacturer: Tavrin Ltd", "Serial Number: 7"}},
    };
    for (const PortCase &c : cases) {
        // Each row gets a library that holds just its own port, so no other row's port can be
        // found instead.
        auto library = std::make_shared<FakeSerialLibrary>(std::vector<FakeSerialLibrary::Port>{c.port});
        const SerialPortPtr port = serialPortByName(library, QString::fromUtf8(*c.port.name));
        EXPECT_EQ(tileTitleFor(port->product(), port->manufacturer()), c.title) << c.port.name->constData();
        EXPECT_EQ(confirmationLinesFor(port.get()), c.lines) << c.port.name->constData();
    }
}

// The same facts are joined in two ways: a middle dot between port and serial number on screen,
// and commas after the title in the spoken name. When the serial number is absent, empty or only
// spaces, its separator and the word "serial" go too, so "COM3" stands alone.
TEST(DeviceListLogic, TheSecondLineAndTheSpokenNameTellTwoZarvosApart)
{
    struct Case
    {
        QString portName;
        std::optional<QString> serialNumber;
        QString details;
        QString spoken;
    };
    const QString title = QStringLiteral("Zarvo by Tavrin Ltd");
    const std::vector<Case> cases{
        {"/dev/ttyACM0", "ZV0001", QString::fromUtf8("/dev/ttyACM0 · serial ZV0001"),
         "Zarvo by Tavrin Ltd, /dev/ttyACM0, serial ZV0001"},
        {"/dev/ttyACM1", std::nullopt, "/dev/ttyACM1", "Zarvo by Tavrin Ltd, /dev/ttyACM1"},
        // A blank serial number tells nothing apart: shown like none.
        {"/dev/ttyACM2", "", "/dev/ttyACM2", "Zarvo by Tavrin Ltd, /dev/ttyACM2"},
        {"COM3", "  ", "COM3", "Zarvo by Tavrin Ltd, COM3"},
        {"COM4", QString::fromUtf8("Zarvö 7"), QString::fromUtf8("COM4 · serial Zarvö 7"),
         QString::fromUtf8("Zarvo by Tavrin Ltd, COM4, serial Zarvö 7")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tileDetailsFor(c.portName, c.serialNumber), c.details) << c.portName.toStdString();
        EXPECT_EQ(tileAccessibleNameFor(title, c.portName, c.serialNumber), c.spoken) << c.portName.toStdString();
    }
}

// The confirmation lines can be asked for with no port at all; the null pointer must give the same
// three lines as a port whose strings are all absent.
TEST(DeviceListLogic, NoPortReadsAsAPortWithoutStrings)
{
    EXPECT_EQ(confirmationLinesFor(nullptr), (QStringList{"Name: null", "Manufacturer: null", "Serial Number: null"}));
}

TEST(DeviceListLogic, TheConsoleLineListsEveryPortsHandleInOrder)
{
    auto library = std::make_shared<FakeSerialLibrary>(std::vector<FakeSerialLibrary::Port>{
        FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")});
    const SerialPortPtr first = serialPortByName(library, "/dev/ttyACM0");
    const SerialPortPtr second = serialPortByName(library, "/dev/ttyACM1");
    // With equal handles the swapped list below would read the same either way, and the order
    // would go untested.
    ASSERT_NE(first->handleText(), second->handleText());

    EXPECT_EQ(consoleLineFor({}), "[]");
    EXPECT_EQ(consoleLineFor({first}), "[" + first->handleText() + "]");
    // The ports are passed in the reverse of the library's order, so the line must follow the list
    // it is given and not sort it.
    EXPECT_EQ(consoleLineFor({second, first}), "[" + second->handleText() + ", " + first->handleText() + "]");
}

TEST(DeviceListLogic, OnlyWindowsWithoutTheDriverLeadsToThePrompts)
{
    struct Case
    {
        OperatingSystem system;
        bool driverDownloaded;
        bool prompts;
    };
    // The rows for other systems keep the driver flag false, the value that does lead to the
    // prompts on Windows, so there the system alone must rule them out.
    const std::vector<Case> cases{
        {OperatingSystem::Windows, false, true},  {OperatingSystem::Windows, true, false},
        {OperatingSystem::Linux, false, false},   {OperatingSystem::MacOS, false, false},
        {OperatingSystem::Other, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tapOpensDriverPrompt(c.system, c.driverDownloaded), c.prompts)
            << int(c.system) << " " << c.driverDownloaded;
    }
}

// The texts are compared whole, so a change of wording in the message needs the same change here.
// The two adjacent literals join into one string, which makes the expected list a single
// instruction.
TEST(DeviceListLogic, TheEmptyListMessageHasItsOwnTextsAndNoLink)
{
    const ErrorMessage message = emptyListMessage();
    EXPECT_EQ(message.title(), "No devices found!");
    EXPECT_EQ(message.subtitle(), "Try refreshing again...");
    EXPECT_EQ(message.instructions(),
              QStringList{"If this issue persists, try restarting your Zarvo by holding the top and middle bottons "
                          "down at the same time for 10 seconds and turning it on again."});
    EXPECT_FALSE(message.link().has_value());
}

TEST(DeviceListLogic, TheDriverPromptShowsTheCatalogueEntryForAMissingDriver)
{
    TestScope scope;
    // Read from a scope with no fakes installed, since the message does not depend on ports or
    // devices.
    const ErrorMessageRef message = scope.read(deviceScreenActionsProvider).driverMessage();
    // The expected texts come from the catalogue and not from literals, so rewording the entry
    // does not break this test, but a prompt that shows another entry does.
    const ErrorMessage *entry = errorContentFor(ErrorType::noDriver);
    // The lookup returns a pointer that is dereferenced below, so the test has to stop here if
    // there is no entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(message.title(), entry->title());
    EXPECT_EQ(message.subtitle(), entry->subtitle());
    EXPECT_EQ(message.instructions(), entry->instructions());
    ASSERT_TRUE(message.hasLink());
    EXPECT_EQ(message.link().toString(), *entry->link());
}

} // namespace
