// Risk: a holder that is made twice, notifies on a no-op replacement, misses a subscriber, or
// ignores a test scope's overrides.
#include "engine/driver_downloaded_provider.h"
#include "engine/release_notes_provider.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "state/scope.h"
#include "state/state_cell.h"
#include "support/test_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct Counter
{
    int value = 0;
};

// Counts runs of the factory below over the whole process, across scopes and tests, so a test that
// checks it must set it back to 0 first.
int madeCount = 0;
// One provider object serves all the scopes in these tests; the holders it makes belong to the
// scope that was read.
const state::Provider<Counter> counterProvider{"counterProvider", [](state::Scope &) {
                                                   ++madeCount;
                                                   return std::make_shared<Counter>();
                                               }};

TEST(Scope, MakesAHolderOnFirstReadOnly)
{
    madeCount = 0;
    state::Scope scope;
    // Asking must not make the holder: the count is still 0 afterwards.
    EXPECT_FALSE(scope.isCreated(counterProvider));
    EXPECT_EQ(madeCount, 0);
    Counter &first = scope.read(counterProvider);
    Counter &second = scope.read(counterProvider);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(madeCount, 1);
    EXPECT_TRUE(scope.isCreated(counterProvider));
}

TEST(Scope, EachScopeHasItsOwnHolders)
{
    state::Scope a;
    state::Scope b;
    // Both scopes are alive while the addresses are compared; had one ended first, its address
    // could have been used again.
    EXPECT_NE(&a.read(counterProvider), &b.read(counterProvider));
}

TEST(Scope, OverrideReplacesTheFactoryInThatScopeOnly)
{
    // 42 differs from the 0 of a Counter made by the factory, so the two cannot be mistaken for
    // each other.
    auto fake = std::make_shared<Counter>(Counter{42});
    state::Scope overridden;
    overridden.overrideWithValue(counterProvider, fake);
    // Compared by address: the scope hands out the given object itself, not a copy.
    EXPECT_EQ(&overridden.read(counterProvider), fake.get());

    state::Scope plain;
    EXPECT_EQ(plain.read(counterProvider).value, 0);
}

TEST(Scope, AHolderFirstReadByAHandlerKeepsItsStateWhenWatchedLater)
{
    state::Scope scope;
    // Nobody keeps the returned reference here, so only the scope can carry the flag over to the
    // next read.
    scope.read(driverDownloadedProvider).setDriverDownloaded();
    DriverDownloadedNotifier &watched = scope.read(driverDownloadedProvider);
    QSignalSpy spy(&watched, &DriverDownloadedNotifier::stateChanged);
    EXPECT_TRUE(watched.state());
    // A late watcher is not told of earlier changes; it has to read state() for itself.
    EXPECT_EQ(spy.count(), 0);
}

TEST(StateCell, IdentityDecidesWhetherWatchersAreTold)
{
    auto record = std::make_shared<const int>(1);
    // The same number in another object. Comparing contents would miss this replacement, comparing
    // addresses does not.
    auto equalButOther = std::make_shared<const int>(1);
    state::StateCell<std::shared_ptr<const int>> cell(record);
    int notified = 0;
    cell.replace(record, [&] { ++notified; });
    EXPECT_EQ(notified, 0);
    cell.replace(equalButOther, [&] { ++notified; });
    EXPECT_EQ(notified, 1);
    // Shared pointers compare by address, so this holds only if the new record was stored.
    EXPECT_EQ(cell.value(), equalButOther);
}

TEST(StateCell, ListsAreTheSameObjectOnlyWhenTheyShareStorage)
{
    QList<int> list{1, 2};
    state::StateCell<QList<int>> cell(list);
    int notified = 0;
    cell.replace(list, [&] { ++notified; }); // a copy shares the storage: the same list
    EXPECT_EQ(notified, 0);
    // The same elements in storage of their own count as another list, so watchers are told.
    cell.replace(QList<int>{1, 2}, [&] { ++notified; });
    EXPECT_EQ(notified, 1);
    // Default-made lists have no storage of their own to compare, so the cell must not take two of
    // them for the same. Both replacements are told, which brings the count from 1 to 3.
    cell.replace(QList<int>(), [&] { ++notified; });
    cell.replace(QList<int>(), [&] { ++notified; }); // two empty lists are still two lists
    EXPECT_EQ(notified, 3);
}

TEST(StateCell, WatchersAreToldBeforeReplaceReturns)
{
    state::StateCell<bool> cell(false);
    bool seenInsideNotify = false;
    // The callback reads the cell itself: it sees true only if the new value is stored before the
    // callback runs.
    cell.replace(true, [&] { seenInsideNotify = cell.value(); });
    EXPECT_TRUE(seenInsideNotify);
}

TEST(Holders, InitialStates)
{
    TestScope scope;
    EXPECT_FALSE(scope.read(driverDownloadedProvider).state());
    EXPECT_EQ(scope.read(releaseNotesProvider).state(), QStringLiteral("Unable to get newest firmware version..."));

    const UpdateStatusPtr &status = scope.read(updateProvider).state();
    EXPECT_EQ(status->error().code(), 0);
    EXPECT_EQ(status->error().type(), ErrorType::unknown);
    // Set to false, which is not the same as unset; resetErrors() turns it to true, as a later
    // test shows.
    EXPECT_EQ(status->error().retried(), std::optional<bool>(false));
    EXPECT_EQ(status->progress(), 0.0);
    EXPECT_EQ(status->stage(), std::optional<QString>(QStringLiteral("preparing-update")));
}

TEST(Holders, SettingTheDriverFlagTwiceNotifiesOnce)
{
    TestScope scope;
    DriverDownloadedNotifier &flag = scope.read(driverDownloadedProvider);
    QSignalSpy spy(&flag, &DriverDownloadedNotifier::stateChanged);
    flag.setDriverDownloaded();
    flag.setDriverDownloaded();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(flag.state());
}

// Unlike the driver flag, the second reset is told although it clears what is already clear,
// because each call puts a new status object in place.
TEST(Holders, ResetErrorsPublishesANewClearedStatusEveryTime)
{
    TestScope scope;
    UpdateNotifier &update = scope.read(updateProvider);
    QSignalSpy spy(&update, &UpdateNotifier::stateChanged);
    // A copy of the pointer, so that later replacements in the holder cannot change what they are
    // compared with.
    const UpdateStatusPtr before = update.state();
    update.resetErrors();
    const UpdateStatusPtr first = update.state();
    update.resetErrors();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_NE(first, before);
    EXPECT_NE(update.state(), first);
    EXPECT_EQ(update.state()->error().retried(), std::optional<bool>(true));
}

TEST(Holders, SelectingTheSamePortAgainNotifiesNobody)
{
    TestScope scope;
    auto &selected = scope.read(selectedDeviceProvider);
    QSignalSpy spy(&selected, &SelectedDeviceNotifier::stateChanged);
    // Hands back exactly what is selected already, here the initial selection of a fresh scope.
    selected.setState(selected.state());
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
