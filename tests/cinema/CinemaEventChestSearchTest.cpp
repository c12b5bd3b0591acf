// The village-of-death flyby of the alchemist and the crowned hero: the reaper swoops onto the chest, searches
// it (the ground shaking with every frame of the blow), lifts it, strikes, summons and dives out of the picture.
#include "cinema/CinemaEventChestSearch.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "fixture/qzAlchemistVignetteLevels.h"
#include "objects/Chest.h"
#include "qzGameCamera.h"

namespace cinema_event_chest_search_test {

class CinemaEventChestSearchTest : public VignetteFixture {
protected:
    // The kit's stage: the reaper up and to the left of the level's chest.
    CinemaEventChestSearch* Build(bool withReaper = true) {
        fixture::VignetteStage stage = fixture::ChestSearchStage();
        if (!withReaper) RemoveNode(stage, "vorozer");
        BuildFlyby(PLAYERTYPE_KING, stage);
        m_chest = static_cast<Chest*>(m_env->FindEntityByName("chest"));
        return Vignette<CinemaEventChestSearch>();
    }
    // A frame with the camera's own update, which keeps its shakes.
    void Tick() {
        Frame();
        m_camera->Update(kStep);
    }
    void RunToPhase(CinemaEventChestSearch* scene, int32_t phase) {
        for (int i = 0; i < 60 * 30 && scene->m_phase < phase; ++i) Frame();
        ASSERT_EQ(scene->m_phase, phase);
    }
    Chest* m_chest = nullptr;
};

}  // namespace cinema_event_chest_search_test

using namespace cinema_event_chest_search_test;

TEST_F(CinemaEventChestSearchTest, SwoopSearchLiftStrikeSummonAndDive) {
    CinemaEventChestSearch* scene = Build();
    ASSERT_NE(scene, nullptr);
    Frame();
    EXPECT_EQ(m_chest->m_cullMode, 0);
    Frame();
    EXPECT_EQ(m_chest->GetState(), Chest::kStateOpened);
    const qzVec3 chestAt = m_chest->GetPosition();
    Run(6.9f);
    EXPECT_EQ(scene->m_phase, 0) << "the swoop waits 7 s";
    RunToPhase(scene, 2);
    qzEntity* reaper = scene->m_vorozer;
    const qzVec3 onChest = reaper->GetPosition();
    EXPECT_NEAR(onChest.x, chestAt.x, 1e-4f);
    EXPECT_NEAR(onChest.y, chestAt.y - 0.4f, 1e-4f);
    EXPECT_TRUE(IsOn(static_cast<NPC*>(reaper), "searchChest"));

    // The blow's frame shakes the camera in every game frame it is shown (a shake runs 0.2 s, and ties show the
    // oldest); the computed glide is never applied.
    int blowFrames = 0, sinceBlow = 0;
    while (scene->m_phase == 2) {
        Tick();
        if (scene->m_phase != 2) break;
        EXPECT_EQ(reaper->GetPosition().x, onChest.x);
        EXPECT_EQ(reaper->GetPosition().y, onChest.y);
        if (static_cast<NPC*>(reaper)->m_sprite->GetFrameIndex() == CinemaEventChestSearch::kShakeFrame) {
            ++blowFrames;
            sinceBlow = 0;
        } else {
            ++sinceBlow;
        }
        if (blowFrames == 0) {
            EXPECT_EQ(m_camera->GetStrongestShake(), nullptr);
        }
    }
    EXPECT_EQ(blowFrames, 6) << "a 0.1 s frame over 1/60 s game frames";
    EXPECT_EQ(scene->m_phase, 3);
    EXPECT_NEAR(reaper->GetPosition().x, onChest.x + 1.2f, 1e-3f) << "it backs off 1.2 to the right at once";
    EXPECT_NEAR(scene->m_to.x, onChest.x + 9.2f, 1e-3f);
    Tick();
    EXPECT_EQ(m_chest->GetState(), Chest::kStateLifted);

    // 0.2 s after the first blow frame its shake is over; the one of the last blow frame still runs.
    for (int i = sinceBlow + 2; i < 10; ++i) Tick();  // counting the frame that left the search and the one after
    EXPECT_NE(m_camera->GetStrongestShake(), nullptr);
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_EQ(m_camera->GetStrongestShake(), nullptr);

    RunToPhase(scene, CinemaEventChestSearch::kLastPhase);
    const qzVec3 liftedAt = m_chest->GetPosition();
    Run(1.5f);
    EXPECT_NEAR(reaper->GetPosition().x, liftedAt.x - 20.8f, 1e-3f);
    EXPECT_NEAR(reaper->GetPosition().y, liftedAt.y + 10.0f, 1e-3f);
    EXPECT_TRUE(IsOn(static_cast<NPC*>(reaper), "attackMove"));
}

TEST_F(CinemaEventChestSearchTest, WithoutTheReaperTheScriptWaits) {
    CinemaEventChestSearch* scene = Build(false);
    Run(10.0f);
    EXPECT_EQ(scene->m_phase, 0);
    EXPECT_NE(scene->m_chest, nullptr);
    EXPECT_EQ(m_chest->GetState(), Chest::kStateOpened);
}
