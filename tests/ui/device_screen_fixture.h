#pragma once

#include "engine/devices_provider.h"
#include "engine/update_provider.h"
#include "ui/serial_port_ref.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failures for texts and lists of texts.
// The application over fakes of everything outside it: serial ports, USB devices, the update's
// platform services and the operating system. Each test starts it with its own devices.
class DeviceScreenFixture : public ::testing::Test
{
protected:
    TestScope scope;
    fake::Platform platform;
    std::shared_ptr<FakeSerialLibrary> serial = FakeSerialLibrary::installIn(scope);
    std::shared_ptr<FakeUsbLibrary> usb = platform.usb;
    std::optional<UiHarness> ui;

    // The Zarvos among the ports sit on USB and restart into their boot loader when asked.
    void start(std::vector<FakeSerialLibrary::Port> ports, OperatingSystem system = OperatingSystem::Linux,
               std::vector<FakeUsbLibrary::Device> usbDevices = {})
    {
        fake_zarvo::plugIn(*serial, *usb, std::move(ports), std::move(usbDevices));
        platform.host->system = system;
        platform.installIn(scope);
        ui.emplace(scope);
    }

    // Starts an attempt for a device that waits in its boot loader, plugged in at 1-1 for it.
    void startBootLoaderUpdate()
    {
        usb->setDevices({FakeUsbLibrary::bootloader()});
        (void)scope.read(updateProvider).updateZarvoDevice(nullptr);
    }

    // Waits for the first search to have put `count` tiles on screen.
    void waitForTiles(int count)
    {
        ASSERT_TRUE(ui->waitUntil([&] { return int(devices().size()) == count && tile(count - 1); }))
            << "tiles did not appear";
    }

    QQuickItem *tile(int index) const
    {
        return ui->find(QStringLiteral("deviceTile%1").arg(index));
    }

    const QList<SerialPortPtr> &devices() { return scope.read(devicesProvider).state(); }

    // The device list's console line for these ports.
    static QString listLine(const QList<SerialPortPtr> &ports)
    {
        QStringList texts;
        for (const SerialPortPtr &port : ports)
            texts.append(port->handleText());
        return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }

    // The stack takes no input while a page moves in or out.
    bool waitForStackAtRest()
    {
        return ui->waitUntil([&] { return !ui->find(QStringLiteral("navigationStack"))->property("busy").toBool(); });
    }

    QList<QObject *> openDialogs() const
    {
        QList<QObject *> dialogs;
        for (const QVariant &dialog : ui->navigator()->property("openDialogs").toList())
            dialogs.append(dialog.value<QObject *>());
        return dialogs;
    }

    QStringList openDialogNames() const
    {
        QStringList names;
        for (QObject *dialog : openDialogs())
            names.append(dialog->objectName());
        return names;
    }

    QObject *topDialog() const
    {
        const QList<QObject *> dialogs = openDialogs();
        return dialogs.isEmpty() ? nullptr : dialogs.constLast();
    }

    // Waits until the open dialogs are exactly these, bottom to top.
    bool waitForDialogs(const QStringList &names)
    {
        return ui->waitUntil([&] { return openDialogNames() == names; }) && ui->waitForRest();
    }

    // The title, then the texts of the body, of a dialog.
    static QStringList dialogTexts(QObject *dialog)
    {
        QStringList texts;
        if (!dialog)
            return texts;
        const QString title = dialog->property("title").toString();
        if (!title.isEmpty())
            texts.append(title);
        texts.append(visibleTexts(dialog->property("contentItem").value<QQuickItem *>()));
        return texts;
    }

    // Clicks a button of the top dialog, found by its objectName.
    void press(const QString &objectName)
    {
        QQuickItem *button = ui->waitFor(objectName);
        ASSERT_NE(button, nullptr);
        ui->click(button);
    }
};
