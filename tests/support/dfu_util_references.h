#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// What Debian's dfu-util printed against an STM32 boot loader, run by run
// (fixtures/dfu-util-output/, standard output and standard error shown by `cat -A`).
namespace dfu_util_references {

// One run's two streams as the program wrote them, and its exit code.
struct Output
{
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

// Undoes `cat -A` as the references show it: "$" ends a line, ^M is a carriage return, ^I a tab.
inline QByteArray fromCatA(const QByteArray &shown)
{
    QByteArray bytes;
    const QList<QByteArray> lines = shown.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(line.endsWith('$')) << line.toStdString();
            line.chop(1);
            line += '\n';
        }
        bytes += line;
    }
    return bytes.replace("^M", "\r").replace("^I", "\t");
}

// A reference run by its file's name ("good-64k-suffix"); its time is left out.
inline Output reference(const QString &name)
{
    QFile file(QStringLiteral(ZARVO_FIXTURES "/dfu-util-output/") + name + QStringLiteral(".txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray text = file.readAll();
    const QByteArray outMark = "--- stdout (cat -A)\n", errMark = "--- stderr (cat -A)\n";
    const qsizetype out = text.indexOf(outMark), err = text.indexOf(errMark);
    const qsizetype code = text.indexOf("exit code: ");
    EXPECT_TRUE(out >= 0 && err > out && code >= 0) << name.toStdString();
    // The standard output's section ends with a line end of its own, after the output's.
    QByteArray shownOut = text.mid(out + outMark.size(), err - out - outMark.size());
    shownOut.chop(1);
    return {fromCatA(shownOut), fromCatA(text.mid(err + errMark.size())),
            text.mid(code + 11, text.indexOf(' ', code + 11) - code - 11).toInt()};
}

} // namespace dfu_util_references
