// Risk: a report that leaves out what a helper needs (versions, the error, the port), that carries
// the user's name in a home path, or that grows without bound with a long console.
#include "engine/details_report.h"

#include "state/console.h"
#include "support/case_table.h"

#include <gtest/gtest.h>

namespace {
using case_table::PrintTo;

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

// A failed update with no port, serial, cause or console lines; each case then sets only what it
// is about. Empty fields have their own wording in the report, which the cases pin down.
DetailsFacts baseFacts()
{
    DetailsFacts facts;
    facts.programVersion = QStringLiteral("2.0.0");
    facts.system = QStringLiteral("Debian GNU/Linux 12 (bookworm), linux 6.1.0 x86_64");
    facts.qtVersion = QStringLiteral("6.4.2");
    facts.utilityVersion = QStringLiteral("dfu-util 0.11");
    facts.kind = ErrorType::update;
    facts.code = 74;
    facts.homeDirectory = QStringLiteral("/home/ada");
    return facts;
}

struct ReportCase
{
    const char *name;
    DetailsFacts facts;
    QString expected;
};

class DetailsReportTable : public testing::TestWithParam<ReportCase>
{
};

TEST_P(DetailsReportTable, ReportHasItsLines)
{
    // The whole report is compared, so the order of its lines, its final line end and the absence
    // of a line count as much as the wording.
    EXPECT_EQ(detailsReport(GetParam().facts), GetParam().expected);
}

// Repeats the program, system and Qt values of baseFacts, so the two must change together.
const QString header = QStringLiteral("Zarvo Updater 2.0.0\n"
                                      "System: Debian GNU/Linux 12 (bookworm), linux 6.1.0 x86_64\n"
                                      "Qt: 6.4.2\n");

ReportCase withPort()
{
    DetailsFacts facts = baseFacts();
    facts.port = QStringLiteral("/dev/ttyACM0");
    facts.serial = QStringLiteral("ZV0001");
    // A cause adds a line of its own between the error and the port; the cases that leave it empty
    // expect no such line.
    facts.cause = QStringLiteral("DFU state(10) = dfuERROR, status(3) = Device is unable to write memory");
    facts.consoleLines = {QStringLiteral("Selected device: /dev/ttyACM0"), QStringLiteral("Update util failed")};
    return {"WithPortSerialAndCause", facts,
            header + QStringLiteral("Utility: dfu-util 0.11\n"
                                    "Error: ErrorType.update, code 74\n"
                                    "Cause: DFU state(10) = dfuERROR, status(3) = Device is unable to write memory\n"
                                    "Zarvo: /dev/ttyACM0, serial ZV0001\n"
                                    "Last 2 console lines:\n"
                                    "Selected device: /dev/ttyACM0\n"
                                    "Update util failed\n")};
}

ReportCase bootLoaderBeforeTheUtilityRan()
{
    DetailsFacts facts = baseFacts();
    // An empty utility version is reported as "not run". The port is empty too, which gives the
    // sentence about the boot loader, and the console heading stays, with a count of 0.
    facts.utilityVersion.clear();
    facts.kind = ErrorType::noInternet;
    facts.code = 1;
    return {"WithoutPortOrUtility", facts,
            header + QStringLiteral("Utility: not run\n"
                                    "Error: ErrorType.noInternet, code 1\n"
                                    "Zarvo: no serial port (in its boot loader, or not found)\n"
                                    "Last 0 console lines:\n")};
}

ReportCase portWithoutSerial()
{
    DetailsFacts facts = baseFacts();
    // With a port but no serial, the line keeps its shape and says "serial none".
    facts.port = QStringLiteral("/dev/ttyACM1");
    return {"PortWithoutSerial", facts,
            header + QStringLiteral("Utility: dfu-util 0.11\n"
                                    "Error: ErrorType.update, code 74\n"
                                    "Zarvo: /dev/ttyACM1, serial none\n"
                                    "Last 0 console lines:\n")};
}

// The home path goes wherever it stands as a whole path; a longer name that begins the same does not.
ReportCase homePaths()
{
    DetailsFacts facts = baseFacts();
    // The trailing slash must make no difference: "/home/ada/.cache" still becomes "~/.cache" with
    // its slash kept, and a bare "/home/ada" becomes "~".
    facts.homeDirectory = QStringLiteral("/home/ada/");
    // Each line puts something else after the path: a slash, the end of the line, a quote, a
    // colon. In "/home/adam" a letter follows, so that path stays as it is.
    facts.consoleLines = {QStringLiteral("Opening DFU capable USB device... /home/ada/.cache/zarvo-1/Zarvo.dfu"),
                          QStringLiteral("cwd /home/ada"), QStringLiteral("other user /home/adam/x"),
                          QStringLiteral("quoted '/home/ada' and /home/ada: done")};
    return {"HomeWrittenAsTilde", facts,
            header + QStringLiteral("Utility: dfu-util 0.11\n"
                                    "Error: ErrorType.update, code 74\n"
                                    "Zarvo: no serial port (in its boot loader, or not found)\n"
                                    "Last 4 console lines:\n"
                                    "Opening DFU capable USB device... ~/.cache/zarvo-1/Zarvo.dfu\n"
                                    "cwd ~\n"
                                    "other user /home/adam/x\n"
                                    "quoted '~' and ~: done\n")};
}

ReportCase longConsole()
{
    DetailsFacts facts = baseFacts();
    facts.consoleLines = numberedLines(250);
    return {"KeepsTheLast200Lines", facts,
            header + QStringLiteral("Utility: dfu-util 0.11\n"
                                    "Error: ErrorType.update, code 74\n"
                                    "Zarvo: no serial port (in its boot loader, or not found)\n"
                                    "Last 200 console lines:\n")
                + numberedLines(250).mid(50).join(QLatin1Char('\n')) + QLatin1Char('\n')};
}

INSTANTIATE_TEST_SUITE_P(Reports, DetailsReportTable,
                         testing::Values(withPort(), bootLoaderBeforeTheUtilityRan(), portWithoutSerial(), homePaths(),
                                         longConsole()),
                         case_table::ByName{});

TEST(Console, KeepsOnlyItsLastLines)
{
    QStringList written;
    // The callback writes into the list by reference, so the list is declared first and outlives
    // the console.
    state::Console console([&](const QString &text) { written.append(text); });
    for (const QString &line : numberedLines(201))
        console.line(line);
    EXPECT_EQ(written.size(), 201); // every line still goes out
    EXPECT_EQ(console.recentLines(), numberedLines(201).mid(1));
}

} // namespace
