// Risk: a screen reader hears a control without a name or with the wrong role, a tile that does
// not say which of two Zarvos it is, a progress bar without its value, no headings to tell the
// views and stages apart, or nothing at all of a control that the keyboard reaches.
#include "device_screen_fixture.h"
#include "engine/update_provider.h"
#include "errors/errors.h"
#include "ui/device_list_logic.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

namespace {

using case_table::PrintTo;

// One element as a screen reader gets it.
struct Heard
{
    // Compared as well as the name, so a control that is named right but exposed as something else
    // still fails a test.
    QAccessible::Role role;
    QString name;

    // Compares role and name together. On a QList<Heard>, EXPECT_EQ therefore checks the roles,
    // the names, the reading order and the number of elements at once.
    friend bool operator==(const Heard &, const Heard &) = default;
    // GoogleTest finds this by argument-dependent lookup when a comparison fails. The role is
    // printed in hex, so a refresh button reads 0x2b "Refresh"; the stream goes back to decimal
    // for whatever is printed next.
    friend void PrintTo(const Heard &heard, std::ostream *out)
    {
        *out << "0x" << std::hex << int(heard.role) << std::dec << " \"" << heard.name.toStdString() << '"';
    }
};

// What a screen reader lets a person act on or move to: anything that Tab reaches, and every
// element of a role that acts or that holds the focus (a page). Scroll bars are left out: the
// pointer moves them, the keyboard focus moves the content, and screen readers pass over them.
bool isInteractive(QAccessibleInterface *element)
{
    static const QList<QAccessible::Role> interactive{
        QAccessible::Button,   QAccessible::Link,     QAccessible::CheckBox, QAccessible::RadioButton,
        QAccessible::ComboBox, QAccessible::ListItem, QAccessible::MenuItem, QAccessible::EditableText,
        QAccessible::Slider,   QAccessible::SpinBox,  QAccessible::PageTab};
    // Null when the element has no object or its object is not a Qt Quick item, such as the window
    // itself; such an element is then judged by its role alone.
    const auto *item = qobject_cast<QQuickItem *>(element->object());
    // Either condition is enough. A Tab stop with an unexpected role is still listed, so it shows
    // up as a mismatch in the expected controls instead of dropping out unnoticed.
    return (item && item->activeFocusOnTab()) || interactive.contains(element->role());
}

// The visible elements under `element`, in reading order.
void walk(QAccessibleInterface *element, QList<QAccessibleInterface *> &seen)
{
    // Ends the whole branch: nothing below an invisible element is visited, even if a child does
    // not call itself invisible. The null check also covers a window for which Qt has no
    // accessible interface, which leaves the list empty.
    if (!element || element->state().invisible)
        return;
    // The parent goes in before its children, and the children in index order. The expected lists
    // in the tests depend on this order.
    seen.append(element);
    for (int i = 0; i < element->childCount(); ++i)
        walk(element->child(i), seen);
}

// Reads the running window through Qt's accessibility tree. A test starts the screen, brings the
// view it wants to rest, calls listen(), and only then asks for elements, controls or headings.
class Accessibility : public DeviceScreenFixture
{
protected:
    // A screen reader starts listening, as the platform tells Qt when one does: every control
    // built so far takes its role. Without it Qt builds no tree for controls, named or not.
    void listen()
    {
        QAccessible::setActive(true);
        ui->settle();
    }

    // Walks the tree afresh on each call, so the result is a snapshot. The pointers belong to Qt;
    // fetch them again after anything that may rebuild or remove items.
    QList<QAccessibleInterface *> elements() const
    {
        QList<QAccessibleInterface *> seen;
        walk(QAccessible::queryAccessibleInterface(ui->window()), seen);
        return seen;
    }

    // Copies role and name out of the elements that pass the filter, in reading order, so the
    // result stays valid after the view changes.
    QList<Heard> heard(const std::function<bool(QAccessibleInterface *)> &which) const
    {
        QList<Heard> result;
        for (QAccessibleInterface *element : elements())
            if (which(element))
                result.append({element->role(), element->text(QAccessible::Name)});
        return result;
    }

    QList<Heard> controls() const { return heard(isInteractive); }
    QList<Heard> headings() const
    {
        return heard([](QAccessibleInterface *element) { return element->role() == QAccessible::Heading; });
    }

    // Every visible item that Tab reaches is in the tree, so a screen reader hears what takes
    // the focus.
    void expectEveryTabStopInTheTree() const
    {
        QSet<QObject *> inTree;
        for (QAccessibleInterface *element : elements())
            inTree.insert(element->object());
        // A std::function, because the lambda has to call itself by name for the children.
        const std::function<void(QQuickItem *)> check = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            // EXPECT and not ASSERT, so one run reports every Tab stop that is missing from the
            // tree.
            if (item->activeFocusOnTab())
                EXPECT_TRUE(inTree.contains(item)) << "not in the tree: " << item->objectName().toStdString();
            for (QQuickItem *child : item->childItems())
                check(child);
        };
        check(ui->window()->contentItem());
    }

    // Gives the first visible element in reading order whose object has this name, or null. An
    // element may have no object, hence the check before its name is read.
    QAccessibleInterface *elementFor(const QString &objectName) const
    {
        for (QAccessibleInterface *element : elements())
            if (element->object() && element->object()->objectName() == objectName)
                return element;
        return nullptr;
    }
};

// The second one reports no serial number, so its spoken name has to end after the port, while the
// first goes on with "serial ZV0001". The port is what still tells them apart.
const std::vector<FakeSerialLibrary::Port> twoZarvos{
    FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001"),
    {"/dev/ttyACM1", QByteArray("Zarvo"), QByteArray("Tavrin Ltd"), std::nullopt}};

// Taken from the same error content the program uses, so the tests follow a changed link. It
// dereferences without a check and so relies on the noDriver error having both content and a link.
QString driverLink()
{
    return *errorContentFor(ErrorType::noDriver)->link();
}

constexpr auto button = QAccessible::Button;
constexpr auto link = QAccessible::Link;
constexpr auto page = QAccessible::PageTab;
// Must stay above the lists that copy it: objects at namespace scope are initialised in the order
// in which one source file defines them.
const QString appHeading = QStringLiteral("Zarvo firmware update utility");

// In reading order: the page, the refresh button, one button for each tile, then the footer's
// button.
const QList<Heard> deviceScreenControls{{page, appHeading},
                                        {button, "Refresh"},
                                        {button, "Zarvo by Tavrin Ltd, /dev/ttyACM0, serial ZV0001"},
                                        {button, "Zarvo by Tavrin Ltd, /dev/ttyACM1"},
                                        {button, "Release Notes"}};

// One case: the devices and system to start with, the clicks that lead to the view, and what must
// be heard there.
struct View
{
    const char *name;
    OperatingSystem system;
    std::vector<FakeSerialLibrary::Port> ports;
    std::vector<FakeUsbLibrary::Device> usb;
    QStringList opening; // clicked in turn, once the first search has ended
    QString dialog;      // the dialog that is then open, if any
    // The complete list in reading order; an extra control fails the test just as a missing one
    // does.
    QList<Heard> controls;
    QStringList headings;
};

class AccessibleView : public Accessibility, public ::testing::WithParamInterface<View>
{
};

TEST_P(AccessibleView, NamesEveryControlByItsRoleAndMarksTheHeadings)
{
    const View &v = GetParam();
    start(v.ports, v.system, v.usb);
    // Without serial ports no tile will appear to wait for, so the end of the first search is
    // recognised by the USB library being closed once.
    if (v.ports.empty())
        ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; })); // the search ended
    else
        waitForTiles(int(v.ports.size()));
    // Each click waits for the view to rest, because the next name may exist only in the dialog
    // just opened: DriverCheckPrompt clicks a tile, then the download button of the prompt that
    // the tile brings up.
    for (const QString &name : v.opening) {
        ui->click(ui->waitFor(name));
        ui->waitForRest();
    }
    // An empty name becomes an empty list of dialogs, not a list holding an empty name.
    ASSERT_TRUE(waitForDialogs(v.dialog.isEmpty() ? QStringList() : QStringList{v.dialog}));
    listen();

    EXPECT_EQ(controls(), v.controls);
    QStringList headingNames;
    // Only names are compared here, since headings() has already filtered by role.
    for (const Heard &heading : headings())
        headingNames.append(heading.name);
    EXPECT_EQ(headingNames, v.headings);
    expectEveryTabStopInTheTree();
}

// An open dialog does not take the screen behind it out of the tree, so its controls are expected
// after the screen's own. BootLoaderDialog spells out its list instead, because its screen has no
// tiles.
const QList<Heard> withDialog(QList<Heard> dialogControls)
{
    return deviceScreenControls + dialogControls;
}

INSTANTIATE_TEST_SUITE_P(
    Views, AccessibleView,
    ::testing::Values(
        View{"DeviceScreenWithTwoZarvos", OperatingSystem::Linux, twoZarvos, {}, {}, {}, deviceScreenControls,
             {appHeading}},
        View{"DeviceScreenWithoutDevices",
             OperatingSystem::Linux,
             {},
             {},
             {},
             {},
             {{page, appHeading}, {button, "Refresh"}, {button, "Release Notes"}},
             {appHeading, "No devices found!"}},
        View{"Confirmation",
             OperatingSystem::Linux,
             twoZarvos,
             {},
             {"deviceTile1"},
             "updateConfirmation",
             withDialog({{button, "No, cancel."}, {button, "Yes, update!"}}),
             {appHeading, "Are you sure that you want to update this device?"}},
        View{"BootLoaderDialog",
             OperatingSystem::Linux,
             {},
             {FakeUsbLibrary::bootloader()},
             {"refreshButton"},
             "bootLoaderDialog",
             {{page, appHeading},
              {button, "Refresh"},
              {button, "Release Notes"},
              {button, "No, cancel."},
              {button, "Yes, update!"}},
             {appHeading, "No devices found!", "Are you sure that you want to update this device?"}},
        View{"DriverDownloadPrompt",
             OperatingSystem::Windows,
             twoZarvos,
             {},
             {"deviceTile0"},
             "driverDownloadPrompt",
             withDialog({{link, driverLink()}, {button, "Download"}}),
             {appHeading, "Failed to start update"}},
        View{"DriverCheckPrompt",
             OperatingSystem::Windows,
             twoZarvos,
             {},
             {"deviceTile0", "driverDownloadButton"},
             "driverCheckPrompt",
             withDialog({{button, "I've downloaded the driver"}}),
             {appHeading, "Have you downloaded the driver?"}},
        View{"ReleaseNotes", OperatingSystem::Linux, twoZarvos, {}, {"releaseNotesButton"}, "releaseNotesDialog",
             withDialog({{button, "OK"}}), {appHeading, "Release Notes"}}),
    case_table::ByName());

// One stage of the update screen: how to make the update reach it and stay there, and what must be
// heard.
struct Stage
{
    const char *name;
    // Runs before the screen starts, so the faked platform already behaves this way when the
    // update begins.
    std::function<void(fake::Platform &)> arrange;
    OperatingSystem system;
    // Without the page element, which the test puts in front itself, named after the heading.
    QList<Heard> controls;
    QString heading;
};

class AccessibleStage : public Accessibility, public ::testing::WithParamInterface<Stage>
{
};

TEST_P(AccessibleStage, NamesEveryControlAndMarksTheStageHeading)
{
    const Stage &s = GetParam();
    s.arrange(platform);
    start({}, s.system);
    ui->pushUpdateScreen();
    startBootLoaderUpdate();
    ASSERT_TRUE(waitForStackAtRest());
    ui->settle();
    listen();

    // The list is exact, so a refresh button or tile of the device screen underneath would fail
    // the test if it stayed in the tree.
    EXPECT_EQ(controls(), QList<Heard>{Heard({page, s.heading})} + s.controls);
    EXPECT_EQ(headings(), QList<Heard>{Heard({QAccessible::Heading, s.heading})});
    expectEveryTabStopInTheTree();
    // The heading of the stage in view has the focus, so a screen reader says it.
    QQuickItem *focused = ui->window()->activeFocusItem();
    // Stops here on null, because the next check dereferences the item.
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->property("text").toString(), s.heading);
}

// Preparing is held by a closed download gate, and FlashingFailed comes from the runner's exit
// code 74. Complete and DriverMissing arrange nothing: the operating system alone decides between
// them.
INSTANTIATE_TEST_SUITE_P(
    Stages, AccessibleStage,
    ::testing::Values(
        Stage{"Preparing", [](fake::Platform &p) { p.downloader->gate.close(); }, OperatingSystem::Linux,
              {{button, "Release Notes"}}, "Preparing update..."},
        Stage{"Complete", [](fake::Platform &) {}, OperatingSystem::Linux,
              {{button, "Home"}, {button, "Release Notes"}}, "Update complete!"},
        Stage{"FlashingFailed", [](fake::Platform &p) { p.runner->script.exitCode = 74; }, OperatingSystem::Linux,
              {{button, "Try again"}, {button, "Go back"}, {button, "Copy details"}, {button, "Release Notes"}},
              "Failed to update"},
        Stage{"DriverMissing",
              [](fake::Platform &) {},
              OperatingSystem::Windows,
              {{link, driverLink()},
               {button, "Try again"},
               {button, "Go back"},
               {button, "Copy details"},
               {button, "Release Notes"}},
              "Failed to start update"}),
    case_table::ByName());

// Everything a screen reader reads out, in its order: headings, texts, the logo, controls.
QList<Heard> readOut(const QList<Heard> &all)
{
    // The page role is left out on purpose. A page carries the same name as its heading, so
    // keeping it would list that text twice.
    static const QList<QAccessible::Role> read{QAccessible::Heading, QAccessible::StaticText, QAccessible::Graphic,
                                               QAccessible::Link,    QAccessible::Button,     QAccessible::ProgressBar};
    QList<Heard> result;
    for (const Heard &heard : all)
        if (read.contains(heard.role))
            result.append(heard);
    return result;
}

// Expected at the end of both the device screen and the error view.
const QList<Heard> footerReadOut{{QAccessible::Graphic, "Tavrin"},
                                 {button, "Release Notes"},
                                 {QAccessible::StaticText, QString::fromUtf8("© Tavrin Ltd")}};

TEST_F(Accessibility, TheDeviceScreenReadsItsTextsInReadingOrder)
{
    start({});
    ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    listen();
    const ErrorMessage empty = device_list::emptyListMessage();
    QList<Heard> expected{{QAccessible::Heading, appHeading},
                          {QAccessible::StaticText, "Version 2.0"},
                          {QAccessible::StaticText, "Navigate to the Zarvo's main menu, then plug in to the USB port."},
                          {QAccessible::StaticText, "Select device from list to update."},
                          {button, "Refresh"},
                          {QAccessible::Heading, empty.title()},
                          {QAccessible::StaticText, empty.subtitle()}};
    // Each instruction is an element of its own, not one joined text.
    for (const QString &line : empty.instructions())
        expected.append({QAccessible::StaticText, line});
    EXPECT_EQ(readOut(heard([](QAccessibleInterface *) { return true; })), expected + footerReadOut);
}

TEST_F(Accessibility, TheErrorViewReadsItsMessageThenItsButtons)
{
    // Set before the update starts, so that the run ends in the error view.
    platform.runner->script.exitCode = 74;
    start({});
    ui->pushUpdateScreen();
    startBootLoaderUpdate();
    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_NE(ui->waitFor(QStringLiteral("tryAgainButton")), nullptr);
    listen();
    const ErrorMessage &failed = *errorContentFor(ErrorType::update);
    QList<Heard> expected{{QAccessible::Heading, failed.title()}, {QAccessible::StaticText, failed.subtitle()}};
    for (const QString &line : failed.instructions())
        expected.append({QAccessible::StaticText, line});
    expected.append({QAccessible::StaticText, "dfu-util ended with code 74"}); // the cause, in its own words
    expected.append({{button, "Try again"}, {button, "Go back"}, {button, "Copy details"}});
    EXPECT_EQ(readOut(heard([](QAccessibleInterface *) { return true; })), expected + footerReadOut);
}

TEST_F(Accessibility, TheProgressBarSaysItsValueAsItMoves)
{
    auto output = std::make_shared<fake::Gate>();
    // Closed before the update starts, so no progress can be read until the loop lets it through.
    // Otherwise the first value could be gone before it is checked.
    output->close();
    platform.runner->script.readGate = output;
    // The byte counts fit the percentages: 29696 and 58368 are 29% and 57% of 102400.
    platform.runner->script.reads = {"Download\t[===       ]  29%        29696 bytes\n",
                                     "Download\t[=====     ]  57%        58368 bytes\n"};
    start({});
    ui->pushUpdateScreen();
    startBootLoaderUpdate();
    ASSERT_TRUE(waitForStackAtRest());

    // The labels are one lower than the percentages in the output. As doubles, 0.29 * 100 and 0.57
    // * 100 fall just short of 29 and 57, so dropping the fraction gives 28 and 56.
    for (const auto &[value, label] : {std::pair{0.29, "28%"}, std::pair{0.57, "56%"}}) {
        output->letThrough();
        ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("progressLabel")) != nullptr; }));
        ui->settle();
        listen();
        QAccessibleInterface *bar = elementFor(QStringLiteral("progressBarTrack"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(bar->text(QAccessible::Name), "Update progress");
        EXPECT_EQ(bar->text(QAccessible::Description), label);
        // Qt 6.4 gives a progress bar no value interface: its value is read from the element.
        if (QAccessibleValueInterface *reading = bar->valueInterface())
            EXPECT_DOUBLE_EQ(reading->currentValue().toDouble(), value);
        // Checked whether or not there is a value interface, so the value is covered with any Qt
        // version.
        EXPECT_DOUBLE_EQ(bar->object()->property("value").toDouble(), value);
    }
    EXPECT_EQ(headings(), QList<Heard>{Heard({QAccessible::Heading, "Updating device..."})});
    output->release();
}

// Only the serial number of a Zarvo's strings can be long: the search keeps only the product
// "Zarvo" and the maker "Tavrin Ltd".
TEST_F(Accessibility, AVeryLongSerialNumberIsElidedInTheMiddleAndHeardWhole)
{
    // 305 characters, with different letters at its two ends, far too long for one line of a tile.
    const QByteArray serialNumber = "ZV" + QByteArray(300, '7') + "END";
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", serialNumber)});
    waitForTiles(1);
    ui->settle();
    listen();

    QQuickItem *titleLine = tile(0)->findChild<QQuickItem *>(QStringLiteral("tileTitle"));
    QQuickItem *detailsLine = tile(0)->findChild<QQuickItem *>(QStringLiteral("tileDetails"));
    ASSERT_TRUE(titleLine && detailsLine);
    EXPECT_EQ(titleLine->property("text").toString(), "Zarvo by Tavrin Ltd");
    // True only when the text was really cut; the elide mode checked next would be set even for a
    // text that fits.
    EXPECT_TRUE(detailsLine->property("truncated").toBool());
    EXPECT_EQ(detailsLine->property("elide").toInt(), Qt::ElideMiddle);
    EXPECT_LE(detailsLine->width(), tile(0)->width());
    // The line's bottom edge is mapped into the tile's coordinates before comparing, since the
    // line may sit inside other items.
    EXPECT_LE(detailsLine->mapToItem(tile(0), QPointF(0, detailsLine->height())).y(), tile(0)->height());

    QAccessibleInterface *element = elementFor(QStringLiteral("deviceTile0"));
    ASSERT_NE(element, nullptr);
    const QString spoken = "Zarvo by Tavrin Ltd, /dev/ttyACM0, serial " + QString::fromLatin1(serialNumber);
    // The painted text is cut, but name and description must both carry the whole serial number.
    EXPECT_EQ(element->text(QAccessible::Name), spoken);
    EXPECT_EQ(element->text(QAccessible::Description), spoken);

    ui->click(tile(0));
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    ui->settle();
    QObject *dialog = topDialog();
    const qreal windowWidth = ui->window()->width();
    EXPECT_LE(dialog->property("width").toReal(), windowWidth);
    listen();
    bool found = false;
    // The line is searched for by its full text, and every element that matches is checked.
    for (QAccessibleInterface *line : elements()) {
        const QString whole = "Serial Number: " + QString::fromLatin1(serialNumber);
        if (line->text(QAccessible::Name) != whole)
            continue;
        found = true;
        EXPECT_EQ(line->text(QAccessible::Description), whole);
        auto *item = qobject_cast<QQuickItem *>(line->object());
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->property("truncated").toBool());
        // The right edge in scene coordinates, so the position of the dialog counts as well as the
        // width of the line.
        EXPECT_LE(item->mapToScene(QPointF(item->width(), 0)).x(), windowWidth);
    }
    // Without this, a loop that matched nothing would pass with none of its checks run.
    EXPECT_TRUE(found) << "the serial number's line is not in the tree";
}

} // namespace
