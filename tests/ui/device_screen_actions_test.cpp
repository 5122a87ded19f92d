// Risk: the views cannot start an attempt or a search through the actions they call: the port a
// view holds does not reach the engine, "no port" (a device in its boot loader) reaches it as a
// port, a refresh offers the boot-loader update when it must not (or not when it must), or an
// action leads to the wrong place.
#include "engine/devices_provider.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"
#include "ui/device_list_model.h"
#include "ui/device_screen_actions.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

// A QML object that calls `call` on completion, in an engine bound to the scope.
std::unique_ptr<QObject> runQml(state::Scope &scope, QQmlEngine &engine, const QByteArray &call)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    scope.attach(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zarvo\nItem {\n    Component.onCompleted: { " + call + " }\n}",
                      QUrl::fromLocalFile(QStringLiteral("/entry.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

struct EntryCase
{
    const char *name;
    std::vector<FakeSerialLibrary::Port> ports;
    const char *call;
    bool restartRequested;
};

class QmlEntry : public testing::TestWithParam<EntryCase>
{
};

TEST_P(QmlEntry, StartsAnAttemptWithThePortOrWithout)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope);
    fake::Platform platform;
    fake_zarvo::plugIn(*serial, *platform.usb, GetParam().ports, {FakeUsbLibrary::bootloader()});
    platform.installIn(scope);
    QCoro::waitFor(scope.read(devicesProvider).findZarvoDevices());
    QQmlEngine engine;
    DeviceScreenActions &actions = scope.read(deviceScreenActionsProvider);
    QSignalSpy pushes(&actions, &DeviceScreenActions::updateScreenRequested);
    const auto object = runQml(scope, engine, GetParam().call);

    UpdateNotifier &update = scope.read(updateProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !update.isUpdating(); }, 10'000));
    EXPECT_EQ(pushes.size(), 1);
    EXPECT_EQ(platform.events->count(QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp/zarvo-1 as Zarvo.dfu")), 1);
    EXPECT_EQ(serial->count("sp_open"), GetParam().restartRequested ? 1 : 0);
    EXPECT_EQ(update.state()->stage(), std::optional<QString>(stage::updateComplete));
}

// The port a tile holds, as the list model hands it to the tile.
const char *const tilesPort =
    "DeviceScreenActions.confirmUpdate(DeviceListModel.data(DeviceListModel.index(0, 0), Qt.UserRole + 3))";

INSTANTIATE_TEST_SUITE_P(
    Calls, QmlEntry,
    testing::Values(EntryCase{"TheTilesPort", {FakeSerialLibrary::zarvo("/dev/ttyACM0")}, tilesPort, true},
                    EntryCase{"FromTheBootLoader", {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                              "DeviceScreenActions.updateFromBootLoader()", false}),
    case_table::ByName());

struct RefreshCase
{
    const char *name;
    std::vector<FakeSerialLibrary::Port> ports;
    std::vector<FakeUsbLibrary::Device> usb;
    bool listingFails;
    int dialogs;
    int severalDialogs = 0;
};

class QmlRefresh : public testing::TestWithParam<RefreshCase>
{
};

// Two presses of "Refresh"; the first search fails in one case.
TEST_P(QmlRefresh, OffersTheBootLoaderUpdateOnlyForABootLoaderAnswer)
{
    const RefreshCase &c = GetParam();
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, c.ports);
    FakeUsbLibrary::installIn(scope, c.usb);
    if (c.listingFails)
        serial->failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, 5, "Input/output error"}, {}, 1);
    DeviceScreenActions &actions = scope.read(deviceScreenActionsProvider);
    QSignalSpy dialogs(&actions, &DeviceScreenActions::bootLoaderDialogRequested);
    QSignalSpy several(&actions, &DeviceScreenActions::severalBootLoadersDialogRequested);
    int searches = 0;
    QObject::connect(&scope.read(devicesProvider), &AvailableDevicesNotifier::searchFinished, [&] { ++searches; });
    QQmlEngine engine;
    const auto object = runQml(scope, engine, "DeviceScreenActions.refresh(); DeviceScreenActions.refresh()");

    ASSERT_TRUE(QTest::qWaitFor([&] { return searches == 2; }, 10'000));
    QCoreApplication::processEvents(); // a dialog asked for by the searches' ends
    EXPECT_EQ(dialogs.size(), c.dialogs);
    EXPECT_EQ(several.size(), c.severalDialogs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmlRefresh,
    testing::Values(RefreshCase{"zarvoFound", {FakeSerialLibrary::zarvo("/dev/ttyACM0")}, {}, false, 0},
                    RefreshCase{"bootloader", {}, {FakeUsbLibrary::bootloader()}, false, 2},
                    RefreshCase{"failedSearchOffersNothing", {}, {FakeUsbLibrary::bootloader()}, true, 1},
                    // Which of them is the Zarvo nothing tells: no update is offered, and why is said.
                    RefreshCase{"severalBootloaders", {}, {FakeUsbLibrary::bootloader(4), [] {
                                    FakeUsbLibrary::Device other = FakeUsbLibrary::bootloader(5);
                                    other.ports = {3};
                                    return other;
                                }()}, false, 0, 2}),
    case_table::ByName());

} // namespace
