// Progress of the cut in the window: the bar in the GUI region fills with the
// bytes written, is not drawn again within a tenth of a second, and comes
// back after the window was uncovered. (The status line of a headless run on
// a terminal is tested with the program in test_cut.cpp.)
#include <gtest/gtest.h>

#include "support/xvfb.h"

#include <chrono>
#include <thread>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"
#include "support/gs_robot.h"

namespace {

constexpr Rgb8 RGB_CYAN{0, 255, 255};

void wait_a_tenth() { std::this_thread::sleep_for(std::chrono::milliseconds(1000 / KEL_PROGRESS_RATE + 20)); }

TEST(Progress, WindowBarFollowsTheCutAndComesBackAfterExposure) {
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    GS_OPEN_GRAPHICS(status);
    GS_BACKGROUND(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    Robot robot;
    ASSERT_TRUE(robot.connected());
    ASSERT_TRUE(robot.find_window());
    robot.park();

    float box[4], bar[4];
    kel_progress_box(box, status);
    kel_progress_bar(box, bar);
    const float y = (bar[1] + bar[3]) / 2.0F;
    auto at = [&](float share) { return bar[0] + share * (bar[2] - bar[0]); };

    KEL_PROGRESS_START(3, 1000, status);
    EXPECT_EQ(KEL_DB_PROGRESS.mode, KEL_PROGRESS_WINDOW);
    EXPECT_TRUE(robot.wait_colour(at(0.25F), y, RGB_WHITE)) << "empty bar at the start";
    EXPECT_TRUE(robot.wait_colour(bar[0], y, RGB_BLACK)) << "bar outline";

    wait_a_tenth();
    KEL_PROGRESS(2, 500, status);
    EXPECT_TRUE(robot.wait_colour(at(0.25F), y, RGB_CYAN)) << "half written";
    EXPECT_TRUE(robot.same(robot.pixel(at(0.75F), y), RGB_WHITE));
    // Within a tenth of a second the bytes are counted but nothing is drawn.
    KEL_PROGRESS(2, 400, status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(robot.same(robot.pixel(at(0.75F), y), RGB_WHITE));
    EXPECT_EQ(KEL_DB_PROGRESS.updates, 1);

    // Uncovered, the bar is gone until the next call, which draws it again.
    robot.cover_and_uncover(box[0], box[1], box[2], box[3]);
    EXPECT_TRUE(robot.wait_colour(at(0.25F), y, RGB_WHITE)) << "exposed part cleared";
    wait_a_tenth();
    KEL_PROGRESS(3, 0, status);
    EXPECT_TRUE(robot.wait_colour(at(0.25F), y, RGB_CYAN)) << "bar drawn again";
    EXPECT_TRUE(robot.wait_colour(at(0.75F), y, RGB_CYAN)) << "with 900 of 1000 bytes";
    KEL_PROGRESS_END(status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    GS_CLOSE_GRAPHICS(status);
}

}  // namespace
