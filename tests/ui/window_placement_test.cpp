// Risk: the window opens taller or wider than the screen's free area (the footer below the
// screen on a laptop), off centre, off the screen it opens on, or smaller than the size at which
// the views still fit.
#include "support/case_table.h"
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

struct Case
{
    const char *name;
    QRect available; // the screen's free area
    QRect expected;
};

class InitialGeometry : public ::testing::TestWithParam<Case>
{
};

TEST_P(InitialGeometry, FitsTheScreenCentredAndNeverBelowTheMinimum)
{
    EXPECT_EQ(window_placement::initialGeometry(GetParam().available), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, InitialGeometry,
    ::testing::Values(
        Case{"Laptop1366x768", {0, 0, 1366, 768}, {43, 40, 1280, 688}},
        Case{"FullHd1920x1080", {0, 0, 1920, 1080}, {320, 60, 1280, 960}},
        Case{"Xga1024x768", {0, 0, 1024, 768}, {40, 40, 944, 688}},
        Case{"Svga800x600", {0, 0, 800, 600}, {0, 0, 800, 600}},
        // A panel along the top: the free area starts below it.
        Case{"Laptop1366x768UnderAPanel", {0, 32, 1366, 736}, {43, 72, 1280, 656}},
        // The second of two screens side by side.
        Case{"SecondScreen", {1920, 0, 1366, 768}, {1963, 40, 1280, 688}},
        // Lower than the minimum: the window keeps the minimum height from the screen's top.
        Case{"Wide1024x576", {0, 0, 1024, 576}, {40, 0, 944, 600}},
        // 2560 x 1440 at a scale factor of 2, in the logical pixels Qt gives.
        Case{"Scale2On2560x1440", {0, 0, 1280, 720}, {40, 40, 1200, 640}}),
    case_table::ByName());

} // namespace
