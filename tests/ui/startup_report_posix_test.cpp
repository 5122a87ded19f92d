// Risk: the application asked to measure its start-up never ends by itself or writes no report or
// a wrong one; its console lines, flushed only after each event, never reach standard output; or,
// started from another folder, it would run a DFU utility planted there instead of its own.
#include "app/startup_report.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StartupReport, TheApplicationReportsItsFirstFrameAndMemoryAndQuits)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString report = directory.filePath(QStringLiteral("startup.json"));

    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("ZARVO_STARTUP_REPORT"), report);
    application.setProcessEnvironment(environment);
    // A folder of someone else's, holding a utility of its own.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid() && QDir(elsewhere.path()).mkpath(QStringLiteral("assets/util")));
    QFile planted(elsewhere.filePath(QStringLiteral("assets/util/dfu-util-linux")));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    application.setWorkingDirectory(elsewhere.path());
    const qint64 before = startup_report::monotonicNs();
    application.start(QStringLiteral(ZARVO_BUILD_DIR "/zarvo-updater"), {});
    ASSERT_TRUE(application.waitForFinished(120'000)) << "still running";
    const qint64 after = startup_report::monotonicNs();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);

    // The device list writes the list of its first search: no Zarvo is attached here.
    const QStringList lines = QString::fromUtf8(application.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("[]"))) << lines.join(QLatin1Char('|')).toStdString();

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject figures = QJsonDocument::fromJson(file.readAll()).object();
    const qint64 firstFrame = figures.value(QStringLiteral("first_frame_ns")).toInteger(-1);
    EXPECT_GT(firstFrame, before);
    EXPECT_LT(firstFrame, after);
    EXPECT_GT(figures.value(QStringLiteral("peak_rss_kib")).toInteger(-1), 0);
    EXPECT_EQ(figures.value(QStringLiteral("dfu_util")).toString(), QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux"));
}

} // namespace
