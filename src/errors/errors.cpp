#include "errors/errors.h"

#include "models/maker_server.h"

const std::map<ErrorType, ErrorMessage> &errorContent()
{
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
        {ErrorType::noPermission,
         ErrorMessage(QStringLiteral("Permission needed"),
                      QStringLiteral("This computer did not let the updater reach your Zarvo."),
                      {QStringLiteral("Install the Zarvo Updater package: it sets up access to your Zarvo."),
                       QStringLiteral("Running a build from source? Install its device rules with these two commands:"),
                       QStringLiteral("sudo cp %1/packaging/udev/60-zarvo.rules /etc/udev/rules.d/")
                           .arg(QStringLiteral(ZARVO_SOURCE_DIR)),
                       QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger"),
                       QStringLiteral("Then unplug your Zarvo and plug it in again.")})},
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
    };
    return catalogue;
}

const ErrorMessage *errorContentFor(ErrorType type)
{
    const auto &catalogue = errorContent();
    const auto found = catalogue.find(type);
    return found == catalogue.end() ? nullptr : &found->second;
}
