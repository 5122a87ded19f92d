// Risk: the update screen shows the wrong view for a status (an error hidden behind its stage, a
// stage matched loosely), heads a stage in other words than zarvo-cli prints, a label that rounds
// instead of truncating, a bar outside its range, a message missing for kinds without an entry,
// "Try again" retrying with the wrong port, or a model that tells the views of changes that
// change nothing they draw.
#include "cli/progress_printer.h"
#include "device/serial_port.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "errors/errors.h"
#include "models/stage_heading.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"
#include "ui/update_screen_actions.h"
#include "ui/update_screen_model.h"

#include <QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

UpdateStatusPtr status(qint64 code, ErrorType type, std::optional<QString> stageText, double progress = 0.0)
{
    return std::make_shared<const UpdateStatus>(std::make_shared<const UpdateError>(code, type), progress,
                                                std::move(stageText));
}

struct StageCase
{
    qint64 code;
    ErrorType type;
    std::optional<QString> stage;
    UpdateScreenModel::StageView expected;
};

TEST(UpdateScreenModel, ChoosesTheViewByErrorCodeFirstThenByExactStage)
{
    using L = UpdateScreenModel;
    const StageCase cases[] = {
        {0, ErrorType::unknown, QStringLiteral("preparing-update"), L::Preparing},
        {0, ErrorType::unknown, QStringLiteral("update-working"), L::Working},
        {0, ErrorType::unknown, QStringLiteral("update-complete"), L::Complete},
        // an error keeps the stage of the step that ended; the error wins
        {74, ErrorType::update, QStringLiteral("update-complete"), L::Failed},
        {1, ErrorType::noDriver, QStringLiteral("preparing-update"), L::Failed},
        {1, ErrorType::noInternet, std::nullopt, L::Failed},
        {-1, ErrorType::update, QStringLiteral("update-working"), L::Failed},
        // the kind does not make an error; the code does
        {0, ErrorType::update, QStringLiteral("update-working"), L::Working},
        // no known stage
        {0, ErrorType::unknown, std::nullopt, L::Failed},
        {0, ErrorType::unknown, QStringLiteral("Update-Complete"), L::Failed},
        {0, ErrorType::unknown, QStringLiteral("update-complete "), L::Failed},
        {0, ErrorType::unknown, QString(), L::Failed},
    };
    for (const StageCase &c : cases) {
        const UpdateStatusPtr s = status(c.code, c.type, c.stage);
        EXPECT_EQ(UpdateScreenModel::stageViewFor(s.get()), c.expected)
            << c.code << " " << errorTypeText(c.type).toStdString() << " " << c.stage.value_or("<none>").toStdString();
    }
    EXPECT_EQ(UpdateScreenModel::stageViewFor(nullptr), L::Failed);
}

TEST(UpdateScreenModel, EachStageIsHeadedAlikeOnTheScreenAndOnTheCommandLine)
{
    using L = UpdateScreenModel;
    const struct
    {
        QString stage;
        std::optional<L::StageView> view;
        std::optional<QString> heading;
    } cases[] = {
        {QStringLiteral("preparing-update"), L::Preparing, QStringLiteral("Preparing update...")},
        {QStringLiteral("update-working"), L::Working, QStringLiteral("Updating device...")},
        {QStringLiteral("update-complete"), L::Complete, QStringLiteral("Update complete!")},
        // matched as whole texts, like the stage views
        {QStringLiteral("Update-Complete"), std::nullopt, std::nullopt},
        {QStringLiteral("update-complete "), std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(stageHeading(c.stage), c.heading) << c.stage.toStdString();
        EXPECT_EQ(cli::stageLabel(c.stage), c.heading.value_or(c.stage)) << c.stage.toStdString();
        if (c.view)
            EXPECT_EQ(L::headingFor(*c.view), *c.heading) << c.stage.toStdString();
    }
    // The error view is headed by its message's title.
    EXPECT_EQ(L::headingFor(L::Failed), QString());
}

TEST(UpdateScreenModel, ShowsTheCatalogueEntryOfTheKindOrTheFallback)
{
    const ErrorMessage fallback = fallbackErrorMessage();
    const struct
    {
        UpdateStatusPtr status;
        QString title;
    } cases[] = {
        {status(74, ErrorType::update, QStringLiteral("update-complete")), QStringLiteral("Failed to update")},
        {status(1, ErrorType::noDriver, std::nullopt, -1), QStringLiteral("Failed to start update")},
        {status(1, ErrorType::noInternet, std::nullopt, -1), QStringLiteral("Internet connection required")},
        {status(1, ErrorType::incompatablePlatform, std::nullopt), fallback.title()},
        {status(3, ErrorType::unknown, std::nullopt), fallback.title()},
        // no error, but no stage the screen knows either
        {status(0, ErrorType::noDriver, QStringLiteral("flashing")), fallback.title()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateScreenModel::messageFor(c.status.get(), fallback).title(), c.title) << c.title.toStdString();

    const ErrorMessage driver = UpdateScreenModel::messageFor(status(1, ErrorType::noDriver, std::nullopt).get(), fallback);
    EXPECT_EQ(driver.instructions(), errorContentFor(ErrorType::noDriver)->instructions());
    EXPECT_EQ(driver.link(), errorContentFor(ErrorType::noDriver)->link());
}

TEST(UpdateScreenModel, TheLabelTruncatesTheFractionTimesAHundred)
{
    const struct
    {
        double progress;
        const char *label;
    } cases[] = {
        {0.0, "0%"},   {0.29, "28%"},  {0.57, "56%"},  {0.58, "57%"},  {0.5, "50%"},     {0.999, "99%"},
        {1.0, "100%"}, {1.5, "150%"},  {0.01, "1%"},   {0.45, "45%"},  {-0.004, "0%"},  {-1.0, "-100%"},
        {123456.78, "12345678%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateScreenModel::progressLabelFor(c.progress), QString::fromLatin1(c.label)) << c.progress;
}

TEST(UpdateScreenModel, TheBarIsHeldToItsRange)
{
    const struct
    {
        double progress;
        double bar;
    } cases[] = {
        {0.0, 0.0}, {0.57, 0.57}, {1.0, 1.0}, {1.5, 1.0}, {-1.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0}, {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(UpdateScreenModel::barValueFor(c.progress), c.bar) << c.progress;
}

TEST(UpdateScreenModel, TryAgainRetriesWithoutAPortOnlyForABootLoader)
{
    auto library = std::make_shared<FakeSerialLibrary>(std::vector<FakeSerialLibrary::Port>{
        FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")});
    const SerialPortPtr selected = serialPortByName(library, QStringLiteral("/dev/ttyACM0"));
    const SerialPortPtr fresh = serialPortByName(library, QStringLiteral("/dev/ttyACM1"));
    const SearchAnswer bootloader = SearchAnswer::bootloader;
    const SearchAnswer prepare = SearchAnswer::prepare;

    const struct
    {
        SearchAnswer answer;
        SerialPortPtr selected;
        QList<SerialPortPtr> devices;
        SerialPortPtr expected;
        const char *what;
    } cases[] = {
        {bootloader, selected, {fresh}, nullptr, "boot loader, port selected"},
        {bootloader, nullptr, {fresh}, nullptr, "boot loader, no port selected"},
        {prepare, selected, {fresh}, selected, "the selected port wins over the list"},
        {prepare, selected, {}, selected, "the selected port, also when nothing was found"},
        {prepare, nullptr, {fresh, selected}, fresh, "no selection: the first port found"},
        {prepare, nullptr, {}, nullptr, "no selection, nothing found"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateScreenActions::retryPortFor(c.answer, c.selected, c.devices), c.expected) << c.what;
}

// A whole attempt whose utility repeats its figures: the views hear of the bar and the label only
// when they move, and of the stage view only when it changes.
TEST(UpdateScreenModel, TellsOfAChangeOnlyWhenTheValueChanges)
{
    TestScope scope;
    FakeSerialLibrary::installIn(scope);
    fake::Platform platform;
    platform.runner->script = {{"Download\t[=     ]  10%\n", "Download\t[=     ]  10%\n", "no progress here\n",
                                "Download\t[==    ]  10%\n", "Download\t[===   ]  45%\n", "Download\t[===   ]  45%\n",
                                "Download done.\n"}};
    platform.installIn(scope);
    UpdateScreenModel model;
    model.follow(scope);
    QSignalSpy views(&model, &UpdateScreenModel::stageViewChanged);
    QSignalSpy bars(&model, &UpdateScreenModel::barValueChanged);
    QSignalSpy labels(&model, &UpdateScreenModel::progressLabelChanged);
    UpdateStatusLog log(scope.read(updateProvider));

    QCoro::waitFor(scope.read(updateProvider).updateZarvoDevice(nullptr));

    ASSERT_EQ(log.lines().size(), 10); // preparing, working, seven lines, complete
    EXPECT_EQ(views.size(), 2);        // preparing to working, working to complete
    EXPECT_EQ(bars.size(), 2);         // 0.1 and 0.45
    EXPECT_EQ(labels.size(), 2);       // "10%" and "45%"
    EXPECT_EQ(model.stageView(), UpdateScreenModel::Complete);
    EXPECT_EQ(model.progressLabel(), QStringLiteral("45%"));
    EXPECT_DOUBLE_EQ(model.barValue(), 0.45);
}

// The error view takes the port selected when it is built and the message of the error shown.
TEST(UpdateScreenModel, TheErrorViewTakesTheSelectedPortAndTheErrorsMessage)
{
    TestScope scope;
    auto serial = FakeSerialLibrary::installIn(scope, {FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    fake::Platform platform;
    platform.downloader->status = DownloadStatus::httpError;
    platform.installIn(scope);
    UpdateScreenModel model;
    model.follow(scope);
    const SerialPortPtr first = scope.read(selectedDeviceProvider).state();
    ASSERT_NE(first, nullptr);

    QCoro::waitFor(scope.read(updateProvider).updateZarvoDevice(nullptr));
    EXPECT_EQ(model.stageView(), UpdateScreenModel::Failed);
    EXPECT_EQ(model.message().title(), QStringLiteral("Internet connection required"));
    EXPECT_EQ(model.port().port(), first);

    QSignalSpy messages(&model, &UpdateScreenModel::messageChanged);
    scope.read(selectedDeviceProvider).setState(nullptr);
    EXPECT_EQ(model.port().port(), nullptr);
    EXPECT_EQ(messages.size(), 0); // the same error, the same message
}

} // namespace
