// The hedge maze's pupil: he panics only when a barrel that stood at his first update explodes, ends sad, and
// keeps his scene on his spot; after a catapult arrival he is sad from the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "media/DialogueManager.h"
#include "objects/ExplodingBarrel.h"
#include "objects/HeroStageFixture.h"
#include "save/SessionManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorHedgeScientist.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace hedge_pupil_test {

using Pupil = NPCBehaviorHedgeScientist;
constexpr const char* kBank = "NPCs/hedgePupil.anb";

// The pupil's state lives in two places: m_scene for as long as he exists, and m_objectValues[1]
// on his spawn point, which outlasts him. The tests therefore make the point themselves and hold
// on to it.
class NPCHedgePupilTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "surprised", "idleSad", "talk"}, 0xFF808080u));
        // The tests really blow a barrel up, so the banks for its explosion and particles are
        // needed beside the barrel's own.
        WriteBank(fixture::kExplodingBarrelBank, fixture::ExplodingBarrelRecipe());
        WriteBank(fixture::kMagmaParticlesBank, fixture::MagmaParticlesRecipe());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
        LoadTestDialogue(*m_folder, {std::string("DEF_talk"), std::string("DEF_") + Pupil::kPanicLine,
                                     std::string("DEF_") + Pupil::kFlownLine});
        m_hero = AddHero(qzVec3(-4.0f, 0.0f, 0.0f));
        // The arrival value belongs to the shared session; it is kept here and put back in
        // TearDown.
        m_savedArrival = SessionManager::Get()->m_arrivalValue;
    }
    void TearDown() override {
        SessionManager::Get()->m_arrivalValue = m_savedArrival;
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    NPC* Make(qzSpawnPoint* point) {
        auto* npc = new NPC(m_env.get(), point, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    qzSpawnPoint* Spot() { return MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", "HedgeScientist"}, {"dialog", "talk"}}); }
    // Whether a barrel counts for the pupil depends on when this is called: only those standing at
    // his first update are watched.
    ExplodingBarrel* Barrel(float x) {
        auto* barrel = new ExplodingBarrel(m_env.get(), MakeKeyedPoint({}), qzVec3(x, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), barrel);
        return barrel;
    }
    player_test::TestPlayer* m_hero = nullptr;
    int32_t m_savedArrival = 0;
};

// Three barrel events are told apart: a watched one burning, an unwatched one exploding and a
// watched one exploding. Only the last may start the panic.
TEST_F(NPCHedgePupilTest, OnlyAnExplosionOfABarrelStandingAtHisFirstUpdatePanicsHimAndHeEndsSad) {
    ExplodingBarrel* standing = Barrel(12.0f);
    qzSpawnPoint* spot = Spot();
    NPC* npc = Make(spot);
    auto* pupil = npc->FindComponent<Pupil>();
    ASSERT_NE(pupil, nullptr);
    // This step is his first update, so the barrel at x 12 is taken in and the one made below is
    // not.
    Step();
    ExplodingBarrel* late = Barrel(80.0f);
    late->m_stateMachine.RequestState(ExplodingBarrel::kState_Exploding);
    standing->m_stateMachine.RequestState(ExplodingBarrel::kState_Burning);
    Step(10);
    // Still 1 after ten frames: he does not look for barrels again.
    EXPECT_EQ(pupil->m_barrelCount, 1);
    EXPECT_EQ(pupil->m_scene, Pupil::kScene_Calm) << "a burning barrel, and one that came later";
    EXPECT_TRUE(npc->m_sprite->IsSequence("idle"));
    standing->m_stateMachine.RequestState(ExplodingBarrel::kState_Exploding);
    Step(2);
    ASSERT_EQ(pupil->m_scene, Pupil::kScene_Panic);
    EXPECT_TRUE(npc->m_sprite->IsSequence("surprised"));
    EXPECT_EQ(spot->m_objectValues[1], 1.0f);
    EXPECT_STREQ(npc->m_talk.GetOverrideKey(), Pupil::kPanicLine);
    // Runs the whole panic, kPanicEnd in seconds at 60 frames each, plus five frames to spare.
    Step(int(Pupil::kPanicEnd * 60.0f) + 5);
    // The spot is marked sad as soon as the panic is over, while m_scene stays at panic until he
    // is talked to. A pupil made anew from this spot would start out sad.
    EXPECT_EQ(spot->m_objectValues[1], 2.0f);
    EXPECT_TRUE(npc->IsFacingLeft());
    EXPECT_EQ(pupil->m_scene, Pupil::kScene_Panic) << "sad once he is talked to";
    npc->m_talk.m_startNow = 1;
    Step(2);
    EXPECT_EQ(pupil->m_scene, Pupil::kScene_Sad);
    Step();
    EXPECT_TRUE(npc->m_sprite->IsSequence("idleSad"));
    FinishTestDialogue();
    Step(2);
}

// Shows what is read when he is made: a mark on the spot brings back the sad scene with the panic
// line, and without a mark the arrival value decides between flown and calm.
TEST_F(NPCHedgePupilTest, HisSpotKeepsHisSceneAndACatapultArrivalFindsHimSad) {
    struct Case {
        float mark;
        int32_t arrival;
        int32_t scene;
        const char* line;
    };
    // Mark 2 gives sad; no mark but arrival 5 gives flown; neither gives calm, with no override
    // line, so the point's own talk is used.
    for (const Case c : {Case{2.0f, 0, Pupil::kScene_Sad, Pupil::kPanicLine}, Case{0.0f, 5, Pupil::kScene_Flown, Pupil::kFlownLine},
                         Case{0.0f, 0, Pupil::kScene_Calm, nullptr}}) {
        SCOPED_TRACE(c.scene);
        SessionManager::Get()->m_arrivalValue = c.arrival;
        qzSpawnPoint* spot = Spot();
        // Written before Make, as a previous pupil on the same spot would have left it.
        spot->m_objectValues[1] = c.mark;
        NPC* npc = Make(spot);
        Step(2);
        EXPECT_EQ(npc->FindComponent<Pupil>()->m_scene, c.scene);
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), c.line);
        // The scene chosen is written back, so the flown case turns a mark of 0 into its own scene
        // number.
        EXPECT_EQ(spot->m_objectValues[1], float(c.scene));
        npc->Kill();
        Step();
    }
}

}  // namespace hedge_pupil_test
