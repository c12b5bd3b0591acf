// The armoured hero's camp fire after the credits on the scene fixture: the limping companion, the camera's dip
// and rise to the sign, and the one press that leaves.
#include <gtest/gtest.h>

#include "cinema/CinemaEventTheEnd.h"
#include "cinema/EndingVignetteFixture.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace the_end_test {

// Each test starts with the vignette already found, at phase 0, and drives it by stepping frames.
class CinemaEventTheEndTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        WriteEndingBanks();
        m_controller = BuildScene(GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, PLAYERTYPE_TOLVIN, {{"PATH", "pan"}, {"TIME", "1"}});
        m_vignette = FindVignette<CinemaEventTheEnd>(m_controller);
        ASSERT_NE(m_vignette, nullptr);
    }
    // Frames until the phase is reached; the frames taken.
    int RunToPhase(int32_t phase, int limit = 3000) {
        // A phase that is never reached gives back the limit instead of hanging, so the caller's
        // next check fails. Because the test is "less than", a phase that is passed over counts as
        // reached too.
        int frames = 0;
        for (; frames < limit && m_vignette->m_phase < phase; ++frames) Frame();
        return frames;
    }

    CameraController* m_controller = nullptr;
    CinemaEventTheEnd* m_vignette = nullptr;
};

TEST_F(CinemaEventTheEndTest, TheCompanionLimpsInHaltingOnItsFourthFrame) {
    qzActorComponent* companion = m_vignette->m_companion;
    // The walk starts at -6.72 - 19.2 = -25.92 and ends at -4.32, which makes 21.6 units to cover.
    EXPECT_FLOAT_EQ(companion->m_ownerEntity->GetPosition().x, -6.72f - 0.48f * 40.0f);
    EXPECT_FLOAT_EQ(m_vignette->m_hero->m_ownerEntity->GetPosition().x, -5.6f);
    int halted = 0;
    int frames = 0;
    for (; frames < 3000 && m_vignette->m_phase == 0; ++frames) {
        const float before = companion->m_ownerEntity->GetPosition().x;
        Frame();
        // A halt is a frame that leaves x exactly unchanged. The phase is tested again after the
        // frame, so the frame in which the walk ends and the companion stands still is not counted
        // as one.
        if (m_vignette->m_phase == 0 && companion->m_ownerEntity->GetPosition().x == before) ++halted;
    }
    EXPECT_EQ(m_vignette->m_phase, 1);
    EXPECT_FLOAT_EQ(companion->m_ownerEntity->GetPosition().x, -4.32f);
    EXPECT_NEAR(halted, frames / 6, 12) << "one frame of the six halts it";
    // 21.6 units at 1.6 per second would take 13.5 s without a stop; the halted frames have to
    // come on top of that.
    EXPECT_GT(frames * kStep, (2.4f + 0.48f * 40.0f) / 1.6f) << "the halts make the walk longer than its speed says";
    EXPECT_TRUE(companion->m_anim->IsSequence("hurtIdle"));
}

TEST_F(CinemaEventTheEndTest, TheSignShowsOnTheRisenCameraAndOnlyALatePressLeaves) {
    // The camera leaves the controller far below: the scene must not be culled with it.
    m_env->m_culling = 1;
    RunToPhase(1);
    const qzVec3 start = m_camera->GetTarget();
    // The three phases in between last 4.75, 3.75 and 9 s, 17.5 s together. Each can end a little
    // late on a frame boundary, hence the four frames of tolerance.
    const int toSign = RunToPhase(4);
    EXPECT_NEAR(toSign * kStep, 4.75f + 3.75f + 9.0f, 4 * kStep);
    EXPECT_FLOAT_EQ(m_vignette->m_companion->m_anim->m_localOffset.z, 1.1f) << "snuggled down";
    // The dip of 0.8 is not made up for: the camera ends 88 above its lowest point, so 87.2 above
    // where it started.
    EXPECT_NEAR(m_camera->GetTarget().y, start.y - 0.8f + 88.0f, 0.01f);
    EXPECT_TRUE(m_vignette->m_theEnd->m_visible);
    EXPECT_FLOAT_EQ(m_vignette->m_theEnd->m_position.x, m_camera->GetTarget().x);
    EXPECT_FLOAT_EQ(m_vignette->m_theEnd->m_position.y, m_camera->GetTarget().y);

    // Held from before and pressed again early: nothing.
    Frame({kPadA});
    Frames(3 * 60);
    Frame({kPadStart});
    // A frame without buttons releases the pad, so that the later press counts as a new one. It
    // also gives a request from the early press time to show.
    Frame();
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    Frames(60);
    // The Start press came 182 frames into the phase and was dropped; this one comes 62 frames
    // later and is taken. The early press is not remembered either, or the state would have been
    // requested before this frame.
    Frame({kPadA});
    const Request request = Pending();
    EXPECT_EQ(request.state, GAMESTATE_MENU_SPLASH);
    EXPECT_EQ(request.outType, 16);
    EXPECT_FLOAT_EQ(request.outDuration, 2.0f);
    EXPECT_FLOAT_EQ(request.outHold, 1.0f);
    EXPECT_EQ(request.inType, 2);
}

TEST_F(CinemaEventTheEndTest, SparklesShowOnScreenOnlyInTheLastPhase) {
    RunToPhase(4);
    for (const qzAnimComponent* sparkle : m_vignette->m_sparkles) EXPECT_FALSE(sparkle->m_visible);
    bool shown[CinemaEventTheEnd::kSparkles] = {};
    for (int i = 0; i < 9 * 60; ++i) {
        Frame();
        for (int s = 0; s < CinemaEventTheEnd::kSparkles; ++s) {
            const qzAnimComponent* sparkle = m_vignette->m_sparkles[s];
            // A hidden sparkle's position is not checked; the bounds hold for what is drawn.
            if (!sparkle->m_visible) continue;
            shown[s] = true;
            // The camera has risen far from the origin by now, so limits of 15 by 10 about zero
            // can hold only for positions measured on the screen.
            EXPECT_LE(std::abs(sparkle->m_position.x), 15.0f);
            EXPECT_LE(std::abs(sparkle->m_position.y), 10.0f);
        }
    }
    for (bool s : shown) EXPECT_TRUE(s) << "each shows 3.5 to 8.5 s into the phase";
    for (const qzAnimComponent* sparkle : m_vignette->m_sparkles)
        EXPECT_EQ(sparkle->m_pass, qzRenderPass::Get(qzRenderPass::kPass_Screen)) << "screen coordinates, not the world's";
}

}  // namespace the_end_test
