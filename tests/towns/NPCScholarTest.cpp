// The catapult scholar: which line he opens with by the catapult's story, and the repair behind a fade once it
// is paid for, ending in his built line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzTownGateBanks.h"
#include "media/DialogueManager.h"
#include "objects/CatapultWarp.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorScholarCatapult.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"

namespace scholar_test {

using Scholar = NPCBehaviorScholarCatapult;
// Puts the scholar into a given point of the catapult's story through the dialogue flags of the
// active save record, then steps the stage and checks what he says and does. Make builds him from
// a keyed spawn point, and the behavior found on that NPC exposes his fades, his catapult and
// whether he waits for the repair. SetUp has to write his bank and load his lines before he is
// built and speaks. The tests end lines by hand, since talks, the heroes' input and the mark on
// the spawn point move on after a line is over.
constexpr const char* kBank = "NPCs/scholar.anb";

class NPCScholarTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "talk"}, 0xFF808080u));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        std::vector<TestDialogueRow> rows;
        // Rows carry the DEF_ prefix while the behavior's keys do not, so a showing row is
        // compared with the prefix and an override key without it.
        for (const char* key : {Scholar::kBuiltLine, Scholar::kFailLine, Scholar::kFailAgainLine}) {
            rows.emplace_back(std::string("DEF_") + key);
        }
        LoadTestDialogue(*m_folder, rows);
        m_hero = AddHero(qzVec3(-2.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        // The dialogue manager is shared through Get, so a line left open would reach into the
        // next test.
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // The optional out pointer hands back the spawn point, whose object value the first test
    // reads.
    NPC* Make(qzSpawnPoint** pointOut = nullptr) {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", "ScholarCatapult"}});
        if (pointOut) *pointOut = point;
        auto* npc = new NPC(m_env.get(), point, qzVec3(3.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    player_test::TestPlayer* m_hero = nullptr;
};

TEST_F(NPCScholarTest, AFailedFlightsLineComesBeforeTheBuiltOneAndIsMarkedOnceHeard) {
    struct Case {
        uint32_t flags;
        const char* line;  // null: he waits for the repair
    };
    const uint32_t built = Scholar::kBuiltBit;
    // The built bit is set in the last three cases, yet a fail bit beats it: built alone gives the
    // built line, built with fail the fail line, and fail again on top the third line.
    for (const Case c : {Case{0, nullptr}, Case{built, Scholar::kBuiltLine}, Case{built | Scholar::kFailBit, Scholar::kFailLine},
                         Case{built | Scholar::kFailBit | Scholar::kFailAgainBit, Scholar::kFailAgainLine}}) {
        SCOPED_TRACE(c.flags);
        Slot().uDialogueFlags = c.flags;
        qzSpawnPoint* point = nullptr;
        NPC* npc = Make(&point);
        auto* scholar = npc->FindComponent<Scholar>();
        // EXPECT_STREQ takes two null pointers as equal, so the waiting case passes here too.
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), c.line);
        EXPECT_EQ(scholar->m_waitingForRepair, c.line == nullptr);
        const bool fail = c.flags & Scholar::kFailBit;
        // Without a line there is no talk to play, so he is removed before the next case builds
        // another scholar.
        if (!c.line) {
            npc->Kill();
            Step();
            continue;
        }
        npc->m_talk.m_startNow = 1;
        Step(2);
        ASSERT_TRUE(npc->m_talk.m_talking);
        EXPECT_EQ(point->m_objectValues[0], 0.0f);
        FinishTestDialogue();
        Step();
        // The value was still 0 while the line was up, so the change to 1 belongs to its end; the
        // built line alone leaves it at 0.
        EXPECT_EQ(point->m_objectValues[0], fail ? 1.0f : 0.0f) << "the town hears he has told of the failure";
        // The talk may hold more than one line, so lines are finished until the talk itself is
        // over.
        while (npc->m_talk.m_talking) {
            FinishTestDialogue();
            Step();
        }
        npc->Kill();
        Step();
    }
}

TEST_F(NPCScholarTest, ThePaidRepairFadesOutAndInThenTheBuiltLineFreesTheHeroes) {
    NPC* npc = Make();
    auto* scholar = npc->FindComponent<Scholar>();
    Step(3);
    EXPECT_TRUE(m_hero->InputOn());
    Slot().uDialogueFlags |= Scholar::kBuiltBit;  // the payment's keyword
    Step();
    EXPECT_FALSE(m_hero->InputOn());
    int frames = 0;
    while (ShowingDialogueRow().empty() && frames < 60 * 4) {
        Step();
        ++frames;
        // 40 frames are about 0.67 s, past the delay, and 100 frames about 1.67 s, when the second
        // fade must exist.
        if (frames == 40) {
            EXPECT_NE(scholar->m_fades[0], nullptr) << "fading out after the half second";
        }
        if (frames == 100) {
            EXPECT_NE(scholar->m_fades[1], nullptr) << "then in";
        }
    }
    // The wait is the delay plus one fade each way, with 0.1 s, or six frames, of slack.
    EXPECT_NEAR(frames / 60.0f, Scholar::kFadeDelay + 2.0f * Scholar::kFadeTime, 0.1f);
    EXPECT_EQ(ShowingDialogueRow(), std::string("DEF_") + Scholar::kBuiltLine);
    EXPECT_STREQ(npc->m_talk.GetOverrideKey(), Scholar::kBuiltLine);
    // The heroes stay held while the line shows and are freed on the step after it is finished.
    EXPECT_FALSE(m_hero->InputOn());
    FinishTestDialogue();
    Step();
    EXPECT_TRUE(m_hero->InputOn());
}

TEST_F(NPCScholarTest, ACatapultGoneBeforeTheRepairIsForgottenAndTheOneStandingThenIsMended) {
    WriteBank(fixture::kCatapultBank, fixture::CatapultRecipe());
    auto catapultAt = [&](float x) {
        auto* catapult = new CatapultWarp(m_env.get(), MakeKeyedPoint({{"SCHOLAR", "1"}}), qzVec3(x, 0.0f, 0.0f),
                                          qzVec3(1.0f, 1.0f, 1.0f));
        catapult->m_objectType = OBJECTTYPE_CATAPULT_WARP;
        qzEntity::AddChild(m_env->GetRootEntity(), catapult);
        return catapult;
    };
    NPC* npc = Make();
    CatapultWarp* first = catapultAt(12.0f);
    Step();
    ASSERT_EQ(npc->FindComponent<Scholar>()->Catapult(), first);
    CatapultWarp* second = catapultAt(16.0f);  // made while the first lives: never in the first's storage
    first->Kill();
    Step(2);
    EXPECT_EQ(npc->FindComponent<Scholar>()->Catapult(), second);
    // Must hold first, or the repaired mode checked at the end could have been there from the
    // start.
    ASSERT_TRUE(second->IsBroken());
    Slot().uDialogueFlags |= Scholar::kBuiltBit;
    for (int frames = 0; ShowingDialogueRow().empty() && frames < 60 * 4; ++frames) Step();
    EXPECT_EQ(second->m_scholarMode, CatapultWarp::kScholar_Repaired) << "the catapult standing at the fade is mended";
    FinishTestDialogue();
    Step();
}

}  // namespace scholar_test
