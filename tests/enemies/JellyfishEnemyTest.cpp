/*
 * Checks the jellyfish's charge cycle, its answers to hits, its palettes, and its movement after a
 * burst or along a path. Place and PlaceAll load levels of jellyfish from key lists, and Hit
 * builds the blows used against them. The charge cycle is derived from the environment's clock and
 * not from the moment of creation, so several tests depend on when a jellyfish is made. Tests
 * about hits set the charge by hand, then either ask for a response directly or send the blow
 * through the combat component. State requests and shocks take effect only when a later frame
 * runs.
 */
#include "enemies/JellyfishEnemy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzFloaterBanks.h"
#include "game/ObjectFactory.h"
#include "objects/PathMotionComponent.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace jellyfish_enemy_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class JellyfishEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::FloaterBanks()) WriteBank(path.c_str(), recipe);
    }
    // Jellyfish from nodes at (x, 0) for each key list, spawned at once; they float 2 higher.
    std::vector<JellyfishEnemy*> PlaceAll(const std::vector<Keys>& keyLists) {
        std::vector<fixture::LevelNodeDesc> nodes;
        float x = 0.0f;
        for (const Keys& keys : keyLists) {
            fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_JELLYFISH_ENEMY, x, 0.0f, keys);
            node.spawnKind = 3;
            nodes.push_back(node);
            x += 6.0f;
        }
        LoadLevel(nodes);
        Frames(1);
        // Callers index the result by key list, so they rely on the objects coming back in node
        // order.
        return Objects<JellyfishEnemy>(OBJECTTYPE_JELLYFISH_ENEMY);
    }
    JellyfishEnemy* Place(const Keys& keys = {}) {
        std::vector<JellyfishEnemy*> all = PlaceAll({keys});
        return all.empty() ? nullptr : all[0];
    }
    // The defaults describe a hit of 1 from player 0; a player index of -1 stands for a hit that
    // no player made.
    static HitInfo Hit(int32_t kind, int32_t playerIndex = 0, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.playerIndex = playerIndex;
        return hit;
    }
};

// On for 1 s and off for 1.5 s makes a period of 2.5 s.
const Keys kTimedElectric = {{"ELECTRIC", "1"}, {"TIMEON", "1"}, {"TIMEOFF", "1.5"}, {"TIMEOFFSET", "0.5"}};

TEST_F(JellyfishEnemyTest, ElectricOnesOfEqualTimesAreChargedInTheSameFramesWheneverMade) {
    JellyfishEnemy* early = Place(kTimedElectric);
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(early->m_electric);
    // Period 2.5, phase offset 1.5: off while (time + 1.5) mod 2.5 <= 1.5.
    Frames(37);  // 0.63 s
    // The second jellyfish is made from the same spawn point and so gets the same timing keys. At
    // 0.63 s the phase is 2.13, past 1.5, so it has to start in the middle of a charge with about
    // 0.37 s left.
    qzSpawnPoint* point = early->m_spawnPoint;
    auto* late = static_cast<JellyfishEnemy*>(ObjectFactory::Create(m_env.get(), point, OBJECTTYPE_JELLYFISH_ENEMY,
                                                                     point->GetSpawnPosition(), qzVec3(1.0f, 1.0f, 1.0f), 0.0f, 0, 0));
    ASSERT_NE(late, nullptr);
    // Added under the root so that the following frames update it as well.
    qzEntity::AddChild(m_env->GetRootEntity(), late);
    int mismatches = 0, chargedFrames = 0, flips = 0;
    // Taken before the loop, so a flip in its very first frame is counted too.
    bool last = early->m_charged;
    for (int frame = 0; frame < 600; ++frame) {
        Frames(1);
        mismatches += early->m_charged != late->m_charged ? 1 : 0;
        chargedFrames += early->m_charged ? 1 : 0;
        flips += early->m_charged != last ? 1 : 0;
        last = early->m_charged;
    }
    EXPECT_EQ(mismatches, 0);
    // 10 s of a 2.5 s period: 4 s charged (each phase may run a frame long), 8 flips.
    EXPECT_NEAR(chargedFrames, 240, 8);
    EXPECT_EQ(flips, 8);
}

TEST_F(JellyfishEnemyTest, TheCycleStartsFromTheEnvironmentClock) {
    struct Row {
        float clock;
        bool charged;
        float timer;
    };
    // Phase = (clock + 1.5) mod 2.5; charged past 1.5 with 1 - (phase - 1.5) left, else 1.5 - phase left.
    const Row rows[] = {{0.0f, false, 0.0f}, {0.25f, true, 0.75f}, {1.0f, false, 1.5f}, {2.4f, false, 0.1f},
                      {2.9f, true, 0.6f}};
    // Clock 2.4 gives 3.9 mod 2.5 = 1.4, so it is off with 0.1 left. Clock 1.0 gives 2.5 mod 2.5 =
    // 0, a whole off time of 1.5. Clock 0 lands exactly on 1.5, which still counts as off, with
    // nothing left.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "clock " << row.clock);
        JellyfishEnemy* jelly = Place(kTimedElectric);
        ASSERT_NE(jelly, nullptr);
        // Set after Place, whose frame moves the clock on, and before Create, which works out the
        // new jellyfish's phase from it.
        m_env->m_totalTime = row.clock;
        auto* made = static_cast<JellyfishEnemy*>(ObjectFactory::Create(m_env.get(), jelly->m_spawnPoint, OBJECTTYPE_JELLYFISH_ENEMY,
                                                                         qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0.0f, 0, 0));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_charged, row.charged);
        EXPECT_NEAR(made->m_chargeTimer, row.timer, 1e-4f);
        // The charge flips when that time has run out, also when none was left (the clock on a phase edge).
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        // For 0.75 s left this runs 45 + 2 = 47 frames: enough to pass the flip, and too few for
        // the next one, since the shorter phase lasts 60 frames.
        Frames(int(row.timer * 60.0f) + 2);
        EXPECT_NE(made->m_charged, row.charged);
    }
}

TEST_F(JellyfishEnemyTest, TimesNotAboveZeroKeepTheDefaults) {
    const std::vector<JellyfishEnemy*> jellies =
        PlaceAll({{{"TIMEON", "0"}, {"TIMEOFF", "-1"}, {"TIMEOFFSET", "-3"}}, {{"TIMEON", "-2"}, {"TIMEOFF", "3"}, {"TIMEOFFSET", "1"}}});
    ASSERT_EQ(jellies.size(), 2u);
    // Zero and negative times are both refused, leaving 2 s on and 2 s off.
    EXPECT_FLOAT_EQ(jellies[0]->m_onTime, 2.0f);
    EXPECT_FLOAT_EQ(jellies[0]->m_offTime, 2.0f);
    EXPECT_FLOAT_EQ(jellies[0]->m_phaseOffset, 2.0f);
    // In the second list only TIMEON is refused; the valid TIMEOFF of 3 is kept beside the default
    // on time.
    EXPECT_FLOAT_EQ(jellies[1]->m_onTime, 2.0f);
    EXPECT_FLOAT_EQ(jellies[1]->m_offTime, 3.0f);
    EXPECT_FLOAT_EQ(jellies[1]->m_phaseOffset, 3.0f);
}

TEST_F(JellyfishEnemyTest, AChargedJellyfishShocksABouncingPlayerInsteadOfTakingTheHit) {
    JellyfishEnemy* jelly = Place({{"ELECTRIC", "1"}});
    ASSERT_NE(jelly, nullptr);
    enemy_fixture::FixturePlayer* hero = AddPlayer(jelly->GetPosition() + qzVec3(0.0f, 3.0f, 0.0f));
    const float heroHealth = hero->m_combat.m_health;
    jelly->m_charged = true;
    // Far longer than the test runs, so the charge set by hand cannot flip between the checks.
    jelly->m_chargeTimer = 100.0f;

    HitInfo bounce = Hit(4);
    jelly->m_combat.ReceiveHit(0, bounce);
    EXPECT_FLOAT_EQ(jelly->m_combat.m_health, 1.0f) << "the jellyfish takes nothing";
    // The shock is not dealt inside the hit: the jellyfish only notes the player's index here, and
    // its next update strikes that player.
    EXPECT_EQ(jelly->m_shockTarget, 0);
    Frames(1);
    // -1 means that no shock is pending; the update has used up the noted index.
    EXPECT_EQ(jelly->m_shockTarget, -1);
    EXPECT_LT(hero->m_combat.m_health, heroHealth) << "the shock lands on the next update";
    EXPECT_FLOAT_EQ(jelly->m_shockCooldown, JellyfishEnemy::kShockCooldown);

    // Within the cooldown the bounce is not tested on the player, and is answered the same way.
    EXPECT_EQ(jelly->GetHitResponse(Hit(5)), 0u);
    // Asking for the response is more than a query: on a charged jellyfish a bounce notes the
    // shock target again, even during the cooldown.
    EXPECT_EQ(jelly->m_shockTarget, 0);
    EXPECT_EQ(jelly->GetHitResponse(Hit(27)), 0u) << "kinds 26 and 27 from a player are shocked too";
    // 0x40041 is 0x40000 + 0x40 + 0x1, the same answer an uncharged jellyfish gives to kinds 26
    // and 27.
    EXPECT_EQ(jelly->GetHitResponse(Hit(27, -1)), 0x40041u) << "not from a player";
    EXPECT_EQ(jelly->GetHitResponse(Hit(1)), 0x1u) << "other strikes hurt it";
}

TEST_F(JellyfishEnemyTest, HitResponsesWithoutACharge) {
    struct Row {
        int32_t kind;
        uint32_t response;
    };
    // Kinds 4 and 35 add 0x40 to the plain 0x1, and kinds 26 and 27 add 0x40000 on top of that.
    // Kind 5 gets the plain answer here, although a charged jellyfish shocks it.
    const Row rows[] = {{4, 0x41u}, {35, 0x41u}, {5, 0x1u}, {1, 0x1u}, {26, 0x40041u}, {27, 0x40041u}};
    JellyfishEnemy* jelly = Place({{"ELECTRIC", "1"}, {"TIMEON", "100"}, {"TIMEOFF", "100"}});
    ASSERT_NE(jelly, nullptr);
    jelly->m_charged = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind);
        EXPECT_EQ(jelly->GetHitResponse(Hit(row.kind)), row.response);
        // Without a charge no kind may leave a shock pending, or the next update would strike the
        // player.
        EXPECT_EQ(jelly->m_shockTarget, -1);
    }
    jelly->m_stateMachine.RequestState(JellyfishEnemy::kStateBurst);
    // A requested state is entered by the next update, so one frame has to run before the burst
    // can be tested.
    Frames(1);
    EXPECT_EQ(jelly->GetHitResponse(Hit(1)), 0u) << "untouchable during the burst";
}

TEST_F(JellyfishEnemyTest, PaletteFollowsKindAndHealth) {
    struct Row {
        Keys keys;
        uint16_t before;
        uint16_t after;  // after a hit of 1
        float healthAfter;
    };
    const Keys infinite = {{"INFINITE_HEALTH", "1"}};
    // An ordinary jellyfish drops to 0 health and keeps its palette, while one with infinite
    // health still has 100 after the hit.
    const Row rows[] = {{{}, 121, 121, 0.0f}, {infinite, 17, 17, 100.0f}};
    for (const Row& row : rows) {
        JellyfishEnemy* jelly = Place(row.keys);
        ASSERT_NE(jelly, nullptr);
        EXPECT_EQ(jelly->m_palette, row.before);
        HitInfo hit = Hit(1);
        jelly->m_combat.ReceiveHit(0, hit);
        EXPECT_EQ(jelly->m_palette, row.after);
        EXPECT_FLOAT_EQ(jelly->m_combat.m_health, row.healthAfter);
    }
    // Two health: the strong palette until the first hit.
    for (const bool electric : {false, true}) {
        JellyfishEnemy* jelly = Place(electric ? Keys{{"ELECTRIC", "1"}, {"TIMEON", "100"}, {"TIMEOFF", "100"}} : Keys{});
        ASSERT_NE(jelly, nullptr);
        jelly->m_charged = false;
        // Both fields are raised to 2, so that the hit of 1 leaves the jellyfish alive at half its
        // maximum.
        jelly->m_combat.m_health = jelly->m_combat.m_maxHealth = 2.0f;
        // Writing the health fields recolours nothing, so the palette is refreshed by hand; the
        // hit below does it by itself.
        jelly->UpdatePalette();
        EXPECT_EQ(jelly->m_palette, electric ? 102 : 156);
        HitInfo hit = Hit(1);
        jelly->m_combat.ReceiveHit(0, hit);
        EXPECT_EQ(jelly->m_palette, electric ? 122 : 121);
    }
}

TEST_F(JellyfishEnemyTest, ABurstRequestedDirectlyEndsInAChaseTowardThePlayer) {
    JellyfishEnemy* jelly = Place();
    ASSERT_NE(jelly, nullptr);
    AddPlayer(jelly->GetPosition() + qzVec3(10.0f, 0.0f, 0.0f));
    jelly->m_stateMachine.RequestState(JellyfishEnemy::kStateBurst);
    // The floating "idle" is not restarted: its last loop runs out (two frames of 0.1 s).
    Frames(15);
    EXPECT_EQ(jelly->GetState(), JellyfishEnemy::kStateChase);
    const float x = jelly->GetPosition().x;
    Frames(120);
    // 120 frames are 2 s, so it has to average more than 2.5 a second toward the player, who
    // starts 10 to its right.
    EXPECT_GT(jelly->GetPosition().x, x + 5.0f);
    EXPECT_FALSE(jelly->IsFacingLeft());
}

TEST_F(JellyfishEnemyTest, AWorldShiftCarriesItsPathAlong) {
    fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_JELLYFISH_ENEMY, 10.0f, 5.0f, {{"PATH", "track"}, {"TIME", "1"}, {"TYPE", "LOOP"}});
    node.spawnKind = 3;
    fixture::LevelDesc level;
    level.spawnNodes = {node};
    // The path starts on the node and runs level at y = 5, so a change in the jellyfish's height
    // can only come from the world shift.
    level.paths = {fixture::StraightSpline("track", {{10, 5, 0}, {22, 5, 0}}, 1.0f)};
    BuildStage(level);
    m_env->m_culling = 0;
    Frames(20);
    std::vector<JellyfishEnemy*> jellies = Objects<JellyfishEnemy>(OBJECTTYPE_JELLYFISH_ENEMY);
    ASSERT_EQ(jellies.size(), 1u);
    JellyfishEnemy* jelly = jellies[0];
    // Without a follower on the path the height checks below would say nothing about the path.
    ASSERT_TRUE(jelly->m_pPath && jelly->m_pPath->m_follower);
    const float before = jelly->GetPosition().y;
    // Applied while the jellyfish is already under way. The 90 frames that follow last 1.5 s
    // against a path time of 1 s, so they cover the jump back to the start.
    m_env->m_worldShift = qzVec3(0.0f, 30.0f, 0.0f);
    // Through the jump of the open loop back to the path's start, which places it absolutely.
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        ASSERT_NEAR(jelly->GetPosition().y, before + 30.0f, 0.01f) << "still on the shifted path, frame " << frame;
    }
}

}  // namespace jellyfish_enemy_test
