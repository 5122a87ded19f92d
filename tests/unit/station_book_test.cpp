// Risk: a run over many Zarvos that asks the server for the firmware in a tight loop once a
// refresh fails, takes every Zarvo without a serial number for the one updated before it, counts
// attempts instead of Zarvos (a Zarvo that failed and was then updated stays "failed"), or
// silently never updates a Zarvo swapped in where one was just updated.
#include "engine/station_book.h"
#include "support/case_table.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using case_table::PrintTo;
using namespace std::chrono_literals;
using Clock = StationBook::Clock;

FoundDevice zarvo(const QString &port, const QString &serial, const QString &path)
{
    return FoundDevice{nullptr, port, serial, path};
}

// A Zarvo on its serial port: a record of its own, so that it is not taken for a boot loader.
FoundDevice onPort(const QString &port, const QString &serial, const QString &path)
{
    FoundDevice device = zarvo(port, serial, path);
    device.port = std::make_shared<SerialPort>(nullptr, nullptr);
    return device;
}

FoundDevice bootloaderAt(const QString &path)
{
    return zarvo(QString(), QString(), path);
}

// What one look decided, as text: "update /dev/ttyACM0", "skip ...: reason", "back ...: note", "wait ...".
QString describe(const StationBook::Step &step)
{
    const QString who = step.device.inBootloader() ? QStringLiteral("boot loader ") + step.device.usbPath : step.device.portName;
    switch (step.kind) {
    case StationBook::Step::Kind::update:
        return QStringLiteral("update ") + who;
    case StationBook::Step::Kind::skip:
        return QStringLiteral("skip %1: %2").arg(who, step.reason);
    case StationBook::Step::Kind::back:
        return QStringLiteral("back %1: %2").arg(who, step.reason);
    case StationBook::Step::Kind::wait:
        return QStringLiteral("wait ") + who;
    }
    return {};
}

// The note of a device taken to be the Zarvo just updated, where nothing tells them apart.
QString takenToBe(const QString &port)
{
    return QStringLiteral("taken to be the Zarvo just updated here, not updated again; if it is another one, update it "
                          "with zarvo-cli update --port ") + port;
}

// One moment of a run: what is plugged in at a look and how each update it starts ends.
struct Look
{
    std::chrono::seconds at;
    std::vector<FoundDevice> devices;
    QStringList steps;
    // How the updates of this look end, in their order: the outcome and, for one from a boot
    // loader, nothing more is known.
    std::vector<AttemptEnd::Outcome> outcomes = {};
};

struct BookCase
{
    const char *name;
    std::vector<Look> looks;
    int updated;
    int failed;
};

class Book : public testing::TestWithParam<BookCase>
{
};

TEST_P(Book, DecidesEachDeviceAndCountsZarvos)
{
    const BookCase &c = GetParam();
    const Clock::time_point start = Clock::now();
    StationBook book(std::nullopt, start);
    for (const Look &look : c.looks) {
        const Clock::time_point now = start + look.at;
        const QList<StationBook::Step> steps = book.look(QList<FoundDevice>(look.devices.begin(), look.devices.end()), now);
        QStringList seen;
        std::size_t ended = 0;
        for (const StationBook::Step &step : steps) {
            seen.append(describe(step));
            if (step.kind != StationBook::Step::Kind::update)
                continue;
            ASSERT_LT(ended, look.outcomes.size()) << "an update the case did not expect at " << look.at.count() << " s";
            AttemptEnd end;
            end.outcome = look.outcomes.at(ended++);
            end.device = step.device;
            end.usbPath = step.device.usbPath;
            book.ended(end, now);
        }
        EXPECT_EQ(seen, look.steps) << "at " << look.at.count() << " s";
    }
    EXPECT_EQ(book.tally().updated, c.updated);
    EXPECT_EQ(book.tally().failed, c.failed);
    EXPECT_EQ(book.anyFailed(), c.failed > 0);
}

constexpr auto updated = AttemptEnd::Outcome::updated;
constexpr auto failed = AttemptEnd::Outcome::failed;

INSTANTIATE_TEST_SUITE_P(
    Runs, Book,
    testing::Values(
        // Three Zarvos without a serial number are three Zarvos.
        BookCase{"ZarvosWithoutASerialNumberAreEachUpdated",
                 {Look{0s,
                       {onPort("/dev/ttyACM0", "", "1-2"), onPort("/dev/ttyACM1", "", "1-3"), onPort("/dev/ttyACM2", "", "1-4")},
                       {"update /dev/ttyACM0", "update /dev/ttyACM1", "update /dev/ttyACM2"},
                       {updated, updated, updated}},
                  Look{20s, {}, {}},
                  Look{21s, {onPort("/dev/ttyACM0", "", "1-2")}, {"update /dev/ttyACM0"}, {updated}}},
                 4, 0},
        // Failed, unplugged, plugged in again and updated: one Zarvo, updated.
        BookCase{"AZarvoFailedThenUpdatedCountsAsUpdated",
                 {Look{0s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {"update /dev/ttyACM0"}, {failed}},
                  Look{1s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {}},
                  Look{2s, {}, {}},
                  Look{3s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {"update /dev/ttyACM0"}, {updated}}},
                 1, 0},
        BookCase{"AFailureStaysCounted",
                 {Look{0s, {onPort("/dev/ttyACM0", "ZV1", "1-2"), onPort("/dev/ttyACM1", "ZV2", "1-3")},
                       {"update /dev/ttyACM0", "update /dev/ttyACM1"}, {failed, updated}}},
                 1, 1},
        // Its boot loader still there, then back with its new firmware: left alone, said once.
        BookCase{"TheZarvoJustUpdatedComesBack",
                 {Look{0s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {"update /dev/ttyACM0"}, {updated}},
                  Look{1s, {bootloaderAt("1-2")}, {"wait boot loader 1-2"}},
                  Look{3s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {"back /dev/ttyACM0: back with its new firmware"}},
                  Look{4s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {}},
                  // Plugged in elsewhere later: known by its serial number.
                  Look{30s, {onPort("/dev/ttyACM0", "ZV1", "1-5")}, {"skip /dev/ttyACM0: updated already in this run; skipped"}}},
                 1, 0},
        // Updated from its boot loader, its serial number learnt when it comes back: counted once.
        BookCase{"ABootLoaderUnitComesBackWithItsSerialNumber",
                 {Look{0s, {bootloaderAt("1-4")}, {"update boot loader 1-4"}, {updated}},
                  Look{2s, {onPort("/dev/ttyACM1", "ZV2", "1-4")}, {"back /dev/ttyACM1: " + takenToBe("/dev/ttyACM1")}},
                  Look{3s, {}, {}},
                  Look{40s, {onPort("/dev/ttyACM1", "ZV2", "1-2")}, {"skip /dev/ttyACM1: updated already in this run; skipped"}}},
                 1, 0},
        // Another Zarvo swapped in at that place at once: its other serial number tells it apart.
        BookCase{"AnotherZarvoSwappedInIsUpdated",
                 {Look{0s, {onPort("/dev/ttyACM0", "ZV1", "1-2")}, {"update /dev/ttyACM0"}, {updated}},
                  Look{2s, {onPort("/dev/ttyACM0", "ZV9", "1-2")}, {"update /dev/ttyACM0"}, {updated}}},
                 2, 0},
        // Swapped in where a boot-loader unit was just updated: nothing tells them apart, and the
        // step says so (the line that names it), instead of leaving it in silence.
        BookCase{"AZarvoWhereABootLoaderUnitWasUpdatedIsNamed",
                 {Look{0s, {bootloaderAt("1-4")}, {"update boot loader 1-4"}, {updated}},
                  Look{2s, {onPort("/dev/ttyACM3", "ZV7", "1-4")}, {"back /dev/ttyACM3: " + takenToBe("/dev/ttyACM3")}}},
                 1, 0},
        // Past the window a device at that place is judged on its own.
        BookCase{"AfterTheWindowTheSerialNumberDecides",
                 {Look{0s, {bootloaderAt("1-4")}, {"update boot loader 1-4"}, {updated}},
                  Look{11s, {}, {}},
                  Look{12s, {onPort("/dev/ttyACM3", "ZV7", "1-4")}, {"update /dev/ttyACM3"}, {updated}}},
                 2, 0},
        // Where the system cannot tell a port's place, the Zarvo is known by its serial number.
        BookCase{"APortWithoutAPlaceComesBackByItsSerialNumber",
                 {Look{0s, {onPort("COM3", "ZV1", "")}, {"update COM3"}, {updated}},
                  Look{2s, {onPort("COM4", "ZV1", "")}, {"back COM4: back with its new firmware"}},
                  Look{3s, {onPort("COM4", "ZV1", "")}, {}}},
                 1, 0}),
    case_table::ByName());

// A failed refresh is tried again an interval later, never at the next look.
TEST(Book, RefreshesOnceAnIntervalWhateverTheOutcome)
{
    const Clock::time_point start = Clock::now();
    StationBook book(std::chrono::minutes(60), start);
    EXPECT_FALSE(book.refreshDue(start + 59min));
    EXPECT_TRUE(book.refreshDue(start + 60min));
    book.refreshTried(start + 60min); // the server was down
    for (const std::chrono::seconds later : {1s, 10s, 1800s, 3540s})
        EXPECT_FALSE(book.refreshDue(start + 60min + later)) << later.count();
    EXPECT_TRUE(book.refreshDue(start + 120min));

    EXPECT_FALSE(StationBook(std::nullopt, start).refreshDue(start + std::chrono::hours(1000)));
}

} // namespace
