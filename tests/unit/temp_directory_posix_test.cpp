// Risk: a TMPDIR that names no folder, which leaves Qt's temporary path empty, so that the
// firmware's folder is made in the working directory instead of the reason being said.
#include "platform/temp_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(TemporaryDirectory, ATmpdirThatNamesNoFolderIsReported)
{
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/nonexistent/zarvo-tmp");
    const PrivateDirectory made = QtTempDirectory().makePrivateDirectory(QStringLiteral("zarvo"));
    qputenv("TMPDIR", previous);
    EXPECT_TRUE(made.path.isEmpty());
    EXPECT_EQ(made.error, QStringLiteral("/nonexistent/zarvo-tmp is no directory (TMPDIR)"));
}

} // namespace
