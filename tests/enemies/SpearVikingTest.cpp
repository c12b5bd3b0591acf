/*
 * Follows a spear-throwing viking and its projectile: when it notices a hero, how it jumps back,
 * how often it throws and what breaks a spear. Place loads a level whose node keys set the viking
 * up and lets it settle before a hero is added. State traces show the order of its decisions, and
 * the number of live spears shows its throws. Vikings on a jump cycle take their timing from the
 * stage clock instead, so that test reads m_totalTime from the environment.
 */
#include "enemies/SpearViking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzVikingBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace spear_viking_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class SpearVikingTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSpearVikingBank, fixture::SpearVikingBank());
        WriteBank(fixture::kSpearVikingProjectileBank, fixture::SpearVikingProjectileBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // A viking standing at x on a floor from -60 to 60, facing right, no hero about.
    SpearViking* Place(float x, Keys keys = {}) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SPEAR_VIKING, x, 1.45f, std::move(keys))},
                  {enemy_fixture::Solid(-60, -2, 60, 0)});
        // Three quarters of a second to settle on the floor before a test looks at its state or
        // range.
        Frames(45);
        std::vector<SpearViking*> found = Objects<SpearViking>(OBJECTTYPE_SPEAR_VIKING);
        return found.empty() ? nullptr : found[0];
    }
    // These are the spears that exist now, so a throw shows as a rise in their number.
    std::vector<SpearVikingProjectile*> Spears() const { return Objects<SpearVikingProjectile>(SpearVikingProjectile::kObjectType); }
};

TEST_F(SpearVikingTest, AStatueStandsFrozenAndNeverTurnsYetReactsToAHeroInRange) {
    SpearViking* viking = Place(0.0f, {{"STATUE", "1"}});
    ASSERT_NE(viking, nullptr);
    // An animation speed of 0 holds the pose, while the viking's own state logic still runs, as
    // the jump below shows.
    EXPECT_FLOAT_EQ(viking->m_pAnim->m_speed, 0.0f);
    AddPlayer(qzVec3(-8.0f, 1.45f, 0.0f));
    Frames(20);
    EXPECT_FALSE(viking->IsFacingLeft()) << "a statue never turns";
    EXPECT_EQ(viking->GetState(), Enemy::kStateNormal) << "8 is beyond its 6.4";
    // From 8 to 6 the hero crosses the 6.4 limit, still on the side the statue does not face.
    m_players[0]->SetPosition(qzVec3(-6.0f, 1.45f, 0.0f));
    EXPECT_TRUE(RunUntil([&] { return viking->GetState() == SpearViking::kStateJump; }, 5));
}

TEST_F(SpearVikingTest, WithoutAJumpItReactsAtTwentyTwoAndThrowsAtOnceThenByItsTime) {
    struct Row {
        Keys keys;
        float range;
    };
    // NO_JUMP alone widens the range to 22, but a RANGE_X key wins over that: 5 tiles of 1.6 units
    // make 8. With no keys the range is 6.4.
    for (const Row& row : {Row{{{"NO_JUMP", "1"}}, 22.0f}, Row{{{"NO_JUMP", "1"}, {"RANGE_X", "5"}}, 8.0f},
                           Row{{}, 6.4f}}) {
        SpearViking* viking = Place(0.0f, row.keys);
        EXPECT_FLOAT_EQ(viking->m_range, row.range);
    }
    SpearViking* viking = Place(0.0f, {{"NO_JUMP", "1"}, {"TIME", "0.75"}});
    // 21 is just inside the 22 of a viking that does not jump.
    AddPlayer(qzVec3(21.0f, 1.45f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(viking);
    std::vector<int> throws;
    size_t seen = 0;
    // With the first throw near frame 13 and 64 frames between throws, the next fall near 77 and
    // 141, so 150 frames hold three.
    for (int frame = 1; frame <= 150; ++frame) {
        Frames(1);
        if (Spears().size() > seen) throws.push_back(frame);
        // Followed downward too, so a spear that disappears does not hide the next throw.
        seen = Spears().size();
    }
    ASSERT_GE(trace.states.size(), 3u);
    EXPECT_EQ(trace.states[1], SpearViking::kStateReady) << "no jump first";
    ASSERT_GE(throws.size(), 3u);
    EXPECT_NEAR(throws[0], 13, 2) << "the first spear 0.2 s after it is ready";
    // Throw lasts 0.3 s, then the ready wait of TIME.
    EXPECT_NEAR(throws[1] - throws[0], 18 + 45 + 1, 3);
    // The sum is in frames: 0.3 s of throwing is 18, the TIME of 0.75 s is 45, and one more goes
    // to the change of state.
    EXPECT_NEAR(throws[2] - throws[1], 18 + 45 + 1, 3);
}

TEST_F(SpearVikingTest, ADownThrustIsBlockedAndItJumpsBackWhenAHeroComesNear) {
    SpearViking* viking = Place(0.0f);
    HitInfo thrust;
    thrust.desc.damage = 1.0f;
    thrust.desc.attackKind = 4;
    const uint32_t response = viking->GetHitResponse(thrust);
    EXPECT_EQ(response & kHitDamage, 0u);
    EXPECT_EQ(response & 0x06u, 0x06u);
    // A copy that differs just in its attack kind, so the kind alone must explain why this one
    // does damage.
    HitInfo blow = thrust;
    blow.desc.attackKind = 1;
    EXPECT_NE(viking->GetHitResponse(blow) & kHitDamage, 0u);

    AddPlayer(qzVec3(4.0f, 1.45f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(viking);
    // Ready comes after the jump, so the position read below is the one it landed on.
    ASSERT_TRUE(RunUntil([&] { return viking->GetState() == SpearViking::kStateReady; }, 180));
    ASSERT_GE(trace.states.size(), 2u);
    EXPECT_EQ(trace.states[1], SpearViking::kStateJump);
    EXPECT_LT(viking->GetPosition().x, -8.0f) << "it jumped back away from the hero, 9.6 units";
    // Still facing right, toward the hero at 4, it went backwards.
    EXPECT_FALSE(viking->IsFacingLeft());
}

TEST_F(SpearVikingTest, VikingsSharingAJumpCycleHopBackAndHomeTogetherOnTheStageClock) {
    const Keys cycle = {{"JUMP_CYCLE", "2"}};
    const Keys late = {{"JUMP_CYCLE", "2"}, {"JUMP_CYCLE_OFFSET", "1.5"}};
    // Two vikings share the plain cycle of 2 s. The third runs 1.5 s ahead, so it is past the half
    // cycle when the level starts.
    LoadLevel({enemy_fixture::Node(OBJECTTYPE_SPEAR_VIKING, -12.0f, 1.45f, cycle),
               enemy_fixture::Node(OBJECTTYPE_SPEAR_VIKING, 4.0f, 1.45f, cycle),
               enemy_fixture::Node(OBJECTTYPE_SPEAR_VIKING, 20.0f, 1.45f, late)},
              {enemy_fixture::Solid(-60, -2, 60, 0)});
    // A single frame, so the starting spots are seen before the first jump, which is due at 0.5 s.
    Frames(1);
    std::vector<SpearViking*> vikings = Objects<SpearViking>(OBJECTTYPE_SPEAR_VIKING);
    ASSERT_EQ(vikings.size(), 3u);
    // Sorting by home spot gives fixed indices whatever order the search returns: 0 is at -12, 1
    // at 4 and 2 at 20.
    std::sort(vikings.begin(), vikings.end(), [](SpearViking* a, SpearViking* b) { return a->m_homeSpot.x < b->m_homeSpot.x; });
    for (SpearViking* viking : vikings) EXPECT_NEAR(viking->m_backSpot.x, viking->m_homeSpot.x - 9.6f, 0.01f);
    EXPECT_NEAR(vikings[2]->GetPosition().x, 20.0f - 9.6f, 0.01f) << "past its half cycle it starts at the back spot";
    EXPECT_NEAR(vikings[0]->GetPosition().x, -12.0f, 0.01f);

    std::vector<float> jumps[3];
    std::vector<enemy_fixture::StateTrace*> traces;
    for (SpearViking* viking : vikings) traces.push_back(&Trace(viking));
    // 170 frames are about 2.8 s: long enough for jumps at 1 and 2 on the plain cycle, and for
    // 0.5, 1.5 and 2.5 on the offset one.
    for (int frame = 0; frame < 170; ++frame) {
        Frames(1);
        for (size_t i = 0; i < 3; ++i) {
            if (!traces[i]->states.empty() && traces[i]->states.back() == SpearViking::kStateJump &&
                jumps[i].size() < traces[i]->states.size()) {
                // Pads the list up to the newest state with the present time. States passed since
                // the last jump get this time too, which does no harm because jumpTimes picks out
                // just the jump entries.
                jumps[i].resize(traces[i]->states.size(), m_env->m_totalTime);
            }
        }
    }
    auto jumpTimes = [&](size_t i) {
        std::vector<float> out;
        for (size_t k = 0; k < traces[i]->states.size(); ++k) {
            if (traces[i]->states[k] == SpearViking::kStateJump) out.push_back(jumps[i][k]);
        }
        return out;
    };
    const std::vector<float> a = jumpTimes(0), b = jumpTimes(1), c = jumpTimes(2);
    ASSERT_EQ(a.size(), 2u) << "back at the half cycle, home at the wrap";
    ASSERT_EQ(b.size(), 2u);
    // Exact equality holds because both times were copied from the same clock in the same frame.
    EXPECT_FLOAT_EQ(a[0], b[0]) << "the same cycle jumps together";
    EXPECT_FLOAT_EQ(a[1], b[1]);
    // The tolerance of 0.02 s is a little over one frame.
    EXPECT_NEAR(a[0], 1.0f, 0.02f);
    EXPECT_NEAR(a[1], 2.0f, 0.02f);
    ASSERT_EQ(c.size(), 3u);
    // With 1.5 added, the 2 s cycle wraps at 0.5 (home) and reaches its half at 1.5 (back again).
    EXPECT_NEAR(c[0], 0.5f, 0.02f) << "its offset moves its wrap";
    EXPECT_NEAR(c[1], 1.5f, 0.02f);
    // The third viking is left out: it sets off for home at about 2.5 s, shortly before the frames
    // end.
    for (SpearViking* viking : {vikings[0], vikings[1]}) {
        // The spots are raised by 0.4: it lands a little past them.
        EXPECT_NEAR(viking->GetPosition().x, viking->m_homeSpot.x, 1.5f) << "home again";
    }
    EXPECT_TRUE(vikings[0]->IsFacingLeft()) << "it faced home and turned round: it jumps backwards";
}

TEST_F(SpearVikingTest, ASpearFliesOnPastAHeroAndOnceBrokenHurtsNobody) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, 0)});
    auto* hero = AddPlayer(qzVec3(5.0f, 2.0f, 0.0f));
    auto* spear = new SpearVikingProjectile(m_env.get(), qzVec3(0.0f, 2.0f, 0.0f), 1);
    qzEntity::AddChild(m_env->GetRootEntity(), spear);
    Frames(1);
    EXPECT_FLOAT_EQ(spear->m_pBody->m_velocity.x, 30.0f);
    // At 30 a second it covers 0.5 a frame, so passing x 6 takes about 12 of the 30 frames
    // allowed.
    ASSERT_TRUE(RunUntil([&] { return spear->GetPosition().x > hero->GetPosition().x + 1.0f; }, 30))
        << "it flies on past the hero";
    EXPECT_EQ(spear->m_stateMachine.GetState(), SpearVikingProjectile::kStateFlying);
    // Kind 5 can break the spear in flight, while the ordinary kind 1 gets no response at all.
    HitInfo bat;
    bat.desc.attackKind = 5;
    EXPECT_EQ(spear->GetHitResponse(bat), kHitDamage);
    bat.desc.attackKind = 1;
    EXPECT_EQ(spear->GetHitResponse(bat), 0u);
    // The hit now holds kind 1, which GetHitResponse just refused. Calling OnDamaged directly
    // passes that choice by, so the break comes from this call alone.
    spear->OnDamaged(bat);
    Frames(2);
    EXPECT_EQ(spear->m_stateMachine.GetState(), SpearVikingProjectile::kStateBroken);
    EXPECT_EQ(spear->m_combat.GetAttackMask(), 0u) << "broken, it hurts nobody";
    EXPECT_EQ(Plays(SpearVikingProjectile::kSoundBreak), 1);

    // Its first contact within its mask breaks it: a wall.
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, 0), enemy_fixture::Solid(10, 0, 12, 20)});
    spear = new SpearVikingProjectile(m_env.get(), qzVec3(0.0f, 2.0f, 0.0f), 1);
    qzEntity::AddChild(m_env->GetRootEntity(), spear);
    // The wall's face at x 10 is about 20 frames away, half of the limit.
    ASSERT_TRUE(RunUntil([&] { return spear->m_stateMachine.GetState() == SpearVikingProjectile::kStateBroken; }, 40));
    EXPECT_LT(spear->GetPosition().x, 10.0f);
    EXPECT_EQ(spear->m_combat.GetAttackMask(), 0u);
}

}  // namespace spear_viking_test
