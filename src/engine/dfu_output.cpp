#include "engine/dfu_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

QList<QByteArray> LineReader::feed(QByteArrayView bytes)
{
    // Whole runs between line ends are copied at once: one allocation per line, not per byte.
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != '\r' && bytes[at] != '\n')
            continue;
        if (!m_unended.isEmpty()) {
            m_unended.append(bytes.sliced(from, at - from));
            lines.append(std::exchange(m_unended, QByteArray()));
        } else if (at > from) {
            lines.append(bytes.sliced(from, at - from).toByteArray());
        }
        m_unendedFollowsCr = bytes[at] == '\r';
        from = at + 1;
    }
    m_unended.append(bytes.sliced(from));
    return lines;
}

std::optional<QByteArray> LineReader::takeUnended()
{
    if (m_unended.isEmpty() || (m_unended.back() >= '0' && m_unended.back() <= '9'))
        return std::nullopt;
    if (!m_unendedFollowsCr && !m_unended.contains('%'))
        return std::nullopt;
    return std::exchange(m_unended, QByteArray());
}

std::optional<QByteArray> LineReader::finish()
{
    if (m_unended.isEmpty())
        return std::nullopt;
    return std::exchange(m_unended, QByteArray());
}

std::optional<QString> decodeLine(const QByteArray &line)
{
    // dfu-util writes UTF-8 (its own texts are ASCII, libusb's and the device's strings UTF-8)
    // whatever the system's encoding: on Windows that is an ANSI code page, which would turn
    // them into other letters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString ignoringLine(const QByteArray &line)
{
    QStringList values;
    for (const char byte : line)
        values.append(QString::number(uchar(byte)));
    return QStringLiteral("ignoring: [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<double> progressIn(const QString &line)
{
    // The pattern (\d{1,})(?=%) without a regular-expression engine per line: its first match is
    // the whole run of ASCII digits before the first percent sign that has a digit right before it.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype sign = line.indexOf(u'%'); sign >= 0; sign = line.indexOf(u'%', sign + 1)) {
        if (sign == 0 || !isDigit(line.at(sign - 1)))
            continue;
        qsizetype start = sign - 1;
        while (start > 0 && isDigit(line.at(start - 1)))
            --start;
        double percent = 0;
        for (qsizetype at = start; at < sign; ++at)
            percent = percent * 10 + (line.at(at).unicode() - u'0');
        return percent / 100;
    }
    return std::nullopt;
}

QString dfuUtilPath(const QString &suffix, const QString &applicationDirectory)
{
    const QString name = QStringLiteral("assets/util/dfu-util") + suffix;
    // A link counts as there even when it dangles: a broken install must fail to start the
    // utility, not fall back to whatever lies in the working directory.
    const QFileInfo besideApplication(QDir(applicationDirectory).filePath(name));
    if (besideApplication.exists() || besideApplication.isSymLink())
        return besideApplication.filePath();
    return QStringLiteral("./") + name;
}

QString dfuUtilSuffix(OperatingSystem system)
{
    switch (system) {
    case OperatingSystem::Linux:
        return QStringLiteral("-linux");
    case OperatingSystem::MacOS:
        return QStringLiteral("-mac");
    case OperatingSystem::Windows:
        return QStringLiteral(".exe");
    case OperatingSystem::Other:
        break;
    }
    return {};
}

QString programDfuUtilPath(const QString &suffix)
{
    return dfuUtilPath(suffix, QCoreApplication::applicationDirPath());
}
