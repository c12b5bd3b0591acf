/*
 * Builds a small level with one skeleton, adds a hero or a blow, and runs frames until a state,
 * position or count of heads shows what the skeleton decided. SetUp writes the banks first, Place
 * then loads the level and lets the skeleton settle, and the test takes over from there. Tests
 * reach straight into its fields, such as m_attackCooldown, to shut out behaviour they are not
 * about. Place loads a new level whenever it is called, so loops take a fresh pointer from it for
 * each row.
 */
#include "enemies/SkeletonEnemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/SkullObject.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzSkeletonBanks.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace skeleton_enemy_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr float kNodeY = 1.45f;  // its body's centre, standing on the floor

class SkeletonEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSkeletonBank, fixture::SkeletonBank());
        WriteBank(fixture::kSkeletonHeavyBank, fixture::SkeletonHeavyBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // A skeleton standing at x on a floor from -40 to 40 (or the given solids), no hero about.
    SkeletonEnemy* Place(float x, Keys keys = {}, std::vector<fixture::LevelRectDesc> solids = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_SKELETON_ENEMY, x, kNodeY, std::move(keys));
        node.spawnKind = 3;
        // An empty list means the default floor with its top at y 0, so this helper cannot build a
        // level without any solids.
        if (solids.empty()) solids.push_back(enemy_fixture::Solid(-40, -2, 40, 0));
        LoadLevel({node}, solids);
        Frames(45);  // built, it drops onto the floor
        std::vector<SkeletonEnemy*> found = Objects<SkeletonEnemy>(OBJECTTYPE_SKELETON_ENEMY);
        // Null tells the caller that the level built no skeleton.
        return found.empty() ? nullptr : found[0];
    }
    // The side is the x offset of the blow's origin from the skeleton, and the direction points
    // back at it: side 1 gives an origin 1 to the right and a direction of -1. A side of 0 takes
    // the +1 direction.
    static HitInfo Blow(const SkeletonEnemy* skeleton, float side, float damage) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = 1;
        hit.desc.direction = qzVec3(side > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
        hit.origin = skeleton->GetPosition() + qzVec3(side, 0.0f, 0.0f);
        hit.playerIndex = 0;
        return hit;
    }
    // Counts the skulls in the level now, including those a test put there itself.
    size_t Heads() const { return EntitiesOfType(SkullObject::kObjectType).size(); }
};

TEST_F(SkeletonEnemyTest, ItBacksOffWhenCloseAdvancesWhenFarAndPacesBetween) {
    struct Row {
        float heroX;
        float walk;  // relative to its facing: -1 away from the hero, +1 toward
    };
    // The near heroes (3.4 and -3) must drive it off and the far ones (11 and -14) draw it in,
    // once on each side so that a mixed-up sign shows.
    for (const Row& row : {Row{3.4f, -1.0f}, Row{-3.0f, -1.0f}, Row{11.0f, 1.0f}, Row{-14.0f, 1.0f}}) {
        SkeletonEnemy* skeleton = Place(0.0f);
        ASSERT_NE(skeleton, nullptr);
        skeleton->m_attackCooldown = 100.0f;  // it would swing at the close hero
        AddPlayer(qzVec3(row.heroX, 1.45f, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SkeletonEnemy::kStateEngage; }, 30));
        Frames(3);
        EXPECT_EQ(skeleton->IsFacingLeft(), row.heroX < 0.0f) << row.heroX;
        // m_walkDir is a world direction, so the row's value is flipped for a hero on the left: at
        // -3 the -1 becomes +1, a walk to the right, away from the hero.
        EXPECT_FLOAT_EQ(skeleton->m_walkDir, row.walk * (row.heroX < 0.0f ? -1.0f : 1.0f)) << row.heroX;
    }
    // Between the two it keeps its way and turns every second (the hero keeps 7 ahead of it).
    SkeletonEnemy* skeleton = Place(0.0f);
    auto* hero = AddPlayer(qzVec3(7.0f, 1.45f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(skeleton);
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SkeletonEnemy::kStateEngage; }, 30));
    EXPECT_EQ(trace.states.back(), SkeletonEnemy::kStateEngage);
    const float first = skeleton->m_walkDir;
    EXPECT_FLOAT_EQ(first, 1.0f) << "woken, it walks forward";
    std::vector<float> ways;
    for (int i = 0; i < 130; ++i) {
        // Moving the hero along each frame holds the gap at 7, so neither the near nor the far
        // rule can step in and a change of direction must come from the timer.
        hero->SetPosition(qzVec3(skeleton->GetPosition().x + 7.0f, hero->GetPosition().y, 0.0f));
        Frames(1);
        ways.push_back(skeleton->m_walkDir);
    }
    // Finds the first frame, counting from the given one, that walks the opposite way; with no
    // such frame it returns ways.size().
    const auto turn = [&](size_t from) {
        return size_t(std::find(ways.begin() + from, ways.end(), -ways[from]) - ways.begin());
    };
    const size_t firstTurn = turn(0);
    EXPECT_NEAR(float(firstTurn), 58.0f, 3.0f) << "a second after it woke";
    // Without a turn the index would be 130, and the next call would read past the end of ways.
    ASSERT_LT(firstTurn, ways.size());
    // Measured from one turn to the next, this is a whole period of 60 frames. If no second turn
    // came, 130 - 58 = 72 would fail here.
    EXPECT_NEAR(float(turn(firstTurn) - firstTurn), 60.0f, 1.0f);
}

TEST_F(SkeletonEnemyTest, AnEdgeSkeletonStopsAtALedgeWhileAdvancingAndAnyStopsBeforeBackingOffOne) {
    // A ledge from -3 to 3; the hero far right makes it advance, the hero close left makes it back off right.
    for (const bool edge : {true, false}) {
        Keys keys;
        if (edge) keys.push_back({"EDGE", "1"});
        SkeletonEnemy* skeleton = Place(0.0f, keys, {enemy_fixture::Solid(-3, -2, 3, 0)});
        AddPlayer(qzVec3(14.0f, 1.45f, 0.0f));
        Frames(120);
        if (edge) {
            EXPECT_LT(skeleton->GetPosition().x, 3.2f) << "it stays on its ledge";
            EXPECT_GT(skeleton->GetPosition().y, -0.5f);
            EXPECT_NE(skeleton->GetState(), SkeletonEnemy::kStateFall);
        } else {
            // Either sign is enough, since after two seconds it may be past the edge at 3 or
            // already dropping beside it.
            EXPECT_TRUE(skeleton->GetPosition().x > 3.0f || skeleton->GetPosition().y < -1.0f)
                << "without EDGE it walks off";
        }
    }
    SkeletonEnemy* skeleton = Place(0.0f, {}, {enemy_fixture::Solid(-3, -2, 3, 0)});
    // The hero stands 2.5 away, near enough to be swung at; the long cooldown leaves backing off
    // to the right, toward the edge at 3.
    skeleton->m_attackCooldown = 100.0f;
    AddPlayer(qzVec3(-2.5f, 1.45f, 0.0f));
    Frames(120);
    EXPECT_LT(skeleton->GetPosition().x, 3.2f);
    EXPECT_GT(skeleton->GetPosition().y, -0.5f) << "backing off, it stops before the ledge";
}

TEST_F(SkeletonEnemyTest, ANonEngagingSkeletonIdlesAndNeverAttacks) {
    SkeletonEnemy* skeleton = Place(0.0f, {{"NOENGAGE", "1"}});
    EXPECT_FALSE(skeleton->m_engages);
    EXPECT_FLOAT_EQ(skeleton->m_combat.m_maxHealth, 1.0f);
    EXPECT_EQ(skeleton->m_palette, 50);
    // At 2 the hero is closer than the 3.4 that makes an ordinary skeleton retreat, so both a step
    // back and a swing would show up here.
    AddPlayer(qzVec3(2.0f, 1.45f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(skeleton);
    const float startX = skeleton->GetPosition().x;
    Frames(180);
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), SkeletonEnemy::kStateAttack), 0);
    // The state is still entered; without m_engages it stays on its spot there and plays its idle
    // sequence.
    EXPECT_EQ(skeleton->GetState(), SkeletonEnemy::kStateEngage);
    EXPECT_NEAR(skeleton->GetPosition().x, startX, 0.05f);
    EXPECT_TRUE(skeleton->m_pAnim->IsSequence("idle"));
}

TEST_F(SkeletonEnemyTest, AHeadSkeletonStruckOnceDropsItsHeadAndLeavesNoSecond) {
    SkeletonEnemy* skeleton = Place(0.0f, {{"TYPE", "HEAD"}});
    ASSERT_EQ(skeleton->m_type, SkeletonEnemy::kHead);
    EXPECT_EQ(skeleton->m_palette, 49);
    HitInfo blow = Blow(skeleton, 1.0f, 1.0f);
    skeleton->m_combat.ReceiveHit(0, blow);
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SkeletonEnemy::kStateHeadlessWalk; }, 120));
    EXPECT_EQ(Heads(), 1u);
    EXPECT_TRUE(skeleton->m_headGone);
    Frames(10);
    // Damage 5 kills where the first blow of 1 just took the head, so a second skull would have to
    // come from the death.
    HitInfo kill = Blow(skeleton, 1.0f, 5.0f);
    skeleton->m_combat.ReceiveHit(0, kill);
    Frames(3);
    EXPECT_EQ(Heads(), 1u) << "the head went already";
}

TEST_F(SkeletonEnemyTest, AKilledSkeletonLeavesItsHeadUnlessSixAreAbout) {
    for (const int32_t lying : {0, 5, 6}) {
        SkeletonEnemy* skeleton = Place(0.0f);
        for (int32_t i = 0; i < lying; ++i) {
            // The extra skulls lie 1 apart from x -20 on, well away from the skeleton at 0.
            qzEntity::AddChild(m_env->GetRootEntity(),
                               new SkullObject(m_env.get(), nullptr, qzVec3(-20.0f + i, 1.0f, 0.0f), 0, 48, 0));
        }
        HitInfo kill = Blow(skeleton, 1.0f, 5.0f);
        skeleton->m_combat.ReceiveHit(0, kill);
        Frames(2);
        // The limit is checked before the head is added: 0 lying gives 1, 5 gives 6, and 6 stays
        // at 6.
        EXPECT_EQ(Heads(), size_t(lying < 6 ? lying + 1 : 6)) << lying << " heads lying";
    }
}

TEST_F(SkeletonEnemyTest, TheReapersOrdersFreezeSendAwayAndExplode) {
    struct Row {
        int32_t order;
        bool defends;
        bool gone;
    };
    for (const Row& row : {Row{SkeletonEnemy::kStateFrozen, false, false}, Row{SkeletonEnemy::kStateLeave, false, false},
                           Row{SkeletonEnemy::kStateShake, false, true}}) {
        SkeletonEnemy* skeleton = Place(0.0f);
        Frames(30);
        // At 60 frames a second 0.55 s is 33 frames. The checks fall after 2 + 30 = 32 frames,
        // just before the delay ends, and after 38, just past it.
        skeleton->m_explodeDelay = 0.55f;
        // The ref reads null once the entity is gone, which the raw pointer cannot tell.
        qzEntityRef ref(skeleton);
        const int explosions = Plays(SkeletonEnemy::kSoundExplode);
        skeleton->RequestState(row.order);
        Frames(2);
        ASSERT_NE(ref.Get(), nullptr);
        EXPECT_EQ(skeleton->m_combat.GetDefenseMask(), 0u) << row.order;
        Frames(30);
        EXPECT_NE(ref.Get(), nullptr) << row.order << ": nothing ends it before its delay";
        Frames(6);
        EXPECT_EQ(ref.Get() == nullptr, row.gone) << row.order;
        EXPECT_EQ(Plays(SkeletonEnemy::kSoundExplode) - explosions, row.gone ? 1 : 0) << row.order;
    }
}

TEST_F(SkeletonEnemyTest, AJumpInSkeletonHidesHarmlesslyUntilAHeroEntersThenRisesWithoutCollisionsUntilItFalls) {
    SkeletonEnemy* skeleton = Place(0.0f, {{"JUMP_IN", "1"}, {"tileRange", "4"}});
    // The key counts tiles of 1.6 units, so 4 becomes 6.4: the hero at 30 is outside it and the
    // later one at 5 inside.
    EXPECT_FLOAT_EQ(skeleton->m_rangeX, 6.4f);
    auto* hero = AddPlayer(qzVec3(30.0f, 1.45f, 0.0f));
    Frames(30);
    EXPECT_EQ(skeleton->GetState(), SkeletonEnemy::kStateHidden);
    EXPECT_EQ(skeleton->m_pAnim->m_visible, 0);
    EXPECT_EQ(skeleton->m_combat.GetDefenseMask(), 0u);
    EXPECT_EQ(skeleton->m_combat.m_pAttackShape->m_bActive, 0);
    hero->SetPosition(qzVec3(5.0f, 1.45f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SkeletonEnemy::kStateJumpIn; }, 5));
    EXPECT_EQ(skeleton->m_pAnim->m_visible, 1);
    EXPECT_EQ(skeleton->m_combat.m_pAttackShape->m_bActive, 1);
    EXPECT_EQ(Plays(SkeletonEnemy::kSoundJumpIn), 1);
    bool passedThrough = false;
    // The condition also serves as a probe on each frame of the jump, since the body's mask is
    // back by the time the state ends.
    ASSERT_TRUE(RunUntil(
        [&] {
            const float vy = skeleton->m_pBody->AsCharacter()->m_velocity.y;
            if (vy > 18.0f) {
                passedThrough = true;
                // EXPECT is used because a fatal ASSERT needs a function returning void, and this
                // lambda returns bool.
                EXPECT_EQ(skeleton->m_pBody->GetMaskBits(), 0u) << "it rises through the floor";
                EXPECT_EQ(skeleton->m_combat.GetDefenseMask(), 0u);
            }
            return skeleton->GetState() != SkeletonEnemy::kStateJumpIn;
        },
        240));
    // Proves that the checks inside the condition ran at least once; a slower rise would have
    // skipped them unnoticed.
    EXPECT_TRUE(passedThrough);
    EXPECT_EQ(skeleton->m_combat.GetDefenseMask(), 2u);
    EXPECT_NE(skeleton->m_pBody->GetMaskBits(), 0u);
}

}  // namespace skeleton_enemy_test
