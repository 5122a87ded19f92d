/*
 * Takes program output apart and finds the path of dfu-util. Bytes enter through feed, which gives
 * out ended lines and keeps the rest in m_unended for the next call; takeUnended and finish hand
 * out that rest. The other functions work on one line at a time and keep nothing.
 */
#include "providers/dfu_output.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

QList<QByteArray> LineReader::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    for (const char byte : bytes) {
        if (byte == '\r' || byte == '\n') {
            // Empty lines are dropped, so "\r\n" ends one line and not two, even when the pair is
            // split over two calls.
            if (!m_unended.isEmpty())
                lines.append(std::exchange(m_unended, QByteArray()));
        } else {
            m_unended.append(byte);
        }
    }
    return lines;
}

std::optional<QByteArray> LineReader::takeUnended()
{
    // A rest that ends in a digit is held back because its number may go on: "4" can be the start
    // of "45%".
    if (m_unended.isEmpty() || (m_unended.back() >= '0' && m_unended.back() <= '9'))
        return std::nullopt;
    return std::exchange(m_unended, QByteArray());
}

std::optional<QByteArray> LineReader::finish()
{
    // Unlike takeUnended, this gives out a rest that ends in a digit too.
    if (m_unended.isEmpty())
        return std::nullopt;
    return std::exchange(m_unended, QByteArray());
}

std::optional<QString> decodeLine(const QByteArray &line)
{
    // Stateless makes a character cut off at the end of the line an error, instead of keeping its
    // bytes for a later call.
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString ignoringLine(const QByteArray &line)
{
    QStringList values;
    // Without the cast a byte above 127 could come out negative: 0xC3 is listed as 195, not -61.
    for (const char byte : line)
        values.append(QString::number(uchar(byte)));
    return QStringLiteral("ignoring: [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<double> progressIn(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,})(?=%)"));
    // The first number directly before a "%" counts: "512 bytes 45%" gives 45 and so 0.45. Nothing
    // holds the result to 1: "250%" gives 2.5.
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // Summed as a double, so a long run of digits cannot overflow as it would in an integer.
    double percent = 0;
    for (const QChar digit : match.capturedView(1))
        percent = percent * 10 + digit.digitValue();
    return percent / 100;
}

QString dfuUtilPath(const QString &suffix, const QString &applicationDirectory)
{
    // The working directory is tried before the application's own. When neither has the file, this
    // path is returned all the same, so a result does not prove that the file exists.
    const QString relative = QStringLiteral("./assets/util/dfu-util") + suffix;
    if (QFileInfo::exists(relative))
        return relative;
    const QString besideApplication = QDir(applicationDirectory).filePath(QStringLiteral("assets/util/dfu-util") + suffix);
    if (QFileInfo::exists(besideApplication))
        return besideApplication;
    return relative;
}
