// Risk: the views cannot start an attempt: the QML entry point does not take the port the views
// hold, or "no port" (a device in its boot loader) does not reach the engine as no port.
#include "providers/update_provider.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row of the table: the ports the fake serial library reports, the QML expression to run, and
// whether the port is expected to be opened. The Null and Undefined rows keep a device attached,
// so an attempt that fell back to a port it found by itself would show up as an open.
struct Case
{
    const char *name;
    std::vector<FakeSerialLibrary::Port> ports;
    const char *call;
    bool restartRequested;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class QmlEntry : public testing::TestWithParam<Case>
{
};

TEST_P(QmlEntry, StartsAnAttemptWithThePortOrWithout)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, GetParam().ports);
    fake::Platform platform;
    platform.installIn(scope);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    scope.attach(&engine);
    QQmlComponent component(&engine);
    // The expression is pasted into Component.onCompleted, so create() below runs it, and the QML
    // engine itself converts null and undefined to the parameter's type.
    component.setData(QByteArray("import QtQuick\nimport Zarvo\nItem { Component.onCompleted: ") + GetParam().call
                          + " }",
                      QUrl::fromLocalFile(QStringLiteral("/entry.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();

    UpdateNotifier &update = scope.read(updateProvider);
    // If the call started nothing, this wait passes at once; the count of exactly one download
    // below is what catches that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !update.isUpdating(); }, 10'000));
    EXPECT_EQ(platform.events->count(QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp as Zarvo.dfu")), 1);
    EXPECT_EQ(serial->count("sp_open"), GetParam().restartRequested ? 1 : 0);
    EXPECT_EQ(update.state()->stage(), std::optional<QString>(stage::updateComplete));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QmlEntry,
    testing::Values(Case{"SelectedZarvo", {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                         "UpdateProvider.updateZarvoDevice(SelectedDeviceProvider.state)", true},
                    Case{"NoPortSelected", {}, "UpdateProvider.updateZarvoDevice(SelectedDeviceProvider.state)", false},
                    Case{"Null", {FakeSerialLibrary::zarvo("/dev/ttyACM0")}, "UpdateProvider.updateZarvoDevice(null)",
                         false},
                    Case{"Undefined", {FakeSerialLibrary::zarvo("/dev/ttyACM0")},
                         "UpdateProvider.updateZarvoDevice(undefined)", false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
