// The curio keeper of the reaper's hub on a kit-written stage: his choice of words, the purchase and console
// roads into a challenge, the gold-skull exchange and his markers.
#include "towns/CurioNPC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/StageObjectFixture.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "media/DialogueManager.h"
#include "qzConsole.h"

namespace curio_npc_test {
constexpr uint32_t kAllCurios = 0x7FFu << 13;
// The curios with no progress to unlock them: the sickle, the claw and the skull.
constexpr uint32_t kFreeCurios = (1u << 13) | (1u << 15) | (1u << 16);

class CurioNPCTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_VOROZER;
        SessionManager::Get()->ResetStageState();
    }
    // The keeper at (4, 0); the sickle's markers unless left out.
    CurioNPC* Build(bool withMarkers = true) {
        WriteBank("NPCs/curio.anb", fixture::StillsBank({"idle", "excited", "idleSkull", "toss", "jumpRise", "jumpFall"}));
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_TOWER_HUB_CURIO, 40.0f, 0.0f, {{"animResource", "NPCs/curio.anb"}},
                                 tqEnv::kSpawnMode_AtOnce)};
        if (withMarkers) {
            for (const auto& [name, x] : {std::pair<const char*, float>{"cc_sickle_start", 300.0f},
                                          std::pair<const char*, float>{"cc_sickle_end", 500.0f}}) {
                fixture::LevelNodeDesc point;
                point.name = name;
                point.x = x;
                point.y = -100.0f;
                level.namedPoints.push_back(point);
            }
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        const std::vector<CurioNPC*> found = Objects<CurioNPC>(OBJECTTYPE_TOWER_HUB_CURIO);
        return found.size() == 1 ? found[0] : nullptr;
    }
    static SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    static void SetBloodSkulls(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Record().rStageCollectables[i / 30] |= 1u << (i % 30);
    }
    static std::string Key(const CurioNPC* keeper) {
        const char* key = keeper->m_talk.GetOverrideKey();
        return key ? key : "";
    }
    static void Run(CurioNPC* keeper, std::initializer_list<const char*> words) {
        const char* argv[4] = {};
        int32_t argc = 0;
        for (const char* word : words) argv[argc++] = word;
        keeper->OnConsoleChallenge(argc, argv);
    }
};

TEST_F(CurioNPCTest, TheKeepersWordsFollowTheCuriosTheSkullsAndTheFlags) {
    struct Case {
        const char* what;
        uint32_t curios, gold, bloodSkulls, dialogueFlags, progress;
        const char* key;
        uint8_t shop;
        int32_t number;  // -1: not shown
    };
    const Case cases[] = {
        {"first meeting, nothing more unlocked", kFreeCurios, 0, 0, 0, 0, "skullReturn_intro_01", 0, -1},
        {"first meeting, the sickle for sale", 0, 0, 0, 0, 0, "skullReturn_intro_01", 1, -1},
        {"met, something for sale", 0, 0, 0, 0x1, 0, "skullReturn_01", 1, -1},
        {"met, the lantern unlocked by progress", kFreeCurios, 0, 0, 0x1, 0x40, "skullReturn_01", 1, -1},
        {"met, every curio unlocked once the game is complete", kFreeCurios, 0, 0, 0x1, 0, "skullReturn_01", 1, -1},
        {"met, the rest locked", kFreeCurios, 0, 0, 0x1, 0, "skullReturn_out_01", 0, -1},
        {"all curios, three gold, the bride still to revive", kAllCurios, 3, 100, 0x1, 0, "skullReturn_gold_multi_01", 0, 2},
        {"all curios, three gold, reunited", kAllCurios, 3, 100, 0x201, 0, "skullReturnReunited_gold_multi_01", 0, 3},
        {"all curios, one gold", kAllCurios, 1, 0, 0x1, 0, "skullReturn_gold_01", 0, -1},
        {"all curios, no gold", kAllCurios, 0, 0, 0x1, 0, "skullReturn_curio_out_01", 0, -1},
        {"all curios, no gold, reunited", kAllCurios, 0, 0, 0x201, 0, "skullChallenge_findMore_01", 0, -1},
        {"all curios, no gold, armour won", kAllCurios, 0, 0, 0x40201, 0, "skullChallenge_completed", 0, -1},
    };
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record() = SaveSlotRecord();
        Record().uPlayerType = PLAYERTYPE_VOROZER;
        Record().uSubWeaponCollected = c.curios;
        Record().uCoinCollectables = c.gold;
        Record().uDialogueFlags = c.dialogueFlags;
        Record().uProgressFlags = c.progress;
        Record().uGameCompleteCount = std::strstr(c.what, "complete") ? 1 : 0;
        SetBloodSkulls(c.bloodSkulls);
        g_dialogueNumber = -1;
        keeper->ChooseReturnDialogue();
        EXPECT_EQ(Key(keeper), c.key);
        EXPECT_EQ(keeper->m_talk.m_shopOnTalk, c.shop);
        EXPECT_EQ(g_dialogueNumber, c.number);
    }
}

// Three gold skulls with the bride still to revive: two are paid for (1000) and one stays with the reaper.
TEST_F(CurioNPCTest, TheGoldSkullExchangeKeepsOneBackWhileTheBrideWaits) {
    Record().uSubWeaponCollected = kAllCurios;
    Record().uDialogueFlags = 0x1;
    Record().uCoinCollectables = 3;
    SetBloodSkulls(100);
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    keeper->ExchangeGoldSkulls();
    EXPECT_EQ(Record().uCoinCollectables, 1u);
    EXPECT_EQ(keeper->m_tossCount, 2);
    EXPECT_EQ(Plays(CurioNPC::kSoundGold), 1);
    Step();
    EXPECT_EQ(keeper->GetState(), CurioNPC::kState_SkullReturn);
}

// A hub keeper cancels a challenge left pending; a purchase of a curio starts its challenge, and only the
// curios do (the item after the last curio would index past the challenge table).
TEST_F(CurioNPCTest, APurchaseStartsOnlyTheCuriosOwnChallenges) {
    CurioNPC::ChallengeIndex() = 4;
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(CurioNPC::ChallengeIndex(), 4) << "no shop here: the index stays";
    for (const int32_t item : {145, 157, 158, 159}) {
        SCOPED_TRACE(item);
        CurioNPC::ChallengeIndex() = CurioNPC::kNone;
        keeper->OnPurchase(item);
        Step();
        EXPECT_EQ(CurioNPC::ChallengeIndex(), CurioNPC::kNone);
        EXPECT_EQ(keeper->GetState(), CurioNPC::kState_Hub);
    }
    keeper->OnPurchase(148);
    Step();
    EXPECT_EQ(CurioNPC::ChallengeIndex(), 2);
    EXPECT_EQ(keeper->GetState(), CurioNPC::kState_Offer);
    EXPECT_EQ(keeper->m_tossCount, 8) << "the claw's toss count";
    EXPECT_FLOAT_EQ(keeper->m_spawnPoint->m_objectValues[0], 8.0f) << "kept with the point";
}

TEST_F(CurioNPCTest, TheConsoleCommandListsTheChallengesStartsOneInTheHubOnlyAndGoesWithTheKeeper) {
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    const uint32_t before = qzConsole::GetLineCount();
    Run(keeper, {CurioNPC::kCommand});
    EXPECT_EQ(qzConsole::GetLineCount() - before, 14u) << "the header and 13 names";
    Run(keeper, {CurioNPC::kCommand, "Sickle"});
    Step();
    EXPECT_EQ(keeper->GetState(), CurioNPC::kState_Hub) << "names are case-sensitive";
    Run(keeper, {CurioNPC::kCommand, "dance"});
    Step();
    EXPECT_EQ(CurioNPC::ChallengeIndex(), CurioNPC::kChallengeDance);
    EXPECT_EQ(keeper->GetState(), CurioNPC::kState_JumpIn) << "the dance skips the offer";
    Run(keeper, {CurioNPC::kCommand, "sickle"});
    Step();
    EXPECT_EQ(CurioNPC::ChallengeIndex(), CurioNPC::kChallengeDance) << "ignored outside the hub state";
    bool listed = false;
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) listed = listed || c == keeper->m_command;
    EXPECT_TRUE(listed);
    const qzConsoleCommand* command = keeper->m_command;
    keeper->Kill();
    Step();
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) EXPECT_NE(c, command);
}

// "sickle" in the hub: the offer, the jump into the pit and the warp put keeper and reaper on the sickle's
// start marker; without the marker both stay where they are.
TEST_F(CurioNPCTest, TheSickleChallengeWarpsTheKeeperToItsStartMarkerUnlessItIsMissing) {
    for (const bool markers : {true, false}) {
        SCOPED_TRACE(markers);
        CurioNPC* keeper = Build(markers);
        ASSERT_NE(keeper, nullptr);
        Run(keeper, {CurioNPC::kCommand, "sickle"});
        int frames = 0;
        while (keeper->GetState() != CurioNPC::kState_Warp && frames++ < 600) {
            Step();
            DialogueManager::Get().SkipToEnd();
        }
        ASSERT_EQ(keeper->GetState(), CurioNPC::kState_Warp);
        const qzVec3 before = keeper->GetPosition();
        for (int i = 0; i < 120 && keeper->m_transitionSlot == 0; ++i) Step();
        ASSERT_EQ(keeper->m_transitionSlot, 1) << "the out effect ran";
        if (markers) {
            EXPECT_NEAR(keeper->GetPosition().x, 30.0f, 0.2f);
            EXPECT_NEAR(keeper->GetPosition().y, 10.0f, 0.5f);
        } else {
            EXPECT_NEAR(keeper->GetPosition().x, before.x, 0.5f);
            const char* last = qzConsole::GetLine(qzConsole::GetLineCount() - 1);
            ASSERT_NE(last, nullptr);
            EXPECT_NE(std::string(last).find("Curio Challenge Marker Not Found: cc_sickle_start"), std::string::npos);
        }
        Step(60);
        // The hub keeper leaves once the in effect is done (his point may build a new one, back in the hub).
        for (const CurioNPC* left : Objects<CurioNPC>(OBJECTTYPE_TOWER_HUB_CURIO)) EXPECT_NE(left->GetState(), CurioNPC::kState_Warp);
    }
}

}  // namespace curio_npc_test
