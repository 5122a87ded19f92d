// Risk: a logout, SIGTERM or Ctrl-C kills the program mid-flash, leaving the utility without a
// parent and the firmware file behind, or leaves a close question open over a program that quits.
#include "app/application.h"
#include "support/case_table.h"
#include "update_safety_fixture.h"

#include <QQmlEngine>
#include <QSignalSpy>

#include <csignal>

namespace {

using case_table::PrintTo;

// A stop signal takes the way of "Stop and close", wherever the attempt is, without asking; with
// no attempt running, the program quits at once.
struct SignalCase
{
    const char *name;
    int signal;
    const char *stage; // "idle", "download", "utility", or "question" (the utility runs, the close question is open)
};

class StopSignal : public UpdateSafety, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(StopSignal, StopsTheAttemptRemovesItsFilesAndQuits)
{
    const SignalCase &c = GetParam();
    const QString stage = QString::fromLatin1(c.stage);
    auto utilityRuns = std::make_shared<fake::Gate>();
    utilityRuns->close();
    platform.runner->script.readGate = utilityRuns;
    if (stage == QLatin1String("download"))
        platform.downloader->gate.close();
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    const StopOnSignals stopOnSignals(scope);
    QSignalSpy quits(&ui->engine(), &QQmlEngine::quit);
    if (stage != QLatin1String("idle")) {
        confirmUpdate();
        const QString reached = stage == QLatin1String("download") ? QStringLiteral("download ") : QStringLiteral("start ");
        ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(reached) == 1; }));
    }
    if (stage == QLatin1String("question")) {
        ui->window()->close();
        ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"}));
    }

    std::raise(c.signal);

    ASSERT_TRUE(ui->waitUntil([&] { return quits.size() == 1; }));
    EXPECT_FALSE(updates().isUpdating());
    EXPECT_TRUE(waitForDialogs({}));
    if (stage == QLatin1String("idle")) {
        EXPECT_TRUE(platform.events->isEmpty());
        return;
    }
    EXPECT_EQ(scope.consoleLines().last(), QStringLiteral("Update stopped"));
    EXPECT_EQ(platform.events->last(), QStringLiteral("remove directory /fake-tmp/zarvo-1"));
    if (stage != QLatin1String("download"))
        EXPECT_EQ(platform.events->mid(platform.events->indexOf(QStringLiteral("stop"))),
                  (QStringList{"stop", "output ended", "exited by a signal", "remove /fake-tmp/zarvo-1/Zarvo.dfu",
                               "remove directory /fake-tmp/zarvo-1"}));
}

INSTANTIATE_TEST_SUITE_P(
    SignalsAndStages, StopSignal,
    ::testing::Values(SignalCase{"SigtermIdle", SIGTERM, "idle"}, SignalCase{"SighupDuringTheDownload", SIGHUP, "download"},
                      SignalCase{"SigtermDuringTheUtility", SIGTERM, "utility"},
                      SignalCase{"SighupDuringTheUtility", SIGHUP, "utility"},
                      SignalCase{"SigintDuringTheUtility", SIGINT, "utility"},
                      SignalCase{"SighupWhileAsking", SIGHUP, "question"}),
    case_table::ByName());

} // namespace
