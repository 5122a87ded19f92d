#pragma once

#include "platform/native_path.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A regular file of this computer, opened for reading. Anything else (a FIFO, a device, a folder)
// is refused before any read that could block: a FIFO with no writer would hang the program in
// open() or read() for ever.
class SourceFile
{
public:
    virtual ~SourceFile() = default;

    // The file, or nothing with `error` set.
    static std::unique_ptr<SourceFile> open(const NativePath &path, QString &error);

    struct Read
    {
        QByteArray bytes;        // empty at the end of the file
        bool interrupted = false; // a stop request broke the read off: nothing was read
        QString error;           // the system's reason when the read failed
    };
    // At most `length` bytes.
    virtual Read read(qint64 length) = 0;
};
