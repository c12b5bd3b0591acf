// The tip-jar keepers: the jar filling a step per tipping talk, its burst into shadow kids that form the keeper,
// the hurried filling, the patrons' achievement and the formed keeper's relic upgrade shop.
#include "towns/NPCBehaviorRelicUpgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/BlastFixture.h"
#include "enemies/ShadowKid.h"
#include "fixture/qzTowerHubBanks.h"
#include "hud/RelicUpgradeShop.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace relic_upgrade_test {
// Drives the tip-jar keeper through its states by setting bits in the saved uDonation word and
// starting and ending talks by hand. A tip counts when the talk ends: the jar fills, then either
// speaks and waits for more or, on the third tip, bursts, gathers shadow kids and forms the
// keeper. FramesUntil steps the stage up to a wanted state and gives the number of frames, which
// the timing test compares. The curio keeper uses bits 0 to 2 and the armourer bits 4 to 6, so one
// save word holds both jars.
constexpr const char* kBank = "npcs/tipJar.anb";
// Used both in the written input map and in HoldStart, so the two cannot drift apart.
constexpr uint32_t kStartButton = 9;
constexpr int kBurstFrames = 13;  // 1.3 s

class NPCBehaviorRelicUpgradeTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The old watch is destroyed before the new one is built. A plain assignment from
        // make_unique would construct the second while the first still existed.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(128);
        fixture::AnbRecipe bank = fixture::StillsBank({"tipJar0", "tipJar1", "tipJar2", "tipJar3", "formIntro", "idle",
                                                       "idle2", "idleFall", "talk"},
                                                      0xFF808080u, 2);
        // Thirteen frames lasting 1.3 s give 0.1 s a frame, or 78 steps at 60 a second, the figure
        // the timing test expects for a burst at normal speed.
        bank.sequences.push_back(fixture::StillAnbSequence("tipJarBurst", kBurstFrames));
        bank.sequences.push_back(fixture::StillAnbSequence("form", 5));
        bank.sequences.push_back(fixture::StillAnbSequence("unform", 5));
        WriteBank(kBank, bank);
        WriteBank(fixture::kShadowKidBank, fixture::ShadowKidRecipe());
        WriteEffectBanks(*m_folder);
        // Player 0's pad: start on its own button.
        m_folder->Write("controls_default.imb", fixture::WriteInputMap({{"start", {{{fixture::kPad, kStartButton}}}}}));
        // The input map is written before this, so that the new qzInput can find it, and the old
        // one goes before its successor is made.
        m_input.reset();
        m_input = std::make_unique<qzInput>();
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
    }
    void TearDown() override {
        // Switches the players' input back on for the next test, as a keeper or its shop may have
        // been cut short while holding it.
        PlayerUtil::SetAllPlayersInputEnabled(true);
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

    // Steps once before returning, so the behavior has had its first update and the state can be
    // checked straight away.
    NPC* Keeper(const char* behavior, std::vector<std::pair<const char*, const char*>> keys = {}) {
        keys.push_back({NPC::kAnimProperty, kBank});
        keys.push_back({"behavior", behavior});
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        Step();
        return npc;
    }
    // Matches the exact type id and returns null if there is none, which is why the tests assert
    // the result before using it. Both keepers, curio and armourer, are found as this one class.
    static NPCBehaviorRelicUpgrade* Behavior(NPC* npc) {
        NPCBehaviorRelicUpgrade* found = nullptr;
        npc->GetComponents().ForEach([&](qzComponent* c) {
            if (c->GetTypeId() == NPCBehaviorRelicUpgrade::StaticTypeId()) found = static_cast<NPCBehaviorRelicUpgrade*>(c);
        });
        return found;
    }
    // A talk in which the dialogue's tip keywords set these bits of uDonation.
    void Talk(NPC* npc, uint32_t tips) {
        // One step with the talk on and one with it off give the keeper the end of a talk to react
        // to. The tips are OR-ed in, so earlier ones stay, and 0 makes a talk without a tip.
        npc->m_talk.m_talking = true;
        Slot().uDonation |= tips;
        Step();
        npc->m_talk.m_talking = false;
        Step();
    }
    // Frames until the keeper's state is `state`, -1 past the limit.
    int FramesUntil(NPCBehaviorRelicUpgrade* keeper, int32_t state, int limit = 600) {
        // The state is tested before each step, so a keeper already there gives 0. Callers use
        // ASSERT_GE with 0 to tell arrival from a timeout.
        for (int frame = 0; frame < limit; ++frame) {
            if (keeper->GetState() == state) return frame;
            Step();
        }
        return -1;
    }
    void HoldStart(bool down) {
        // Writes the raw button value and updates the controller at once, so the change is in
        // place before the next Step.
        m_input->GetDevice()->m_buttonValues[0][kStartButton] = down ? 1.0f : 0.0f;
        m_input->GetController(0)->Update(kStep);
    }
};

TEST_F(NPCBehaviorRelicUpgradeTest, ThreeTippingTalksFillTheJarAStepEachAndTheThirdBurstsItIntoTheKeeper) {
    NPC* npc = Keeper("relicUpgrade");
    NPCBehaviorRelicUpgrade* jar = Behavior(npc);
    ASSERT_NE(jar, nullptr);
    EXPECT_TRUE(npc->m_sprite->IsSequence("tipJar0"));
    EXPECT_STREQ(npc->m_talk.GetOverrideKey(), "curioUpgrade_jar_01");
    for (uint32_t tip = 1; tip <= 2; ++tip) {
        SCOPED_TRACE(tip);
        // Talk 1 sets bit 0x1 and talk 2 sets 0x2; the 4 given after the loop completes 0x7, a
        // full jar.
        Talk(npc, 1u << (tip - 1));
        EXPECT_EQ(jar->GetState(), NPCBehaviorRelicUpgrade::kState_Filling);
        ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_JarTalk), 0);
        EXPECT_TRUE(npc->m_sprite->IsSequence(("tipJar" + std::to_string(tip)).c_str()));
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), tip == 1 ? "curioUpgrade_jar_03" : "curioUpgrade_jar_04");
        // A talk without a tip reads the jar's line of thanks and takes it from kState_JarTalk
        // back to kState_Jar, ready for the next tip.
        Talk(npc, 0);
        EXPECT_EQ(jar->GetState(), NPCBehaviorRelicUpgrade::kState_Jar);
    }
    Talk(npc, 4u);
    ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Burst), 0);
    // Taken on the frame the burst begins, before any of the gathering kids exist, so the three
    // are the burst's own.
    const std::vector<ShadowKid*> burst = Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID);
    ASSERT_EQ(burst.size(), 3u);
    // Made facing x -1 the first faces right and flies right; the others face left and fly left.
    EXPECT_TRUE(burst[0]->IsFacingRight());
    EXPECT_GT(burst[0]->GetBody()->GetVelocity().x, 0.0f);
    for (size_t i = 1; i < burst.size(); ++i) EXPECT_LT(burst[i]->GetBody()->GetVelocity().x, 0.0f) << i;
    ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Gathering), 0);
    int streamed = 0;
    std::vector<const qzEntity*> seen;
    for (int frame = 0; frame < 120 && jar->GetState() == NPCBehaviorRelicUpgrade::kState_Gathering; ++frame) {
        Step();
        for (ShadowKid* kid : Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID)) {
            // Kids without a target are passed over, and a kid already noted is not counted again,
            // so each is checked on the first frame it is seen with a target.
            if (!kid->HasTarget() || std::find(seen.begin(), seen.end(), kid) != seen.end()) continue;
            seen.push_back(kid);
            ++streamed;
            // Each faces the keeper it is thrown at.
            EXPECT_EQ(kid->IsFacingLeft(), kid->m_target.x < kid->GetPosition().x);
            EXPECT_FLOAT_EQ(kid->m_speedScale, NPCBehaviorRelicUpgrade::kKidSpeed);
        }
    }
    // More than the burst's three must come in, so the gathering has to make kids of its own.
    EXPECT_GT(streamed, 3);
    ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Formed), 0);
    EXPECT_TRUE(npc->m_talk.m_talking) << "the keeper speaks at once";
    EXPECT_STREQ(npc->m_talk.GetOverrideKey(), "curioUpgrade_intro_01");
    EXPECT_EQ(npc->m_talk.m_shopOnTalk, 1);
}

TEST_F(NPCBehaviorRelicUpgradeTest, TwoTipsInOneTalkRaiseTheLevelOnceWhenTheTalkEnds) {
    NPC* npc = Keeper("armorerForm");
    NPCBehaviorRelicUpgrade* jar = Behavior(npc);
    ASSERT_NE(jar, nullptr);
    // The talk goes on while the dialogue's two tip keywords set their bits.
    for (int frame = 0; frame < 30; ++frame) {
        // Set again before each step, because no dialogue is open to keep the talk going and the
        // step may end it.
        npc->m_talk.m_talking = true;
        // The armourer's first two tips, 0x10 and 0x20, arrive ten frames apart within the same
        // talk.
        if (frame == 0) Slot().uDonation |= 1u << 4;
        if (frame == 10) Slot().uDonation |= 1u << 5;
        Step();
    }
    EXPECT_EQ(jar->GetState(), NPCBehaviorRelicUpgrade::kState_Jar) << "not before the talk ends";
    npc->m_talk.m_talking = false;
    Step();
    EXPECT_EQ(jar->GetState(), NPCBehaviorRelicUpgrade::kState_Filling);
    // The level follows the number of tips, not of talks, so it goes straight from 0 to 2, and the
    // line that follows is number 04, skipping 03.
    EXPECT_EQ(jar->m_tipLevel, 2);
    ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_JarTalk), 0);
    EXPECT_STREQ(npc->m_talk.GetOverrideKey(), "armorUpgrade_jar_04");
    Talk(npc, 0);
    // Long enough for a second filling to show itself, had the other tip been left waiting.
    Step(200);
    EXPECT_EQ(jar->GetState(), NPCBehaviorRelicUpgrade::kState_Jar) << "one filling for the two tips";
}

// Start held early in the filling: the burst plays at double speed and the gathering lasts 1.0 s, not 3.0.
TEST_F(NPCBehaviorRelicUpgradeTest, HoldingStartEarlyHalvesTheBurstAndShortensTheGathering) {
    const struct {
        bool hold;
        // At 60 steps a second the burst's 1.3 s is 78 frames and half of that 39. The gathering's
        // 3.0 s and 1.0 s are 180 and 60, with one more frame for the change of state.
        int burstFrames, gatherFrames;
    } rows[] = {{false, 78, 181}, {true, 39, 61}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hold);
        // Two tips are already in the jar, so the one talk below fills it and leads straight to
        // the burst.
        Slot().uDonation = 3u;
        NPC* npc = Keeper("relicUpgrade");
        NPCBehaviorRelicUpgrade* jar = Behavior(npc);
        ASSERT_NE(jar, nullptr);
        Talk(npc, 4u);
        if (row.hold) HoldStart(true);
        ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Burst), 0);
        // Released as soon as the burst starts, so the skipping checked next has to be remembered
        // from the filling and not read from the button.
        HoldStart(false);
        EXPECT_EQ(jar->IsSkipping(), row.hold);
        // Counting starts on the burst's first frame, and the next count starts where this one
        // stops. The allowance of 2 covers the rounding of times to whole steps.
        EXPECT_NEAR(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Gathering), row.burstFrames, 2);
        EXPECT_NEAR(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Forming), row.gatherFrames, 2);
        npc->MarkDead();
        Step();
    }
}

TEST_F(NPCBehaviorRelicUpgradeTest, ThePatronsAchievementNeedsTheOtherKeepersTip) {
    const struct {
        const char* behavior;
        uint32_t before, tip;
        // A single tip in the other jar is enough: 0x13 plus 0x4 unlocks for the curio keeper, and
        // 0x34 plus 0x40 for the armourer. A full jar of one's own, 0x7 or 0x70, does not.
        bool unlocks;
    } rows[] = {
        {"relicUpgrade", 3u, 4u, false},
        {"relicUpgrade", 3u | (1u << 4), 4u, true},
        {"armorerForm", 3u << 4, 4u << 4, false},
        {"armorerForm", (3u << 4) | 4u, 4u << 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.behavior << " " << row.before);
        // The list is static, so an unlock from the row before would otherwise count for this one.
        qzUnlockWatch::Unlocked().clear();
        Slot().uDonation = row.before;
        NPC* npc = Keeper(row.behavior);
        NPCBehaviorRelicUpgrade* jar = Behavior(npc);
        ASSERT_NE(jar, nullptr);
        Talk(npc, row.tip);
        ASSERT_GE(FramesUntil(jar, NPCBehaviorRelicUpgrade::kState_Gathering), 0);
        // Compares the whole list, so an additional unlock would fail the row too.
        EXPECT_EQ(Unlocked(), row.unlocks ? std::vector<uint32_t>{NPCBehaviorRelicUpgrade::kPatronAchievement}
                                          : std::vector<uint32_t>{});
        npc->MarkDead();
        Step();
    }
}

TEST_F(NPCBehaviorRelicUpgradeTest, AFullJarShowsTheFormedKeeperAtOnceAndOnlyTheCurioUpgraderOpensTheUpgradeShop) {
    // Both jars are full: 0x7 and 0x70 make 0x77. The met flags are set as well, so neither keeper
    // starts with its introduction.
    Slot().uDonation = 7u | (7u << 4);
    Slot().uDialogueFlags = NPCBehaviorRelicUpgrade::kCurioMetFlag | NPCBehaviorRelicUpgrade::kArmorMetFlag;
    NPC* curio = Keeper("relicUpgrade", {{"shop_nofunds", "curio_nofunds"}});
    NPC* armourer = Keeper("armorerForm");
    NPC* plain = Keeper("relicUpgrade");
    for (NPC* npc : {curio, armourer, plain}) {
        EXPECT_EQ(Behavior(npc)->GetState(), NPCBehaviorRelicUpgrade::kState_Formed);
        EXPECT_FALSE(npc->m_talk.m_talking) << "no burst, no talk of its own";
        EXPECT_EQ(Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID).size(), 0u);
    }
    EXPECT_STREQ(Behavior(curio)->GetUpgradeShop()->m_noFundsKey, "curio_nofunds");
    EXPECT_EQ(Behavior(plain)->GetUpgradeShop()->m_noFundsKey, nullptr) << "the shop's own message";
    EXPECT_EQ(Behavior(armourer)->GetUpgradeShop(), nullptr);
    EXPECT_STREQ(curio->m_talk.GetOverrideKey(), "curioUpgrade_out_01") << "no curio owned yet";
    EXPECT_STREQ(armourer->m_talk.GetOverrideKey(), "armor_01");

    // The hero's answer: a talk whose page raises the keyword, read to its end.
    LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_curio_upgrade", NPCBehaviorRelicUpgrade::kUpgradeTrigger)});
    // The keyword is raised once for all keepers, and a keeper that acts on it has to leave the
    // others' alone.
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("curio_upgrade", true));
    dialogue.Update(kStep);
    dialogue.SkipToEnd();
    ASSERT_TRUE(dialogue.HasTrigger(NPCBehaviorRelicUpgrade::kUpgradeTrigger));
    // Updates one keeper at a time instead of stepping the stage, which fixes the order: the
    // armourer sees the keyword first, and it must still be there for the curio keeper.
    armourer->Update(kStep);
    EXPECT_EQ(armourer->m_talk.m_hold, 0);
    EXPECT_TRUE(dialogue.HasTrigger(NPCBehaviorRelicUpgrade::kUpgradeTrigger)) << "the armourer leaves it";
    curio->Update(kStep);
    // The hold keeps the keeper's talk in place while the shop is open, and the shop has left its
    // idle state within the same update.
    EXPECT_EQ(curio->m_talk.m_hold, 1);
    EXPECT_NE(Behavior(curio)->GetUpgradeShop()->GetState(), RelicUpgradeShop::kState_Idle);
    // This fixture's TearDown does not touch the dialogue manager, so the test itself clears the
    // keyword and closes the talk.
    dialogue.ClearTrigger();
    dialogue.Close();
}

}  // namespace relic_upgrade_test
