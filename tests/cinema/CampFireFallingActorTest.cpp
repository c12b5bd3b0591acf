/*
 * Tests the figure that drops through the camp fire's scene, on a small stage with one flat
 * ground. A test requests a state, steps frames and reads back the height, visibility, sprite
 * offset or sounds. The state decides the motion: the falls run at fixed speeds, flying away
 * accelerates, and rest hides the figure and puts its offset back. A request is followed by a step
 * before anything is read, because the step is what carries out the change.
 */
#include "cinema/CampFireFallingActor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixture/qzCampFireBanks.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "SceneFixture.h"

namespace campfire_falling_actor_test {

class CampFireFallingActorTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The banks are written before the figure is made, so its files are in place by then.
        for (const auto& [path, recipe] : fixture::CampFireBanks()) WriteBank(path.c_str(), recipe);
        fixture::LevelDesc level;
        fixture::LevelLayerDesc ground;
        ground.name = "collision_hard1";
        ground.category = 0x1;
        ground.flags = 0x2;
        ground.rects = {{-800, 0, 1600, 100, 0, 0}};  // top at y 0
        level.layers = {ground};
        BuildStage(level);
        m_actor = new CampFireFallingActor(m_env.get(), qzVec3(0.0f, 20.0f, 0.0f));
        // The figure hangs in the entity tree; m_actor is a plain pointer to it for the tests.
        qzEntity::AddChild(m_env->GetRootEntity(), m_actor);
        Step();
    }
    // Requests the state and runs one frame (its entry and first update).
    void Enter(int32_t state) {
        m_actor->RequestState(state);
        Step();
    }
    float Y() const { return m_actor->GetPosition().y; }

    CampFireFallingActor* m_actor = nullptr;
};

TEST_F(CampFireFallingActorTest, StartsHiddenAtRest) {
    EXPECT_EQ(m_actor->GetState(), CampFireFallingActor::kState_Rest);
    EXPECT_FALSE(m_actor->IsShown());
    const float y = Y();
    Step(30);
    EXPECT_FLOAT_EQ(Y(), y);
}

TEST_F(CampFireFallingActorTest, EachStateSetsItsVerticalMotion) {
    struct Row {
        int32_t state;
        bool shown;
        float speed;  // units per second after entry
    };
    const Row rows[] = {{CampFireFallingActor::kState_Fall, true, -40.0f},
                        {CampFireFallingActor::kState_Return, true, -30.0f},
                        {CampFireFallingActor::kState_Descend, false, -10.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // Passing through rest gives each row a fresh entry into its state, whatever the row
        // before left behind.
        Enter(CampFireFallingActor::kState_Rest);
        m_actor->SetPosition(qzVec3(0.0f, 20.0f, 0.0f));
        // The entity and its physics body each take a position, so both are moved to start the row
        // in agreement.
        m_actor->m_physics->SetPosition(qzVec3(0.0f, 20.0f, 0.0f));
        Enter(row.state);
        EXPECT_EQ(m_actor->IsShown(), row.shown);
        const float y0 = Y();
        // Six frames are a tenth of a second: a speed of -40 gives -4 units here and -8 after the
        // next six. Under gravity the second stretch would be longer than the first.
        Step(6);
        // Constant speed: no gravity acts on the figure.
        EXPECT_NEAR(Y() - y0, row.speed * 0.1f, 1e-3f);
        Step(6);
        EXPECT_NEAR(Y() - y0, row.speed * 0.2f, 1e-3f);
    }
}

TEST_F(CampFireFallingActorTest, FlyingAwayAcceleratesUpAndRestsAfterTwoSeconds) {
    Enter(CampFireFallingActor::kState_Fall);
    Enter(CampFireFallingActor::kState_Landed);
    const float y0 = Y();
    Step(5);
    EXPECT_NEAR(Y(), y0, 1e-4f);
    Enter(CampFireFallingActor::kState_FlyAway);
    const float y1 = Y();
    // With the frame inside Enter this makes 60 frames, one second of flight.
    Step(59);
    EXPECT_GT(Y(), y1 + 15.0f);  // about 40 / 2 x 1^2 = 20 units after a second
    EXPECT_EQ(m_actor->GetState(), CampFireFallingActor::kState_FlyAway);
    // Brings the flight to 121 frames, just past the two seconds after which it rests.
    Step(61);
    EXPECT_EQ(m_actor->GetState(), CampFireFallingActor::kState_Rest);
    EXPECT_FALSE(m_actor->IsShown());
}

TEST_F(CampFireFallingActorTest, JitterStaysWithinItsReach) {
    Enter(CampFireFallingActor::kState_Fall);
    const qzVec3 base = m_actor->m_baseOffset;
    float widest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        Step();
        const qzVec3 offset = m_actor->m_anim->m_localOffset;
        // Keeps the largest distance from the base on either axis over the whole run.
        widest = std::max({widest, std::fabs(offset.x - base.x), std::fabs(offset.y - base.y)});
        ASSERT_FLOAT_EQ(offset.z, base.z);
    }
    EXPECT_LE(widest, 0.036f + 1e-6f);
    // The lower bound proves that there is jitter at all; a motionless offset would pass the upper
    // one.
    EXPECT_GT(widest, 0.02f);
    // At rest the offset goes back to its base.
    Enter(CampFireFallingActor::kState_Rest);
    EXPECT_FLOAT_EQ(m_actor->m_anim->m_localOffset.x, base.x);
    EXPECT_FLOAT_EQ(m_actor->m_anim->m_localOffset.y, base.y);
}

TEST_F(CampFireFallingActorTest, CaughtPlaysTheCatchSoundMissedIsSilentBothHideOnTheSecondFrame) {
    for (int32_t state : {CampFireFallingActor::kState_Caught, CampFireFallingActor::kState_Missed}) {
        SCOPED_TRACE(state);
        // Plays add up over both passes of the loop, so each pass compares with its own start.
        const int before = Plays(CampFireFallingActor::kCatchSound);
        Enter(CampFireFallingActor::kState_Return);
        Enter(state);
        EXPECT_TRUE(m_actor->IsShown());
        Step();
        EXPECT_FALSE(m_actor->IsShown());
        // Ten more frames would reveal a sound that plays again.
        Step(10);
        EXPECT_EQ(Plays(CampFireFallingActor::kCatchSound) - before,
                  state == CampFireFallingActor::kState_Caught ? 1 : 0);
    }
}

TEST_F(CampFireFallingActorTest, DescentLandsOnTheGroundAndHitsAreIgnored) {
    Enter(CampFireFallingActor::kState_Descend);
    EXPECT_FALSE(m_actor->IsGrounded());
    // From a height of 20 down to 0.8 at 10 units a second takes about 115 frames; the limit of
    // 300 ends the loop if the ground is missed.
    for (int i = 0; i < 300 && !m_actor->IsGrounded(); ++i) Step();
    EXPECT_TRUE(m_actor->IsGrounded());
    EXPECT_NEAR(Y(), 0.8f, 0.02f);  // the body's centre, half its 1.6 height above the ground
    HitInfo hit;
    hit.desc.damage = 10.0f;
    hit.desc.attackKind = 1;
    EXPECT_EQ(m_actor->GetHitResponse(hit), 0u);
}

}  // namespace campfire_falling_actor_test
