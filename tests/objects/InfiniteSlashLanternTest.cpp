/*
 * Covers a lantern whose spawn node's keys decide whether it swings on a chain, hangs still,
 * floats in water, breaks, blocks or is coated in goo. The helpers put such nodes into a level and
 * step it so that the stage builds the lanterns, while tests of saved state construct them by hand
 * from a spawn point. Strikes go through the combat part, and their effects on state, sequence,
 * sounds and movement are read after one or more steps. Saved values and story bits have to be set
 * before construction, because the palette is chosen there.
 */
#include "objects/InfiniteSlashLantern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fixture/qzLanternBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/LanternFireDrop.h"
#include "objects/WaterDetector.h"
#include "save/SaveSlotFields.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace infinite_slash_lantern_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr float kPi = InfiniteSlashLantern::kPi;

class InfiniteSlashLanternTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its banks.
        ASSERT_TRUE(fixture::WriteLanternBanks(m_root));
        WriteBank(fixture::kDemoCheckpointBank, fixture::DemoCheckpointBank());  // the glass shards
    }
    // One lantern per key set, 8 units apart from x = 0, the node at y = 0; built at once.
    std::vector<InfiniteSlashLantern*> Build(const std::vector<Keys>& lanterns) {
        fixture::LevelDesc level;
        // Level coordinates are ten to a world unit, so 80 here is the 8 units between lanterns.
        for (size_t i = 0; i < lanterns.size(); ++i) {
            level.spawnNodes.push_back(Node(OBJECTTYPE_INFINITE_SLASH, 80.0f * float(i), 0.0f, lanterns[i], 3));
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        return Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH);
    }
    InfiniteSlashLantern* BuildOne(const Keys& keys) {
        // An empty result becomes null, so a caller's assertion can report a lantern that was not
        // built.
        std::vector<InfiniteSlashLantern*> built = Build({keys});
        return built.empty() ? nullptr : built[0];
    }
    // A water lantern patrolling 2 tiles, built under water whose surface is at y 0; stepped once.
    InfiniteSlashLantern* BuildInWater(const char* patrolTime) {
        // Level y grows downwards, so the node at 60 lies six world units under the surface at 0
        // and the lantern has to rise before it floats.
        fixture::LevelDesc level;
        level.layers.push_back({"water", 0x100, 0x2, {{-400, 0, 800, 400}}});
        level.spawnNodes = {
            Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, 60.0f, {{"WATER", ""}, {"PATROL_X", "2"}, {"PATROL_TIME", patrolTime}}, 3)};
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        return Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH)[0];
    }
    // The damage of 1 fits the health values in use: a breakable lantern with health 3 breaks on
    // the third such hit.
    static HitInfo Hit(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
    static uint32_t Strike(InfiniteSlashLantern* lantern, int32_t kind = 1, float directionX = 1.0f) {
        HitInfo hit = Hit(kind, directionX);
        return lantern->GetCombat().ReceiveHit(0, hit);
    }
    // Steps until the lantern is back at rest after a recoil.
    void Settle(InfiniteSlashLantern* lantern) {
        // The first step is taken without looking at the state, so a recoil that begins with the
        // update is not missed. The loop gives up after 60 steps, and the caller's own checks then
        // show that the lantern did not settle.
        Step();
        for (int i = 0; i < 60 && lantern->GetState() == InfiniteSlashLantern::kState_GetHit; ++i) Step();
    }
    std::vector<LanternFireDrop*> Drops() const {
        std::vector<LanternFireDrop*> drops;
        // Looks through the root's direct children by class and leaves out drops that are already
        // dead.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* object = dynamic_cast<LanternFireDrop*>(child);
            if (object && !object->IsDead()) drops.push_back(object);
        });
        return drops;
    }
    // Returns a reference into the active save record, so assigning to it changes what the next
    // lantern reads when it is constructed.
    static uint32_t& Story() { return SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord()); }
    // A lantern naming "cheat_floor" as its platform, and that platform: a static box of the given half width
    // at (10, -4), in the physics category heroes stand on.
    qzPhysicsComponent* BuildLanternAndNamedFloor(float halfWidth) {
        fixture::LevelDesc level;
        // The lantern's key and the second node's name must be the same text, as this is the link
        // between them. The floor is created with that node's spawn point and joins the tree
        // before the callers' first step.
        level.spawnNodes = {Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, 0.0f, {{"CHEAT_PLAT", "cheat_floor"}}, 3),
                            Node(OBJECTTYPE_MARKER, 100.0f, 0.0f, {}, 13)};
        level.spawnNodes[1].name = "cheat_floor";
        BuildStage(level);
        m_env->m_culling = 0;
        m_floor = new LevelObject("Floor", m_env.get(), Points()[1], qzVec3(10.0f, -4.0f, 0.0f));
        // With its centre at -4 and a half height of 0.5, the platform's top lies at -3.5. The
        // jumping test uses that height to tell whether the body got through.
        qzPhysicsComponent* body = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(halfWidth, 0.5f, 0.0f),
                                                             m_floor->GetPosition(), m_floor, 0.0f, 4, true);
        m_floor->AttachPhysics(body);
        qzEntity::AddChild(m_env->GetRootEntity(), m_floor);
        return body;
    }
    LevelObject* m_floor = nullptr;
};

TEST_F(InfiniteSlashLanternTest, ChainHeightGivesTheLinksHeldToTheSlotsAndShortChainsHangAtTheLantern) {
    // The count stops at 19: heights of 8.4, 8.4375 and 12 all give it. The top piece takes the
    // slot after the last link, so a full chain uses slots 0 to 19, and a height of 0.5 has no
    // links and just the top piece in slot 0.
    const struct {
        const char* height;
        uint32_t links;
    } rows[] = {{nullptr, 5}, {"8.4", 19}, {"8.4375", 19}, {"12", 19}, {"1.5", 1}, {"1.2", 1}, {"0.5", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height ? row.height : "default");
        Keys keys = {{"MOVE", "1"}};
        if (row.height) keys.push_back({"HEIGHT", row.height});
        InfiniteSlashLantern* lantern = BuildOne(keys);
        ASSERT_NE(lantern, nullptr);
        EXPECT_EQ(lantern->m_linkCount, row.links);
        // The loop runs up to and including the link count because that slot holds the top piece.
        // The slot after it must be empty.
        for (uint32_t slot = 0; slot <= row.links; ++slot) EXPECT_NE(lantern->GetLink(slot), nullptr) << slot;
        EXPECT_EQ(lantern->GetLink(row.links + 1), nullptr);
        Step(10);
        const qzVec3 start = lantern->GetPosition() + lantern->GetAnim()->GetPropertyPoint("link_pos");
        // A single link has no neighbour to be spaced from, so it is expected at the lantern's
        // link_pos point itself.
        if (row.links == 1) {
            EXPECT_NEAR(lantern->GetLink(0)->m_position.x, start.x, 1e-4f) << "at the lantern, no share to divide";
            EXPECT_NEAR(lantern->GetLink(0)->m_position.y, start.y, 1e-4f);
        }
        // A division by zero in the spacing would show up here as a position that is not finite.
        for (uint32_t i = 0; i < row.links; ++i) EXPECT_TRUE(std::isfinite(lantern->GetLink(i)->m_position.y)) << i;
        EXPECT_NEAR(lantern->GetLink(row.links)->m_position.y, lantern->m_chainTop.y, 1e-4f) << "the top piece";
    }
}

TEST_F(InfiniteSlashLanternTest, ADefaultSwingingLanternHasItsChainSpanRiseAndPeriod) {
    InfiniteSlashLantern* lantern = BuildOne({{"MOVE", ""}});
    ASSERT_NE(lantern, nullptr);
    EXPECT_FLOAT_EQ(lantern->m_chainHeight, 4.3f);
    EXPECT_EQ(lantern->m_linkCount, 5u);
    EXPECT_FLOAT_EQ(lantern->m_swingWidth, 4.0f);
    EXPECT_FLOAT_EQ(lantern->m_swingHeight, 2.0f);
    EXPECT_FLOAT_EQ(lantern->m_halfCycle, 1.5f);
    // The anchor is the lowest point of the swing, so the chain top lies one chain height above it
    // and not above the place where the lantern starts.
    EXPECT_NEAR(lantern->m_chainTop.y - lantern->m_anchor.y, 4.3f, 1e-4f);
    const qzVec3 anchor = lantern->m_anchor;
    // Built in the first step, whose time is its phase, and updated in it: after n steps the swing has run
    // (n + 1) / 60 s from pi (the left end, 2.0 up): the lowest point at 0.75 s, 2 pi at 1.5 s, back at 3 s.
    const struct {
        // The first mark comes 44 steps after the start, counting the one in BuildOne, so the
        // swing has run 45 / 60 = 0.75 s and is at the bottom. Another 45 steps make 1.5 s, the
        // right end, and 90 more make 3 s, back at the left. The offsets are a span of 4 to each
        // side and a rise of 2 at the ends.
        int frames;
        float angle, tolerance;
        float dx, dy;
    } marks[] = {{43, 1.5f * kPi, 0.01f, 0.0f, 0.0f}, {45, 2.0f * kPi, 0.01f, 4.0f, 2.0f}, {90, kPi, 0.01f, -4.0f, 2.0f}};
    // Starts at 1 because BuildOne has already taken one step.
    int frame = 1;
    for (const auto& mark : marks) {
        Step(mark.frames);
        frame += mark.frames;
        SCOPED_TRACE(frame);
        EXPECT_NEAR(lantern->m_swingAngle, mark.angle, mark.tolerance);
        EXPECT_NEAR(lantern->GetPosition().x - anchor.x, mark.dx, 0.05f);
        EXPECT_NEAR(lantern->GetPosition().y - anchor.y, mark.dy, 0.05f);
    }
}

TEST_F(InfiniteSlashLanternTest, TwoLanternsOfOnePhaseBuiltAtDifferentTimesSwingInStep) {
    fixture::LevelDesc level;
    const Keys keys = {{"MOVE", "1"}, {"TIME_OFFSET", "0.4"}};
    // The second comes into view only when the camera moves to it.
    level.spawnNodes = {Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, 0.0f, keys, 3),
                        Node(OBJECTTYPE_INFINITE_SLASH, 1000.0f, 0.0f, keys, 1)};
    BuildStage(level);
    m_env->m_culling = 0;
    // The first lantern has swung for more than a second before the second one exists. They can
    // agree only if the angle comes from the stage's time and the offset, not from the time since
    // each was built.
    Step(77);
    ASSERT_EQ(Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH).size(), 1u);
    PlaceCamera(qzVec3(100.0f, 0.0f, 0.0f));
    Step();
    std::vector<InfiniteSlashLantern*> lanterns = Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH);
    ASSERT_EQ(lanterns.size(), 2u);
    for (int i = 0; i < 100; ++i) {
        Step();
        ASSERT_NEAR(lanterns[0]->m_swingAngle, lanterns[1]->m_swingAngle, 1e-3f) << "frame " << i;
    }
    // Each position is taken relative to its own anchor, because the lanterns stand 100 units
    // apart.
    const qzVec3 a = lanterns[0]->GetPosition() - lanterns[0]->m_anchor;
    const qzVec3 b = lanterns[1]->GetPosition() - lanterns[1]->m_anchor;
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST_F(InfiniteSlashLanternTest, AStillChainedLanternHangsAtItsAnchorAndFacesTheNearestHero) {
    // CHAIN then TIME_CYCLE: the later key swings it again.
    InfiniteSlashLantern* swinging = BuildOne({{"CHAIN", "1"}, {"TIME_CYCLE", "2"}});
    // This has to be checked before the next BuildOne, which builds a new stage. A full cycle of 2
    // s gives a half cycle of 1 s.
    EXPECT_FLOAT_EQ(swinging->m_halfCycle, 1.0f);
    InfiniteSlashLantern* lantern = BuildOne({{"CHAIN", "1"}});
    ASSERT_NE(lantern, nullptr);
    // A half cycle of zero marks a lantern that does not swing. No phase may be divided by it, and
    // the position must equal the anchor exactly.
    EXPECT_EQ(lantern->m_halfCycle, 0.0f);
    AddHero(lantern->GetPosition() - qzVec3(5.0f, 0.0f, 0.0f));
    Step(30);
    EXPECT_EQ(lantern->GetPosition().x, lantern->m_anchor.x);
    EXPECT_EQ(lantern->GetPosition().y, lantern->m_anchor.y);
    EXPECT_TRUE(lantern->IsFacingLeft());
}

TEST_F(InfiniteSlashLanternTest, ABreakableLanternCracksOverThreeHitsAndLetsItsFireFall) {
    InfiniteSlashLantern* lantern = BuildOne({{"BREAKABLE", "1"}});
    ASSERT_NE(lantern, nullptr);
    // The BREAKABLE key changes both the bank and the health: 3 here, against 1 for a lantern that
    // cannot break.
    EXPECT_TRUE(lantern->GetAnim()->IsAnb(InfiniteSlashLantern::kCrackedBank));
    EXPECT_FLOAT_EQ(lantern->GetCombat().m_health, 3.0f);
    EXPECT_TRUE(lantern->GetAnim()->IsSequence("idle"));
    const struct {
        const char* recoil;
        const char* rest;
    } hits[] = {{"getHit1", "idleCracked1"}, {"getHit2", "idleCracked2"}};
    // One step after the hit the recoil sequence plays, and when it ends the lantern rests in the
    // cracked look for the hits taken so far, not in plain idle.
    for (const auto& hit : hits) {
        EXPECT_NE(Strike(lantern), 0u);
        Step();
        EXPECT_TRUE(lantern->GetAnim()->IsSequence(hit.recoil)) << hit.recoil;
        Settle(lantern);
        EXPECT_TRUE(lantern->GetAnim()->IsSequence(hit.rest)) << hit.rest;
    }
    // Counted before the third hit, which breaks the lantern and has its own sound.
    EXPECT_EQ(Plays(InfiniteSlashLantern::kHitSound), 2);
    EXPECT_TRUE(Drops().empty());
    Strike(lantern);
    Step();
    EXPECT_EQ(lantern->GetState(), InfiniteSlashLantern::kState_Broken);
    EXPECT_TRUE(lantern->GetAnim()->IsSequence("broken"));
    EXPECT_EQ(Plays(InfiniteSlashLantern::kBreakSound), 1);
    std::vector<LanternFireDrop*> drops = Drops();
    ASSERT_EQ(drops.size(), 1u);
    // Built 1.6 below; its body stands on that point.
    EXPECT_NEAR(drops[0]->GetPosition().y - LanternFireDrop::kHalfSize, lantern->GetPosition().y - 1.6f, 0.3f);
    // The drop keeps the lantern's spawn point, the same object whose first value the next test
    // sets to mean that the fire was caught.
    EXPECT_EQ(drops[0]->m_lanternPoint, lantern->m_spawnPoint);
    // A broken lantern ignores the probe; the landing kind never hits.
    EXPECT_EQ(Strike(lantern, 28), 0u);
    EXPECT_EQ(Strike(lantern, 29), 0u);
}

TEST_F(InfiniteSlashLanternTest, ALanternWhoseFireWasCaughtIsRebuiltBrokenWithoutShardsSoundOrDrop) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, 0.0f, {{"BREAKABLE", "1"}}, 13)};
    BuildStage(level);
    m_env->m_culling = 0;
    qzSpawnPoint* point = Points()[0];
    // This value lives on the spawn point and so outlasts the lantern. It must be set before the
    // constructor runs, which then starts the lantern as broken.
    point->m_objectValues[0] = 1.0f;
    auto* lantern = new InfiniteSlashLantern(m_env.get(), point, point->GetSpawnPosition(), LevelObject::kUnitScale);
    qzEntity::AddChild(m_env->GetRootEntity(), lantern);
    Step(2);
    EXPECT_EQ(lantern->GetState(), InfiniteSlashLantern::kState_Broken);
    EXPECT_TRUE(lantern->GetAnim()->IsSequence("broken"));
    EXPECT_EQ(lantern->m_palette, 567);
    // The broken state is entered here without a hit, so the effects that belong to the moment of
    // breaking must not come again.
    EXPECT_EQ(Plays(InfiniteSlashLantern::kBreakSound), 0);
    EXPECT_TRUE(Drops().empty());
}

TEST_F(InfiniteSlashLanternTest, StoryBitsPickTheLanternsPaletteAndBit21KeepsItWhole) {
    // The highest bit set decides: with 17 and 18 together the intact palette is 565, as with 18
    // alone. A lantern already broken shows the palette of one stage earlier, for example 566 with
    // bit 18, while the first stage has nothing before it and uses 567 for both.
    const struct {
        uint32_t story;
        int32_t intact;
        int32_t broken;
    } rows[] = {{0u, 567, 567},
                {1u << 17, 566, 567},
                {1u << 18, 565, 566},
                {(1u << 18) | (1u << 17), 565, 566},
                {1u << 19, 568, 565},
                {1u << 20, 568, 565}};
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_INFINITE_SLASH, 0.0f, 0.0f, {{"BREAKABLE", "1"}}, 13)};
    BuildStage(level);
    qzSpawnPoint* point = Points()[0];
    for (const auto& row : rows) {
        Story() = row.story;
        for (float persisted : {0.0f, 1.0f}) {
            point->m_objectValues[0] = persisted;
            // The lantern lives on the stack and is not added to the tree, so what is checked
            // comes from the constructor alone and it is gone before the next turn.
            InfiniteSlashLantern lantern(m_env.get(), point, qzVec3(), LevelObject::kUnitScale);
            EXPECT_EQ(lantern.m_palette, persisted > 0.0f ? row.broken : row.intact) << std::hex << row.story;
        }
    }
    // The spawn point still holds 1 from the last turn of the loop and its node still has the
    // BREAKABLE key. Bit 21 overrides both.
    Story() = 1u << 21;
    InfiniteSlashLantern whole(m_env.get(), point, qzVec3(), LevelObject::kUnitScale);
    EXPECT_FALSE(whole.m_isBreakable);
    EXPECT_FLOAT_EQ(whole.GetCombat().m_health, 1.0f);
}

TEST_F(InfiniteSlashLanternTest, TheHitResponsesFollowKindCoatAndBlock) {
    std::vector<InfiniteSlashLantern*> lanterns = Build({{}, {{"BLOCK", "1"}}, {{"GOO", "1"}}});
    ASSERT_EQ(lanterns.size(), 3u);
    // For kind 1 the plain lantern answers 0x40041, a blocking one lacks the 0x40000 bit, and a
    // coated one has 0x80000 in its place. The coat also changes kind 34 from 1 to the full
    // 0x80041, while kind 29 is refused with or without it.
    const struct {
        int lantern;
        int32_t kind;
        uint32_t response;
    } rows[] = {{0, 1, 0x40041}, {0, 4, 0x41},     {0, 34, 1},       {0, 29, 0},      {0, 28, 0x40041},
                {1, 1, 0x41},    {1, 28, 0x41},    {2, 1, 0x80041},  {2, 34, 0x80041}, {2, 29, 0}};
    for (const auto& row : rows) {
        HitInfo hit = Hit(row.kind);
        EXPECT_EQ(lanterns[row.lantern]->GetHitResponse(hit), row.response) << row.lantern << " kind " << row.kind;
    }
    // An unbreakable lantern takes no damage, however hard the hit.
    Strike(lanterns[0], 1);
    Step();
    // Health and damage are both 1, so a hit that counted would leave nothing. The lantern must
    // recoil with its health unchanged.
    EXPECT_FLOAT_EQ(lanterns[0]->GetCombat().m_health, 1.0f);
    EXPECT_EQ(lanterns[0]->GetState(), InfiniteSlashLantern::kState_GetHit);
}

TEST_F(InfiniteSlashLanternTest, TheKnockGoesWithTheHitsSideOrItsDirection) {
    InfiniteSlashLantern* lantern = BuildOne({});
    ASSERT_NE(lantern, nullptr);
    const float x = lantern->GetPosition().x;
    const struct {
        uint32_t flags;
        float originX;
        float directionX;
        float knock;
    } rows[] = {{0u, 0.0f, 1.0f, 1.0f}, {0u, 0.0f, -1.0f, -1.0f}, {2u, x - 1.0f, -1.0f, 1.0f}, {2u, x + 1.0f, 1.0f, -1.0f}};
    for (const auto& row : rows) {
        HitInfo hit = Hit(1, row.directionX);
        hit.desc.flags = row.flags;
        hit.origin = qzVec3(row.originX, 0.0f, 0.0f);
        lantern->OnDamaged(hit);
        EXPECT_EQ(lantern->m_knockDir, row.knock) << row.flags << " " << row.directionX;
    }
}

TEST_F(InfiniteSlashLanternTest, GooCoatsTheLanternForFiveAndAHalfSecondsBlinkingAtTheEnd) {
    InfiniteSlashLantern* lantern = BuildOne({});
    ASSERT_NE(lantern, nullptr);
    // The listener is declared before the combat core that is given its address, so it is
    // destroyed after it.
    CombatListener quiet;
    CombatCore goo(&quiet);
    // The value 0x400 makes this an attacker that leaves goo. The lantern receives the coat
    // through OnAttackLanded, called here directly with that attacker.
    goo.Init(m_env.get(), lantern->GetAnim(), 1.0f, 0x400, 0);
    lantern->OnAttackLanded(&goo, 1);
    EXPECT_TRUE(lantern->m_isGoo);
    EXPECT_TRUE(lantern->GetAnim()->IsAnb(InfiniteSlashLantern::kGooBank));
    HitInfo probe = Hit(1);
    EXPECT_EQ(lantern->GetHitResponse(probe), 0x80041u);
    // Record every change of bank with its time.
    std::vector<std::pair<float, bool>> changes;
    bool goo_shown = true;
    // 360 steps are six seconds, half a second more than the coat lasts, so its end falls inside
    // the record.
    for (int frame = 1; frame <= 360; ++frame) {
        Step();
        const bool shown = lantern->GetAnim()->IsAnb(InfiniteSlashLantern::kGooBank);
        // The timer is back at zero once the coat has ended. That change is stored as -1, which
        // tells it apart from the blinks.
        if (shown != goo_shown) changes.push_back({lantern->m_gooTimer == 0.0f ? -1.0f : lantern->m_gooTimer, shown});
        goo_shown = shown;
    }
    ASSERT_GE(changes.size(), 4u);
    EXPECT_NEAR(changes[0].first, 4.25f, 0.05f) << "the first blink";
    EXPECT_FALSE(changes[0].second);
    EXPECT_NEAR(changes[1].first, 4.3f, 0.05f) << "0.2 s blinks";
    EXPECT_EQ(changes.back().first, -1.0f) << "the coat ended";
    EXPECT_FALSE(changes.back().second);
    EXPECT_FALSE(lantern->m_isGoo);
    EXPECT_EQ(lantern->GetHitResponse(probe), 0x40041u);
    // From 5 s the blinks are 0.15 s.
    for (size_t i = 1; i + 1 < changes.size(); ++i) {
        // Pairs that begin before 5.05 s are skipped because they may still belong to the slower
        // blinks, and the closing -1 is not a time. Half of a 0.15 s blink is 0.075 s, and the
        // tolerance of 0.02 covers changes that can fall only on whole steps of 1/60 s.
        if (changes[i].first > 5.05f && changes[i + 1].first > 0.0f) {
            EXPECT_NEAR(changes[i + 1].first - changes[i].first, 0.075f, 0.02f);
        }
    }
}

TEST_F(InfiniteSlashLanternTest, AKind27HitLetsTheNamedPlatformPassTheHeroForAFifthOfASecond) {
    qzPhysicsComponent* body = BuildLanternAndNamedFloor(2.0f);
    Step(2);
    InfiniteSlashLantern* lantern = Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH)[0];
    // The platform is looked up by name, so this has to hold before the strikes mean anything.
    ASSERT_EQ(lantern->m_cheatPlat.Get(), m_floor);
    Strike(lantern, 1);
    EXPECT_FALSE(body->m_behaviourFlags & InfiniteSlashLantern::kPassThroughBit) << "only kind 27";
    Strike(lantern, 27);
    EXPECT_TRUE(body->m_behaviourFlags & InfiniteSlashLantern::kPassThroughBit);
    // 11 steps are about 0.18 s, still inside the 0.2 s. The two that follow bring it to about
    // 0.22 s, when the bit must be cleared.
    Step(11);
    EXPECT_TRUE(body->m_behaviourFlags & InfiniteSlashLantern::kPassThroughBit);
    Step(2);
    EXPECT_FALSE(body->m_behaviourFlags & InfiniteSlashLantern::kPassThroughBit);
}

TEST_F(InfiniteSlashLanternTest, AfterAKind27HitABodyJumpingUpPassesTheNamedPlatformForAFifthOfASecond) {
    qzPhysicsComponent* body = BuildLanternAndNamedFloor(4.0f);
    // The bit opens the platform from below only: a rider standing on it stays. The jumper is a bare
    // character, which the physics step moves (test heroes are not updated by the environment).
    auto* jumper = new LevelObject("Jumper", m_env.get(), nullptr, qzVec3(10.0f, -8.0f, 0.0f));
    qzPhysicsCharacter* feet = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, jumper->GetPosition(),
                                                               qzVec3(0.5f, 0.5f, 0.0f), jumper, 0.0f, 0, true);
    // The jumper's mask of 4 is the platform's category, so the two meet.
    feet->SetFilter(1, 4);
    jumper->AttachPhysics(feet);
    qzEntity::AddChild(m_env->GetRootEntity(), jumper);
    Step(2);
    InfiniteSlashLantern* lantern = Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH)[0];
    const auto jump = [&]() {
        // A speed of 20 over 12 steps carries the jumper four units if nothing is in its way. It
        // is then stopped, and the second jump starts from where the first one ended.
        feet->SetVelocity(0.0f, 20.0f, 0.0f);
        Step(12);
        feet->SetVelocity(0.0f, 0.0f, 0.0f);
        return jumper->GetPosition().y;
    };
    Strike(lantern, 1);
    EXPECT_LT(jump(), -4.0f) << "a plain hit leaves the platform solid";
    Strike(lantern, 27);
    EXPECT_GT(jump(), -3.5f) << "through the platform";
    // Past 0.2 s the platform is solid again: the rider stands on it.
    feet->SetAcceleration(qzVec3(0.0f, -30.0f, 0.0f));
    // Half a second under a pull of 30 is a fall of 3.75 units if nothing stops it. Staying above
    // -3.5 means the platform carries the jumper again.
    Step(30);
    EXPECT_FALSE(body->m_behaviourFlags & InfiniteSlashLantern::kPassThroughBit);
    EXPECT_GT(jumper->GetPosition().y, -3.5f);
}

TEST_F(InfiniteSlashLanternTest, AWaterLanternFloatsAtTheSurfacePatrolsAndRecoilsWhenStruck) {
    InfiniteSlashLantern* lantern = BuildInWater("4");
    ASSERT_NE(lantern->GetBody(), nullptr);
    EXPECT_TRUE(lantern->GetAnim()->IsAnb(InfiniteSlashLantern::kWaterBank));
    // Built under water, it rises to the surface (y 0) and floats there.
    Step(90);
    EXPECT_NEAR(lantern->GetPosition().y, 0.0f, 0.05f);
    // PATROL_X 2 tiles: 3.2 units, end to end, once in each 4 s.
    float left = 1e9f, right = -1e9f;
    // 240 steps are one full patrol of 4 s, so both ends are visited wherever the lantern was when
    // the loop began. With tiles of 1.6 units, two tiles give the 3.2 measured below.
    for (int i = 0; i < 240; ++i) {
        Step();
        left = std::min(left, lantern->GetPosition().x);
        right = std::max(right, lantern->GetPosition().x);
        ASSERT_NEAR(lantern->GetPosition().y, 0.0f, 0.05f) << i;
    }
    EXPECT_NEAR(right - left, 3.2f, 0.1f);
    // Struck from the left, it is knocked right at 15, braked, and still after 0.6 s.
    const float struckAt = lantern->GetPosition().x;
    Strike(lantern, 1, 1.0f);
    // Without braking, a speed of 15 would cover 4.5 units in these 0.3 s. Asking for more than 2
    // leaves room for the brake.
    Step(18);
    EXPECT_GT(lantern->GetPosition().x, struckAt + 2.0f);
    // Together with the 18 steps above this is 0.8 s, past the 0.6 s of the recoil.
    Step(30);
    EXPECT_EQ(lantern->GetBody()->GetVelocity().x, 0.0f);
    // The brake acts through the body's horizontal gravity. It has to be taken off when the
    // lantern stops, or it would go on to push it backwards.
    EXPECT_EQ(lantern->GetBody()->m_gravity.x, 0.0f);
    EXPECT_EQ(lantern->GetState(), InfiniteSlashLantern::kState_Idle);
}

TEST_F(InfiniteSlashLanternTest, AWaterLanternWithAPatrolTimeOfZeroFloatsWithoutPatrolling) {
    InfiniteSlashLantern* lantern = BuildInWater("0");
    Step(120);
    const qzVec3 at = lantern->GetPosition();
    // A patrol time of zero must not be used as a divisor. If it were, the position would stop
    // being finite, and the message prints the values.
    ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << at.x << " " << at.y;
    EXPECT_NEAR(at.y, 0.0f, 0.05f);
    EXPECT_NEAR(at.x, 0.0f, 0.05f);
}

TEST_F(InfiniteSlashLanternTest, AWaterLanternOutOfWaterFalls) {
    // This stage has no water layer, so the WATER key gives the lantern a falling body and nothing
    // to float on.
    InfiniteSlashLantern* lantern = BuildOne({{"WATER", ""}});
    ASSERT_NE(lantern, nullptr);
    const float y = lantern->GetPosition().y;
    Step(30);
    // Half a second under 64: 8 units.
    EXPECT_LT(lantern->GetPosition().y, y - 6.0f);
}

TEST_F(InfiniteSlashLanternTest, AWorldShiftMovesTheAnchorAndChainTop) {
    InfiniteSlashLantern* lantern = BuildOne({{"MOVE", "1"}});
    ASSERT_NE(lantern, nullptr);
    const qzVec3 anchor = lantern->m_anchor, top = lantern->m_chainTop;
    // The shift is present in the environment while Translate runs and is cleared afterwards. The
    // anchor and chain top are world positions from which the swing is computed, so if they stayed
    // behind, the lantern would be drawn back to its old place.
    m_env->m_worldShift = qzVec3(-12.0f, 3.0f, 0.0f);
    lantern->Translate(m_env->m_worldShift);
    m_env->m_worldShift = qzVec3();
    EXPECT_FLOAT_EQ(lantern->m_anchor.x, anchor.x - 12.0f);
    EXPECT_FLOAT_EQ(lantern->m_chainTop.y, top.y + 3.0f);
}

TEST_F(InfiniteSlashLanternTest, ASwingingBreakableLanternKeepsItsCrackedAndBrokenLooks) {
    InfiniteSlashLantern* lantern = BuildOne({{"MOVE", "1"}, {"BREAKABLE", "1"}});
    ASSERT_NE(lantern, nullptr);
    Strike(lantern);
    Settle(lantern);
    // A second of swinging follows the recoil, to show that the swing's own updates do not put the
    // plain idle sequence back over the cracked one.
    Step(60);
    EXPECT_TRUE(lantern->GetAnim()->IsSequence("idleCracked1"));
    Strike(lantern);
    Settle(lantern);
    // This is the third hit, which breaks the lantern, so there is no recoil to wait for. The 60
    // steps check that the broken look also stays while the chain moves.
    Strike(lantern);
    Step(60);
    EXPECT_TRUE(lantern->GetAnim()->IsSequence("broken"));
}

}  // namespace infinite_slash_lantern_test
