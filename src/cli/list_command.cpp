#include "cli/commands.h"
#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace cli {

namespace {

QJsonValue jsonText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QCoro::Task<int> listCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption)
{
    const SearchOutcome search = co_await searchDevices(scope, io, interruption);
    if (!search.answer)
        co_return search.exitCode;
    const QList<SerialPortPtr> ports = scope.read(devicesProvider).state();
    const bool bootloader = *search.answer == SearchAnswer::bootloader;
    const QStringList paths = scope.read(devicesProvider).bootloaderPaths();

    if (invocation.json) {
        QJsonArray list;
        for (const SerialPortPtr &port : ports)
            list.append(QJsonObject{{QStringLiteral("port"), jsonText(port->name())},
                                    {QStringLiteral("serial"), jsonText(port->serialNumber())}});
        const QJsonObject result{{QStringLiteral("ports"), list},
                                 {QStringLiteral("bootloader"), bootloader},
                                 {QStringLiteral("bootloaders"), QJsonArray::fromStringList(paths)}};
        io.out << jsonLine(result) << '\n';
    } else {
        for (const SerialPortPtr &port : ports)
            io.out << portName(*port) << "  serial " << serialNumberText(*port) << '\n';
        if (paths.size() == 1)
            io.out << "A Zarvo waits in its boot loader (USB 0483:df11) at USB path " << paths.constFirst()
                   << "; zarvo-cli update flashes it.\n";
        else if (paths.size() > 1)
            io.out << "Devices wait in a boot loader (USB 0483:df11) at USB paths " << paths.join(QStringLiteral(", "))
                   << "; zarvo-cli update --dfu-path PATH flashes one.\n";
    }
    io.out.flush();

    if (ports.isEmpty() && !bootloader) {
        io.err << "No Zarvo found. Plug it in and bring it to its main menu.\n";
        io.err.flush();
        co_return ExitCode::noDevice;
    }
    co_return ExitCode::done;
}

} // namespace cli
