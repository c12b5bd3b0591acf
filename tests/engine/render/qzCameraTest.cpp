/*
 * Checks where a camera puts world points on a picture 400 pixels wide. PixelOf multiplies a point
 * by the view-projection matrix and turns the clip position into a column and a row, so the
 * expected pixels can be worked out by hand. The base view is 40 x 24 units, which makes ten
 * pixels a unit. Moving the target does not change the matrix by itself: an update has to run
 * between the change and the reading.
 */
#include "qzCamera.h"

#include <gtest/gtest.h>

#include "qzGameCamera.h"
#include "support/qzClipSpace.h"

namespace {
constexpr int kTargetWidth = 400;
constexpr int kTargetHeight = 240;

qzPixel PixelOf(qzCamera& camera, const qzVec3& world, int height = kTargetHeight) {
    return qzToPixel(qzToClip(camera.GetViewProjection(), world), kTargetWidth, height);
}
}  // namespace

TEST(qzCamera, GameCameraPutsAWorldUnitOnTenPixels) {
    qzGameCamera camera;
    camera.Update(0.0f);
    // Columns are 200 + 10x and rows 120 - 10y, because rows count downwards: (10, 6) gives 300
    // and 60.
    struct Case {
        qzVec3 world;
        float column, row;
    } const cases[] = {
        {{0, 0, 0}, 200, 120},
        {{10, 6, 0}, 300, 60},
        {{-20, -12, 0}, 0, 240},
        {{-3.5f, 2.0f, 5.0f}, 165, 100},  // depth does not move an orthographic point
    };
    for (const Case& c : cases) {
        const qzPixel p = PixelOf(camera, c.world);
        EXPECT_NEAR(p.column, c.column, 1e-3f) << "world (" << c.world.x << ", " << c.world.y << ")";
        EXPECT_NEAR(p.row, c.row, 1e-3f) << "world (" << c.world.x << ", " << c.world.y << ")";
    }
    // Eye 32 behind the target: the plane z = 0 sits at depth (32 - 16) / (128 - 16).
    const qzClipPoint clip = qzToClip(camera.GetViewProjection(), qzVec3(10, 6, 0));
    EXPECT_NEAR(clip.z, 16.0f / 112.0f, 1e-6f);
}

TEST(qzCamera, ZoomAndTargetMoveThePicture) {
    qzGameCamera camera;
    camera.SetTarget(qzVec3(5, 3, 0));
    camera.SetZoom(2.0f);
    camera.Update(0.0f);
    // Zoom 2 shows 80 x 48 units: five pixels a unit around the target.
    const qzPixel p = PixelOf(camera, qzVec3(15, 9, 0));
    // The point lies 10 right of the target and 6 above it: 200 + 10 x 5 = 250 and 120 - 6 x 5 =
    // 90.
    EXPECT_NEAR(p.column, 250.0f, 1e-3f);
    EXPECT_NEAR(p.row, 90.0f, 1e-3f);
    EXPECT_NEAR(PixelOf(camera, qzVec3(5, 3, 0)).column, 200.0f, 1e-3f);
}

TEST(qzCamera, BorderModeShows225RowsLiftedByOneSixteenthOfClipSpace) {
    qzGameCamera camera;
    camera.Update(0.0f);
    camera.UpdateProjection(true);
    const qzMatrix4& vp = camera.GetViewProjection();
    EXPECT_FLOAT_EQ(vp.m[1][3], 0.0625f);
    // The top and bottom rows of the 225-row image lie 22.5 units apart, the origin 0.0625 above centre.
    const float top = (1.0f - 0.0625f) * 22.5f / 2.0f;
    // Half the height is 11.25, so this is -1.0625 x 11.25 = -11.95; divided by 11.25 and lifted
    // by 0.0625 it lands on clip -1, the bottom edge.
    const float bottom = (-1.0f - 0.0625f) * 22.5f / 2.0f;
    EXPECT_NEAR(PixelOf(camera, qzVec3(0, top, 0), 225).row, 0.0f, 1e-3f);
    EXPECT_NEAR(PixelOf(camera, qzVec3(0, bottom, 0), 225).row, 225.0f, 1e-3f);
    EXPECT_NEAR(PixelOf(camera, qzVec3(20, 0, 0), 225).column, 400.0f, 1e-3f);
}

TEST(qzCamera, ScreenCameraShowsTheBaseSizeFromTheTopLeft) {
    qzCamera& screen = qzCamera::GetScreen();
    screen.SetupScreen(0, 0);
    EXPECT_FLOAT_EQ(screen.GetViewWidth(), 40.0f);
    EXPECT_FLOAT_EQ(screen.GetViewHeight(), 24.0f);
    const qzPixel corner = PixelOf(screen, qzVec3(-20, 12, 0));
    EXPECT_NEAR(corner.column, 0.0f, 1e-3f);
    EXPECT_NEAR(corner.row, 0.0f, 1e-3f);

    // Ten pixels a unit again: 800 / 10 = 80 units.
    screen.SetupScreen(800, 480);
    EXPECT_FLOAT_EQ(screen.GetViewWidth(), 80.0f);
}

TEST(qzCamera, ViewProjectionIsRebuiltOnlyAfterUpdateMatrices) {
    qzGameCamera camera;
    camera.Update(0.0f);
    camera.SetPixelScale(3.0f);
    const float before = camera.GetViewProjection().m[0][3];
    // The rebuild takes place in the GetViewProjection call above, the first reading after Update;
    // until then the scale keeps its 3.
    EXPECT_FLOAT_EQ(camera.GetPixelScale(), 0.0f);  // cleared by the rebuild

    camera.SetPixelScale(3.0f);
    camera.SetTarget(qzVec3(10, 0, 0));
    EXPECT_FLOAT_EQ(camera.GetViewProjection().m[0][3], before);
    EXPECT_FLOAT_EQ(camera.GetPixelScale(), 3.0f);

    camera.UpdateEye();
    camera.UpdateMatrices();
    // Target x 10 over half the view width of 20, with the sign turned: -10 / 20 = -0.5.
    EXPECT_FLOAT_EQ(camera.GetViewProjection().m[0][3], -0.5f);
    EXPECT_EQ(camera.GetRecordedTarget(), qzVec3(10, 0, 0));
}

TEST(qzCamera, PerspectiveKeepsTheTargetInTheMiddle) {
    qzGameCamera camera;
    camera.SetOrthographic(false);
    camera.SetTarget(qzVec3(7, -2, 0));
    camera.UpdateEye();
    camera.UpdateMatrices();
    const qzPixel centre = PixelOf(camera, qzVec3(7, -2, 0));
    EXPECT_NEAR(centre.column, 200.0f, 1e-3f);
    EXPECT_NEAR(centre.row, 120.0f, 1e-3f);
    // Field of view pi/4 at distance 32: the top edge is 32 x tan(pi/8) above the target.
    EXPECT_NEAR(PixelOf(camera, qzVec3(7, -2 + 32.0f * 0.41421356f, 0)).row, 0.0f, 1e-2f);
}
