// Cost per output line of turning dfu-util's standard output into lines, text and progress.
#include "engine/dfu_output.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

constexpr int firmwareSize = 256 * 1024;
constexpr int transferSize = 2048;

// dfu-util 0.11 flashing a DfuSe device, one write per message as its unbuffered output has it.
QList<QByteArray> flashingRun()
{
    QList<QByteArray> messages{
        "dfu-util 0.11\n\nCopyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n"
        "Copyright 2010-2021 Tormod Volden and Stefan Schmidt\n"
        "This program is Free Software and has ABSOLUTELY NO WARRANTY\n"
        "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n",
        "Opening DFU capable USB device...\n",
        "Device ID 0483:df11\n",
        "Device DFU version 011a\n",
        "Claiming USB DFU Interface...\n",
        "Setting Alternate Interface #0 ...\n",
        "Determining device status...\n",
        "DFU state(2) = dfuIDLE, status(0) = No error condition is present\n",
        "DFU mode device DFU version 011a\n",
        "Device returned transfer size 2048\n",
        "DfuSe interface name: \"Internal Flash  \"\n",
        QByteArray("Downloading element to address = 0x08000000, size = ") + QByteArray::number(firmwareSize) + '\n',
    };
    for (const char *description : {"Erase   ", "Download"}) {
        // The bar is reprinted only when one of its 25 cells changes.
        int lastCells = -1;
        for (int done = 0;; done = std::min(done + transferSize, firmwareSize)) {
            const int cells = int(25LL * done / firmwareSize);
            if (cells != lastCells) {
                lastCells = cells;
                messages.append(QString::asprintf("\r%s\t[%s%s] %3d%% %12d bytes", description,
                                                  QByteArray(cells, '=').constData(),
                                                  QByteArray(25 - cells, ' ').constData(),
                                                  int(100LL * done / firmwareSize), done)
                                    .toLatin1());
            }
            if (done == firmwareSize)
                break;
        }
        messages.append(QByteArray("\n") + description + " done.\n");
    }
    messages.append("File downloaded successfully\r\n");
    messages.append("Submitting leave request...");
    return messages;
}

// What the updater does with each line, short of the console and the status.
double handleLine(const QByteArray &bytes, double lastProgress)
{
    const std::optional<QString> text = decodeLine(bytes);
    if (!text)
        return lastProgress;
    benchmark::DoNotOptimize(text->constData());
    return progressIn(*text).value_or(lastProgress);
}

// The run as reads of `bytesPerRead` bytes; 0 hands over one message per read, as when the reader
// keeps up.
QList<QByteArray> readsOf(qsizetype bytesPerRead)
{
    const QList<QByteArray> messages = flashingRun();
    if (bytesPerRead == 0)
        return messages;
    QList<QByteArray> reads;
    const QByteArray all = messages.join();
    for (qsizetype at = 0; at < all.size(); at += bytesPerRead)
        reads.append(all.mid(at, bytesPerRead));
    return reads;
}

// Argument: bytes per read (0: one message per read).
void BM_DfuRun(benchmark::State &state)
{
    const QList<QByteArray> reads = readsOf(state.range(0));
    qsizetype bytesPerRun = 0;
    for (const QByteArray &read : reads)
        bytesPerRun += read.size();

    int64_t lines = 0;
    for (auto _ : state) {
        LineReader reader;
        double progress = 0;
        for (const QByteArray &read : reads) {
            for (const QByteArray &line : reader.feed(read)) {
                progress = handleLine(line, progress);
                ++lines;
            }
            if (const auto unended = reader.takeUnended()) {
                progress = handleLine(*unended, progress);
                ++lines;
            }
        }
        if (const auto last = reader.finish()) {
            progress = handleLine(*last, progress);
            ++lines;
        }
        benchmark::DoNotOptimize(progress);
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesPerRun);
    state.counters["lines/run"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_DfuRun)->ArgName("read")->Arg(0)->Arg(64 * 1024);

// The baseline for the run: finding the line ends in the same reads and nothing else.
void BM_FindLineEnds(benchmark::State &state)
{
    const QList<QByteArray> reads = readsOf(state.range(0));
    for (auto _ : state) {
        int64_t ends = 0;
        for (const QByteArray &read : reads) {
            for (const char byte : read)
                ends += (byte == '\r') | (byte == '\n');
        }
        benchmark::DoNotOptimize(ends);
    }
}
BENCHMARK(BM_FindLineEnds)->ArgName("read")->Arg(0)->Arg(64 * 1024);

// The two per-line steps on their own: a progress bar, and a set-up line without a percent sign.
const QByteArray sampleLines[] = {
    "Download\t[============             ]  48%       126976 bytes",
    "Downloading element to address = 0x08000000, size = 262144",
};

void BM_DecodeLine(benchmark::State &state)
{
    const QByteArray &line = sampleLines[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLine(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeLine)->ArgName("line")->Arg(0)->Arg(1);

void BM_ProgressIn(benchmark::State &state)
{
    const QString line = QString::fromLatin1(sampleLines[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(progressIn(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgressIn)->ArgName("line")->Arg(0)->Arg(1);

} // namespace
