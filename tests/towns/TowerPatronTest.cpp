// The tower hub's patrons: the minions' rewards by cleared stage, the masters at the table, the silent bar
// patrons, the farmer's praise of a pose, and the achievement their bits unlock together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/AssetManager.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "save/SaveManager.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorBarBirder.h"
#include "towns/NPCBehaviorEdgeFarmer.h"
#include "towns/NPCBehaviorPatron.h"
#include "towns/NPCBehaviorTowerBoss.h"
#include "towns/NPCBehaviorTowerMinion.h"
#include "towns/NPCTalkComponent.h"

namespace tower_patron_test {
// Makes NPCs with a named behaviour and checks how each one sets up the sprite, the talk and the
// reward, and which bits it writes to the save record. The record links the tests' steps: progress
// flags decide who is shown, and tower flags remember who has been talked to or has praised. A
// test therefore fills the record first, then calls Make, then steps. Talks are played by
// switching the talk component's flag by hand, with a step after each change so that the behaviour
// sees it.
constexpr const char* kBank = "npcs/patron.anb";

class TowerPatronTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The old watch is destroyed first; assigning alone would build the new one while the old
        // one still existed.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(96);
        const auto sequences = {"idle", "talk", "react", "timeOut", "watching", "praiseIntro", "praiseIdle", "praiseOutro",
                          "idleDownArmsCrossed"};
        WriteBank(kBank, fixture::StillsBank(sequences, 0xFF806040u));
        // A seat with master 0 shows the bank at this path, so it needs the same sequences.
        WriteBank(AssetManager::GetTowerEatingPath(0), fixture::StillsBank(sequences, 0xFF406080u));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        Slot() = SaveSlotRecord();
    }
    // A reference into the save manager, so what a behaviour writes can be read back here at once.
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Tests read death, reward and sprite offsets straight after this returns, without a step, so
    // the flags a behaviour depends on must be in the record before the call.
    NPC* Make(const char* behavior, std::vector<std::pair<const char*, const char*>> keys = {}) {
        keys.push_back({NPC::kAnimProperty, kBank});
        keys.push_back({NPC::kSequenceProperty, "idle"});
        keys.push_back({"behavior", behavior});
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    template <typename T>
    static T* Behavior(NPC* npc) {
        return npc->FindComponent<T>();
    }
    // A null key becomes an empty string, since a std::string must not be built from null. A test
    // that has to tell the two apart asks the talk component itself.
    static std::string Line(const NPC* npc) {
        const char* key = npc->m_talk.GetOverrideKey();
        return key ? key : "";
    }
    // A talk that ends: with no dialogue open the manager counts as finished.
    void TalkAndEnd(NPC* npc) {
        // The behaviour needs one step with the flag up to notice the talk and one with it down to
        // notice the end; bits and the following line are set in the second.
        npc->m_talk.m_talking = true;
        Step();
        npc->m_talk.m_talking = false;
        Step();
    }
    // A seat at the masters' table with this master (the asset manager picks one per visit).
    NPC* MakeMaster(int32_t master) {
        // Made without a patron behaviour, so that the one added next gets the master the test
        // asks for.
        NPC* npc = Make("none");
        npc->AddComponent(new NPCBehaviorTowerBoss(npc, &npc->m_talk, npc->m_sprite, master), true);
        // As a node-built character has it: the behaviour updates before the talk.
        npc->RemoveComponent(&npc->m_talk);
        npc->AddComponent(&npc->m_talk, false);
        return npc;
    }
};

// The reward is read before any talk takes place: it is the sum on offer. A tower bit of 0x4
// already in the record brings the lost city minion's offer from 600 down to 0, while its being
// shown depends on progress bit 0x8.
TEST_F(TowerPatronTest, AMinionShowsForItsClearedStageAndPaysOnlyItsFirstTalk) {
    struct Row {
        const char* appearOn;
        uint32_t progress;
        uint32_t tower;
        const char* dialog;
        bool noReward;
        bool shown;
        uint16_t money;
    };
    const Row rows[] = {
        {"lostcityClear", 0x8, 0, "m_01", false, true, 600},
        {"lostcityClear", 0x0, 0, "m_01", false, false, 0},         // its stage not cleared
        {"lostcityClear", 0x8, 0x4, "m_01", false, true, 0},        // already rewarded
        {"plainsClear", 0x1, 0x100, "plainsMinion_01", false, true, 1},
        {"plainsClear", 0x1, 0, "plainsMinion_01", true, true, 0},  // "noReward"
        {"moonClear", 0x0, 0, "m_01", false, true, 0},              // no such stage: shown, never pays
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.appearOn << " " << row.progress << " " << row.tower);
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = row.progress;
        Slot().uTowerFlags = row.tower;
        std::vector<std::pair<const char*, const char*>> keys = {{"appearOn", row.appearOn}, {"dialog", row.dialog}};
        if (row.noReward) keys.push_back({"noReward", "1"});
        NPC* npc = Make("towerMinion", keys);
        EXPECT_EQ(!npc->IsDead(), row.shown);
        EXPECT_EQ(npc->m_talk.m_moneyReward, row.money);
        // The minion is removed before the next row, so that each row has a single one on the
        // stage.
        npc->Kill();
        Step();
    }
    Slot().uProgressFlags = 0x10;
    NPC* whale = Make("towerMinion", {{"appearOn", "ironwhaleClear"}});
    EXPECT_FLOAT_EQ(whale->m_sprite->m_localOffset.y, NPCBehaviorTowerMinion::kIronWhaleLift);
}

// The record starts blank, so comparing all the tower flags with 0x4 also proves that the talk
// wrote no other bit. The offer drops to 0 in the same step, which keeps a second talk from
// paying.
TEST_F(TowerPatronTest, TheFirstTalkUsesTheInitialLineThenSetsTheBitAndTurnsToTheOrdinaryLine) {
    Slot().uProgressFlags = 0x8;
    NPC* npc = Make("towerMinion", {{"appearOn", "lostcityClear"}, {"dialogInitial", "m_hello"}, {"dialog", "m_01"}});
    Step();
    EXPECT_EQ(Line(npc), "m_hello");
    TalkAndEnd(npc);
    EXPECT_EQ(Slot().uTowerFlags, 0x4u);
    EXPECT_EQ(Line(npc), "m_01");
    EXPECT_EQ(npc->m_talk.m_moneyReward, 0);

    NPC* plain = Make("towerMinion", {{"dialog", "m_02"}});
    Step();
    EXPECT_EQ(plain->m_talk.GetOverrideKey(), nullptr) << "without an initial line the talk uses its own";
}

// 0x1FFFF has 17 bits and 0x1FFD5 has 14 of them; the three left out are 0x2, 0x8 and 0x20. The
// first row starts at 0x1FFD1 and the talk's 0x4 completes the mask. The third starts at 0x1FF91
// and ends at 0x1FF95, still without 0x40, so nothing unlocks.
TEST_F(TowerPatronTest, TheAchievementNeedsEveryCountedBitButNotTheThreeUncountedMinions) {
    const uint32_t counted = NPCBehaviorTowerMinion::kCountedBits;
    EXPECT_EQ(counted, 0x1FFD5u);
    struct Row {
        uint32_t before;  // the lost city minion's bit 0x4 is added by the talk
        bool unlocks;
    };
    const Row rows[] = {
        {counted & ~0x4u, true},
        {0x1FFFFu & ~0x4u, true},
        {counted & ~0x4u & ~0x40u, false},     // the lich yard's minion missing
        {counted & ~0x4u & ~0x10000u, false},  // the last master missing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.before);
        // The list of unlocks is shared by the rows; an entry left from the row before would spoil
        // the exact comparison below.
        qzUnlockWatch::Unlocked().clear();
        Slot().uProgressFlags = 0x8;
        Slot().uTowerFlags = row.before;
        NPC* npc = Make("towerMinion", {{"appearOn", "lostcityClear"}, {"dialog", "m_01"}});
        Step();
        TalkAndEnd(npc);
        // The whole list is compared, so a second unlock of the same achievement would fail as
        // well.
        EXPECT_EQ(Unlocked(), row.unlocks ? std::vector<uint32_t>{NPCBehaviorTowerMinion::kAchievement}
                                          : std::vector<uint32_t>{});
        npc->Kill();
        Step();
    }
}

// -1 stands for no master. The seat has to be dead, mute and invisible as soon as it is made,
// before any step.
TEST_F(TowerPatronTest, NoMasterHidesTheTableSeatAndTurnsItsTalkOff) {
    NPC* npc = MakeMaster(-1);
    EXPECT_TRUE(npc->IsDead());
    EXPECT_FALSE(npc->m_talk.m_enabled);
    EXPECT_FALSE(npc->m_sprite->m_visible);
}

TEST_F(TowerPatronTest, TheMasterReactsOncePerTalkSetsHisBitPaysNothingAndTimesOutFromIdle) {
    NPC* npc = MakeMaster(0);
    ASSERT_FALSE(npc->IsDead());
    EXPECT_TRUE(npc->m_sprite->IsAnb(AssetManager::GetTowerEatingPath(0)));
    EXPECT_EQ(Line(npc), "zavodudovBoss_01");
    EXPECT_FLOAT_EQ(npc->m_sprite->m_localOffset.z, NPCBehaviorTowerBoss::kLocalZ);
    auto* boss = Behavior<NPCBehaviorTowerBoss>(npc);
    // The flag is moved by hand here and not by TalkAndEnd, because the reaction has to be checked
    // between the two steps.
    npc->m_talk.m_talking = true;
    Step();
    EXPECT_TRUE(npc->m_sprite->IsSequence("react"));
    EXPECT_EQ(boss->m_reacted, 1);
    npc->m_talk.m_talking = false;
    Step();
    EXPECT_EQ(Slot().uTowerFlags, 0x200u);
    EXPECT_EQ(boss->m_reacted, 0) << "the next talk reacts again";
    EXPECT_EQ(npc->m_talk.m_moneyReward, 0);

    // The loop stops at idle or after 240 steps; the assertion after it tells the two apart, and
    // the time-out below is only tried from idle.
    for (int i = 0; i < 240 && !npc->m_sprite->IsSequence("idle"); ++i) Step();
    ASSERT_TRUE(npc->m_sprite->IsSequence("idle")) << "a played-out sequence returns to idle";
    // So little time is left that the next step uses it up. The same step must also draw a new
    // time, which is why the range is checked right after.
    boss->m_timeOut = 0.01f;
    Step();
    EXPECT_TRUE(npc->m_sprite->IsSequence("timeOut"));
    EXPECT_GE(boss->m_timeOut, NPCBehaviorTowerBoss::kTimeOutMin);
    EXPECT_LE(boss->m_timeOut, NPCBehaviorTowerBoss::kTimeOutMax);
}

TEST_F(TowerPatronTest, APatronIsSilentDrawnUnderTheHudAndShownOnlyForItsClearedStage) {
    Slot().uProgressFlags = 0x20;
    NPC* shown = Make("patron", {{"appearOn", "blasteryClear"}, {"d", "2.5"}});
    EXPECT_FALSE(shown->IsDead());
    EXPECT_FALSE(shown->m_talk.m_enabled);
    EXPECT_EQ(shown->m_sprite->m_sprite.m_underHud, 1);
    EXPECT_FLOAT_EQ(shown->m_sprite->m_sprite.m_depthBias, 2.5f);
    EXPECT_FLOAT_EQ(shown->m_sprite->m_localOffset.z, 2.5f);
    NPC* plain = Make("patron");
    EXPECT_FLOAT_EQ(plain->m_sprite->m_localOffset.z, NPCBehaviorPatron::kDefaultDepth);
    // Only 0x20 is set, and the lich yard's patron needs another bit, so it is dead from the
    // start.
    EXPECT_TRUE(Make("patron", {{"appearOn", "lichyardClear"}})->IsDead());
    // Pairs of kind and expected cull mode: 4 and 12 share mode 2, and 9 gives -1.
    const std::pair<uint32_t, int32_t> culls[] = {{3, 0}, {4, 2}, {12, 2}, {6, 1}, {7, 5}, {9, -1}};
    for (const auto& c : culls) EXPECT_EQ(NPCBehaviorPatron::CullModeForKind(c.first), c.second) << c.first;
}

TEST_F(TowerPatronTest, TheFarmerPraisesAHeldPoseOnceAndTheArmsCrossedWinsATie) {
    player_test::TestPlayer* hero = AddHero(qzVec3(4.0f, 0.0f, 0.0f));
    NPC* npc = Make("edgeFarmer");
    auto* farmer = Behavior<NPCBehaviorEdgeFarmer>(npc);
    ASSERT_NE(farmer, nullptr);
    // The farmer goes by the name of the hero's sequence, so the hero is given the bank that holds
    // the pose.
    hero->GetAnim()->SetAnb(kBank);
    hero->GetAnim()->Play("idleDownArmsCrossed", -1, 1.0f);
    ASSERT_TRUE(hero->GetAnim()->IsSequence("idleDownArmsCrossed"));
    // Both timers pass in the same frame: the slide is looked at first, the arms-crossed praise last.
    farmer->m_armsCrossedTime = 1.0f;
    farmer->m_poseTime = 0.5f;
    hero->m_stateMachine.m_state = NPCBehaviorEdgeFarmer::kRailSlideState;
    Step();
    // The slide state is taken away after its one step, so that from here on only the arms-crossed
    // pose is left to be praised.
    hero->m_stateMachine.m_state = 0;
    EXPECT_EQ(farmer->m_praising, 1);
    EXPECT_EQ(farmer->m_praiseKind, NPCBehaviorEdgeFarmer::kPraise_ArmsCrossed);
    EXPECT_EQ(Line(npc), "EdgeFarmer_02");
    EXPECT_EQ(npc->m_talk.m_moneyReward, NPCBehaviorEdgeFarmer::kPraiseReward);
    EXPECT_FALSE(npc->IsFacingLeft()) << "he turns to the hero on his right";
    TalkAndEnd(npc);
    EXPECT_EQ(Slot().uTowerFlags, NPCBehaviorEdgeFarmer::kArmsCrossedPraisedBit);
    EXPECT_TRUE(npc->m_sprite->IsSequence("praiseOutro"));
    // The praise lasts until its outro has played out, so m_praising is waited for and not
    // expected right after the talk. The hero still holds the pose within reach, so either idle or
    // watching may follow.
    for (int i = 0; i < 240 && farmer->m_praising; ++i) Step();
    EXPECT_EQ(farmer->m_praising, 0);
    EXPECT_TRUE(npc->m_sprite->IsSequence("idle") || npc->m_sprite->IsSequence("watching"));

    // Praised before: the pose is praised again but pays nothing; out of reach it is not watched at all.
    npc->m_talk.m_moneyReward = 0;
    // No timer is set this time: the held pose has to fill it again within 80 steps.
    for (int i = 0; i < 80 && !farmer->m_praising; ++i) Step();
    EXPECT_EQ(farmer->m_praising, 1);
    EXPECT_EQ(npc->m_talk.m_moneyReward, 0);
}

TEST_F(TowerPatronTest, TheFarmerIgnoresAPoseOutOfReach) {
    player_test::TestPlayer* hero = AddHero(qzVec3(NPCBehaviorEdgeFarmer::kReach + 0.5f, 0.0f, 0.0f));
    NPC* npc = Make("edgeFarmer");
    auto* farmer = Behavior<NPCBehaviorEdgeFarmer>(npc);
    hero->GetAnim()->SetAnb(kBank);
    hero->GetAnim()->Play("idleDownArmsCrossed", -1, 1.0f);
    // Ninety steps are more than the eighty in which the test above gets its second praise, so a
    // timer still at 0 shows that the pose was not being counted.
    Step(90);
    EXPECT_EQ(farmer->m_praising, 0);
    EXPECT_EQ(farmer->m_armsCrossedTime, 0.0f);
    EXPECT_TRUE(npc->m_sprite->IsSequence("idle"));
}

TEST_F(TowerPatronTest, TheBirdSetsOffAfterItsFirstFrameHoversWhileTalkedToAndIsAMinion) {
    Slot().uProgressFlags = 0x80;
    NPC* npc = Make("barBirder", {{"appearOn", "lichyardClear"}});
    auto* bird = Behavior<NPCBehaviorBarBirder>(npc);
    ASSERT_NE(bird, nullptr);
    ASSERT_NE(Behavior<NPCBehaviorTowerMinion>(npc), nullptr);
    // The lich yard's progress bit is set and the tower flags are blank, so the bird has the same
    // first-talk offer as a minion.
    EXPECT_EQ(npc->m_talk.m_moneyReward, NPCBehaviorTowerMinion::kFirstTalkReward);
    EXPECT_TRUE(npc->IsFacingLeft()) << "made facing right, it turns";
    EXPECT_FLOAT_EQ(npc->m_sprite->m_localOffset.z, NPCBehaviorBarBirder::kLocalZ);
    Step();
    // The body is looked at only after a step. The first step gives a vertical speed of -1, and
    // from the second on each axis runs at kSpeed.
    ASSERT_NE(bird->m_body, nullptr);
    EXPECT_LT(bird->m_body->GetLinearVelocity().x, 0.0f);
    EXPECT_NEAR(bird->m_body->GetLinearVelocity().y, -1.0f, 0.01f) << "the first frame's velocity is unscaled";
    Step();
    EXPECT_NEAR(bird->m_body->GetLinearVelocity().x, -NPCBehaviorBarBirder::kSpeed, 0.01f);
    EXPECT_NEAR(bird->m_body->GetLinearVelocity().y, -NPCBehaviorBarBirder::kSpeed, 0.01f);

    const qzVec3 base = npc->m_sprite->m_localOffset;
    npc->m_talk.m_talking = true;
    for (int i = 0; i < 10; ++i) {
        // Set again before each step, because with no dialogue open the talk can end by itself and
        // the bird would fly on.
        npc->m_talk.m_talking = true;
        Step();
        // The sprite may sway by at most 0.1 * 20 = 2 units from where it was before the talk,
        // plus a small rounding margin; the body itself does not move sideways.
        EXPECT_NEAR(npc->m_sprite->m_localOffset.x, base.x, 0.1f * 20.0f + 1e-3f);
    }
    EXPECT_NEAR(bird->m_body->GetLinearVelocity().x, 0.0f, 0.01f) << "it hovers";
    npc->m_talk.m_talking = false;
    Step();
    // The comparison is exact, so the sway must be undone by putting the old offset back; a
    // remainder would add up over several talks.
    EXPECT_EQ(npc->m_sprite->m_localOffset.x, base.x);
    EXPECT_NEAR(bird->m_body->GetLinearVelocity().y, -NPCBehaviorBarBirder::kSpeed, 0.01f) << "down again after a talk";
}

// Outside the view it flies on until it has once been inside; then the view's edge turns it back.
TEST_F(TowerPatronTest, TheBirdBouncesOffTheViewOnlyAfterOnceBeingInsideIt) {
    qzGameCamera* camera = m_env->m_camera;
    ASSERT_NE(camera, nullptr);
    NPC* npc = Make("barBirder");
    auto* bird = Behavior<NPCBehaviorBarBirder>(npc);
    Step(2);
    const qzBox view = camera->GetViewRect();
    // Three units below the bottom edge: a view centred on y = 0 with a half height of 5 would
    // give -8.
    const float outside = view.m_centre.y - view.m_halfExtents.y - 3.0f;
    npc->SetPosition(qzVec3(npc->GetPosition().x, outside, npc->GetPosition().z));
    // The entity and its physics are moved together, so that the next step does not work with two
    // different places.
    npc->m_physics->SetPosition(npc->GetPosition());
    // The two steps above may already have marked the bird as seen, so the flag is cleared to get
    // the case of a bird that has not yet been inside.
    bird->m_seen = 0;
    Step();
    EXPECT_LT(bird->m_direction.y, 0.0f) << "never seen: no bounce below the view";
    // Nothing but the flag changes between the two steps: the bird is still below the view, so the
    // turn must come from having been seen.
    bird->m_seen = 1;
    Step();
    EXPECT_GT(bird->m_direction.y, 0.0f) << "seen once: the bottom edge turns it up";
}
}  // namespace tower_patron_test
