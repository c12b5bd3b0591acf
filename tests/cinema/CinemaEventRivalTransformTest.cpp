// The reaper's dream on the scene fixture: the rival's run in to the spawn point and his line, the reaper's rise
// with its frame sounds, the flight, the transformation and the lightning held calm at the end.
#include <gtest/gtest.h>

#include "cinema/CinemaEventRivalTransform.h"
#include "cinema/EndingVignetteFixture.h"
#include "objects/LightningArea.h"
#include "objects/PathMotionComponent.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"

namespace rival_transform_test {
// Drives a scripted dream through its numbered phases and checks what each leaves behind:
// positions, sequences, sounds and the paused or finished camera path. The set-up writes small
// banks, a line of dialogue, the reaper and a large lightning area, then keeps the camera
// controller and the vignette. Each test runs forward to the phase it needs and measures from
// there. The scene ends on a second bank, which replaces the reaper's first one.
constexpr const char* kBank = "test/reaper.anb";
constexpr const char* kEndingBank = "enemies/vorozerOstrelEndingSPQ.anb";

class CinemaEventRivalTransformTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        WriteEndingBanks();
        LoadPalettes();
        fixture::AnbRecipe bank =
            fixture::StillsBank({"idle", "idleNoCloak", "flyIntro", "fly", "transformIntro", "trransform"});
        // Given 10 on its own, unlike the other stills, because the test of the rise counts the
        // updates that its frames stay on show.
        bank.sequences.push_back(fixture::StillAnbSequence("locketSitOutroBlue", 10));
        WriteBank(kBank, bank);
        WriteBank(kEndingBank, fixture::StillsBank({"idle", "summonOpen", "summonClosed", "summonOutro"}));
        LoadDialogue({"DEF_Ending_BQ_01"});
        fixture::LevelNodeDesc reaper =
            Node(OBJECTTYPE_NPC, 40.0f, -20.0f, {{NPC::kNameProperty, "reaper"}}, tqEnv::kSpawnMode_Removed);
        reaper.name = "vorozer";
        fixture::LevelNodeDesc area = Node(OBJECTTYPE_LIGHTNING_AREA, 0.0f, -50.0f, {}, 3);
        area.scaleX = area.scaleY = 200.0f;
        m_controller = BuildVignetteScene(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, PLAYERTYPE_VOROZER, {reaper, area},
                                          {{"PATH", "pan"}, {"TIME", "600"}, {"STOPTIME", "1"}});
        SpawnCharacters(kBank);
        m_vignette = FindVignette<CinemaEventRivalTransform>(m_controller);
        // Stops a test before its body when the vignette was not made, as the helpers below use
        // the pointer unchecked.
        ASSERT_NE(m_vignette, nullptr);
    }
    qzVec3 RivalAt() const { return m_vignette->m_rival->m_ownerEntity->GetPosition(); }
    // The cast is unchecked and relies on the reaper being an NPC, as the set-up places him.
    qzAnimComponent* Sprite() const { return static_cast<NPC*>(m_vignette->m_vorozer)->m_sprite; }
    // Steps until the phase is reached or the limit is spent, and skips dialogue so that a line
    // cannot hold the scene up. It runs no frame if the phase is already current, and returns
    // false if the phase does not come in time, so callers ask for phases in rising order.
    bool RunToPhase(int32_t phase, int limit) {
        for (int i = 0; i < limit && m_vignette->m_phase != phase; ++i) {
            Frame();
            if (Talking()) DialogueManager::Get().SkipToEnd();
        }
        return m_vignette->m_phase == phase;
    }

    CameraController* m_controller = nullptr;
    CinemaEventRivalTransform* m_vignette = nullptr;
};

TEST_F(CinemaEventRivalTransformTest, TheRivalRunsInFromFarLeftStopsExactlyAtTheSpawnAndHoldsThePanOnArrival) {
    // Read before any frame has run, so this is where the scene itself placed him.
    EXPECT_FLOAT_EQ(RivalAt().x, -22.4f);
    ASSERT_TRUE(RunToPhase(1, 60 * 4)) << "he sets off after 3 s";
    // Arrival is tested before the pan, so the frame in which he arrives is free to pause it.
    for (int frames = 0; frames < 600 && !m_vignette->m_rival->HasArrived(); ++frames) {
        EXPECT_FALSE(m_controller->m_pPathMotion->m_paused) << "the pan runs until the rival is there";
        Frame();
    }
    // Exact on purpose: he must land on the spawn point and neither overshoot nor stop just short.
    EXPECT_EQ(RivalAt().x, 0.0f);
    EXPECT_EQ(RivalAt().y, 0.0f);
    ASSERT_TRUE(RunToPhase(3, 300));
    EXPECT_TRUE(m_controller->m_pPathMotion->m_paused);
    EXPECT_TRUE(m_vignette->m_rival->m_anim->IsSequence("idleCrossed"));
    ASSERT_TRUE(RunToPhase(4, 10));
    EXPECT_EQ(m_vignette->m_rival->m_speed, 8.0f);
    // He stands at x 0, so 16 units to the left gives -16.
    EXPECT_FLOAT_EQ(m_vignette->m_rival->m_target.x, -16.0f) << "runs off 16 units left";
}

TEST_F(CinemaEventRivalTransformTest, TheRisesFrameSoundsRepeatInEveryUpdateThatShowsTheirFrame) {
    ASSERT_TRUE(RunToPhase(5, 60 * 12));
    // Reaching the next phase means the whole rise has been shown, so the counts below are
    // complete.
    ASSERT_TRUE(RunToPhase(6, 60 * 3));
    // Each frame of the rise shows for 0.1 s: six updates.
    EXPECT_NEAR(m_sounds->Count(415), 6, 1);
    EXPECT_NEAR(m_sounds->Count(701), 6, 1);
    EXPECT_NEAR(m_sounds->Count(327), 6, 1);
    EXPECT_TRUE(Sprite()->IsSequence("flyIntro"));
}

TEST_F(CinemaEventRivalTransformTest, TheFlightGoesRightAndUpInTwoSecondsThenTheReaperTransforms) {
    ASSERT_TRUE(RunToPhase(6, 60 * 15));
    const qzVec3 from = m_vignette->m_vorozer->GetPosition();
    int flying = 0;
    bool sawTransform = false;
    for (int i = 0; i < 60 * 5 && m_vignette->m_phase == 6; ++i) {
        Frame();
        // Counts the flight proper and leaves out the "flyIntro" frames that share this phase.
        if (Sprite()->IsSequence("fly")) ++flying;
    }
    EXPECT_NEAR(flying * kStep, 2.0f, 2 * kStep);
    const qzVec3 to = m_vignette->m_vorozer->GetPosition();
    // The offsets are measured from where the phase began, so the intro must not move him by
    // itself.
    EXPECT_FLOAT_EQ(to.x, from.x + 4.8f);
    EXPECT_FLOAT_EQ(to.y, from.y + 3.2f);
    for (int i = 0; i < 60 * 5 && m_vignette->m_phase == 7; ++i) {
        Frame();
        // Remembered once seen, because the bank has been swapped by the time the loop ends.
        sawTransform = sawTransform || Sprite()->IsSequence("trransform");
    }
    EXPECT_TRUE(sawTransform) << "the sequence as the bank spells it";
    EXPECT_EQ(m_vignette->m_phase, 8);
    EXPECT_TRUE(Sprite()->IsAnb(kEndingBank));
}

TEST_F(CinemaEventRivalTransformTest, TheSummonEndsTheSceneAndTheLightningIsHeldWaitingEveryFrame) {
    ASSERT_TRUE(RunToPhase(8, 60 * 25));
    // The same sound may have played earlier in the scene, so the summon is checked as one more
    // than before.
    const int storms = m_sounds->Count(410);
    ASSERT_TRUE(RunToPhase(9, 60 * 4));
    EXPECT_EQ(m_sounds->Count(410), storms + 1);
    std::vector<LightningArea*> areas = Objects<LightningArea>(OBJECTTYPE_LIGHTNING_AREA);
    ASSERT_EQ(areas.size(), 1u);
    for (int i = 0; i < 60; ++i) {
        Frame();
        EXPECT_EQ(areas[0]->GetState(), LightningArea::kLightningDark);
        // Being dark is not enough, as an area left alone would build up state time; under two
        // steps in each of 60 frames shows that it is put back over and over.
        EXPECT_LT(areas[0]->m_stateMachine.GetStateTime(), 2 * kStep) << "the waiting state restarts each frame";
    }
    EXPECT_TRUE(m_controller->m_pathDone);
}

}  // namespace rival_transform_test
