#pragma once

class QProcess;

// What differs from system to system in running a child program such as dfu-util.

// Ends the child with this process, however this one ends (a crash, SIGKILL, a closed console):
// a utility left running would go on writing a device that nobody watches. Before the start.
void tieToThisProcess(QProcess &process);

// Asks the child to end: SIGTERM on POSIX. On Windows a console program never sees the WM_CLOSE
// that QProcess::terminate() posts, so it is ended at once.
void askToEnd(QProcess &process);
