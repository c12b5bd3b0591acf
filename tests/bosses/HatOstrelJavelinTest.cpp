/*
 * Checks how the thrown javelin and the tea set's saucer and cup behave inside one 40 by 24 room.
 * The fixture builds the room, and each test adds its projectile under the root entity, strikes it
 * by calling OnKilled directly, then runs updates and reads the state and velocity that follow.
 * Projectiles can remove themselves during those updates, so the tests that expect it hold a
 * qzEntityRef and look at the raw pointer only while the ref still resolves.
 */
#include "bosses/HatOstrelJavelin.h"

#include <gtest/gtest.h>

#include "bosses/BossFixture.h"
#include "bosses/HatOstrelTeaCup.h"
#include "fixture/qzHatOstrelBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace hat_ostrel_javelin_test {

using J = HatOstrelJavelin;
using C = HatOstrelTeaCup;
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;

class HatOstrelJavelinTest : public BossFixture {
protected:
    // The banks are written before the arena loads. The floor solid runs from x -40 to 40, twice
    // the room's width, so a javelin falling near a side still has floor under it and only the
    // room's sides decide whether it sticks.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::HatOstrelBanks()) WriteBank(bank.first, bank.second);
        LoadKitArena({}, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)}, {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)},
                     qzVec3(0.0f, 12.0f, 0.0f));
    }
    // The javelin is handed to the root entity, so the returned pointer is good only until the
    // level removes it.
    J* Throw(const qzVec3& at, const qzVec3& velocity) {
        auto* javelin = new J(m_env.get(), at, velocity);
        qzEntity::AddChild(m_env->GetRootEntity(), javelin);
        return javelin;
    }
    // A javelin dropped straight onto the floor band at x.
    J* Stuck(float x) {
        J* javelin = Throw(qzVec3(x, 3.0f, 0.0f), qzVec3(0.0f, -10.0f, 0.0f));
        // Gives up after 30 updates and returns the javelin whatever its state, which is why
        // callers assert kStateStuck before going on.
        for (int i = 0; i < 30 && javelin->GetState() != J::kStateStuck; ++i) Frames(1);
        return javelin;
    }
    static HitInfo Strike(int32_t kind, float directionX, qzEntity* source = nullptr) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.desc.source = source;
        return hit;
    }
};

// The side margin is pinned close to its limit: on the left, x -18.3 sticks and -18.4 does not,
// while on the right 18.4 still sticks and 19 does not. A javelin that fails to stick must be gone
// within 240 updates.
TEST_F(HatOstrelJavelinTest, AJavelinSticksOnlyInsideTheBandWithinTheRoomsSidesAndOtherwiseLeavesTheView) {
    const struct {
        float x;
        bool sticks;
    } rows[] = {{0.0f, true}, {kLeft + 1.7f, true}, {kRight - 1.6f, true}, {kLeft + 1.6f, false},
                {kLeft + 0.5f, false}, {kRight - 1.0f, false}};
    for (const auto& row : rows) {
        J* javelin = Throw(qzVec3(row.x, 3.0f, 0.0f), qzVec3(0.0f, -10.0f, 0.0f));
        qzEntityRef ref(javelin);
        bool stuck = false;
        for (int i = 0; i < 240 && ref.Get(); ++i) {
            Frames(1);
            // The ref is tested again after the update, because that update may have removed the
            // javelin.
            if (ref.Get() && javelin->GetState() == J::kStateStuck) stuck = true;
            if (stuck) break;
        }
        EXPECT_EQ(stuck, row.sticks) << "x " << row.x;
        if (!row.sticks) {
            EXPECT_EQ(ref.Get(), nullptr) << "x " << row.x << ": removed once out of view";
        }
        // Only a stuck javelin normally gets here alive. It is marked dead and given one update to
        // go, so the next row starts without it.
        if (ref.Get()) javelin->m_flags |= kEntityFlag_Dead;
        Frames(1);
    }
}

TEST_F(HatOstrelJavelinTest, AStuckJavelinPopsOutAtAStrikeOrSpringsAtTheBossAndLaunchesAtTheNearestHero) {
    J* popped = Stuck(-4.0f);
    ASSERT_EQ(popped->GetState(), J::kStateStuck);
    EXPECT_EQ(popped->GetHitResponse(Strike(4, 1.0f)), 0u) << "a downward strike never affects it";
    // Direction -1 means the blow travels left, so the javelin must leave to the left as well, at
    // x -10.
    HitInfo strike = Strike(5, -1.0f);
    popped->OnKilled(strike);
    Frames(1);
    EXPECT_EQ(popped->GetState(), J::kStatePoppedOut);
    EXPECT_EQ(popped->m_velocity.x, -10.0f) << "away from the strike";
    EXPECT_GT(popped->m_velocity.y, 23.0f);
    // A missing attack shape reads as mask 0, so the check fails instead of dereferencing null.
    EXPECT_EQ(popped->m_combat.m_pAttackShape ? popped->m_combat.m_pAttackShape->m_teamMask : 0u, 2u) << "it hurts enemies";

    AddPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    J* sprung = Stuck(4.0f);
    ASSERT_EQ(sprung->GetState(), J::kStateStuck);
    // A plain entity with the boss's object type is enough here: it reaches the javelin as the
    // hit's source.
    auto* boss = new qzEntity(m_env.get(), nullptr);
    boss->m_objectType = OBJECTTYPE_HAT_BOSS;
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    HitInfo bossHit = Strike(2, 1.0f, boss);
    // Taken before the hit, so the rise is measured from where the javelin was stuck.
    const float floorY = sprung->GetPosition().y;
    sprung->OnKilled(bossHit);
    Frames(1);
    EXPECT_EQ(sprung->GetState(), J::kStateSpringUp);
    // Stops at the first update outside the spring state, so the height is read as the hover
    // begins.
    for (int i = 0; i < 60 && sprung->GetState() == J::kStateSpringUp; ++i) Frames(1);
    EXPECT_EQ(sprung->GetState(), J::kStateHover);
    EXPECT_NEAR(sprung->GetPosition().y - floorY, J::kSpringHeight, 0.01f);
    for (int i = 0; i < 30 && sprung->GetState() == J::kStateHover; ++i) Frames(1);
    ASSERT_EQ(sprung->GetState(), J::kStateLaunch);
    EXPECT_EQ(sprung->m_velocity.x, 22.0f) << "toward the hero on its right";
    EXPECT_EQ(sprung->m_velocity.y, -22.0f);
}

TEST_F(HatOstrelJavelinTest, AFlyingJavelinStruckInItsFirstTenthOfASecondFliesOnAndLaterIsKnockedAway) {
    J* javelin = Throw(qzVec3(-10.0f, 6.0f, 0.0f), qzVec3(8.0f, 30.0f, 0.0f));
    // At 60 updates a second, three make 0.05 s, inside the grace time. The one after the strike
    // and the six below bring it to about 0.17 s, so the same strike now counts.
    Frames(3);
    HitInfo strike = Strike(5, -1.0f);
    javelin->OnKilled(strike);
    Frames(1);
    EXPECT_EQ(javelin->GetState(), J::kStateFlying);
    Frames(6);
    const float vy = javelin->m_velocity.y;
    javelin->OnKilled(strike);
    Frames(1);
    EXPECT_EQ(javelin->GetState(), J::kStateKnockedAway);
    EXPECT_EQ(javelin->m_velocity.x, -15.0f);
    EXPECT_LT(javelin->m_velocity.y, 0.0f) << "its rise turned down: " << vy;
}

TEST_F(HatOstrelJavelinTest, ASaucerThrownNearTheSideBreaksOnItsFirstUpdateAndOneInTheRoomFliesOn) {
    // Both saucers one unit from a side must break, while the saucer and the cup in the middle
    // must survive two updates and then break when hit.
    const struct {
        float x;
        int32_t kind;
        bool breaks;
    } rows[] = {{kLeft + 1.0f, C::kKindSaucer, true}, {kRight - 1.0f, C::kKindSaucer, true}, {0.0f, C::kKindSaucer, false},
                {0.0f, C::kKindCup, false}};
    for (const auto& row : rows) {
        auto* cup = new C(m_env.get(), qzVec3(row.x, 8.0f, 0.0f), qzVec3(-5.0f, 0.0f, 0.0f), row.kind);
        qzEntity::AddChild(m_env->GetRootEntity(), cup);
        qzEntityRef ref(cup);
        Frames(2);
        EXPECT_EQ(ref.Get() == nullptr, row.breaks) << "x " << row.x << " kind " << row.kind;
        if (ref.Get()) {
            EXPECT_EQ(cup->GetHitResponse(Strike(2, 1.0f)), 0x41u);
            HitInfo hit = Strike(2, 1.0f);
            cup->OnKilled(hit);
            Frames(2);
            EXPECT_EQ(ref.Get(), nullptr) << "a hit breaks it";
        }
    }
    // A cup falls until the floor band breaks it.
    auto* cup = new C(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f), qzVec3(2.0f, 0.0f, 0.0f), C::kKindCup);
    qzEntity::AddChild(m_env->GetRootEntity(), cup);
    qzEntityRef ref(cup);
    // The cup has no downward speed at the start, so it is given up to 120 updates to fall the 8
    // units.
    ASSERT_TRUE(RunUntil([&] { return ref.Get() == nullptr; }, 120));
}

}  // namespace hat_ostrel_javelin_test
