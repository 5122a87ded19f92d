// Feeds every file of the given folders through one fuzz target, in the normal build: the seed
// corpus and any crash reproducer stay passing. A broken invariant aborts, failing the test.
//   zarvo-fuzz-replay TARGET CORPUS [MORE...]   (CORPUS must hold files; the others may be absent)
#include "targets.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

struct Target
{
    const char *name;
    void (*run)(QByteArrayView);
};

constexpr Target targets[] = {
    {"line_reader", fuzz::lineReader},
    {"firmware_check", fuzz::firmwareCheck},
    {"release_notes", fuzz::releaseNotes},
    {"cli_arguments", fuzz::cliArguments},
};

// The number of files replayed from one folder, or -1 when one could not be read.
int replayFolder(const Target &target, const QString &folder)
{
    int count = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(info.filePath()));
            return -1;
        }
        // Named before it runs: an abort leaves the culprit as the last line.
        std::fprintf(stderr, "%s\n", qPrintable(info.filePath()));
        target.run(file.readAll());
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS [MORE...]\n", argv[0]);
        return 2;
    }
    const Target *target = nullptr;
    for (const Target &candidate : targets) {
        if (std::strcmp(candidate.name, argv[1]) == 0)
            target = &candidate;
    }
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    int total = 0;
    for (int i = 2; i < argc; ++i) {
        const int count = replayFolder(*target, QString::fromLocal8Bit(argv[i]));
        if (count < 0)
            return 1;
        // An empty or misnamed corpus would pass without testing anything.
        if (i == 2 && count == 0) {
            std::fprintf(stderr, "no files in %s\n", argv[i]);
            return 1;
        }
        total += count;
    }
    std::fprintf(stderr, "%d inputs replayed through %s\n", total, target->name);
    return 0;
}
