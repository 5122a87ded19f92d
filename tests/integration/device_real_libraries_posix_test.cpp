// Risk: the search or the selected port's first state misbehaves on the real libserialport and
// libusb (a crash, a wrong answer, libusb left initialised or started twice, handles leaked).
#include "device/libserialport_library.h"
#include "device/libusb_library.h"
#include "engine/devices_provider.h"
#include "engine/selected_device_provider.h"
#include "support/test_scope.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Passes every call to the real libusb and counts the ones that start and stop it.
class CountingUsbLibrary : public LibusbLibrary
{
public:
    int init() override
    {
        ++inits;
        initResult = LibusbLibrary::init();
        return initResult;
    }
    ssize_t getDeviceList(libusb_device ***list) override
    {
        ++listings;
        return LibusbLibrary::getDeviceList(list);
    }
    void exit() override
    {
        ++exits;
        LibusbLibrary::exit();
    }

    int inits = 0;
    int initResult = 0;
    int listings = 0;
    int exits = 0;
};

// Passes every call to the real libserialport and counts handles made and freed.
class CountingSerialLibrary : public LibserialportLibrary
{
public:
    sp_return portByName(const char *name, sp_port **port) override
    {
        const sp_return result = LibserialportLibrary::portByName(name, port);
        if (result == SP_OK)
            ++made;
        return result;
    }
    void freePort(sp_port *port) override
    {
        ++freed;
        LibserialportLibrary::freePort(port);
    }

    int made = 0;
    int freed = 0;
};

TEST(RealLibraries, ASearchWithoutAZarvoAnswersPrepareAndStartsLibusbOnce)
{
    auto usb = std::make_shared<CountingUsbLibrary>();
    auto serial = std::make_shared<CountingSerialLibrary>();
    {
        TestScope scope;
        scope.overrideWithValue<UsbLibrary>(usbLibraryProvider, usb);
        scope.overrideWithValue<SerialLibrary>(serialLibraryProvider, serial);
        auto &devices = scope.read(devicesProvider);

        std::optional<SearchAnswer> answer;
        bool failed = false;
        devices.findZarvoDevices().then([&](SearchAnswer found) { answer = found; },
                                        [&](const std::exception &) { failed = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer || failed; }, 20000));

        EXPECT_FALSE(failed);
        EXPECT_EQ(answer, SearchAnswer::prepare);
        EXPECT_TRUE(devices.state().isEmpty());
        EXPECT_TRUE(scope.consoleLines().isEmpty());
        EXPECT_EQ(usb->initResult, 0);
        EXPECT_EQ(usb->inits, 1);
        EXPECT_EQ(usb->listings, 1);
        EXPECT_EQ(usb->exits, 1);
    }
    // Every port looked at was released with its record.
    EXPECT_EQ(serial->freed, serial->made);
}

TEST(RealLibraries, TheSelectedPortStartsAsTheFirstPortPresent)
{
    auto serial = std::make_shared<CountingSerialLibrary>();
    const QStringList names = listSerialPortNames(*serial);
    {
        TestScope scope;
        scope.overrideWithValue<SerialLibrary>(serialLibraryProvider, serial);
        const SerialPortPtr &first = scope.read(selectedDeviceProvider).state();
        if (names.isEmpty()) {
            EXPECT_EQ(first, nullptr);
        } else {
            ASSERT_NE(first, nullptr);
            ASSERT_NE(first->handle(), nullptr);
            EXPECT_EQ(QString::fromUtf8(sp_get_port_name(first->handle())), names.first());
        }
    }
    EXPECT_EQ(serial->freed, serial->made);
}

} // namespace
