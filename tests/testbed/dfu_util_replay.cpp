// dfu-util-replay: stands in for dfu-util 0.11 writing a raw image to an STM32 boot loader with
// "-s 0x08000000:leave", where a shell script cannot (Windows): the same as
// tests/fixtures/dfu-util-replay.sh, byte for byte and one write per message, for the file given
// after -D, then exits with $ZARVO_REPLAY_EXIT (default 0). Writes its arguments, one a line, to
// $ZARVO_REPLAY_ARGS when that is set; with $ZARVO_REPLAY_LEAVE_FAILS set, the device restarts as
// soon as it is asked to leave and the run ends with 74; with $ZARVO_REPLAY_PAUSE_FILE set, after
// its first bar it writes its process ID into that file and waits until it is killed.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define currentProcessId _getpid
#else
#include <unistd.h>
#define currentProcessId getpid
#endif

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

void say(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string format(const char *pattern, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

void pause()
{
    const std::string file = environment("ZARVO_REPLAY_PAUSE_FILE");
    {
        std::ofstream pid(file + ".tmp");
        pid << currentProcessId() << '\n';
    }
    std::rename((file + ".tmp").c_str(), file.c_str());
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::string path = environment("ZARVO_REPLAY_ARGS"); !path.empty()) {
        std::ofstream arguments(path, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            arguments << argv[i] << '\n';
    }
    std::string file;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-D")
            file = argv[i + 1];
    }

    say(stdout, "dfu-util 0.11\n\nCopyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\nCopyright 2010-2021 "
                "Tormod Volden and Stefan Schmidt\nThis program is Free Software and has ABSOLUTELY NO WARRANTY\nPlease "
                "report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n");
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        say(stderr, format("dfu-util: Could not open file %s for reading: No such file or directory\n", file.c_str()));
        return 66;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    long size = long(bytes.size());
    // The image is written without its DFU suffix, when it has one.
    if (size >= 16 && std::string(bytes.end() - 8, bytes.end() - 5) == "UFD") {
        size -= static_cast<unsigned char>(bytes[bytes.size() - 5]);
    } else {
        say(stderr, "dfu-util: Warning: Invalid DFU suffix signature\n");
        say(stderr, "dfu-util: A valid DFU suffix will be required in a future dfu-util release\n");
    }
    for (const char *line : {"Opening DFU capable USB device...\n", "Device ID 0483:df11\n", "Device DFU version 011a\n",
                             "Claiming USB DFU Interface...\n", "Setting Alternate Interface #0 ...\n",
                             "Determining device status...\n",
                             "DFU state(2) = dfuIDLE, status(0) = No error condition is present\n",
                             "DFU mode device DFU version 011a\n", "Device returned transfer size 2048\n",
                             "DfuSe interface name: \"Internal Flash  \"\n"})
        say(stdout, line);
    say(stdout, format("Downloading element to address = 0x08000000, size = %ld\n", size));

    const bool pausing = !environment("ZARVO_REPLAY_PAUSE_FILE").empty();
    for (const char *description : {"Erase   ", "Download"}) {
        int last = -1;
        // dfu_progress_bar(): reprinted only when one of its 25 cells changes.
        const auto bar = [&](long current) {
            const int cells = size > 0 ? int(25 * current / size) : 25;
            if (cells == last)
                return;
            last = cells;
            const std::string line = std::string(cells, '=') + std::string(25 - cells, ' ');
            say(stdout, format("\r%s\t[%s] %3ld%% %12ld bytes", description, line.c_str(),
                               size > 0 ? 100 * current / size : 100, current));
            if (cells == 25)
                say(stdout, format("\n%s done.\n", description));
            if (pausing)
                pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        for (long current = 0; current < size; current += 2048)
            bar(current);
        bar(size);
    }
    say(stdout, "File downloaded successfully\r\n");
    say(stdout, "Submitting leave request...");
    if (!environment("ZARVO_REPLAY_LEAVE_FAILS").empty()) {
        say(stderr, "dfu-util: Error during download get_status\n");
        return 74;
    }
    const std::string exit = environment("ZARVO_REPLAY_EXIT");
    return exit.empty() ? 0 : std::atoi(exit.c_str());
}
