/*
 * Exercises the flame that falls from a lantern: its flight, landing, burning and end, and its
 * meeting with a town character who waits to be lit. BuildFloor makes the stage and fetches the
 * lantern's spawn point into m_point, so it has to run before Drop, which hands that point to the
 * new flame. GiveFire attaches the fire behaviour to a character by hand. Land and BurnOut then
 * step the stage up to the impact sound and up to the flame's removal. What the lantern remembers
 * is read from the first object value of m_point, where 1 stands for a catch.
 */
#include "objects/LanternFireDrop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzLanternBanks.h"
#include "fixture/qzRelicBanks.h"
#include "objects/StageObjectFixture.h"
#include "save/SaveSlotFields.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLightOnFire.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace lantern_fire_drop_test {

// Has to agree with the collision rectangle in BuildFloor, since drops are placed and landings
// measured from it.
constexpr float kFloorTop = -4.0f;

class LanternFireDropTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        ASSERT_TRUE(fixture::WriteLanternBanks(m_root));
        fixture::AnbRecipe npc;
        npc.images = {fixture::SolidAnbImage(8, 16, 0xff3060c0u)};
        // One sequence with a single 0.1 s frame is enough, because the tests look at the
        // character's state and position and not at its animation.
        npc.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
        WriteBank(kNpcBank, npc);
        // The statue's effects: its miss's exclamation and its lighting's sparkles.
        WriteBank(fixture::kFishingRodBank, fixture::FishingRodRecipe());
        WriteBank(fixture::kSparkleBank, fixture::SparkleBankRecipe());
    }
    static constexpr const char* kNpcBank = "npcs/fireOstrel.anb";
    // A floor whose top is at y = -4 from x = -40 to 40, the lantern's node (never spawned by the pass) and, when
    // npcName is given, a town character of that name standing on the floor at npcX.
    void BuildFloor(const char* npcName = nullptr, float npcX = 0.0f) {
        fixture::LevelDesc level;
        // Level rectangles are in tenths of a unit with y pointing down: left -400 and width 800
        // give x from -40 to 40, and top 40 gives y = -4.
        level.layers = {{"collision_hard1", 0x1, 0x2, {{-400, 40, 800, 40}}}};
        // The lantern's node has to stay first in the list, because m_point is taken as
        // Points()[0] below. The character's node is appended after it.
        level.spawnNodes = {Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, -40.0f, {{"BREAKABLE", "1"}}, 13)};
        if (npcName) {
            level.spawnNodes.push_back(Node(OBJECTTYPE_NPC, npcX * 10.0f, 20.0f,
                                            {{"npcName", npcName}, {"animResource", kNpcBank}, {"animSequence", "idle"}},
                                            3));
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        m_point = Points()[0];
    }
    // The talk component is created first because the behaviour takes it in its constructor. It is
    // kept in m_talk so that a test can read the line the statue would say; a second call replaces
    // the pointer.
    NPCBehaviorLightOnFire* GiveFire(NPC* npc) {
        m_talk = new NPCTalkComponent();
        npc->AddComponent(m_talk, true);
        auto* behavior = new NPCBehaviorLightOnFire(npc, m_talk);
        npc->AddComponent(behavior, true);
        return behavior;
    }
    LanternFireDrop* Drop(float x = 0.0f) {
        // The flame starts at y = -1, three units above the floor, which leaves it room to rise
        // and fall before it lands.
        auto* drop = new LanternFireDrop(m_env.get(), m_point, qzVec3(x, kFloorTop + 3.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), drop);
        return drop;
    }
    // Steps until the drop has landed (its impact sound) or a limit.
    void Land() {
        // The wait ends on the total count of impact sounds, so a test that lands a second flame
        // must clear the recorded sounds first or this returns without stepping.
        for (int i = 0; i < 180 && Plays(LanternFireDrop::kImpactSound) == 0; ++i) Step();
    }
    // Steps until the drop is gone.
    void BurnOut(LanternFireDrop* drop) {
        for (int i = 0; i < 600 && IsListed(drop); ++i) Step();
    }
    qzSpawnPoint* m_point = nullptr;
    NPCTalkComponent* m_talk = nullptr;
};

TEST_F(LanternFireDropTest, ItRisesFallsSplashesBurnsAndGoes) {
    BuildFloor();
    LanternFireDrop* drop = Drop();
    EXPECT_EQ(Plays(LanternFireDrop::kCreateSound), 1);
    EXPECT_TRUE(drop->GetAnim()->IsSequence("fireFall"));
    const float start = drop->GetPosition().y;
    float highest = start;
    // Twenty steps are a third of a second. The peak comes after 24 / 96 = 0.25 s, or 15 steps, at
    // a height of 24 * 24 / (2 * 96) = 3 units, so the loop passes over it.
    for (int i = 0; i < 20; ++i) {
        Step();
        highest = std::max(highest, drop->GetPosition().y);
    }
    EXPECT_NEAR(highest - start, 3.0f, 0.3f) << "24 up against 96 down: 3 units";
    Land();
    ASSERT_EQ(Plays(LanternFireDrop::kImpactSound), 1);
    EXPECT_NEAR(drop->GetPosition().y, kFloorTop + 0.8f, 0.1f) << "on the floor";
    const char* phases[] = {"fireImpactIntro", "fireImpact", "fireImpactOutro"};
    for (const char* phase : phases) {
        // The phases are awaited in order, up to two seconds for each. IsListed is asked before
        // the animation is touched, because a flame that ended early may no longer exist.
        for (int i = 0; i < 120 && IsListed(drop) && !drop->GetAnim()->IsSequence(phase); ++i) Step();
        EXPECT_TRUE(IsListed(drop) && drop->GetAnim()->IsSequence(phase)) << phase;
    }
    BurnOut(drop);
    EXPECT_FALSE(IsListed(drop));
    EXPECT_EQ(m_point->m_objectValues[0], 0.0f) << "no fire character: nothing remembered";
}

TEST_F(LanternFireDropTest, TheFireStatueCatchesAFlameWithinReachAndTheLanternIsRemembered) {
    const struct {
        // The rows close in on the reach from both sides: 2.24 units is caught and 2.25 is not, to
        // the left as well as to the right.
        float npcX;
        bool caught;
    } rows[] = {{2.24f, true}, {-2.24f, true}, {2.25f, false}, {-2.25f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.npcX);
        // The stage is built anew for each row and m_point is fetched again, so a missed row is
        // judged on its own lantern and not on the one that a caught row has marked.
        BuildFloor("fireOstrel", row.npcX);
        std::vector<NPC*> npcs = Objects<NPC>(OBJECTTYPE_NPC);
        ASSERT_EQ(npcs.size(), 1u);
        NPCBehaviorLightOnFire* fire = GiveFire(npcs[0]);
        LanternFireDrop* drop = Drop(0.0f);
        Land();
        // The outcome is read one step after the main burning sequence begins, not at the moment
        // of impact.
        for (int i = 0; i < 120 && IsListed(drop) && !drop->GetAnim()->IsSequence("fireImpact"); ++i) Step();
        Step();
        EXPECT_EQ(drop->m_caught, row.caught);
        EXPECT_EQ(fire->GetState(), row.caught ? NPCBehaviorLightOnFire::kState_Lit : NPCBehaviorLightOnFire::kState_Missed);
        if (row.caught) {
            EXPECT_FLOAT_EQ(npcs[0]->GetPosition().x, 0.0f) << "pulled under the flame";
        } else {
            EXPECT_STREQ(m_talk->GetOverrideKey(), "fireOstrel_missed_01");
            EXPECT_FLOAT_EQ(npcs[0]->GetPosition().x, row.npcX);
        }
        BurnOut(drop);
        EXPECT_EQ(m_point->m_objectValues[0], row.caught ? 1.0f : 0.0f);
        // Land counts impact sounds from zero, so without this the next row would be judged while
        // its flame is still in the air.
        m_sounds->Clear();
    }
}

TEST_F(LanternFireDropTest, OnlyTheFireStatueCatchesAndOnlyWhileItWaits) {
    // The character stands well within reach and has the same behaviour as the statue; just the
    // name differs. It must stay waiting, and not even turn to the missed state.
    BuildFloor("someoneElse", 1.0f);
    NPCBehaviorLightOnFire* other = GiveFire(Objects<NPC>(OBJECTTYPE_NPC)[0]);
    LanternFireDrop* drop = Drop();
    BurnOut(drop);
    EXPECT_EQ(other->GetState(), NPCBehaviorLightOnFire::kState_Waiting);
    EXPECT_EQ(m_point->m_objectValues[0], 0.0f);

    BuildFloor("fireOstrel", 1.0f);
    NPCBehaviorLightOnFire* busy = GiveFire(Objects<NPC>(OBJECTTYPE_NPC)[0]);
    // The state is requested and then stepped once before the flame exists, so that the statue is
    // already out of its waiting state when the flame lands.
    busy->RequestState(3);
    Step();
    drop = Drop();
    BurnOut(drop);
    EXPECT_EQ(busy->GetState(), 3) << "a statue already lit is not asked again";
    EXPECT_EQ(m_point->m_objectValues[0], 1.0f) << "the catch still counts";
}

TEST_F(LanternFireDropTest, ABattedDropFliesStraightUpAtTheSpeedOfTheBat) {
    BuildFloor();
    const struct {
        int32_t kind;
        float speed;
    } rows[] = {{26, 38.0f}, {5, 34.0f}};
    for (const auto& row : rows) {
        LanternFireDrop* drop = Drop();
        // After half a second the flame's speed is about 24 - 96 * 0.5 = -24, so it is on its way
        // down and still above the floor. Reading exactly 38 or 34 afterwards shows that the bat
        // replaces the speed and does not add to it.
        Step(30);
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        drop->OnBlocked(hit);
        EXPECT_FLOAT_EQ(drop->GetBody()->GetVelocity().y, row.speed) << row.kind;
        EXPECT_FLOAT_EQ(drop->GetBody()->GetVelocity().x, 0.0f);
        // The batted flame is removed before the next row, so that just one is in the air at a
        // time.
        drop->Kill();
        Step();
    }
    LanternFireDrop* drop = Drop();
    // Five steps leave a speed of about 24 - 96 * 5 / 60 = 16, which differs from zero and from
    // both bat speeds, so any change made by the hit would show.
    Step(5);
    const float before = drop->GetBody()->GetVelocity().y;
    HitInfo hit;
    hit.desc.attackKind = 1;
    drop->OnBlocked(hit);
    EXPECT_FLOAT_EQ(drop->GetBody()->GetVelocity().y, before) << "other kinds do nothing";
    EXPECT_EQ(drop->GetHitResponse(hit), 0u);
}

TEST_F(LanternFireDropTest, ALethalHitWhileFallingLandsItAtOnceAndLaterOnesChangeNothing) {
    BuildFloor();
    LanternFireDrop* drop = Drop();
    // Three steps in, the flame is still moving up and far from the floor, so the impact sound and
    // sequence that follow can come from the hit alone.
    Step(3);
    HitInfo hit;
    drop->OnKilled(hit);
    EXPECT_EQ(Plays(LanternFireDrop::kImpactSound), 1);
    EXPECT_TRUE(drop->GetAnim()->IsSequence("fireImpactIntro"));
    // The intro has to be over before the second hit. Otherwise the last check could not tell a
    // restarted intro from one that is still playing.
    Step(25);
    drop->OnKilled(hit);
    EXPECT_EQ(Plays(LanternFireDrop::kImpactSound), 1);
    EXPECT_FALSE(drop->GetAnim()->IsSequence("fireImpactIntro"));
}

TEST_F(LanternFireDropTest, TheDropsPaletteFollowsItsOwnStoryTable) {
    BuildFloor();
    const struct {
        uint32_t story;
        // Bits 17 to 20 pick their own palettes, and no bit or one outside that group gives 567.
        // With bits 20 and 17 both set the result is 569, so the higher bit wins.
        int32_t palette;
    } rows[] = {{0u, 567},       {1u << 17, 566}, {1u << 18, 565}, {1u << 19, 568},
                {1u << 20, 569}, {(1u << 20) | (1u << 17), 569}, {1u << 21, 567}};
    for (const auto& row : rows) {
        // The flags are written before the flame is built, and the palette is read without a step
        // in between, so it has to be settled by then.
        SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord()) = row.story;
        LanternFireDrop* drop = Drop();
        EXPECT_EQ(drop->m_palette, row.palette) << std::hex << row.story;
        drop->Kill();
        Step();
    }
}

TEST_F(LanternFireDropTest, TheDropsEndLeavesTheLanternsSpawnPointWithTheLantern) {
    BuildFloor();
    auto* lantern = new LevelObject("Lantern", m_env.get(), m_point, m_point->GetSpawnPosition());
    // The point and the lantern are tied together by hand, as the stage pass never spawns this
    // node. The flame is built with the same point, so its end could wrongly release the lantern's
    // claim on it.
    m_point->m_entity = lantern;
    m_point->m_record.m_state = kSpawnState_Spawned;
    qzEntity::AddChild(m_env->GetRootEntity(), lantern);
    LanternFireDrop* drop = Drop();
    BurnOut(drop);
    // The flame must really be gone here, or the two checks below would hold without having tested
    // anything.
    ASSERT_FALSE(IsListed(drop));
    EXPECT_EQ(m_point->m_record.m_state, uint32_t(kSpawnState_Spawned)) << "the lantern still stands there";
    EXPECT_EQ(m_point->m_entity, lantern);
}

}  // namespace lantern_fire_drop_test
