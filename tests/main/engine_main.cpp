// GoogleTest's entry point for the engine's tests: a Qt core application, so that tests can run
// the event loop and coroutines, with nothing of the views.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
