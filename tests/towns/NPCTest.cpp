// The town character and its talk: what its node's properties build, how it wanders, and a talk from its start
// through the keys' order to the end's events and rewards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cinema/SceneFixture.h"
#include "fixture/qzRelicBanks.h"
#include "combat/Debris.h"
#include "combat/AnimEffect.h"
#include "media/DialogueManager.h"
#include "fixture/qzDigBanks.h"
#include "objects/DigPile.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "player/PlayerStateTable.h"
#include "save/SessionManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "towns/NPCBehaviorFancyPayOff.h"
#include "towns/NPCBehaviorKillDigPile.h"
#include "towns/NPCBehaviorGrandmaMirror.h"
#include "towns/NPCBehaviorKissOfDeath.h"
#include "towns/NPCBehaviorLightOnFire.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"

namespace npc_test {

constexpr const char* kBank = "npcs/villager.anb";

class NPCTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // Holds the sequences that the tests play or look for. A test that needs others writes the
        // same bank again before it builds its characters.
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "talk", "wave", "bow", "timeout", "getHit"}, 0xFF808080u));
        BuildStage(fixture::LevelDesc());
    }
    void TearDown() override {
        // The manager outlives the fixture, so the tables a test loaded are closed with it and the
        // next test does not read this one's rows.
        if (m_dialogueLoaded) DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    // A character from a node with these keys (the bank added unless given), standing at x.
    NPC* Make(std::vector<std::pair<const char*, const char*>> keys, float x = 0.0f) {
        bool bank = false;
        // The names are compared by content, not by pointer. A bank given as "" counts as given,
        // so the case that wants no bank really gets none.
        for (const auto& key : keys) bank = bank || std::strcmp(key.first, NPC::kAnimProperty) == 0;
        if (!bank) keys.push_back({NPC::kAnimProperty, kBank});
        qzSpawnPoint* point = MakeKeyedPoint(keys);
        point->m_record.m_x = x;
        auto* npc = new NPC(m_env.get(), point, qzVec3(x, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    // The dialogue manager with one page by the demo's speaker for each of these rows.
    void LoadDialogue(const std::vector<TestDialogueRow>& rows) {
        LoadTestDialogue(*m_folder, rows);
        // Tells TearDown to close the manager, so tests should load through here and not call
        // LoadTestDialogue directly.
        m_dialogueLoaded = true;
    }
    bool m_dialogueLoaded = false;
};

// Records the talk events in order, with the dialogue index each one saw.
struct EventLog : NPCTalkListener {
    // The index is read at the moment of the event, so the log shows whether the next key had been
    // chosen before or after the event was sent.
    explicit EventLog(const NPCTalkComponent* talk) : m_talk(talk) {}
    void OnTalkEvent(int32_t event) override { events.push_back({event, m_talk->m_dialogIndex}); }
    const NPCTalkComponent* m_talk;
    std::vector<std::pair<int32_t, int32_t>> events;
};

TEST(NPCBehaviorTable, HoldsEveryNameInOrderAndBuildsOnlyTheKnownOnes) {
    // The rows below are checked by position, 0 to 61, so a name added in the middle moves those
    // after it and fails here first.
    ASSERT_EQ(sizeof(NPC::kBehaviors) / sizeof(NPC::kBehaviors[0]), 62u);
    struct Row {
        int index;
        const char* name;
        int32_t flag;
        NPC::BehaviorKind kind;
    };
    // Several names share one kind and are told apart by the flag: zubazCredits, boltCredits and
    // kestrinCredits are the same behaviour with 0, 1 and 2. A wrong flag would therefore build
    // the right class as the wrong character.
    const Row rows[] = {
        {0, "killDigPile", 13, NPC::kBehavior_KillDigPile}, {14, "versusGuard", -1, NPC::kBehavior_VersusGuard},
        {19, "marshBruteer", 1, NPC::kBehavior_Toader},  {25, "armorSmith", -1, NPC::kBehavior_Inert},
        {29, "godmother", -1, NPC::kBehavior_Remove},   {34, "walkRight", -1, NPC::kBehavior_WalkRight},
        {42, "dancerCredits", 1, NPC::kBehavior_Dancer}, {49, "goatarmorer", -1, NPC::kBehavior_Inert},
        {55, "armorerForm", 0, NPC::kBehavior_RelicUpgrade},  {61, "lightOnFire", -1, NPC::kBehavior_LightOnFire},
        {28, "grandmaMirror", -1, NPC::kBehavior_GrandmaMirror}, {57, "kissofdeath", -1, NPC::kBehavior_KissOfDeath},
        {16, "shopMealTicket", -1, NPC::kBehavior_ShopMealTicket}, {17, "magicShop", -1, NPC::kBehavior_MagicShop},
        {21, "relicShop", -1, NPC::kBehavior_RelicShop},  {24, "weaponSmith", -1, NPC::kBehavior_WeaponSmith},
        {60, "darkBarkeep", -1, NPC::kBehavior_DarkBarkeep}, {22, "arcanistShop", -1, NPC::kBehavior_ArcanistShop},
        {12, "shopCook", -1, NPC::kBehavior_ShopCook},    {23, "missyShop", -1, NPC::kBehavior_MissyShop},
        {47, "fishBombShop", -1, NPC::kBehavior_FishBombShop},
        {7, "fancyPayOff", -1, NPC::kBehavior_FancyPayOff},
        {54, "relicUpgrade", 1, NPC::kBehavior_RelicUpgrade}, {27, "croaker2", 1, NPC::kBehavior_Croaker},
        {5, "hearAll", -1, NPC::kBehavior_HearAll},       {6, "recruitReward", -1, NPC::kBehavior_RecruitReward},
        {52, "towerMinion", -1, NPC::kBehavior_TowerMinion}, {53, "towerBoss", -1, NPC::kBehavior_TowerBoss},
        {40, "patron", -1, NPC::kBehavior_Patron},        {1, "edgeFarmer", -1, NPC::kBehavior_EdgeFarmer},
        {58, "barBirder", -1, NPC::kBehavior_BarBirder},
        {9, "leerWhistle", -1, NPC::kBehavior_LeerWhistle}, {10, "playInstrument", -1, NPC::kBehavior_PlayInstrument},
        {30, "hover", -1, NPC::kBehavior_Hover},          {38, "fishJump", -1, NPC::kBehavior_FishJump},
        {35, "zubazCredits", 0, NPC::kBehavior_CreditsActor}, {36, "boltCredits", 1, NPC::kBehavior_CreditsActor},
        {37, "kestrinCredits", 2, NPC::kBehavior_CreditsActor}, {50, "PercyScroll", -1, NPC::kBehavior_PercyScroll},
        {41, "dancerSPQ", -1, NPC::kBehavior_DancerPartner},
        {8, "piggyBack", -1, NPC::kBehavior_PiggyBack},  {59, "kestrinCarry", -1, NPC::kBehavior_KestrinCarry},
        {44, "mona", -1, NPC::kBehavior_LabHub},          {2, "ballGame", -1, NPC::kBehavior_BallGame},
        {11, "nuggeteer", -1, NPC::kBehavior_Nuggeteer}, {15, "dumbrilExplorer", -1, NPC::kBehavior_DumbrilExplorer},
        {46, "armorerMinion", -1, NPC::kBehavior_ArmorerMinion}, {51, "PlainsHelper", -1, NPC::kBehavior_PlainsHelper},
        {20, "entranceDialog", -1, NPC::kBehavior_EntranceDialog}, {48, "ScholarCatapult", -1, NPC::kBehavior_ScholarCatapult},
        {56, "imVorozer", -1, NPC::kBehavior_ImVorozer},  {45, "HedgeScientist", -1, NPC::kBehavior_HedgeScientist},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(NPC::kBehaviors[r.index].name, r.name) << r.index;
        EXPECT_EQ(NPC::kBehaviors[r.index].flag, r.flag) << r.name;
        EXPECT_EQ(NPC::kBehaviors[r.index].kind, r.kind) << r.name;
        // Compares addresses, so the search has to return the table's own entry and not an equal
        // copy or another row of the same kind.
        EXPECT_EQ(NPC::FindBehavior(r.name), &NPC::kBehaviors[r.index]);
    }
    EXPECT_EQ(NPC::FindBehavior("walkright"), nullptr) << "names compare byte-wise";
    EXPECT_EQ(NPC::FindBehavior(nullptr), nullptr);
}

TEST_F(NPCTest, NodePropertiesDecideWhatIsBuilt) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        bool dead, sprite, talkSetUp, visible;
    };
    // The flags show how far building got before the character was marked dead. A failed
    // museumClear stops before the sprite, godmother stops between the sprite and the talk, and a
    // failed recruited comes after both. Moving one of these checks in the constructor changes
    // what is left behind.
    const Case cases[] = {
        {"plain", {}, false, true, true, true},
        {"museumClear failing builds nothing", {{"appearOn", "museumClear"}}, true, false, false, false},
        {"recruited failing builds all, dead", {{"appearOn", "recruited"}, {"behavior", "armorSmith"}}, true, true,
         true, true},
        {"godmother removes it", {{"behavior", "godmother"}}, true, true, false, true},
        {"visible TRUE hides", {{"visible", "TRUE"}}, false, true, true, false},
        {"visible anything hides", {{"visible", "0"}}, false, true, true, false},
        {"no bank: dead, talk still set up", {{NPC::kAnimProperty, ""}}, true, false, true, false},
        {"an unknown appearOn shows", {{"appearOn", "someday"}}, false, true, true, true},
        {"noDumbril away from the king's pond builds nothing", {{"appearOn", "noDumbril"}}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NPC* npc = Make(c.keys);
        // The qualified call asks the entity's own dead state, past any override in NPC.
        EXPECT_EQ(npc->qzEntity::IsDead(), c.dead);
        EXPECT_EQ(npc->m_sprite != nullptr, c.sprite);
        // The owner pointer stands for the set-up of the talk: it is the character once that has
        // run.
        EXPECT_EQ(npc->m_talk.m_pOwner == npc, c.talkSetUp);
        if (npc->m_sprite) {
            EXPECT_EQ(npc->m_sprite->m_visible != 0, c.visible);
        }
    }
    // The recruited one's behaviour was built before it was hidden.
    SaveManager::Get()->GetActiveRecord().uDialogueFlags = 1u << 22;
    EXPECT_FALSE(Make({{"appearOn", "recruited"}})->qzEntity::IsDead());
    // At the king's pond, with neither of his relics, the noDumbril one stands there.
    const int32_t savedState = qzWorldManager::s_currentState;
    // The state is a static put back by hand two lines on. The check between them has to stay an
    // EXPECT, because a failing ASSERT would return and leave the king's pond to later tests.
    qzWorldManager::s_currentState = GAMESTATE_DUMBRIL_KING;
    EXPECT_FALSE(Make({{"appearOn", "noDumbril"}})->qzEntity::IsDead());
    qzWorldManager::s_currentState = savedState;
}

TEST_F(NPCTest, WanderRangeSpeedAndTheTurnBackAtThreeQuarters) {
    struct Case {
        const char* speed;
        float wanderSpeed;
    };
    // A wander speed of zero or less falls back to 1.0, and a positive one is taken as written. A
    // wanderRangeX of 5 always comes out as a range of 8.0, the figure that the turn-back test
    // below works with.
    for (const Case& c : {Case{"0", 1.0f}, Case{"-2", 1.0f}, Case{"2", 2.0f}}) {
        NPC* npc = Make({{"wanderRangeX", "5"}, {"wanderSpeed", c.speed}});
        EXPECT_FLOAT_EQ(npc->m_wanderRange, 8.0f);
        EXPECT_FLOAT_EQ(npc->m_wanderSpeed, c.wanderSpeed) << c.speed;
        EXPECT_EQ(npc->m_cullMode, 2);
        ASSERT_NE(npc->m_wanderBody, nullptr);
    }
    // A walk starting 6.0 out (0.75 x 8) while facing away turns back first; 5.9 out it keeps its way.
    for (const float out : {6.0f, 5.9f}) {
        NPC* npc = Make({{"wanderRangeX", "5"}});
        npc->SetPosition(qzVec3(out, 0.0f, 0.0f));
        npc->FaceRight();
        // A timer at zero makes the next choice due in this very call, so one Wander shows both
        // the walk and its direction.
        npc->m_wanderTimer = 0.0f;
        npc->Wander(kStep);
        EXPECT_TRUE(npc->m_walking);
        // The limit itself already counts as too far: 0.75 x 8 is 6.0, and at exactly 6.0 he
        // turns.
        EXPECT_EQ(npc->IsFacingLeft(), out >= 6.0f) << out;
    }
    // At 3.75 units a second for wander speed 1.
    NPC* walker = Make({{"wanderRangeX", "5"}, {"wanderSpeed", "0"}});
    walker->m_wanderTimer = 0.0f;
    walker->FaceRight();
    walker->Wander(kStep);
    // The position is read after the first call, which picks the walk, so that what follows
    // measures one plain move: 3.75 x 0.1 s is 0.375.
    const float x = walker->GetPosition().x;
    walker->Wander(0.1f);
    EXPECT_NEAR(walker->GetPosition().x - x, 0.375f, 1e-5f);
}

// The wander body lands on the floor under it and stays there.
TEST_F(NPCTest, AWanderersBodyStandsOnTheFloor) {
    fixture::LevelDesc level;
    // Collision is given in tenths of a world unit with y pointing down, so the top at 40 becomes
    // -4.0 in the world.
    level.layers = {{"collision_hard1", 0x1, 0x2, {{-400, 40, 800, 40}}}};  // its top at y -4
    BuildStage(level);
    NPC* npc = Make({{"wanderRangeX", "2"}});
    // The character starts at y 0 and needs the time to fall and settle before his height is read.
    Step(120);
    EXPECT_NEAR(npc->GetPosition().y, -3.0f, 0.05f) << "the box's centre, its half height over the floor";
}

TEST_F(NPCTest, AlwaysMoveNeverPausesAndWalkRightWalksForEverWithoutTalking) {
    NPC* npc = Make({{"wanderRangeX", "50"}, {"wanderAlwaysMove", "TRUE"}});
    EXPECT_EQ(npc->m_talk.m_playersTurnInstead, 1);
    float longest = 0.0f, shortest = 100.0f;
    // The first call may still be leaving the pause he was built with, so walking is demanded from
    // the second one on.
    for (int i = 0; i < 60 * 30; ++i) {
        const float before = npc->m_wanderTimer;
        npc->Wander(kStep);
        if (i > 0) {
            EXPECT_TRUE(npc->m_walking) << i;
        }
        // The timer runs down during a walk and goes up only when a new one is picked, so a rise
        // marks a fresh draw. The longest and shortest draws are then held against the range of
        // 0.8 to 2.3.
        if (npc->m_wanderTimer > before) {
            longest = std::max(longest, npc->m_wanderTimer);
            shortest = std::min(shortest, npc->m_wanderTimer);
        }
    }
    EXPECT_GE(shortest, 0.8f);
    EXPECT_LE(longest, 2.3f);

    NPC* walker = Make({{"behavior", "walkRight"}});
    EXPECT_TRUE(walker->m_straightWalker);
    EXPECT_EQ(walker->m_cullMode, 3);
    EXPECT_EQ(walker->m_talk.m_interactionDisabled, 1);
    walker->m_talk.m_talking = true;  // even a talk does not stop it
    const float x = walker->GetPosition().x;
    for (int i = 0; i < 60; ++i) walker->Wander(kStep);
    EXPECT_NEAR(walker->GetPosition().x - x, 0.75f, 1e-4f);
}

TEST_F(NPCTest, TimeoutOnIdleWaitsForANonIdleLoopToEnd) {
    NPC* npc = Make({{"timeoutAnim", "timeout"}, {"timeoutOnIdle", "1"}});
    npc->m_sprite->Play("wave", -1, 1.0f);
    // Twelve seconds of frames are enough for a timeout to come due: the second half of the test
    // sees one played within the same limit.
    for (int i = 0; i < 60 * 12; ++i) npc->Update(kStep);
    EXPECT_FALSE(npc->m_sprite->IsSequence("timeout")) << "the looping wave never ends";
    EXPECT_TRUE(npc->m_sprite->IsSequence("wave"));
    // Without timeoutOnIdle it plays over whatever runs.
    NPC* other = Make({{"timeoutAnim", "timeout"}});
    other->m_sprite->Play("wave", -1, 1.0f);
    bool played = false;
    // Stops at the first frame that shows the timeout, since the sequence may be over again by the
    // end of the wait.
    for (int i = 0; i < 60 * 12 && !played; ++i) {
        other->Update(kStep);
        played = other->m_sprite->IsSequence("timeout");
    }
    EXPECT_TRUE(played);
}

TEST_F(NPCTest, KeysCountUpToTheFirstGapAndStepByTheirOrder) {
    LoadDialogue({"line_a", "line_b", "line_c"});
    struct Case {
        const char* order;
        std::vector<std::string> played;
    };
    // The played lines show what the orders do: sequenceLoop goes forward and then stays on the
    // last line, while sequenceEnd starts over after it. Do not go by the names here.
    const Case cases[] = {
        {"sequenceLoop", {"line_a", "line_b", "line_b"}},
        {"sequenceEnd", {"line_a", "line_b", "line_a", "line_b"}},
        {"random", {"line_a", "line_a", "line_a"}},  // one key only (set below): it is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const bool single = std::strcmp(c.order, "random") == 0;
        std::vector<std::pair<const char*, const char*>> keys = {{"dialog", "line_a"}, {"dialogOrder", c.order}};
        // "dialog2" is left out on purpose. Counting stops at the gap, so the keys are "dialog"
        // and "dialog1", the count is 2 and line_c must not turn up.
        if (!single) keys.insert(keys.end(), {{"dialog1", "line_b"}, {"dialog3", "line_c"}});
        NPC* npc = Make(keys);
        NPCTalkComponent& talk = npc->m_talk;
        EXPECT_EQ(talk.m_keyCount, single ? 1 : 2);
        std::vector<std::string> played;
        for (size_t i = 0; i < c.played.size(); ++i) {
            // No override is set until the first step to another line, so a null stands for the
            // plain "dialog" key.
            const char* key = talk.GetOverrideKey();
            played.push_back(key ? key : "line_a");  // before the first step the talk reads "dialog"
            talk.NextDialog(1);
        }
        EXPECT_EQ(played, c.played);
    }
}

TEST_F(NPCTest, TheInteractBoxKeepsItsWidthUnlessGivenMore) {
    // A width of zero or less is ignored and the usual half width of 3.2 stays.
    for (const char* x : {"0", "-1"}) {
        EXPECT_FLOAT_EQ(Make({{"interactX", x}})->m_talk.m_interactHalfWidth, 3.2f) << x;
    }
    LoadDialogue({"DEF_line_a"});
    // The old input is destroyed before the new one is built. Plain assignment would build the new
    // one first, and for a moment two would exist.
    m_input.reset();
    m_input = std::make_unique<qzInput>();  // the hero files' pad map, which binds up
    // The box's centre sits 1.2 above the character: a hero 4.0 away at that height talks, one 0.8 over the box's
    // top does not.
    Player* hero = AddHero(qzVec3());
    // 1.5 is the box's half height of 0.7 and another 0.8, so the hero is level with the box but
    // too high for it; 0.0 puts him at its centre.
    for (const float above : {0.7f + 0.8f, 0.0f}) {  // the talk turns the input off: the miss goes first
        SCOPED_TRACE(above);
        NPC* npc = Make({{"interactX", "5"}, {"dialog", "line_a"}});
        qzVec3 centre, half;
        npc->m_talk.GetInteractBox(centre, half);
        EXPECT_FLOAT_EQ(half.x, 5.0f);
        EXPECT_FLOAT_EQ(half.y, 0.7f);
        // At 4.0 to the side he is inside the given half width of 5.0 but outside the usual 3.2,
        // so a talk here proves that the wider box is in use.
        hero->PlaceAt(npc->GetPosition() + qzVec3(4.0f, 0.0f, 0.0f));
        // The body's place, which the box is tested with, 1.2 (and more) above the character.
        const float feet = npc->GetPosition().y + 1.2f + above - hero->GetBody()->GetPosition().y;
        hero->PlaceAt(hero->GetPosition() + qzVec3(0.0f, feet, 0.0f));
        PressUp(hero);
        EXPECT_EQ(npc->m_talk.m_talking, above == 0.0f);
        // A talk left open would hold the input, and a character left standing could answer the
        // next press, so both go before the next round.
        DialogueManager::Get().SkipToEnd();
        npc->Kill();
    }
}

// Placing the hero for a talk: without face on talk ("FACING"), a hero far enough is done only where the
// character faces him, else he walks toward its facing side; a finished placement turns him toward it.
TEST_F(NPCTest, APlacedHeroWalksToTheSideTheCharacterFacesAndEndsTurnedTowardIt) {
    struct Case {
        float heroX;
        bool heroFacesLeft, done, walksRight, endsFacingLeft;
    };
    // The character always faces right from 0. At -3.0 the hero is behind him and has to walk
    // right to reach the front. At 2.9 he is in front already, so the placement is finished at
    // once whichever way he looked.
    const Case cases[] = {
        {-3.0f, false, false, true, false},  // behind the character: he walks round to its front
        {2.9f, false, true, false, true},    // in front, facing away: turned toward it
        {2.9f, true, true, false, true},
    };
    player_test::TestPlayer* hero = AddHero(qzVec3());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heroX);
        NPC* npc = Make({{"FACING", "1"}});
        npc->FaceRight();
        hero->PlaceAt(qzVec3(c.heroX, 0.0f, 0.0f));
        // The hero is shared by the cases, and the walk forced on him by the first would otherwise
        // still be read as this one's.
        hero->ClearForcedInput();
        if (c.heroFacesLeft) hero->FaceLeft();
        else hero->FaceRight();
        EXPECT_EQ(npc->m_talk.FacePlayer(npc->GetPosition().x, kStep), c.done);
        EXPECT_EQ(hero->m_forcedInput[Player::kForcedRight] != 0, c.walksRight);
        // The facing is settled only when the placement is finished. While he still walks, the
        // row's last value is not looked at.
        if (c.done) {
            EXPECT_EQ(hero->IsFacingLeft(), c.endsFacingLeft);
        }
        npc->Kill();
    }
}

TEST_F(NPCTest, ATalkSendsItsEventsAndDropsItsRewardOnce) {
    LoadDialogue({"DEF_line_a", "DEF_line_b"});
    AddHero(qzVec3(-3.0f, 0.0f, 0.0f));
    // Two lines are needed here: with one the index would stay 0, and the log could not show
    // whether the next key was chosen before the closing event.
    NPC* npc = Make({{"dialog", "line_a"}, {"dialog1", "line_b"}, {"dialogOrder", "sequenceEnd"}});
    NPCTalkComponent& talk = npc->m_talk;
    EventLog log(&talk);
    talk.m_listener = &log;
    talk.m_rewardKind = 60;
    talk.m_startNow = 1;
    Step();
    ASSERT_TRUE(talk.m_talking);
    EXPECT_EQ(talk.m_talkCount, 1);
    DialogueManager::Get().SkipToEnd();
    for (int i = 0; i < 5 && talk.m_talking; ++i) Step();
    EXPECT_FALSE(talk.m_talking);
    // The start is event 0 with the first line's index 0. The end is event 1 and already sees
    // index 1, so a listener that wants the line just spoken must remember it from the start.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 1}};
    EXPECT_EQ(log.events, expected) << "event 1 comes after the next key was chosen";
    EXPECT_EQ(talk.m_dialogIndex, 1);
    std::vector<ItemPickup*> items = Objects<ItemPickup>(OBJECTTYPE_PICKUP);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_GE(items[0]->GetPosition().y, npc->GetPosition().y + 2.4f) << "dropped above the character";
    // The reward is taken off the character as it drops, and this is what keeps the second talk
    // from dropping another.
    EXPECT_EQ(talk.m_rewardKind, NPCTalkComponent::kNoReward);
    // A second talk drops nothing.
    talk.m_startNow = 1;
    Step();
    DialogueManager::Get().SkipToEnd();
    for (int i = 0; i < 5 && talk.m_talking; ++i) Step();
    // Still the one pickup from the first talk. It has not been collected because the hero stands
    // 3.0 away.
    EXPECT_EQ(Objects<ItemPickup>(OBJECTTYPE_PICKUP).size(), 1u);
    EXPECT_EQ(talk.m_talkCount, 2);
}

// A hero standing in a talk box is in reach of it, so its up starts that talk; a character farther off than its
// box does not talk.
TEST_F(NPCTest, UpInTheTalkBoxStartsTheTalk) {
    LoadDialogue({"DEF_line_a"});
    m_input.reset();
    m_input = std::make_unique<qzInput>();  // the hero files' pad map, which binds up
    // With the usual half width of 3.2, a character 1.0 away has the hero in his box and one 10.0
    // away does not. Both get the same press.
    NPC* near = Make({{"dialog", "line_a"}}, 1.0f);
    NPC* far = Make({{"dialog", "line_a"}}, 10.0f);
    PressUp(AddHero(qzVec3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(near->m_talk.m_talking);
    EXPECT_FALSE(far->m_talk.m_talking);
}

// The first talk of a run loads the dialogue tables and plays its line.
TEST_F(NPCTest, AFirstTalkLoadsTheDialogue) {
    LoadDialogue({"DEF_line_a"});
    // Loading first puts the rows on file, and closing then takes the manager back to its unloaded
    // state, so the talk itself has to load them.
    DialogueManager::Get().Close();
    NPC* npc = Make({{"dialog", "line_a"}});
    npc->m_talk.m_startNow = 1;
    Step();
    EXPECT_TRUE(DialogueManager::Get().IsInitialised());
    EXPECT_TRUE(npc->m_talk.m_talking);
    EXPECT_FALSE(DialogueManager::Get().IsFinished()) << "its line shows";
}

TEST_F(NPCTest, AMissingDialogStartsAndEndsATalkAtOnce) {
    NPC* npc = Make({});
    // Without a "dialog" key the talk has nothing to show. It must still close by itself, since an
    // open talk would keep the heroes waiting, and it counts as one talk.
    npc->m_talk.m_startNow = 1;
    Step();
    Step();
    EXPECT_FALSE(npc->m_talk.m_talking);
    EXPECT_EQ(npc->m_talk.m_talkCount, 1);
}

}  // namespace npc_test

namespace npc_test {

// The encounter characters: a statue, a kisser and a grandmother built from their behaviour rows, stepped with
// the stage.
class EncounterNPCTest : public NPCTest {
protected:
    void SetUp() override {
        NPCTest::SetUp();
        // One bank serves the statue and the kisser, with the stills that their states play. The
        // grandmother gets her own below, because her turns depend on frames passing.
        WriteBank(kEncounterBank, fixture::StillsBank({"idle", "walk", "shieldBreak", "blockUp", "kiss", "death",
                                                       "deathIdle", "idleBack", "idleFront", "spinGranny"},
                                                      0xFF806040u));
        // The grandmother's turns count frames: twelve to a sequence.
        fixture::AnbRecipe spin =
            fixture::StillsBank({"idle", "idleBack", "idleFront", "spin", "spinGranny"}, 0xFF806040u, 12);
        // Twelve frames of 0.05 s make 0.6 s for a sequence at normal speed, so the frames really
        // advance while she spins.
        for (auto& sequence : spin.sequences) {
            for (auto& frame : sequence.frames) frame.duration = 0.05f;
        }
        WriteBank(kSpinBank, spin);
        WriteBank(NPCBehaviorLightOnFire::kDragonBank, fixture::StillsBank({"idle"}, 0xFF804020u));
    }
    static constexpr const char* kEncounterBank = "npcs/encounter.anb";
    static constexpr const char* kSpinBank = "npcs/encounterSpin.anb";
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Finds the first component of the wanted type on a character, or null when his behaviour row
    // built another one. Callers check the result before they use it.
    template <typename T>
    static T* Behavior(NPC* npc) {
        T* found = nullptr;
        npc->GetComponents().ForEach([&](qzComponent* c) {
            if (!found) found = dynamic_cast<T*>(c);
        });
        return found;
    }
    // The point is new on each call, so every statue starts a visit of its own, while the colours
    // lit so far are read from the save.
    NPC* Statue() { return Make({{"behavior", "lightOnFire"}, {"npcName", "fireOstrel"}, {NPC::kAnimProperty, kEncounterBank}}); }
};

TEST_F(EncounterNPCTest, TheStatueClimbsItsColoursOneLightingAVisitAndAMissOnlyMakesItFlinch) {
    WriteBank(fixture::kFishingRodBank, fixture::StillsBank({"exclamation"}, 0xFFFFFFFFu));
    // What the statue leaves under the level root: its miss's exclamation, its lighting's sparkles.
    auto made = [this](auto* sample) {
        std::vector<decltype(sample)> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (auto* match = dynamic_cast<decltype(sample)>(e)) found.push_back(match);
        });
        return found;
    };
    NPC* unlit = Statue();
    auto* fire = Behavior<NPCBehaviorLightOnFire>(unlit);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(unlit->m_frozen, 1) << "unlit, it stands";
    fire->RequestState(NPCBehaviorLightOnFire::kState_Missed);
    // The exclamation is looked for after a single step, as it may be gone by the time the flinch
    // is over.
    Step(1);
    const std::vector<AnimEffect*> marks = made(static_cast<AnimEffect*>(nullptr));
    ASSERT_EQ(marks.size(), 1u) << "a miss shows its exclamation";
    EXPECT_NEAR(marks[0]->GetPosition().y, unlit->GetPosition().y + 4.2f, 1e-4f);
    // Together with the step before, this makes 90 steps in which the flinch still plays; after 60
    // more the statue is back to waiting.
    Step(89);
    EXPECT_TRUE(unlit->m_sprite->IsSequence("blockUp"));
    Step(60);
    EXPECT_EQ(fire->GetState(), NPCBehaviorLightOnFire::kState_Waiting);
    EXPECT_EQ(Slot().uTowerFlags, 0u) << "a miss lights nothing";

    // One colour a visit, in this order. The dragon stands twice, because a sixth lighting finds
    // nothing further to climb to and must leave the flags as they are.
    const uint32_t colours[] = {NPCBehaviorLightOnFire::kRed, NPCBehaviorLightOnFire::kPurple,
                                NPCBehaviorLightOnFire::kGreen, NPCBehaviorLightOnFire::kSilver,
                                NPCBehaviorLightOnFire::kDragon, NPCBehaviorLightOnFire::kDragon};
    // The manner as it turns: a new colour's own, else the one it was built with (a dragon keeps its own).
    const float pauses[] = {0.75f, 1.25f, 1.25f, 0.25f, 0.2f, 1.0f};
    uint32_t expected = 0;
    for (int visit = 0; visit < 6; ++visit) {
        SCOPED_TRACE(visit);
        NPC* statue = Statue();  // a fresh visit: its point keeps no memo
        auto* behavior = Behavior<NPCBehaviorLightOnFire>(statue);
        behavior->RequestState(NPCBehaviorLightOnFire::kState_Lit);
        // The same 150 steps that a miss takes to pass are enough here for the lighting to run
        // through to its burnt state.
        Step(150);
        EXPECT_EQ(behavior->GetState(), NPCBehaviorLightOnFire::kState_Burnt);
        if (visit == 0) {
            EXPECT_EQ(made(static_cast<Debris*>(nullptr)).size(), 4u) << "the burnt statue's sparkle cross";
        }
        // The colours add up and do not replace each other: the second visit expects red and
        // purple together, the fifth all five, and the sixth no more than that.
        expected |= colours[visit];
        EXPECT_EQ(Slot().uTowerFlags, expected);
        EXPECT_FLOAT_EQ(statue->m_pauseScale, pauses[visit]);
        EXPECT_EQ(statue->m_spawnPoint->m_objectValues[0], 1.0f) << "lit this visit";
        statue->Kill();
    }
    // A silver statue built on a later visit pauses for 0.2 of the usual time, one just turned silver 0.25.
    Slot().uTowerFlags = NPCBehaviorLightOnFire::kRed | NPCBehaviorLightOnFire::kPurple |
                         NPCBehaviorLightOnFire::kGreen | NPCBehaviorLightOnFire::kSilver;
    EXPECT_FLOAT_EQ(Statue()->m_pauseScale, 0.2f);
}

TEST_F(EncounterNPCTest, TheKisserNeedsFourProgressBitsKillsItselfTwiceThenStrikesTheReaperAndGivesOnce) {
    struct Presence {
        uint32_t progress;
        bool present;
    };
    // The masks count bits. 0x0e has three set and is too few, 0x1e has the four that are needed,
    // 0x201 has two even though one lies high, and 0x1fe has eight.
    for (const Presence& p : {Presence{0x0e, false}, Presence{0x1e, true}, Presence{0x201, false},
                              Presence{0x1fe, true}}) {
        SCOPED_TRACE(p.progress);
        Slot().uProgressFlags = p.progress;
        NPC* npc = Make({{"behavior", "kissofdeath"}, {NPC::kAnimProperty, kEncounterBank}});
        EXPECT_EQ(!npc->qzEntity::IsDead(), p.present);
    }
    // Exactly four bits, the least that lets the kisser stand there, for all the rounds that
    // follow.
    Slot().uProgressFlags = 0x1e;
    struct Kiss {
        int32_t end;
        uint32_t flags;
    };
    // Every kiss adds the next flag until three are set: 0x800000, then 0x1000000 more for
    // 0x1800000, then 0x2000000 more for 0x3800000. The fourth round finds them all set and ends
    // like the third without changing the save.
    const Kiss kisses[] = {{NPCBehaviorKissOfDeath::kState_Dead, 0x800000},
                           {NPCBehaviorKissOfDeath::kState_Dead, 0x1800000},
                           {NPCBehaviorKissOfDeath::kState_ReaperFalls, 0x3800000},
                           {NPCBehaviorKissOfDeath::kState_ReaperFalls, 0x3800000}};
    // The strike comes while the aftermath holds the input off: it lands all the same.
    player_test::TestPlayer* hero = AddHero(qzVec3(-3.0f, 0.0f, 0.0f));
    for (const Kiss& k : kisses) {
        SCOPED_TRACE(k.flags);
        NPC* npc = Make({{"behavior", "kissofdeath"}, {NPC::kAnimProperty, kEncounterBank}});
        auto* kiss = Behavior<NPCBehaviorKissOfDeath>(npc);
        ASSERT_NE(kiss, nullptr);
        kiss->RequestState(NPCBehaviorKissOfDeath::kState_Aftermath);
        Step(1);
        // The talk is played by hand. One update sees it running and the next sees it ended, and
        // the zero time step lets the behaviour notice the change without moving its timers on.
        npc->m_talk.m_talking = true;  // the aftermath's line, then its end
        kiss->Update(0.0f);
        npc->m_talk.m_talking = false;
        kiss->Update(0.0f);
        Step(30);
        EXPECT_EQ(kiss->GetState(), k.end);
        EXPECT_EQ(Slot().uTowerFlags, k.flags);
        EXPECT_EQ(hero->IsDead(), k.end == NPCBehaviorKissOfDeath::kState_ReaperFalls);
        if (k.end == NPCBehaviorKissOfDeath::kState_Dead) {
            EXPECT_TRUE(npc->m_sprite->IsSequence("deathIdle"));
            // After his own death he also talks differently: the override key replaces whatever
            // line his point gave him.
            EXPECT_STREQ(npc->m_talk.GetOverrideKey(), "KOD_PostDie_1");
        }
        npc->Kill();
    }
    // Back from the death tally beside it: the gift, once.
    const int32_t savedPrevious = qzWorldManager::s_previousState;
    // A static that the test sets by hand, so it is put back at the end together with the respawn
    // point.
    qzWorldManager::s_previousState = 190;
    RespawnRecord near;
    // The respawn point lies 2.0 from the kisser, who is built at 0, which is near enough for him
    // to take the hero as coming back to him.
    near.m_x = 2.0f;
    near.m_set = 1;
    SessionManager::Get()->SetRespawnPoint(near);
    // Both visits are set up alike, and he goes to his return state both times. The gift is 400 on
    // the first and 0 on the second, so the save must remember that it was given.
    for (uint16_t gift : {uint16_t(400), uint16_t(0)}) {
        NPC* npc = Make({{"behavior", "kissofdeath"}, {NPC::kAnimProperty, kEncounterBank}});
        Step(1);
        EXPECT_EQ(Behavior<NPCBehaviorKissOfDeath>(npc)->GetState(), NPCBehaviorKissOfDeath::kState_Return);
        EXPECT_EQ(npc->m_talk.m_moneyReward, gift);
        npc->Kill();
        // Set once more so that the second visit finds the same respawn point, and a gift of 0
        // cannot come from a missing one.
        SessionManager::Get()->SetRespawnPoint(near);
    }
    qzWorldManager::s_previousState = savedPrevious;
    SessionManager::Get()->SetRespawnPoint(RespawnRecord());
}

TEST_F(EncounterNPCTest, TheGrandmotherLetsTheDashProbesPassSpinsFromHitsAndFromASlideAndTurnsWhenFast) {
    NPC* npc = Make({{"behavior", "grandmaMirror"}, {NPC::kAnimProperty, kSpinBank}});
    auto* granny = Behavior<NPCBehaviorGrandmaMirror>(npc);
    ASSERT_NE(granny, nullptr);
    Step(1);
    struct Row {
        int32_t state;
        int32_t kind;
        uint32_t response;
    };
    // In states 0 and 1 she answers ordinary hits and lets the kinds 28 and 29 through. In states
    // 2 and 3 the ordinary kind 0 gets no answer either.
    const Row rows[] = {{0, 0, 1}, {0, 28, 0}, {0, 29, 0}, {1, 3, 1}, {1, 28, 0}, {2, 0, 0}, {3, 0, 0}};
    for (const Row& r : rows) {
        // The state is written directly to put her in each row's situation. Nothing that normally
        // happens on entering a state is run, so it must go back to 0 before the real hit below.
        granny->m_stateMachine.m_state = r.state;
        HitInfo hit;
        hit.desc.attackKind = r.kind;
        EXPECT_EQ(granny->GetHitResponse(hit), r.response) << r.state << " kind " << r.kind;
    }
    granny->m_stateMachine.m_state = 0;
    HitInfo hit;
    granny->OnDamaged(hit);
    Step(1);
    EXPECT_EQ(granny->GetState(), NPCBehaviorGrandmaMirror::kState_Spinning);
    // One hit from rest gives 0.2 of energy and a spin of 1.1 s.
    EXPECT_FLOAT_EQ(granny->m_energy, 0.2f);
    EXPECT_FLOAT_EQ(granny->m_duration, 1.1f);

    // A hero in the slide's state beside her feeds the spin every frame until she turns to the front.
    player_test::TestPlayer* hero = AddHero(qzVec3(0.5f, 0.0f, 0.0f));
    // The hero's state is set by hand, because the grandmother looks only at the state and the
    // place of a hero beside her.
    hero->m_stateMachine.m_state = NPCBehaviorGrandmaMirror::kSlideState;
    hero->m_inactiveFlag = 1;  // its own update leaves the state alone
    float energy = granny->m_energy;
    // The energy may not fall in any of the five updates, and it has to climb from 0.2 to at least
    // 1.0, an average of 0.16 or more for each.
    for (int i = 0; i < 5; ++i) {
        granny->Update(kStep);
        EXPECT_GT(granny->m_energy, energy - 1e-6f) << i;
        energy = granny->m_energy;
    }
    EXPECT_GE(granny->m_energy, 1.0f - 1e-5f);
    // The stage is not stepped here, so her sprite is updated by hand: her turns count its frames,
    // and without this she would not come round to the front. The limit of 900 keeps a failure
    // from hanging.
    for (int i = 0; i < 900 && granny->GetState() != NPCBehaviorGrandmaMirror::kState_Front; ++i) {
        granny->Update(kStep);
        npc->m_sprite->Update(kStep);
    }
    EXPECT_EQ(granny->GetState(), NPCBehaviorGrandmaMirror::kState_Front);
    EXPECT_EQ(npc->m_talk.m_interactionDisabled, 0) << "facing front she talks";
    // At the cap a hit still spins on its gain: the time is taken before the energy is capped.
    granny->m_energy = 2.0f;
    granny->OnDamaged(hit);
    EXPECT_FLOAT_EQ(granny->m_duration, 2.1f);
    EXPECT_FLOAT_EQ(granny->m_energy, 2.0f);
}

// A blast of the given attack kind from the left, strong enough to take the blast-away core's health.
HitInfo Blast(int32_t kind) {
    HitInfo hit;
    hit.desc.attackKind = kind;
    hit.desc.damage = 1.0f;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    return hit;
}

TEST_F(NPCTest, OnlyAPlayersBombBlastLaunchesABlastAwayCharacterAndOnlyOnce) {
    // Kinds 7, 19 and 20 launch him and 5 does not. The talking variety also needs a talk before
    // the hit, and a hero drawn with a factor of 1.5 stops a blast that would otherwise work.
    struct Case {
        const char* behavior;
        int32_t kind;
        bool talkedFirst;
        float heroStereo;
        bool launched;
    } cases[] = {{"blastAway", 7, false, 0.0f, true},        {"blastAway", 19, false, 0.0f, true},
                 {"blastAway", 20, false, 0.0f, true},       {"blastAway", 5, false, 0.0f, false},
                 {"blastAwayTalk", 7, false, 0.0f, false},   {"blastAwayTalk", 7, true, 0.0f, true},
                 {"blastAway", 7, false, 1.5f, false}};
    player_test::TestPlayer* hero = AddHero(qzVec3(-30.0f, 0.0f, 0.0f));
    // The flight takes the character out of view: the stage would cull it there.
    m_env->m_culling = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behavior) + " kind " + std::to_string(c.kind));
        // Written for every case, since the hero is shared and the last case changes it.
        hero->GetAnim()->m_sprite.m_drawFactor = c.heroStereo;
        NPC* npc = Make({{"behaviorHit", c.behavior}});
        auto* blast = npc->FindComponent<NPCBehaviorBlastAway>();
        ASSERT_NE(blast, nullptr);
        if (c.talkedFirst) {
            // The step in between lets the behaviour see a talk under way. Setting the flag and
            // clearing it again with no update would leave nothing to notice.
            npc->m_talk.m_talking = true;
            Step();
            npc->m_talk.m_talking = false;
        }
        HitInfo hit = Blast(c.kind);
        // The hit goes straight into the behaviour's own combat core, so no bomb and no overlap
        // are needed and the hero can stay 30 units away.
        blast->m_core.ReceiveHit(0, hit);
        EXPECT_EQ(blast->IsStruck(), c.launched);
        if (!c.launched) {
            npc->m_flags |= kEntityFlag_Dead;
            continue;
        }
        // The launch is drawn at random within these ranges. Its x is positive because the blast
        // pushes to the right.
        EXPECT_GE(blast->m_launch.x, 4.0f);
        EXPECT_LE(blast->m_launch.x, 15.0f);
        EXPECT_GE(blast->m_launch.y, 18.0f);
        EXPECT_LE(blast->m_launch.y, 29.0f);
        EXPECT_TRUE(npc->IsFacingLeft()) << "it faces back against its flight";
        EXPECT_FALSE(npc->m_talk.m_enabled);
        EXPECT_EQ(npc->m_spawnPoint->m_record.m_kind, 13u) << "not again in this visit";
        const qzVec3 before = npc->GetPosition();
        // A second blast of the same kind gets no answer, so it cannot restart the flight with a
        // new launch.
        HitInfo again = Blast(c.kind);
        EXPECT_EQ(blast->m_core.ReceiveHit(0, again), 0u);
        Step(120);
        // An ASSERT, because a character that had left the stage could not be read by the checks
        // below.
        ASSERT_TRUE(IsListed(npc)) << "the flight itself never removes the character";
        EXPECT_GT(npc->GetPosition().x, before.x + 4.0f);
        // Gravity is taken off until the speed has passed the limit, so the final speed lies below
        // the limit by no more than a single step's pull.
        EXPECT_GE(blast->m_launch.y, NPCBehaviorBlastAway::kFallLimit - NPCBehaviorBlastAway::kGravity * kStep);
        EXPECT_LT(blast->m_launch.y, NPCBehaviorBlastAway::kFallLimit);
        EXPECT_TRUE(npc->m_sprite->IsSequence("getHit"));
        npc->m_flags |= kEntityFlag_Dead;
    }
}

TEST_F(NPCTest, TheDigPileFarmerSettlesOnWhatHisPilesShowAndRemembersItOnHisPoint) {
    WriteBank(fixture::kDirtPileBank, fixture::DirtPileRecipe());
    // Written over the bank from SetUp, which has neither "watching" nor "celebrate".
    WriteBank(kBank, fixture::StillsBank({"idle", "talk", "watching", "celebrate"}, 0xFF808080u));
    enum Pile { kNone, kUntouched, kDug, kCelebrated, kWatched, kUsedUp, kRemembered };
    // The table separates two kinds of outcome. A result or the lack of any pile settles him for
    // good, with done set and a line of his own; a pile merely dug into changes what he plays but
    // leaves him undecided. A running talk animation is not interrupted for that.
    struct Case {
        const char* name;
        Pile pile;
        const char* before;  // what he plays when his first update comes
        const char* sequence;
        const char* line;  // null: no line of his own
        float memo;
        bool done;
    } cases[] = {
        {"no pile in the stage", kNone, "idle", "celebrate", "NPC_farmer_event", 0.0f, true},
        {"every pile used up", kUsedUp, "idle", "celebrate", "NPC_farmer_event", 0.0f, true},
        {"an untouched pile", kUntouched, "idle", "idle", nullptr, 0.0f, false},
        {"a pile dug into", kDug, "idle", "watching", nullptr, 0.0f, false},
        {"a pile dug into while he talks", kDug, "talk", "talk", nullptr, 0.0f, false},
        {"a pile's first result", kCelebrated, "idle", "celebrate", NPCBehaviorKillDigPile::kCelebratingLine, 11.0f,
         true},
        {"a pile's second result", kWatched, "idle", "watching", NPCBehaviorKillDigPile::kWatchingLine, 10.0f, true},
        {"back after watching", kRemembered, "idle", "watching", NPCBehaviorKillDigPile::kWatchingLine, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::LevelDesc level;
        if (c.pile != kNone) level.spawnNodes.push_back(Node(OBJECTTYPE_DIG_PILE, 6.0f, 0.0f, {}, 3));
        // The stage is rebuilt for every case so that a pile changed by the case before cannot be
        // counted.
        BuildStage(level);
        m_env->m_culling = 0;
        // The pile comes from its spawn node during this step and has to exist before its fields
        // can be set.
        Step();
        if (c.pile != kNone) {
            const std::vector<DigPile*> piles = Objects<DigPile>(OBJECTTYPE_DIG_PILE);
            ASSERT_EQ(piles.size(), 1u);
            // Less health than it started with is what marks a pile as dug into; the results stay
            // untouched.
            if (c.pile == kDug) piles[0]->m_combat.m_health -= 1.0f;
            if (c.pile == kCelebrated) piles[0]->m_results[0] = 1;
            if (c.pile == kWatched) piles[0]->m_results[1] = 1;
            // Here the spawn point is marked and not the pile, so the farmer has to heed the
            // point's state as well.
            if (c.pile == kUsedUp) Points().front()->m_record.m_state = kSpawnState_Gone;
        }
        NPC* farmer = Make({{"behavior", "killDigPile"}, {"dialogEvent", "NPC_farmer_event"}});
        // The memo goes on the point before his first update, as if he had watched on an earlier
        // visit. The pile is untouched, so the watching can come from nothing else.
        if (c.pile == kRemembered) farmer->m_spawnPoint->m_objectValues[1] = NPCBehaviorKillDigPile::kMemoWatching;
        auto* watch = farmer->FindComponent<NPCBehaviorKillDigPile>();
        ASSERT_NE(watch, nullptr);
        // Sets the animation that his first update finds, which decides whether he may switch to
        // another.
        farmer->m_sprite->Play(c.before, -1, 1.0f);
        Step();
        EXPECT_TRUE(farmer->m_sprite->IsSequence(c.sequence));
        if (c.line) {
            EXPECT_STREQ(farmer->m_talk.GetOverrideKey(), c.line);
        } else {
            EXPECT_EQ(farmer->m_talk.GetOverrideKey(), nullptr);
        }
        // The memo is 11.0 after celebrating and 10.0 after watching. Celebrating for want of a
        // pile leaves 0.0, as that can be found out again on the next visit.
        EXPECT_EQ(farmer->m_spawnPoint->m_objectValues[1], c.memo);
        EXPECT_EQ(watch->m_done != 0, c.done);
        farmer->m_flags |= kEntityFlag_Dead;
    }
}

TEST_F(NPCTest, APaidOffTownspersonIsGoneOrWalksOffOnceHisLineEnds) {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    SessionManager* session = SessionManager::Get();
    // The whole record is copied because the cases write into the active save; it goes back at the
    // end together with the arrival value.
    const SaveSlotRecord saved = slot;
    const int32_t savedArrival = session->m_arrivalValue;
    // Indices 1, 2 and 3 go with the flags 0x10, 0x20 and 0x40, so index 2 stays when only 0x10 is
    // set. A missing index or 4 removes him. For the plague player an arrival value of 3 also
    // counts, as does bit 29 with another arrival; for other players an arrival of 3 means
    // nothing.
    struct Case {
        const char* index;
        uint32_t playerType, dialogueFlags;
        int32_t arrival;
        bool removed;
    } cases[] = {
        {nullptr, 0, 0, 0, true},                          {"4", 0, 0, 0, true},
        {"1", 0, 0, 0, false},                             {"1", 0, 0x10, 0, true},
        {"2", 0, 0x10, 0, false},                          {"3", 0, 0x40, 0, true},
        {"1", PLAYERTYPE_PLAGUE, 0, 3, true},              {"1", PLAYERTYPE_PLAGUE, 0, 5, false},
        {"1", PLAYERTYPE_PLAGUE, 1u << 29, 5, true},       {"1", PLAYERTYPE_PLAGUE, 0, 0, false},
        {"1", 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index ? c.index : "none") + " type " + std::to_string(c.playerType) + " flags " +
                     std::to_string(c.dialogueFlags) + " arrival " + std::to_string(c.arrival));
        slot.uPlayerType = c.playerType;
        slot.uDialogueFlags = c.dialogueFlags;
        session->m_arrivalValue = c.arrival;
        std::vector<std::pair<const char*, const char*>> keys = {{"behavior", "fancyPayOff"}};
        // The property is left off altogether for the null case, which is not the same as giving
        // it an empty value.
        if (c.index) keys.push_back({NPCBehaviorFancyPayOff::kIndexProperty, c.index});
        NPC* npc = Make(keys);
        EXPECT_EQ(npc->qzEntity::IsDead(), c.removed);
        npc->m_flags |= kEntityFlag_Dead;
    }
    // Paid during the visit: he walks off to the right, fast, and only once the line is over.
    slot.uPlayerType = 0;
    slot.uDialogueFlags = 0;
    session->m_arrivalValue = 0;
    NPC* npc = Make({{"behavior", "fancyPayOff"}, {NPCBehaviorFancyPayOff::kIndexProperty, "2"}});
    ASSERT_FALSE(npc->qzEntity::IsDead());
    // An update while he is unpaid comes first. The walk must then follow from the bit changing
    // during the visit, since a bit set before he was built would have removed him.
    Step();
    EXPECT_EQ(npc->m_straightWalker, 0);
    // The bit that belongs to index 2. No talk is running, so there is no line to wait for and he
    // leaves on the next step.
    slot.uDialogueFlags = 0x20;
    Step();
    EXPECT_EQ(npc->m_straightWalker, 1);
    EXPECT_FLOAT_EQ(npc->m_walkSpeedScale, NPCBehaviorFancyPayOff::kWalkOffSpeed);
    EXPECT_FALSE(npc->IsFacingLeft());
    npc->m_flags |= kEntityFlag_Dead;
    Step();
    slot = saved;
    session->m_arrivalValue = savedArrival;
}

}  // namespace npc_test
