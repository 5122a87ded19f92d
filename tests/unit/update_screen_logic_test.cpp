// Risk: the update screen shows the wrong view for a status (an error hidden behind its stage, a
// stage matched loosely), a label that rounds instead of truncating, a bar outside its range, a
// message missing for kinds without an entry, or "Try again" retrying with the wrong port.
#include "device/serial_port.h"
#include "errors/errors.h"
#include "providers/update_screen_logic.h"
#include "support/fake_serial_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Builds a status from the parts the tables vary. A nullopt stageText is an absent stage, while a
// null QString inside it is a stage that is present but empty; the tables use both.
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
    UpdateScreenLogic::StageView expected;
};

TEST(UpdateScreenLogic, ChoosesTheViewByErrorCodeFirstThenByExactStage)
{
    using L = UpdateScreenLogic;
    // The stage text is matched whole and with its case: a capital letter or a trailing space
    // makes it unknown, and an unknown stage gives Failed even with code 0. Any code other than 0
    // is an error, so -1 gives Failed as well.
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
        EXPECT_EQ(UpdateScreenLogic::stageViewFor(s.get()), c.expected)
            << c.code << " " << errorTypeText(c.type).toStdString() << " " << c.stage.value_or("<none>").toStdString();
    }
    // A missing status ends in the same view as an unknown stage, so the screen needs no check of
    // its own before asking.
    EXPECT_EQ(UpdateScreenLogic::stageViewFor(nullptr), L::Failed);
}

TEST(UpdateScreenLogic, ShowsTheCatalogueEntryOfTheKindOrTheFallback)
{
    // The logic is built with this entry, so the rows can compare against its title. It is
    // expected for kinds without a catalogue entry, and also for code 0 with an unknown stage,
    // even where the kind (noDriver) does have an entry.
    const ErrorMessage fallback = fallbackErrorMessage();
    const UpdateScreenLogic logic(fallback);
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
        EXPECT_EQ(logic.messageFor(c.status.get()).title(), c.title) << c.title.toStdString();

    // Equal titles would not show that the whole entry is passed on, so the instructions and the
    // link are compared with the catalogue as well.
    const ErrorMessage driver = logic.messageFor(status(1, ErrorType::noDriver, std::nullopt).get());
    EXPECT_EQ(driver.instructions(), errorContentFor(ErrorType::noDriver)->instructions());
    EXPECT_EQ(driver.link(), errorContentFor(ErrorType::noDriver)->link());
}

// In binary floating point 0.29 * 100 is 28.999999999999996, so truncating gives 28 where rounding
// gives 29; 0.57 and 0.58 behave alike. The cut goes towards zero: -0.004 becomes -0.4 and shows
// 0%, where flooring would show -1%. The label is not clamped, so 1.5 shows 150%.
TEST(UpdateScreenLogic, TheLabelTruncatesTheFractionTimesAHundred)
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
        EXPECT_EQ(UpdateScreenLogic::progressLabelFor(c.progress), QString::fromLatin1(c.label)) << c.progress;
}

// Unlike the label, the bar is clamped to 0 to 1, so 1.5 becomes 1. NaN has a row of its own
// because every ordered comparison with it is false, and a plain std::clamp would hand it back
// unchanged.
TEST(UpdateScreenLogic, TheBarIsHeldToItsRange)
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
        EXPECT_DOUBLE_EQ(UpdateScreenLogic::barValueFor(c.progress), c.bar) << c.progress;
}

TEST(UpdateScreenLogic, TryAgainRetriesWithoutAPortOnlyForABootLoader)
{
    // Two distinct ports, so that a result shows whether it came from the selection or from the
    // list of devices.
    auto library = std::make_shared<FakeSerialLibrary>(std::vector<FakeSerialLibrary::Port>{
        FakeSerialLibrary::zarvo("/dev/ttyACM0"), FakeSerialLibrary::zarvo("/dev/ttyACM1")});
    const SerialPortPtr selected = serialPortByName(library, QStringLiteral("/dev/ttyACM0"));
    const SerialPortPtr fresh = serialPortByName(library, QStringLiteral("/dev/ttyACM1"));
    const QString bootloader = QStringLiteral("bootloader");
    const QString prepare = QStringLiteral("prepare");

    // The answer decides first: for "bootloader" the result is null whatever is selected or
    // listed. Otherwise the selection wins, then the first port of the list, then null.
    const struct
    {
        QString answer;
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
        EXPECT_EQ(UpdateScreenLogic::retryPortFor(c.answer, c.selected, c.devices), c.expected) << c.what;

}

} // namespace
