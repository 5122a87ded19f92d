#include "engine/station_book.h"

StationBook::StationBook(std::optional<std::chrono::minutes> refreshEvery, Clock::time_point start)
    : m_refreshEvery(refreshEvery)
    , m_lastRefresh(start)
{
}

bool StationBook::refreshDue(Clock::time_point now) const
{
    return m_refreshEvery && now - m_lastRefresh >= *m_refreshEvery;
}

void StationBook::refreshTried(Clock::time_point now)
{
    m_lastRefresh = now;
}

QString StationBook::placeOf(const FoundDevice &device)
{
    return device.usbPath.isEmpty() ? QStringLiteral("port ") + device.portName : QStringLiteral("usb ") + device.usbPath;
}

QString StationBook::identityOf(const FoundDevice &device)
{
    if (!device.serialNumber.isEmpty())
        return QStringLiteral("serial ") + device.serialNumber;
    return QStringLiteral("unit %1").arg(++m_units);
}

qsizetype StationBook::comingBackAs(const FoundDevice &device) const
{
    for (qsizetype i = 0; i < m_comingBack.size(); ++i) {
        const JustUpdated &updated = m_comingBack.at(i);
        // By its place; where the system cannot tell the place of a port, by its serial number.
        if (!device.usbPath.isEmpty() ? updated.usbPath == device.usbPath
                                      : !device.serialNumber.isEmpty() && updated.serialNumber == device.serialNumber)
            return i;
    }
    return -1;
}

QList<StationBook::Step> StationBook::look(const QList<FoundDevice> &devices, Clock::time_point now)
{
    QSet<QString> present;
    for (const FoundDevice &device : devices)
        present.insert(placeOf(device));
    m_handled.removeIf([&present](const auto &handled) { return !present.contains(handled.key()); });
    m_comingBack.removeIf([now](const JustUpdated &updated) { return updated.until <= now; });

    QList<Step> steps;
    for (const FoundDevice &device : devices) {
        const QString place = placeOf(device);
        if (const qsizetype back = comingBackAs(device); back >= 0) {
            const JustUpdated updated = m_comingBack.at(back);
            if (device.inBootloader()) {
                steps.append(Step{Step::Kind::wait, device, {}}); // its boot loader has not left yet
                continue;
            }
            m_comingBack.removeAt(back);
            if (!updated.serialNumber.isEmpty() && updated.serialNumber == device.serialNumber) {
                m_handled.insert(place, device.serialNumber);
                steps.append(Step{Step::Kind::back, device, QStringLiteral("back with its new firmware")});
                continue;
            }
            // Its serial number was not known (updated from its boot loader, or it has none): a
            // Zarvo that comes up there now is taken to be it, and said to be, so that a person who
            // swapped it for another knows to update that one by hand.
            if (updated.serialNumber.isEmpty()) {
                m_handled.insert(place, device.serialNumber);
                learnSerialNumber(updated.identity, device.serialNumber);
                steps.append(Step{Step::Kind::back, device,
                                  QStringLiteral("taken to be the Zarvo just updated here, not updated again; if it is "
                                                 "another one, update it with zarvo-cli update --port %1")
                                      .arg(device.portName)});
                continue;
            }
            // Another serial number is another Zarvo, plugged in at once.
        }
        if (const auto handled = m_handled.constFind(place); handled != m_handled.cend()
            && (handled->isEmpty() || device.serialNumber.isEmpty() || *handled == device.serialNumber))
            continue;
        m_handled.insert(place, device.serialNumber);
        if (!device.inBootloader() && !device.serialNumber.isEmpty() && m_updatedSerials.contains(device.serialNumber)) {
            steps.append(Step{Step::Kind::skip, device, QStringLiteral("updated already in this run; skipped")});
            continue;
        }
        m_identityAt.insert(place, identityOf(device));
        steps.append(Step{Step::Kind::update, device, {}});
    }
    return steps;
}

void StationBook::ended(const AttemptEnd &end, Clock::time_point now)
{
    const QString place = placeOf(end.device);
    const QString identity = m_identityAt.value(place, identityOf(end.device));
    count(identity, end.outcome);
    if (end.outcome != AttemptEnd::Outcome::updated)
        return;
    if (!end.device.serialNumber.isEmpty())
        m_updatedSerials.insert(end.device.serialNumber);
    const QString path = end.usbPath.isEmpty() ? end.device.usbPath : end.usbPath;
    m_comingBack.append(JustUpdated{path, end.device.serialNumber, identity, now + comebackWindow});
}

// A unit updated from its boot loader has come back with its serial number: it is that Zarvo from
// now on, counted once, and never updated again in this run.
void StationBook::learnSerialNumber(const QString &unit, const QString &serialNumber)
{
    if (serialNumber.isEmpty())
        return;
    m_updatedSerials.insert(serialNumber);
    const QString identity = QStringLiteral("serial ") + serialNumber;
    if (identity == unit)
        return;
    m_latest.remove(unit);
    count(identity, AttemptEnd::Outcome::updated);
}

void StationBook::count(const QString &identity, AttemptEnd::Outcome outcome)
{
    // An interrupted attempt says nothing of the Zarvo.
    if (outcome == AttemptEnd::Outcome::interrupted)
        return;
    m_latest.insert(identity, outcome);
    m_tally = Tally{};
    for (const AttemptEnd::Outcome latest : std::as_const(m_latest)) {
        if (latest == AttemptEnd::Outcome::updated)
            ++m_tally.updated;
        else
            ++m_tally.failed;
    }
}
