/*
 * Turns an UpdateError into the texts a person reads. The kind of the error picks an entry from a
 * catalogue that is built on first use and then kept unchanged; a local problem, when the error
 * has one, replaces only that entry's instructions. shownMessageFor is the call that ends in a
 * message for any error: it tries the error's own kind, then the `unknown` kind, then a fixed
 * text. The application object must exist before the catalogue is first read, because one entry
 * depends on where the program runs from.
 */
#include "errors/errors.h"

#include "models/maker_server.h"

#include <QCoreApplication>

// Also the catalogue's `noDevice` entry, so a change here alters both the empty list and the
// error.
ErrorMessage noDevicesMessage()
{
    return ErrorMessage(QStringLiteral("No devices found!"), QStringLiteral("Try refreshing again..."),
                        {QStringLiteral("If this issue persists, try restarting your Zarvo by holding the top and "
                                        "middle bottons down at the same time for 10 seconds and turning it on "
                                        "again.")});
}

// Built without looking into the catalogue, so it has an answer whatever entries the catalogue
// lacks.
ErrorMessage fallbackErrorMessage()
{
    return ErrorMessage(QStringLiteral("Unable to update"),
                        QStringLiteral("The update could not be carried out on this system."),
                        {QStringLiteral("Your Zarvo or this computer may not be in a state to update right now."),
                         QStringLiteral("Unplug your Zarvo, plug it back in and press \"Try again\"."),
                         QStringLiteral("If this keeps happening, use a computer running Windows, macOS or Linux.")});
}

// For example, `incompatablePlatform` has no entry: messageFor gives nothing, the lookup of
// `unknown` gives null, and the fallback text is returned.
ErrorMessage shownMessageFor(const UpdateError &error)
{
    if (std::optional<ErrorMessage> message = messageFor(error))
        return *message;
    // The catalogue has no `unknown` entry, so this step is passed over for now; adding one would
    // put it in place of the fallback for every kind without an entry.
    if (const ErrorMessage *entry = errorContentFor(ErrorType::unknown))
        return *entry;
    return fallbackErrorMessage();
}

bool runsFromThePackage()
{
    // An exact comparison of whole paths: a copy started from another directory, even one below
    // the package's, gets the texts for a source build.
    return QCoreApplication::applicationDirPath() == QLatin1String(packageProgramDirectory);
}

// Takes the answer as a parameter instead of asking runsFromThePackage itself, so either text can
// be had wherever the program runs. Title and subtitle are the same in both; only the instructions
// differ.
ErrorMessage permissionMessage(bool installedPackage)
{
    const QString title = QStringLiteral("Permission needed");
    const QString subtitle = QStringLiteral("This computer did not let the updater reach your Zarvo.");
    if (installedPackage)
        return ErrorMessage(title, subtitle,
                            {QStringLiteral("The Zarvo Updater package has installed the device rules that give you access to your Zarvo."),
                             QStringLiteral("Unplug your Zarvo and plug it in again."),
                             QStringLiteral("If that does not help, log out and log in again.")});
    return ErrorMessage(title, subtitle,
                        {QStringLiteral("This build's device rules are not installed. In its source folder, run:"),
                         QStringLiteral("sudo cp packaging/udev/60-zarvo.rules /etc/udev/rules.d/"),
                         QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger"),
                         QStringLiteral("Then unplug your Zarvo and plug it in again.")});
}

const std::map<ErrorType, ErrorMessage> &errorContent()
{
    // Filled by the first call, and C++ makes that safe across threads. The choice of permission
    // text is made at that moment and holds for the rest of the run. Only `noDriver` carries a
    // link.
    static const std::map<ErrorType, ErrorMessage> catalogue{
        {ErrorType::update,
         ErrorMessage(QStringLiteral("Failed to update"),
                      QStringLiteral("An error occured while attempting to update your Zarvo."),
                      {QStringLiteral("If this issue persists, try rebooting your Zarvo by holding down the middle button for 10 seconds.")})},
        {ErrorType::noDriver,
         ErrorMessage(QStringLiteral("Failed to start update"),
                      QStringLiteral("You require a boot loader driver to install this update"),
                      {QStringLiteral("To fix this, click the following link to download the package."),
                       QStringLiteral("1) Unzip the folder"),
                       QStringLiteral("2.1) Windows 10 and newer: double click ZarvoDriver-Setup-2.exe"),
                       QStringLiteral("2.2) Windows 8.1 and older: double click ZarvoSerial-2.exe"),
                       QStringLiteral("Return here when you're done!")},
                      maker_server::address(QStringLiteral("/files/drivers/ZarvoDriverPackage.zip")).toString())},
        {ErrorType::noInternet,
         ErrorMessage(QStringLiteral("Internet connection required"),
                      QStringLiteral("You require an internet connection to carry out this update."),
                      {QStringLiteral("Please ensure that you have a stable internet connection and try again...")})},
        {ErrorType::noPermission, permissionMessage(runsFromThePackage())},
        {ErrorType::noBootloader,
         ErrorMessage(QStringLiteral("Your Zarvo did not restart"),
                      QStringLiteral("Its boot loader did not appear on USB."),
                      {QStringLiteral("Unplug your Zarvo and plug it in again."),
                       QStringLiteral("Then press \"Try again\".")})},
        {ErrorType::severalBootloaders,
         ErrorMessage(QStringLiteral("Several devices wait in a boot loader"),
                      QStringLiteral("The updater cannot tell which of them is your Zarvo."),
                      {QStringLiteral("Unplug every one of them except your Zarvo."),
                       QStringLiteral("Then press \"Try again\".")})},
        {ErrorType::anotherUpdate,
         ErrorMessage(QStringLiteral("Another update is running"),
                      QStringLiteral("This Zarvo is being updated by another Zarvo Updater window or command."),
                      {QStringLiteral("Wait for that update to finish."),
                       QStringLiteral("Your Zarvo restarts with its new firmware when it is done.")})},
        {ErrorType::noDevice, noDevicesMessage()},
    };
    return catalogue;
}

// The pointer leads into the static catalogue: it stays valid until the program's statics are
// destroyed, and the caller must not delete it.
const ErrorMessage *errorContentFor(ErrorType type)
{
    const auto &catalogue = errorContent();
    // Uses find because the map is const, so operator[] is not available, and because at() would
    // throw for a kind without an entry.
    const auto found = catalogue.find(type);
    return found == catalogue.end() ? nullptr : &found->second;
}

// Returns a copy, so the catalogue stays as it was. For example, kind `update` with `portBusy`
// keeps the title "Failed to update" but tells the person to close the program that holds the
// port.
std::optional<ErrorMessage> messageFor(const UpdateError &error)
{
    const ErrorMessage *entry = errorContentFor(error.type());
    // The kind is checked before the problem: without an entry there is no title to put the
    // problem's instructions under, so the result is nothing even when a problem is set.
    if (!entry)
        return std::nullopt;
    QStringList instructions;
    // There is no default case, so a compiler that checks enum switches can point out a new
    // LocalProblem; without a case of its own it would end in a message with no instructions.
    switch (error.problem()) {
    case LocalProblem::none:
        return *entry;
    case LocalProblem::noRoom:
        instructions = {QStringLiteral("There is no room for the firmware file on this computer."),
                        QStringLiteral("Make room on the disk that holds it, then press \"Try again\".")};
        break;
    case LocalProblem::portGone:
        instructions = {QStringLiteral("Your Zarvo is no longer connected."),
                        QStringLiteral("Plug it in again, bring it to its main menu and press \"Try again\".")};
        break;
    case LocalProblem::portBusy:
        instructions = {QStringLiteral("Another program is using your Zarvo's port, such as a serial terminal or ModemManager."),
                        QStringLiteral("Close it, then press \"Try again\".")};
        break;
    // "The problem below" refers to the error's cause, which is not part of the message built
    // here; whoever shows these texts has to put it beneath them.
    case LocalProblem::lockUnavailable:
        instructions = {QStringLiteral("The updater could not make sure that no other updater is using your Zarvo."),
                        QStringLiteral("Once the problem below is fixed, press \"Try again\".")};
        break;
    case LocalProblem::utilityMissing:
        instructions = {QStringLiteral("The updater's own copy of dfu-util is missing or cannot be run."),
                        QStringLiteral("Install the Zarvo Updater again.")};
        break;
    }
    // ErrorMessage has no setters, so a changed text means a new object. The link is carried over,
    // so a kind with a download keeps it under the replaced instructions.
    return ErrorMessage(entry->title(), entry->subtitle(), instructions, entry->link());
}
