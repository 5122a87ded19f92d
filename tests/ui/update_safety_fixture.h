#pragma once

#include "device_screen_fixture.h"
#include "engine/update_provider.h"

#include <algorithm>

// The device screen with one Zarvo, whose update is started through the window.
class UpdateSafety : public DeviceScreenFixture
{
protected:
    UpdateNotifier &updates() { return scope.read(updateProvider); }

    qsizetype eventsStartingWith(const QString &prefix) const
    {
        return std::count_if(platform.events->begin(), platform.events->end(),
                             [&](const QString &event) { return event.startsWith(prefix); });
    }

    // A tap on the only tile and "Yes, update!": the update screen is pushed, the attempt runs.
    void confirmUpdate()
    {
        ui->click(tile(0));
        ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
        press(QStringLiteral("confirmationConfirm"));
        ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("updateScreen")) != nullptr; }));
    }
};
