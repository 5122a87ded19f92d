// Risk: a catalogue text that differs from the one the screens must show (typos included), an
// entry where there must be none, a wrong text form of an error kind, or an error status told by
// anything but its code.
#include "errors/errors.h"
#include "models/maker_server.h"
#include "models/update_status.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Holds the error catalogue to the exact words, order and link that the screens must show. Each
// row of the table names one ErrorType and its expected texts, and CatalogueTable looks that kind
// up through errorContentFor and compares field by field. The plain tests after it cover what a
// row cannot: the order of the entries, the kinds that have none, the wording for an installed
// package and the parts of the driver link. The last two tests leave the catalogue and check the
// text form of each kind listed and the rule that a zero code alone means no error.
struct EntryCase
{
    ErrorType type;
    QString title;
    QString subtitle;
    QStringList instructions;
    // nullopt stands for an entry with no link at all, which the comparison keeps apart from a
    // link that is an empty string.
    std::optional<QString> link;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. It prints only the kind, for example ErrorType.update, where the default for such a
// struct would be a dump of its bytes.
void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << errorTypeText(c.type).toStdString();
}

class CatalogueTable : public testing::TestWithParam<EntryCase>
{
};

TEST_P(CatalogueTable, EntryHasItsTexts)
{
    const EntryCase &expected = GetParam();
    const ErrorMessage *entry = errorContentFor(expected.type);
    // ASSERT rather than EXPECT: it ends the test here when the kind has no entry, because the
    // lines below dereference the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title(), expected.title);
    EXPECT_EQ(entry->subtitle(), expected.subtitle);
    EXPECT_EQ(entry->instructions(), expected.instructions);
    EXPECT_EQ(entry->link(), expected.link);
}

// The texts are written out again instead of being taken from the catalogue, so a change of
// wording has to be made in both places. Spellings such as "occured" and "bottons" are compared
// letter for letter too; correcting one side alone makes the row fail. No name generator is given,
// so GoogleTest numbers the cases by position: /0 is update and /7 is noDevice, and a row inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Entries, CatalogueTable,
    testing::Values(
        EntryCase{ErrorType::update,
                  QStringLiteral("Failed to update"),
                  QStringLiteral("An error occured while attempting to update your Zarvo."),
                  {QStringLiteral("If this issue persists, try rebooting your Zarvo by holding down the middle button "
                                  "for 10 seconds.")},
                  std::nullopt},
        EntryCase{ErrorType::noDriver,
                  QStringLiteral("Failed to start update"),
                  QStringLiteral("You require a boot loader driver to install this update"),
                  {QStringLiteral("To fix this, click the following link to download the package."),
                   QStringLiteral("1) Unzip the folder"),
                   QStringLiteral("2.1) Windows 10 and newer: double click ZarvoDriver-Setup-2.exe"),
                   QStringLiteral("2.2) Windows 8.1 and older: double click ZarvoSerial-2.exe"),
                   QStringLiteral("Return here when you're done!")},
                  maker_server::address(QStringLiteral("/files/drivers/ZarvoDriverPackage.zip")).toString()},
        EntryCase{ErrorType::noInternet,
                  QStringLiteral("Internet connection required"),
                  QStringLiteral("You require an internet connection to carry out this update."),
                  {QStringLiteral("Please ensure that you have a stable internet connection and try again...")},
                  std::nullopt},
        EntryCase{ErrorType::noPermission,
                  QStringLiteral("Permission needed"),
                  QStringLiteral("This computer did not let the updater reach your Zarvo."),
                  // A test runs from the build tree, as a build from source does.
                  {QStringLiteral("This build's device rules are not installed. In its source folder, run:"),
                   QStringLiteral("sudo cp packaging/udev/60-zarvo.rules /etc/udev/rules.d/"),
                   QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger"),
                   QStringLiteral("Then unplug your Zarvo and plug it in again.")},
                  std::nullopt},
        EntryCase{ErrorType::noBootloader,
                  QStringLiteral("Your Zarvo did not restart"),
                  QStringLiteral("Its boot loader did not appear on USB."),
                  {QStringLiteral("Unplug your Zarvo and plug it in again."), QStringLiteral("Then press \"Try again\".")},
                  std::nullopt},
        EntryCase{ErrorType::severalBootloaders,
                  QStringLiteral("Several devices wait in a boot loader"),
                  QStringLiteral("The updater cannot tell which of them is your Zarvo."),
                  {QStringLiteral("Unplug every one of them except your Zarvo."),
                   QStringLiteral("Then press \"Try again\".")},
                  std::nullopt},
        EntryCase{ErrorType::anotherUpdate,
                  QStringLiteral("Another update is running"),
                  QStringLiteral("This Zarvo is being updated by another Zarvo Updater window or command."),
                  {QStringLiteral("Wait for that update to finish."),
                   QStringLiteral("Your Zarvo restarts with its new firmware when it is done.")},
                  std::nullopt},
        EntryCase{ErrorType::noDevice,
                  QStringLiteral("No devices found!"),
                  QStringLiteral("Try refreshing again..."),
                  {QStringLiteral("If this issue persists, try restarting your Zarvo by holding the top and middle "
                                  "bottons down at the same time for 10 seconds and turning it on again.")},
                  std::nullopt}));

// The three entries of the first release, then those of the errors found since.
TEST(Catalogue, HoldsItsEntriesInOrder)
{
    // Only the kinds are collected, in the order in which errorContent() yields them; the texts
    // are the table's business.
    std::vector<ErrorType> kinds;
    for (const auto &[kind, message] : errorContent())
        kinds.push_back(kind);
    // Comparing whole vectors catches a missing, added, repeated or moved entry at once, which
    // looking up one kind at a time could not.
    EXPECT_EQ(kinds, (std::vector<ErrorType>{ErrorType::update, ErrorType::noDriver, ErrorType::noInternet,
                                             ErrorType::noPermission, ErrorType::noBootloader,
                                             ErrorType::severalBootloaders, ErrorType::anotherUpdate,
                                             ErrorType::noDevice}));
    // These two kinds exist in the enum but have no message, so a caller of errorContentFor has to
    // be ready for a null pointer.
    EXPECT_EQ(errorContentFor(ErrorType::unknown), nullptr);
    EXPECT_EQ(errorContentFor(ErrorType::incompatablePlatform), nullptr);
}

// The installed package put its rules in place: what is left to do is to let them take effect.
TEST(Catalogue, ThePackagesPermissionMessageSaysItsRulesAreInstalled)
{
    // Passing true asks for the package's wording directly, so it can be checked from a build
    // tree, where the catalogue's own noPermission entry carries the instructions for a source
    // build.
    const ErrorMessage message = permissionMessage(true);
    EXPECT_EQ(message.title(), QStringLiteral("Permission needed"));
    EXPECT_EQ(message.instructions(),
              (QStringList{"The Zarvo Updater package has installed the device rules that give you access to your Zarvo.",
                           "Unplug your Zarvo and plug it in again.", "If that does not help, log out and log in again."}));
    // The table's noPermission row rests on this being false: it expects the wording for a build
    // from source.
    EXPECT_FALSE(runsFromThePackage());
}

// The table builds its expected link with maker_server::address, so a mistake in that helper could
// change both sides alike. Here the scheme and the path are compared with literals, and the host
// with that of maker_server::origin.
TEST(Catalogue, TheDriverLinkIsOnTheMakersServerOverHttps)
{
    // A missing link becomes an empty URL, whose scheme is empty, so the test fails on the
    // comparisons below instead of throwing.
    const QUrl link(errorContentFor(ErrorType::noDriver)->link().value_or(QString()));
    EXPECT_EQ(link.scheme(), QStringLiteral("https"));
    EXPECT_EQ(link.host(), QUrl(QString::fromLatin1(maker_server::origin)).host());
    EXPECT_EQ(link.path(), QStringLiteral("/files/drivers/ZarvoDriverPackage.zip"));
}

TEST(ErrorType, TextForms)
{
    // Kinds without a catalogue entry, unknown and incompatablePlatform, still need a text form.
    // The spelling of the enumerator is part of the expected text.
    const std::vector<std::pair<ErrorType, QString>> table{
        {ErrorType::update, QStringLiteral("ErrorType.update")},
        {ErrorType::noDriver, QStringLiteral("ErrorType.noDriver")},
        {ErrorType::noInternet, QStringLiteral("ErrorType.noInternet")},
        {ErrorType::incompatablePlatform, QStringLiteral("ErrorType.incompatablePlatform")},
        {ErrorType::unknown, QStringLiteral("ErrorType.unknown")},
        {ErrorType::noPermission, QStringLiteral("ErrorType.noPermission")},
        {ErrorType::noBootloader, QStringLiteral("ErrorType.noBootloader")},
        {ErrorType::severalBootloaders, QStringLiteral("ErrorType.severalBootloaders")},
        {ErrorType::anotherUpdate, QStringLiteral("ErrorType.anotherUpdate")},
        {ErrorType::noDevice, QStringLiteral("ErrorType.noDevice")},
    };
    for (const auto &[type, text] : table)
        EXPECT_EQ(errorTypeText(type), text);
}

TEST(UpdateStatus, IsAnErrorByItsCodeAlone)
{
    struct Row
    {
        qint64 code;
        ErrorType type;
        // This member does not hide the namespace stage in the table below, since its name is in
        // scope only inside Row.
        std::optional<QString> stage;
        bool isError;
    };
    // The other fields are set against the code on purpose. Code 0 with ErrorType::update is no
    // error, while 74 is one even at stage::updateComplete, and so is -1: the test is "not zero",
    // not "above zero".
    const std::vector<Row> table{
        {0, ErrorType::unknown, stage::updateComplete, false},
        {0, ErrorType::update, std::nullopt, false},
        {1, ErrorType::noInternet, std::nullopt, true},
        {74, ErrorType::update, stage::updateComplete, true},
        {-1, ErrorType::unknown, stage::preparingUpdate, true},
    };
    for (const Row &row : table) {
        const UpdateStatus status(std::make_shared<const UpdateError>(row.code, row.type), 0.0, row.stage);
        // The code is added to the failure message because the loop runs all rows in one test and
        // would not otherwise show which one failed.
        EXPECT_EQ(status.isError(), row.isError) << row.code;
    }
}

} // namespace
