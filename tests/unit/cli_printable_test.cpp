// Risk: text from outside (a USB string, the release notes, a cause in dfu-util's words) that
// reaches the user's terminal raw, in plain output or inside a JSON line: a control that clears,
// moves or retitles it (C0, DEL, C1 such as U+009B, the one-byte CSI), or a bidirectional control
// that reorders what follows (U+202E shows "exe.txt" as "txt.exe"); or ordinary text, line ends
// and tabs mangled; or JSON that no longer reads back as the text it carries.
#include "cli/printable.h"
#include "support/case_table.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;
using namespace Qt::StringLiterals;

struct Case
{
    const char *name;
    QString text;
    QString plain; // as printable shows it
    QString json;  // the string as jsonLine writes it, between its quotes
};

class Escapes : public testing::TestWithParam<Case>
{
};

TEST_P(Escapes, ShowControlsAsEscapesInPlainTextAndJson)
{
    const Case &c = GetParam();
    EXPECT_EQ(cli::printable(c.text), c.plain);

    const QByteArray line = cli::jsonLine(QJsonObject{{QStringLiteral("t"), c.text}});
    EXPECT_EQ(QString::fromUtf8(line), "{\"t\":\"" + c.json + "\"}");
    EXPECT_EQ(QJsonDocument::fromJson(line).object().value(QStringLiteral("t")).toString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Escapes,
    testing::Values(
        Case{"OrdinaryText", u"Zarvo 2.5 – Zürich ✓ \u00a0\u00ff"_s, u"Zarvo 2.5 – Zürich ✓ \u00a0\u00ff"_s,
             u"Zarvo 2.5 – Zürich ✓ \u00a0\u00ff"_s},
        Case{"LineEndAndTabKept", "a\nb\tc", "a\nb\tc", "a\\nb\\tc"},
        Case{"C0", "\x1b[2J\r\x07", "\\x1b[2J\\x0d\\x07", "\\u001b[2J\\r\\u0007"},
        Case{"Delete", "a\x7f", "a\\x7f", "a\\u007f"},
        Case{"C1Bounds", u"\u0080\u0085\u009f"_s, "\\u0080\\u0085\\u009f", "\\u0080\\u0085\\u009f"},
        Case{"C1ControlSequenceIntroducer", u"\u009b6n"_s, "\\u009b6n", "\\u009b6n"},
        Case{"EmbeddingsAndOverrides", u"\u202agnp\u202b\u202c\u202d\u202eexe.txt"_s,
             "\\u202agnp\\u202b\\u202c\\u202d\\u202eexe.txt", "\\u202agnp\\u202b\\u202c\\u202d\\u202eexe.txt"},
        Case{"Isolates", u"\u2066a\u2067b\u2068c\u2069"_s, "\\u2066a\\u2067b\\u2068c\\u2069",
             "\\u2066a\\u2067b\\u2068c\\u2069"},
        // Their neighbours are no controls.
        Case{"NeighboursKept", u"\u2029\u202f\u2065\u206a"_s, u"\u2029\u202f\u2065\u206a"_s,
             u"\u2029\u202f\u2065\u206a"_s}),
    case_table::ByName());

} // namespace
