// The alchemy-lab flyby of the alchemist and the crowned hero: the catapult's two show fires, the passengers
// flung by the script, the second passenger's jump into the basket, and Percy's walk to the arcanist.
#include "cinema/CinemaEventCatapult.h"

#include <gtest/gtest.h>

#include <vector>

#include "cinema/VignetteFixture.h"
#include "combat/AnimEffect.h"
#include "fixture/qzAlchemistVignetteLevels.h"
#include "objects/CatapultWarp.h"
#include "qzSpawnPoint.h"

namespace cinema_event_catapult_test {

// Runs the catapult flyby and compares what the script does with the clock. Build makes the stage,
// keeps the catapult and returns the vignette; the other figures are looked up by name when
// needed. The launch script and Percy's walk keep separate phase counters, m_phase and
// m_percyPhase, so the tests follow them independently. The first two tests go through the launch
// phases, in which passenger one is flung in phase 2, passenger two jumps in phase 3 and is flung
// in phase 5, and the third follows Percy by time alone.
class CinemaEventCatapultTest : public VignetteFixture {
protected:
    // The kit's stage: the first passenger stands on the basket, 3 above the second.
    CinemaEventCatapult* Build() {
        BuildFlyby(PLAYERTYPE_KING, fixture::CatapultStage());
        // Looked up only after BuildFlyby, which creates the entities. The static_cast checks
        // nothing, so the name must belong to a CatapultWarp.
        m_catapult = static_cast<CatapultWarp*>(Named("catapult"));
        return Vignette<CinemaEventCatapult>();
    }
    qzEntity* Named(const char* name) const { return m_env->FindEntityByName(name); }
    CatapultWarp* m_catapult = nullptr;
};

}  // namespace cinema_event_catapult_test

using namespace cinema_event_catapult_test;

TEST_F(CinemaEventCatapultTest, TheCatapultFiresTwiceAndTheScriptFlingsBothPassengers) {
    CinemaEventCatapult* scene = Build();
    ASSERT_NE(scene, nullptr);
    std::vector<float> fires;
    bool fired = false;
    float clock = 0.0f;
    qzEntity* first = Named("launch_1");
    // 22 seconds leave room for both fires, due near 13 s and 16.6 s, and for the catapult to go
    // back to idle.
    for (int frame = 0; frame < 60 * 22; ++frame) {
        // State from before the frame: a fire is counted when the flag goes from clear to set, not
        // for as long as it stays set.
        const bool wasSet = m_catapult->m_showLaunch;
        const int32_t phase = scene->m_phase;
        const qzVec3 before = first->GetPosition();
        qzEntity* second = Named("launch_2");
        const qzVec3 secondBefore = second->GetPosition();
        Frame();
        clock += kStep;
        if (!wasSet && m_catapult->m_showLaunch) fires.push_back(clock);
        // Latched, because the firing state has long passed when it is checked after the loop.
        fired = fired || m_catapult->GetState() == CatapultWarp::kState_Firing;
        // The phase must be the same before and after the frame, which leaves out the frames that
        // enter or leave the flight. In between, each frame adds 100 / 60, about 1.67, on both
        // axes.
        if (phase == 2 && scene->m_phase == 2) {
            EXPECT_NEAR(first->GetPosition().x - before.x, 100.0f * kStep, 1e-3f);
            EXPECT_NEAR(first->GetPosition().y - before.y, 100.0f * kStep, 1e-3f);
        }
        if (phase == 5 && scene->m_phase == 5) {
            EXPECT_NEAR(second->GetPosition().x - secondBefore.x, 100.0f * kStep, 1e-3f);
            EXPECT_NEAR(second->GetPosition().y - secondBefore.y, 100.0f * kStep, 1e-3f);
        }
    }
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_NEAR(fires[0], 13.0f, 2.0f * kStep);
    EXPECT_NEAR(fires[1], 13.0f + 3.5666667f, 4.0f * kStep) << "three phases, each ending a frame late at most";
    EXPECT_TRUE(fired);
    EXPECT_EQ(scene->m_phase, CinemaEventCatapult::kLastLaunchPhase);
    EXPECT_EQ(m_catapult->GetState(), CatapultWarp::kState_Idle) << "retracted after its show";
}

TEST_F(CinemaEventCatapultTest, TheSecondPassengerLandsOnlyAfterRisingAboveTheBasket) {
    CinemaEventCatapult* scene = Build();
    qzEntity* jumper = Named("launch_2");
    // The spawn height is used because passenger one has been flung off the basket by the time the
    // jump begins in phase 3.
    const float landing = Named("launch_1")->m_spawnPoint->GetSpawnPosition().y;
    ASSERT_GT(landing, jumper->GetPosition().y) << "it starts below the landing height";
    while (scene->m_phase < 3) Frame();
    bool wasAbove = false, landed = false;
    while (scene->m_phase == 3) {
        Frame();
        const float y = jumper->GetPosition().y;
        // The jumper starts below the landing height, so being at or under it must not count as
        // landing until he has once been above it. Otherwise the jump would end in its first
        // frame.
        if (!wasAbove && y <= landing && scene->m_phase == 3) {
            EXPECT_NE(scene->m_velocity.y, 0.0f) << "still rising: no landing yet";
            EXPECT_FALSE(scene->m_passedTop);
        }
        wasAbove = wasAbove || y > landing;
        // Zero vertical speed after having been above the height marks the landing; from then on
        // he must stand exactly on it.
        if (wasAbove && !landed && scene->m_velocity.y == 0.0f && scene->m_phase == 3) {
            landed = true;
            EXPECT_EQ(y, landing);
            EXPECT_TRUE(IsOn(static_cast<NPC*>(jumper), "idle"));
        }
    }
    EXPECT_TRUE(wasAbove);
    EXPECT_TRUE(landed);
}

TEST_F(CinemaEventCatapultTest, PercyWalksUpAndAHeartRisesThenGoes) {
    CinemaEventCatapult* scene = Build();
    qzEntity* percy = Named("percy");
    const float startX = percy->GetPosition().x;
    Run(14.5f);
    EXPECT_EQ(percy->GetPosition().x, startX);
    Run(0.5f);
    EXPECT_EQ(scene->m_percyPhase, 2);
    // Of the 15 s run so far, the last 0.4 s were spent walking: 8 * 0.4 = 3.2 units, give or take
    // one frame's walk.
    EXPECT_NEAR(percy->GetPosition().x, startX + 8.0f * 0.4f, 8.0f * kStep + 1e-3f) << "0.4 s at 8 units a second";
    Run(0.9f);
    ASSERT_EQ(scene->m_percyPhase, CinemaEventCatapult::kLastPercyPhase);
    EXPECT_TRUE(IsOn(static_cast<NPC*>(Named("arcanist")), "conversationIdle"));
    // The handle's Get returns null once the effect is gone, so the raw pointer may be used only
    // until the last Run below.
    auto* hearts = static_cast<AnimEffect*>(scene->m_hearts.Get());
    ASSERT_NE(hearts, nullptr);
    const qzVec3 mid = qzVec3Lerp(Named("arcanist")->GetPosition(), percy->GetPosition(), 0.5f);
    EXPECT_NEAR(hearts->GetPosition().x, mid.x + 0.25f, 1e-3f);
    // More than 4 above the midpoint between the two, as the effect is already rising.
    EXPECT_GT(hearts->GetPosition().y, mid.y + 4.0f);
    EXPECT_FALSE(hearts->m_blink);
    Run(1.0f);
    // It blinks one second later and is gone after another, both from the handle and from the
    // stage.
    EXPECT_TRUE(hearts->m_blink);
    Run(1.0f);
    EXPECT_EQ(scene->m_hearts.Get(), nullptr);
    EXPECT_TRUE(Made<AnimEffect>().empty());
}
