// The curio keeper of the reaper's hub on a kit-written stage: his choice of words, the purchase and console
// roads into a challenge, the gold-skull exchange and his markers.
#include "towns/CurioNPC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <functional>
#include <vector>

#include "objects/HeroStageFixture.h"
#include "support/qzDialogueFixture.h"
#include "combat/Debris.h"
#include "qzWorldManager.h"
#include "tables/GameState.h"
#include "towns/SkeletonDancer.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "media/DialogueManager.h"
#include "qzConsole.h"

namespace curio_npc_test {
constexpr uint32_t kAllCurios = 0x7FFu << 13;
// The curios with no progress to unlock them: the sickle, the claw and the skull.
constexpr uint32_t kFreeCurios = (1u << 13) | (1u << 15) | (1u << 16);

class CurioNPCTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_VOROZER;
        SessionManager::Get()->ResetStageState();
        SetRespawnKind(0);
    }
    void TearDown() override {
        DialogueManager::Get().ClearTrigger();
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    void SetRespawnKind(int32_t kind) {
        m_respawnKind = kind;
        RespawnRecord record;
        record.m_facing = kind;
        SessionManager::Get()->SetRespawnPoint(record);
    }
    // The spinning skulls' and the skull pieces' banks.
    static std::vector<std::pair<const char*, fixture::AnbRecipe>> DebrisBanks() {
        return {{Debris::kTypes[CurioNPC::kDebrisSpinningSkull].bank, fixture::StillsBank({"skullSpin"})},
                {Debris::kTypes[CurioNPC::kDebrisBloodSkull].bank, fixture::StillsBank({"Default"})}};
    }
    int32_t m_respawnKind = 0;
    // The keeper at (4, 0); the sickle's markers unless left out. beforeFirstStep runs on the built stage before
    // the keeper's first state is entered (heroes are added there).
    CurioNPC* Build(bool withMarkers = true, const std::function<void()>& beforeFirstStep = nullptr) {
        for (const auto& [path, recipe] : DebrisBanks()) WriteBank(path, recipe);
        WriteBank("NPCs/curio.anb", fixture::StillsBank({"idle", "excited", "idleSkull", "toss", "jumpRise", "jumpFall",
                                                         "walk", "bow", "dance1", "dance3", "dance4", "raisePose"}));
        WriteBank(CurioNPC::kBrideBank, fixture::StillsBank({"idle", "skullIdle", "jumpFall", "dance1", "dance3"}));
        WriteBank(SkeletonDancer::kBank, fixture::StillsBank({"head", "dance", "riseFromGround"}));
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
        SetRespawnKind(m_respawnKind);  // the stage's load writes its own start
        if (beforeFirstStep) beforeFirstStep();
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
    CurioNPC::ChallengeIndex() = CurioNPC::kNone;
    keeper = Build();
    ASSERT_NE(keeper, nullptr);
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
        CurioNPC::ChallengeIndex() = CurioNPC::kNone;
        SetRespawnKind(0);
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

// Where a keeper starts follows the session: a death inside a challenge puts him straight back at its end (the
// armour's at its arrival), a won or danced challenge brings him back hidden, a pending one to the room's arrival.
TEST_F(CurioNPCTest, AKeeperStartsWhereTheChallengeInTheSessionStands) {
    struct Case {
        int32_t respawnKind, challenge, state;
    };
    const Case cases[] = {
        {CurioNPC::kRespawnInChallenge, CurioNPC::kChallengeDance, CurioNPC::kState_Challenge},
        {CurioNPC::kRespawnInChallenge, CurioNPC::kChallengeArmor, CurioNPC::kState_ArmorArrival},
        {CurioNPC::kRespawnInChallenge, 3, CurioNPC::kState_Challenge},
        {CurioNPC::kRespawnAtDoor, CurioNPC::kWon, CurioNPC::kState_ReturnHidden},
        {0, CurioNPC::kDanceAgain, CurioNPC::kState_ReturnHidden},
        {0, 2, CurioNPC::kState_HiddenArrival},
        {0, CurioNPC::kNone, CurioNPC::kState_Hub},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.respawnKind) + " " + std::to_string(c.challenge));
        SetRespawnKind(c.respawnKind);
        CurioNPC::ChallengeIndex() = c.challenge;
        CurioNPC* keeper = Build();
        ASSERT_NE(keeper, nullptr);
        EXPECT_EQ(keeper->GetState(), c.state);
        EXPECT_EQ(keeper->m_returned != 0, c.challenge <= CurioNPC::kWon);
    }
}

// In a running challenge the reaper must reach the keeper: one that jumps past him falls, unless it is blinking
// through on its blink slash.
TEST_F(CurioNPCTest, RunningPastTheKeeperMakesThePlayerFallExceptInTheBlinkSlash) {
    SetRespawnKind(CurioNPC::kRespawnInChallenge);
    CurioNPC::ChallengeIndex() = 0;
    player_test::TestPlayer* hero = nullptr;
    CurioNPC* keeper = Build(true, [&] { hero = AddHero(qzVec3(0.0f, 0.0f, 0.0f)); });
    ASSERT_NE(keeper, nullptr);
    ASSERT_EQ(keeper->GetState(), CurioNPC::kState_Challenge);
    EXPECT_NEAR(keeper->GetPosition().x, 50.0f, 0.1f) << "moved to the sickle's end";
    struct Case {
        const char* what;
        int32_t playerType, state;
        bool falls;
    };
    const Case cases[] = {
        {"the reaper running", PLAYERTYPE_VOROZER, Player::kStateRun, true},
        {"the reaper's blink slash", PLAYERTYPE_VOROZER, 92, false},
        {"another hero in the blink slash's number", 0, 92, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->SetInputEnabled(true);
        hero->m_playerType = c.playerType;
        hero->m_stateMachine.m_state = c.state;
        hero->m_stateMachine.m_requestPending = 0;
        const qzVec3 k = keeper->GetPosition();
        hero->PlaceAt(qzVec3(k.x + 3.0f, k.y, 0.0f));
        Step();
        const bool fell = hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == Player::kStateFall;
        EXPECT_EQ(fell, c.falls);
        EXPECT_EQ(hero->InputOn(), !c.falls);
        EXPECT_EQ(keeper->m_talk.m_playersTurnInstead, 0) << "no talk from the air";
    }
}

// Entering a challenge: every challenge but the mirror's takes the attack for the curio; the skull challenge
// leaves the reaper one health.
TEST_F(CurioNPCTest, TheMirrorChallengeKeepsTheAttackAndTheSkullChallengeLeavesOneHealth) {
    struct Case {
        int32_t challenge;
        bool attackTaken, oneHealth;
    };
    for (const Case& c : {Case{5, false, false}, Case{3, true, true}, Case{0, true, false}}) {
        SCOPED_TRACE(c.challenge);
        SetRespawnKind(CurioNPC::kRespawnInChallenge);
        CurioNPC::ChallengeIndex() = c.challenge;
        player_test::TestPlayer* hero = nullptr;
        CurioNPC* keeper = Build(true, [&] { hero = AddHero(qzVec3(0.0f, 0.0f, 0.0f)); });
        ASSERT_NE(keeper, nullptr);
        ASSERT_EQ(keeper->GetState(), CurioNPC::kState_Challenge);
        EXPECT_EQ((hero->m_disableFlags & 1u) != 0, c.attackTaken);
        EXPECT_EQ(hero->m_curioOnAttack != 0, c.attackTaken);
        EXPECT_EQ(hero->m_combat.m_health == 1.0f, c.oneHealth) << hero->m_combat.m_health;
        EXPECT_EQ(hero->m_relicsLocked, 1);
        m_heroes.clear();
    }
}

// A keeper built in a room with a challenge pending lands, and talks after 4 s in the skull challenge (the reaper
// spinning its curio), after about one otherwise, then walks off to the end.
TEST_F(CurioNPCTest, TheSkullChallengesStartTalkWaitsFourSecondsWithTheReaperInItsCurioSpin) {
    for (const int32_t challenge : {3, 0}) {
        SCOPED_TRACE(challenge);
        CurioNPC::ChallengeIndex() = challenge;
        player_test::TestPlayer* hero = nullptr;
        CurioNPC* keeper = Build(true, [&] { hero = AddHero(qzVec3(0.0f, 0.0f, 0.0f)); });
        ASSERT_NE(keeper, nullptr);
        EXPECT_EQ(keeper->GetState(), CurioNPC::kState_HiddenArrival);
        int frames = 0;
        while (keeper->GetState() != CurioNPC::kState_ChallengeStart && frames++ < 120) Step();
        ASSERT_EQ(keeper->GetState(), CurioNPC::kState_ChallengeStart);
        bool spun = false;
        int inStart = 0;
        while (keeper->GetState() == CurioNPC::kState_ChallengeStart && inStart++ < 600) {
            Step();
            spun = spun || (hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == 135);
        }
        EXPECT_EQ(keeper->GetState(), CurioNPC::kState_WalkOff);
        const float seconds = float(inStart) / 60.0f;
        if (challenge == 3) EXPECT_NEAR(seconds, 4.0f, 0.05f);
        else EXPECT_NEAR(seconds, 0.97f, 0.05f);
        EXPECT_EQ(spun, challenge == 3);
        m_heroes.clear();
    }
}

// The road back to the hub: a win ends in the toss; the first dance's return has its line, the second none,
// and neither tosses.
TEST_F(CurioNPCTest, TheReturnTossesOnlyAfterAWinAndTheSecondDanceReturnsWithoutALine) {
    struct Case {
        int32_t challenge, after;
        bool talks;
    };
    const Case cases[] = {{CurioNPC::kWon, CurioNPC::kState_Toss, true},
                          {CurioNPC::kFirstDance, CurioNPC::kState_Hub, true},
                          {CurioNPC::kDanceAgain, CurioNPC::kState_Hub, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge);
        LoadTestDialogue(*m_folder, {"DEF_skullChallenge_backAtHub", "DEF_skullChallenge_danceReturn_01"});
        CurioNPC::ChallengeIndex() = c.challenge;
        CurioNPC* keeper = Build();
        ASSERT_NE(keeper, nullptr);
        std::vector<int32_t> road = {keeper->GetState()};
        bool talked = false;
        for (int frame = 0; frame < 600 && road.back() != c.after; ++frame) {
            Step();
            if (keeper->GetState() != road.back()) road.push_back(keeper->GetState());
            if (keeper->GetState() == CurioNPC::kState_BackAtHub && !DialogueManager::Get().IsFinished()) {
                talked = true;
                DialogueManager::Get().SkipToEnd();
            }
        }
        EXPECT_EQ(road, (std::vector<int32_t>{CurioNPC::kState_ReturnHidden, CurioNPC::kState_ReturnPop,
                                              CurioNPC::kState_BackAtHub, c.after}));
        EXPECT_EQ(talked, c.talks);
        EXPECT_EQ(CurioNPC::ChallengeIndex(), CurioNPC::kNone);
        DialogueManager::Get().Close();
    }
}

// The dance is clocked by its music: without the music it ends at once.
TEST_F(CurioNPCTest, TheDanceEndsOnItsFirstUpdateWhenItsMusicCannotStart) {
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    keeper->RequestState(CurioNPC::kState_Dance);
    Step();
    EXPECT_EQ(keeper->GetState(), CurioNPC::kState_DanceOutro) << "the dance's first update asked for the outro";
}

// A phase begins only on a beat (each half second of the music): a window opening between beats waits for the
// next one.
TEST_F(CurioNPCTest, ADancePhaseWaitsForTheNextBeat) {
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    struct Tick {
        float position;
        int32_t phase;
    };
    const Tick ticks[] = {{0.0f, -1}, {0.4f, -1}, {0.6f, 1},  {3.7f, 1}, {3.9f, 1},
                          {4.3f, 1},  {4.55f, 3}, {11.3f, 3}, {11.6f, 6}};
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.position);
        keeper->StepDance(tick.position, 1.0f / 60.0f);
        EXPECT_EQ(keeper->GetDancePhase(), tick.phase);
    }
}

// The show: rows of skulls every third of a second up to 44, a skeleton every 2 s from 0.5 s up to six.
TEST_F(CurioNPCTest, TheShowRainsFortyFourRowsAndBringsSixDancersTwoSecondsApart) {
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    keeper->ResetDanceShow();
    std::vector<float> arrivals;
    const float dt = 1.0f / 60.0f;
    for (int frame = 1; frame <= 60 * 20; ++frame) {
        keeper->UpdateDanceShow(dt);
        const int32_t come = int32_t(arrivals.size());
        if (come < CurioNPC::kDancerCount && keeper->GetDancer(come)) arrivals.push_back(float(frame) * dt);
    }
    ASSERT_EQ(arrivals.size(), 6u);
    EXPECT_NEAR(arrivals[0], 0.5f, 1.5f * dt);
    // Each wait starts anew on the frame of an arrival.
    for (size_t i = 1; i < arrivals.size(); ++i) EXPECT_NEAR(arrivals[i] - arrivals[i - 1], 2.0f + 0.5f * dt, dt) << i;
    EXPECT_EQ(keeper->m_skullRowsFallen, CurioNPC::kSkullRows);
    // The dancers are weak: one culled leaves its slot empty without harm.
    keeper->GetDancer(0)->Kill();
    Step();
    EXPECT_EQ(keeper->GetDancer(0), nullptr);
    keeper->StepDance(66.0f, dt);
    keeper->StepDance(66.6f, dt);
    for (int32_t i = 1; i < CurioNPC::kDancerCount; ++i) {
        EXPECT_TRUE(keeper->GetDancer(i)->m_stateMachine.m_requestPending) << i;
    }
}

// A reunited keeper stands with his bride beside him, a town character of her own with her line; she goes with
// him. In the ending's fly-by the keeper walks instead of keeping his shop.
TEST_F(CurioNPCTest, TheBrideStandsBesideAReunitedKeeperAndGoesWithHim) {
    Record().uDialogueFlags = CurioNPC::kMetFlag | CurioNPC::kReunitedFlag;
    CurioNPC* keeper = Build();
    ASSERT_NE(keeper, nullptr);
    NPC* bride = keeper->GetBride();
    ASSERT_NE(bride, nullptr);
    EXPECT_NEAR(bride->GetPosition().x - keeper->GetPosition().x, 2.8f, 0.5f);
    EXPECT_EQ(std::string(bride->m_talk.GetOverrideKey()), "skullChallenge_wife_01");
    EXPECT_EQ(keeper->m_talk.m_playerMustFace, 1);
    keeper->SpawnBride();
    EXPECT_EQ(keeper->GetBride(), bride) << "one bride";
    keeper->Kill();
    Step();
    EXPECT_TRUE(bride->qzEntity::IsDead());
    Step();

    qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_FLYBY_START;
    keeper = Build();
    ASSERT_NE(keeper, nullptr);
    // Standing in view, he is already crossing it.
    EXPECT_TRUE(keeper->GetState() == CurioNPC::kState_EndingWalk || keeper->GetState() == CurioNPC::kState_EndingCross)
        << keeper->GetState();
}

}  // namespace curio_npc_test
