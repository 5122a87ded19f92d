// dfu-util's output as the engine reads it: cut into lines in any split of the reads, each line
// decoded and its progress read. Invariants: no line is empty or holds CR or LF; every other byte
// arrives once, in order; without pauses any split gives the lines of one read; with a pause
// after each read the lines are those of a plain reference (only progress updates are cut at a
// pause); decoding agrees with UTF-8; progressIn
// agrees with a left-to-right reference scan.
#include "fuzz_check.h"
#include "reference_utf8.h"
#include "targets.h"

#include "engine/dfu_output.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using Reads = QList<QByteArrayView>;

bool endsLine(char byte)
{
    return byte == '\r' || byte == '\n';
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// Reads of pseudo-random sizes 0..63, the same for the same data.
Reads variedReads(QByteArrayView data)
{
    quint32 state = 2166136261u;
    for (const char byte : data)
        state = (state ^ quint8(byte)) * 16777619u;
    Reads reads;
    for (qsizetype at = 0; at < data.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype size = std::min<qsizetype>(state % 64, data.size() - at);
        reads.append(data.sliced(at, size));
        at += size;
    }
    return reads;
}

Reads byteReads(QByteArrayView data)
{
    Reads reads;
    for (qsizetype at = 0; at < data.size(); ++at)
        reads.append(data.sliced(at, 1));
    return reads;
}

// Without pauses: the lines of each read, then what is left at the end.
QList<QByteArray> readWithoutPauses(const Reads &reads)
{
    LineReader reader;
    QList<QByteArray> lines;
    for (const QByteArrayView read : reads)
        lines += reader.feed(read);
    if (const auto last = reader.finish())
        lines.append(*last);
    FUZZ_CHECK(!reader.finish());
    return lines;
}

// As the engine reads: the unended line is taken at the pause after each read.
QList<QByteArray> readPausing(const Reads &reads)
{
    LineReader reader;
    QList<QByteArray> lines;
    for (const QByteArrayView read : reads) {
        lines += reader.feed(read);
        if (const auto unended = reader.takeUnended()) {
            lines.append(*unended);
            FUZZ_CHECK(!reader.takeUnended());
        }
    }
    if (const auto last = reader.finish())
        lines.append(*last);
    return lines;
}

// The same, byte by byte: a line ends at CR or LF, or at a pause when it is a progress update (it
// follows a CR or holds a percent sign) and its last byte is no digit.
QList<QByteArray> referencePausing(const Reads &reads)
{
    QList<QByteArray> lines;
    QByteArray line;
    bool followsCr = false;
    const auto end = [&] {
        if (!line.isEmpty())
            lines.append(std::exchange(line, QByteArray()));
    };
    for (const QByteArrayView read : reads) {
        for (const char byte : read) {
            if (endsLine(byte)) {
                end();
                followsCr = byte == '\r';
            } else {
                line.append(byte);
            }
        }
        if (!line.isEmpty() && !isDigit(line.back()) && (followsCr || line.contains('%')))
            end();
    }
    end();
    return lines;
}

// Left to right: the run of ASCII digits that a percent sign first closes, divided by 100.
std::optional<double> referenceProgress(const QString &line)
{
    qsizetype run = -1;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char16_t c = line[at].unicode();
        if (c >= u'0' && c <= u'9') {
            if (run < 0)
                run = at;
            continue;
        }
        if (c == u'%' && run >= 0) {
            double percent = 0;
            for (qsizetype digit = run; digit < at; ++digit)
                percent = percent * 10 + (line[digit].unicode() - u'0');
            return percent / 100;
        }
        run = -1;
    }
    return std::nullopt;
}

// Equal, bit for bit when both are there.
bool same(std::optional<double> a, std::optional<double> b)
{
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}

void checkProgress(const QString &text)
{
    const std::optional<double> progress = progressIn(text);
    FUZZ_CHECK(same(progress, referenceProgress(text)));
    FUZZ_CHECK(!progress || *progress >= 0);
}

void checkLine(const QByteArray &line)
{
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
    const std::optional<QString> text = decodeLine(line);
    // The system's encoding here is UTF-8; the decoder drops a byte-order mark at the start.
    FUZZ_CHECK(text.has_value() == fuzz::isUtf8(line));
    if (text) {
        FUZZ_CHECK(text->toUtf8() == (line.startsWith("\xEF\xBB\xBF") ? line.mid(3) : line));
        checkProgress(*text);
        return;
    }
    // "ignoring: [" and the byte values, which give the line back.
    const QString ignoring = ignoringLine(line);
    const QString prefix = QStringLiteral("ignoring: [");
    FUZZ_CHECK(ignoring.startsWith(prefix) && ignoring.endsWith(QLatin1Char(']')));
    const QStringList values = ignoring.mid(prefix.size(), ignoring.size() - prefix.size() - 1).split(QStringLiteral(", "));
    QByteArray bytes;
    for (const QString &value : values) {
        bool ok = false;
        const uint byte = value.toUInt(&ok);
        FUZZ_CHECK(ok && byte <= 255);
        bytes.append(char(byte));
    }
    FUZZ_CHECK(bytes == line);
}

} // namespace

void fuzz::lineReader(QByteArrayView data)
{
    const QList<QByteArray> lines = readWithoutPauses({data});
    QByteArray joined;
    for (const QByteArray &line : lines) {
        checkLine(line);
        joined += line;
    }
    QByteArray withoutLineEnds;
    for (const char byte : data) {
        if (!endsLine(byte))
            withoutLineEnds.append(byte);
    }
    FUZZ_CHECK(joined == withoutLineEnds);

    // Byte by byte over the first bytes only: each byte is then a line of its own, an allocation
    // apiece, and a longer input adds no new kind of split.
    const QByteArrayView start = data.first(std::min<qsizetype>(data.size(), 512));
    const struct
    {
        Reads reads;
        QList<QByteArray> lines;
    } splits[] = {{variedReads(data), lines}, {byteReads(start), readWithoutPauses({start})}};
    for (const auto &split : splits) {
        FUZZ_CHECK(readWithoutPauses(split.reads) == split.lines);
        const QList<QByteArray> paused = readPausing(split.reads);
        FUZZ_CHECK(paused == referencePausing(split.reads));
        for (const QByteArray &line : paused)
            checkLine(line);
    }

    // Any UTF-16 text, unpaired surrogates and other scripts' digits included.
    QString utf16(data.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), data.data(), utf16.size() * sizeof(QChar));
    checkProgress(utf16);
}
