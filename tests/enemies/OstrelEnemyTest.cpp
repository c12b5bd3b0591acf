/*
 * Checks a shield-bearing enemy whose level keys choose its variant: type settings, attack series,
 * shield, entry from a wave, thrown anchor and death. Place loads a level with one enemy and runs
 * a frame to build it, while the wave test assembles its world by hand and lets a WaveSpawn make
 * the enemy. Tests then steer the enemy through the hero's position, its think timer, knockback or
 * hits, and read the outcome from its state, its attack data and a trace of states. HitFrom and
 * FacingSign together turn a side given as front or back into a hit in world coordinates.
 */
#include "enemies/OstrelEnemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "combat/Projectile.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzOstrelBanks.h"
#include "objects/MoneyValue.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"

namespace ostrel_enemy_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
using States = std::vector<int32_t>;
constexpr float kNodeY = 0.05f;  // the spawn position: its feet, on the floor
// Top of the default floor, and the height at which the heroes are put.
constexpr float kFloorTop = 0.0f;

class OstrelEnemyTest : public EnemyFixture {
protected:
    // Only the banks are written here; the level comes later, from Place or from the wave test
    // itself.
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kIronOstrelBank, fixture::IronOstrelBank());
        WriteBank(fixture::kThrownAnchorBank, fixture::ThrownAnchorBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // The game state and name code 208 live outside the fixture and are changed by some tests.
    // Putting them back here, rather than at the end of a test, also covers a test that stops at a
    // failed ASSERT.
    void TearDown() override {
        qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
        SessionManager::Get()->SetNameCode(208, false);
        EnemyFixture::TearDown();
    }
    // A shield-bearer at (x, floor) on a wide floor (and the extra solids), built in its first frame.
    OstrelEnemy* Place(float x, Keys keys = {}, std::vector<fixture::LevelRectDesc> solids = {}, float y = kNodeY) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_OSTREL_ENEMY, x, y, std::move(keys));
        node.spawnKind = 3;
        // The wide floor is added only when no solids are given. A caller that passes its own must
        // include something to stand on, as the ledge test does.
        if (solids.empty()) solids.push_back(enemy_fixture::Solid(-80, -2, 80, kFloorTop));
        LoadLevel({node}, solids);
        Frames(1);
        std::vector<OstrelEnemy*> found = Objects<OstrelEnemy>(OBJECTTYPE_OSTREL_ENEMY);
        // Null when nothing was built, so callers assert on the result before using it. Only the
        // first enemy is returned.
        return found.empty() ? nullptr : found[0];
    }
    static HitInfo Hit(int32_t kind, const qzVec3& from, float directionX, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.stunTime = 0.2f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.origin = from;
        return hit;
    }
    // A blow struck from `side` units beside the enemy's centre, swung toward it.
    static HitInfo HitFrom(OstrelEnemy* enemy, int32_t kind, float side, float damage = 1.0f) {
        // A side of 2 puts the origin 2 units to the right of the centre with direction -1, so the
        // blow swings left into the enemy; a side of -2 gives the mirror image with direction 1.
        const qzVec3 centre = enemy->GetEnemyPosition();
        return Hit(kind, centre + qzVec3(side, 0.0f, 0.0f), side > 0.0f ? -1.0f : 1.0f, damage);
    }
    // Turns a distance in front of the enemy into a world offset: 2 in front is +2 when it faces
    // right and -2 when it faces left.
    static float FacingSign(const OstrelEnemy* enemy) { return enemy->IsFacingLeft() ? -1.0f : 1.0f; }
};

TEST_F(OstrelEnemyTest, TheTypeKeyChoosesPaletteFlagsAndMoney) {
    // The rows cover five types: the default, dasher, leaper, tosser and master. A change in the
    // size of the table fails here, as a reminder that the rows must follow.
    ASSERT_EQ(std::size(OstrelEnemy::kTypes), 5u);
    struct Row {
        Keys keys;
        bool japanese;
        uint16_t palette;
        uint32_t flags;
        int32_t money;
    };
    // A type name is matched with its case, so "Dasher" falls back to the default row. The other
    // keys count by being present, whatever their value: an empty "edge" adds 0x080, and
    // "onebreak" with "jumpChase" set to "0" adds 0x300, making 0x005 into 0x305. Name code 208
    // changes the palette of the leaper and the master, but not their flags or money.
    const Row rows[] = {
        {{}, false, 15, 0x003, 100},
        {{{"type", "dasher"}}, false, 16, 0x005, 120},
        {{{"type", "leaper"}}, false, 17, 0x03B, 140},
        {{{"type", "leaper"}}, true, 359, 0x03B, 140},
        {{{"type", "tosser"}}, false, 19, 0x043, 160},
        {{{"type", "master"}}, false, 18, 0x01D, 200},
        {{{"type", "master"}}, true, 360, 0x01D, 200},
        {{{"type", "Dasher"}}, false, 15, 0x003, 100},
        {{{"edge", ""}}, false, 15, 0x083, 100},
        {{{"type", "dasher"}, {"onebreak", "x"}, {"jumpChase", "0"}}, false, 16, 0x305, 120},
    };
    for (const Row& row : rows) {
        // Has to come before Place, because the enemy is built in the frame that Place runs.
        SessionManager::Get()->SetNameCode(208, row.japanese);
        const char* type = "(none)";
        for (const auto& key : row.keys) {
            if (key.name == "type") type = key.value.c_str();
        }
        SCOPED_TRACE(::testing::Message() << "type " << type << (row.japanese ? ", Japanese text" : ""));
        OstrelEnemy* enemy = Place(0.0f, row.keys);
        ASSERT_NE(enemy, nullptr);
        EXPECT_EQ(enemy->m_palette, row.palette);
        EXPECT_EQ(enemy->m_typeFlags, row.flags);
        EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_OSTREL_ENEMY, enemy->m_spawnPoint), row.money);
        EXPECT_FLOAT_EQ(enemy->m_combat.m_maxHealth, 5.0f);
    }
}

TEST_F(OstrelEnemyTest, ADasherThrustsTwiceAfterOneWindUpAndKeepsTheThrustAttack) {
    OstrelEnemy* enemy = Place(0.0f, {{"type", "dasher"}});
    ASSERT_NE(enemy, nullptr);
    AddPlayer(qzVec3(9.0f, kFloorTop, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(enemy);
    // Waits until state 22 has been entered twice and left again, so the state after the series is
    // in the trace as well. The count is tested first, which keeps back() from being called on an
    // empty list.
    ASSERT_TRUE(RunUntil([&] { return std::count(trace.states.begin(), trace.states.end(), 22) == 2 &&
                                      trace.states.back() != 22; },
                         600));
    const States series = trace.From(OstrelEnemy::kStateSeriesReady);
    ASSERT_GE(series.size(), 5u);
    // The series goes through 21 again before its second thrust, and the fifth entry shows how it
    // ends: either of two states is accepted.
    EXPECT_EQ(States(series.begin(), series.begin() + 4), (States{21, 22, 21, 22}));
    EXPECT_TRUE(series[4] == OstrelEnemy::kStateKeepDistance || series[4] == OstrelEnemy::kStateBackOff) << series[4];
    EXPECT_FLOAT_EQ(enemy->m_combat.GetAttackHitInfoConst().desc.damage, 2.0f) << "leaving 22 keeps the thrust";
}

TEST_F(OstrelEnemyTest, ALeaperPushedOffALedgeDropsIntoTheDownThrustAndLandsWithItsContactTeam) {
    // A ledge ending at x = 2 over a floor ten units below; the hero far left on the ledge's level.
    OstrelEnemy* enemy =
        Place(1.0f, {{"type", "leaper"}}, {enemy_fixture::Solid(-40, -2, 2, 0), enemy_fixture::Solid(-40, -14, 60, -12)});
    ASSERT_NE(enemy, nullptr);
    AddPlayer(qzVec3(-20.0f, kFloorTop, 0.0f));
    // Waiting for this state first keeps the landing after the spawn out of the trace.
    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelEnemy::kStateKeepDistance; }, 120));
    enemy_fixture::StateTrace& trace = Trace(enemy);
    enemy->m_knockback.Start(30.0f, 0.5f, 0.0f);
    // Both parts are needed: the enemy is grounded on the ledge too, and only the lower floor,
    // with its top at -12, lies below -10.
    ASSERT_TRUE(RunUntil([&] { return enemy->GetPosition().y < -10.0f && enemy->m_pBody->IsGrounded(); }, 300));
    Frames(2);
    // Picks the first of the two air states in the trace. It has to be the down-thrust, and the
    // count below makes sure that the plain fall never appears, not even later.
    const auto air = std::find_if(trace.states.begin(), trace.states.end(), [](int32_t s) { return s == 26 || s == 27; });
    ASSERT_NE(air, trace.states.end());
    EXPECT_EQ(*air, OstrelEnemy::kStateDownThrust);
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), OstrelEnemy::kStateFall), 0);
    EXPECT_NE(enemy->GetState(), OstrelEnemy::kStateDownThrust) << "landed";
    EXPECT_EQ(enemy->m_combat.GetAttackMask(), 1u);
    // Unlike the dasher, which keeps its thrust damage of 2 after the series, the leaper has its
    // contact damage of 1 again on landing.
    EXPECT_FLOAT_EQ(enemy->m_combat.GetAttackHitInfoConst().desc.damage, 1.0f) << "the contact attack is back";
}

TEST_F(OstrelEnemyTest, ThreeHeavyBlowsOnTheShieldWithinThreeSecondsBreakTheGuard) {
    OstrelEnemy* enemy = Place(0.0f);
    ASSERT_NE(enemy, nullptr);
    AddPlayer(qzVec3(7.0f, kFloorTop, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelEnemy::kStateKeepDistance; }, 60));
    // Far longer than the test runs, so the enemy stays in its guard while the blows arrive. It is
    // set again after each longer wait.
    enemy->m_thinkTimer = 100.0f;  // no thrust meanwhile
    // Each blow is built anew from the current position and facing, so it lands 2 units in front
    // even if the enemy moved or turned in between.
    auto blow = [&] {
        HitInfo hit = HitFrom(enemy, OstrelEnemy::kKindHeavy, 2.0f * FacingSign(enemy));
        return enemy->m_combat.ReceiveHit(0, hit);
    };
    EXPECT_EQ(blow(), OstrelEnemy::kResponseBlocked);
    // Half a second between blows puts the third one second after the first, well inside the three
    // seconds.
    Frames(30);
    blow();
    Frames(30);
    blow();
    Frames(1);
    EXPECT_EQ(enemy->GetState(), OstrelEnemy::kStateShieldBroken);
    // Breaking the guard also clears the count, so the second half starts from zero.
    EXPECT_EQ(enemy->m_shieldHits, 0);
    EXPECT_FLOAT_EQ(enemy->m_combat.m_health, 5.0f) << "the shield took them";

    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelEnemy::kStateKeepDistance; }, 120));
    enemy->m_thinkTimer = 100.0f;
    blow();
    Frames(30);
    blow();
    // The limit of 240 frames is 4 s, one more than the time after which the two blows have to be
    // forgotten.
    ASSERT_TRUE(RunUntil([&] { return enemy->m_shieldHits == 0; }, 240)) << "forgotten after 3 s";
    enemy->m_thinkTimer = 100.0f;
    blow();
    Frames(1);
    EXPECT_EQ(enemy->m_shieldHits, 1) << "the next blow counts as the first";
    EXPECT_NE(enemy->GetState(), OstrelEnemy::kStateShieldBroken);
}

TEST_F(OstrelEnemyTest, TheShieldBlocksFrontalBlowsOnly) {
    OstrelEnemy* enemy = Place(0.0f);
    ASSERT_NE(enemy, nullptr);
    Frames(30);  // landed from its spawn height
    struct Row {
        const char* what;
        int32_t kind;
        float side;  // in facing terms: + in front, - behind
        int32_t state;
        uint32_t response;
    };
    constexpr uint32_t kDamage = 0x45;  // the base's damaging response of a survivable hit
    const Row rows[] = {
        {"shield breaker", 8, 2.0f, Enemy::kStateNormal, 0x42},
        {"frontal slash", 1, 2.0f, Enemy::kStateNormal, 0x0A},
        {"slash from behind", 1, -2.0f, Enemy::kStateNormal, kDamage},
        {"down-thrust", 4, 2.0f, Enemy::kStateNormal, kDamage},
        {"down-thrust on the raised shield", 4, 2.0f, OstrelEnemy::kStateShieldUp, 0x06},
        {"slash while thrusting", 1, 2.0f, OstrelEnemy::kStateThrust, kDamage},
        {"slash while staggered", 1, 2.0f, OstrelEnemy::kStateShieldBroken, kDamage},
    };
    for (const Row& row : rows) {
        // The state is written straight into the machine and no frame runs between the rows, so
        // each one tests only how the response depends on state, kind and side. The same
        // down-thrust damages in the normal state but gets 0x06 on the raised shield.
        enemy->m_stateMachine.m_state = row.state;
        HitInfo hit = HitFrom(enemy, row.kind, row.side * FacingSign(enemy));
        EXPECT_EQ(enemy->GetHitResponse(hit), row.response) << row.what;
    }
    // Put back before frames run again, so the machine does not go on from a state it never
    // entered.
    enemy->m_stateMachine.m_state = Enemy::kStateNormal;
    // Struck from behind on purpose: the breaker staggers the enemy from there too, costs no
    // health and makes it turn around.
    HitInfo breaker = HitFrom(enemy, OstrelEnemy::kKindShieldBreaker, -2.0f * FacingSign(enemy));
    enemy->m_combat.ReceiveHit(0, breaker);
    Frames(1);
    EXPECT_EQ(enemy->GetState(), OstrelEnemy::kStateShieldBrokenHeavy);
    EXPECT_FLOAT_EQ(enemy->m_combat.m_health, 5.0f);
    EXPECT_TRUE(enemy->IsFacingX(breaker.origin.x)) << "turned toward the attacker";
}

TEST_F(OstrelEnemyTest, AWaveEnemyJumpsInAndIdlesOnlyOnceTheHeroWasNear) {
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    for (bool armory : {false, true}) {
        SCOPED_TRACE(armory ? "armory ending" : "gym");
        RebuildEnv();
        // Set after RebuildEnv, so both worlds are built under the gym state and only what follows
        // differs between the passes.
        qzWorldManager::s_currentState = armory ? GAMESTATE_CINEMA_ENDING_ARMORY : GAMESTATE_ENEMY_GYM;
        AddStaticBox(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(80.0f, 1.0f, 1.0f));
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(40.0f, kFloorTop, 0.0f));
        WaveSpawnDesc desc;
        desc.type = OBJECTTYPE_OSTREL_ENEMY;
        desc.position = qzVec3(0.0f, kNodeY, 0.0f);
        desc.entryMode = 1;
        auto* spawn = new WaveSpawn(m_env.get(), desc.position, &desc);
        qzEntity::AddChild(m_env->GetRootEntity(), spawn);
        ASSERT_TRUE(RunUntil([&] { return spawn->GetSpawned() != nullptr; }, 10));
        auto* enemy = static_cast<OstrelEnemy*>(spawn->GetSpawned());
        enemy_fixture::StateTrace& trace = Trace(enemy);
        const float startX = enemy->GetPosition().x;
        ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelEnemy::kStateKeepDistance; }, 300));
        // The whole trace has to match: the jump in, one air state, then keeping its distance
        // (15), with nothing in between.
        EXPECT_EQ(trace.states, (States{24, 26, 15}));
        EXPECT_GT(std::fabs(enemy->GetPosition().x - startX), 1.0f) << "moved sideways through the air";
        // The hero is still far away here. A waiting enemy would return to its normal state, but
        // one that is still entering must not.
        Frames(60);
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), Enemy::kStateNormal), 0)
            << "entering: no waiting before the hero came near";
        // Ten units is near enough to end the entry. Moving the hero 40 away again then sends the
        // enemy back to waiting once in the gym, and not at all in the armory ending.
        hero->SetPosition(qzVec3(enemy->GetPosition().x + 10.0f, kFloorTop, 0.0f));
        Frames(2);
        EXPECT_FALSE(enemy->m_entering);
        hero->SetPosition(qzVec3(enemy->GetPosition().x + 40.0f, kFloorTop, 0.0f));
        Frames(30);
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), Enemy::kStateNormal), armory ? 0 : 1);
    }
}

TEST_F(OstrelEnemyTest, ATosserLobsAnAnchorFromItsHand) {
    OstrelEnemy* enemy = Place(0.0f, {{"type", "tosser"}});
    ASSERT_NE(enemy, nullptr);
    AddPlayer(qzVec3(7.0f, kFloorTop, 0.0f));
    // The throw still has to come within two seconds with the think timer pushed far out.
    enemy->m_thinkTimer = 100.0f;
    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelEnemy::kStateThrow; }, 120));
    ASSERT_TRUE(RunUntil([&] { return !Objects<Projectile>(Projectile::kObjectType).empty(); }, 30));
    EXPECT_EQ(Plays(OstrelEnemy::kSoundThrow), 1);
    const Projectile* anchor = Objects<Projectile>(Projectile::kObjectType)[0];
    // Multiplying by the facing sign makes forward positive, whichever way the enemy looks.
    EXPECT_GT(anchor->m_pPhysics->GetLinearVelocity().x * FacingSign(enemy), 0.0f) << "thrown forward";
    EXPECT_GT(anchor->m_pPhysics->GetLinearVelocity().y, 0.0f) << "and up";
    EXPECT_EQ(anchor->m_cullMode, 4u);
}

TEST_F(OstrelEnemyTest, ADefeatedDasherSpillsItsGemsAndGoesJustPastATenthOfASecond) {
    OstrelEnemy* enemy = Place(0.0f, {{"type", "dasher"}});
    ASSERT_NE(enemy, nullptr);
    enemy_fixture::StateTrace& trace = Trace(enemy);
    // Kind 4 passes the shield in the normal state, as the shield test shows, so the blow reaches
    // the health of 5 and kills at once.
    HitInfo kill = HitFrom(enemy, 4, 1.0f, 100000.0f);
    enemy->m_combat.ReceiveHit(0, kill);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(enemy); }, 30));
    ASSERT_FALSE(trace.states.empty());
    EXPECT_EQ(trace.states.back(), Enemy::kStateDying);
    const float inDying = trace.Now() - trace.times.back();
    // The time runs from the entry into dying, the last state traced. It must exceed 0.1 s, but by
    // no more than two frames.
    EXPECT_GT(inDying, 0.1f);
    EXPECT_LE(inDying, 0.1f + 2.0f * enemy_fixture::kStep);
    // The same 120 that the type table expects for a dasher.
    EXPECT_EQ(GemMoney(), 120u);
}

}  // namespace ostrel_enemy_test
