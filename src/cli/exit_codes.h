#pragma once

namespace cli {

// What the program's exit status tells a script. Listed in --help and the README.
enum ExitCode : int {
    done = 0,
    unexpected = 1,   // a failure that none of the codes below describes
    noDevice = 2,     // no Zarvo found, the named port holds none, or the search failed
    noInternet = 3,   // the firmware or the release notes could not be fetched
    updateFailed = 4, // the attempt ended with any other error
    busy = 5,         // another updater is updating that Zarvo
    usage = 64,       // the command line is wrong, or the update was not confirmed
    badFirmware = 65, // the firmware file given cannot be read or flashed; no Zarvo was touched
    interrupted = 130, // Ctrl-C (SIGINT), SIGTERM, or SIGHUP (the terminal closed)
};

} // namespace cli
