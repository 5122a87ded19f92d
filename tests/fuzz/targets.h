#pragma once

#include <QByteArrayView>

// The fuzz targets: each takes any bytes, runs one parser over them and checks its invariants
// (FUZZ_CHECK). libFuzzer calls them under clang's sanitizers (libfuzzer_entry.cpp); the corpus
// replay calls the same functions in the normal build (replay.cpp).
namespace fuzz {

// dfu-util's output, read in several splits: the line reader, decoding and progress.
void lineReader(QByteArrayView data);
// A downloaded firmware file: firmware_check.
void firmwareCheck(QByteArrayView data);
// A Content-Type line, then the body: decodeBody and trimmedReleaseNotes.
void releaseNotes(QByteArrayView data);
// zarvo-cli's arguments, separated by NUL bytes: parseArguments.
void cliArguments(QByteArrayView data);

} // namespace fuzz
