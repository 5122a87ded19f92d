/*
 * Sets up the environment that programs started by this process inherit, and puts the former
 * values back on destruction. Everything said to or asked of a device goes through files in one
 * temporary directory, at paths that emulated_bus gives.
 */
#include "support/dfu_emulator.h"

#include <QFile>

namespace {

// Keeps unset apart from set but empty, so that restore() can bring back either.
std::optional<QByteArray> variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// A file that cannot be opened reads as empty, so a device without a log has no requests.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

DfuEmulator::DfuEmulator()
    : m_formerPreload(variable("LD_PRELOAD"))
    , m_formerDirectory(variable(emulated_bus::directoryVariable))
{
    if (!m_directory.isValid())
        qFatal("DfuEmulator: no temporary directory");
    QByteArray preload = QFile::encodeName(modulePath());
    if (m_formerPreload && !m_formerPreload->isEmpty())
        preload += ':' + *m_formerPreload;
    qputenv("LD_PRELOAD", preload);
    qputenv(emulated_bus::directoryVariable, QFile::encodeName(m_directory.path()));
}

DfuEmulator::~DfuEmulator()
{
    restore("LD_PRELOAD", m_formerPreload);
    restore(emulated_bus::directoryVariable, m_formerDirectory);
}

void DfuEmulator::plug(const EmulatedDevice &device)
{
    emulated_bus::plug(bus(), device);
}

void DfuEmulator::unplug(const std::string &name)
{
    emulated_bus::unplug(bus(), name);
}

bool DfuEmulator::plugged(const std::string &name) const
{
    return QFile::exists(QString::fromStdString(emulated_bus::devicePath(bus(), name)));
}

QByteArray DfuEmulator::flash(const std::string &name) const
{
    return readAll(QString::fromStdString(emulated_bus::flashPath(bus(), name)));
}

bool DfuEmulator::left(const std::string &name) const
{
    // Matches a whole log line, not a part of one.
    return requests(name).contains(QStringLiteral("left"));
}

QStringList DfuEmulator::requests(const std::string &name) const
{
    const QByteArray log = readAll(QString::fromStdString(emulated_bus::logPath(bus(), name)));
    return QString::fromUtf8(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString DfuEmulator::directory() const
{
    return m_directory.path();
}

QString DfuEmulator::modulePath()
{
    return QStringLiteral(ZARVO_DFU_EMULATOR_MODULE);
}
