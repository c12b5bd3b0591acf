#include "enemies/MiniAngler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/AnimEffect.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "qzAnimComponent.h"

namespace mini_angler_test {

class MiniAnglerTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoMiniAnglerBank, fixture::DemoMiniAnglerBank());
        LoadLevel({});
    }
    MiniAngler* Make(const qzVec3& at, float facing) {
        auto* fish = new MiniAngler(m_env.get(), at, qzVec3(facing, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), fish);
        qzEntityRef::Set(&m_fish, fish);
        return fish;
    }
    MiniAngler* Fish() const { return static_cast<MiniAngler*>(m_fish.Get()); }
    size_t Puffs() const {
        size_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<AnimEffect*>(child) ? 1 : 0; });
        return count;
    }
    // Runs to the time given, holding the fish at `at` so that it stays in view (its steering reads only the
    // hero's side of it and its time).
    void HoldUntil(float seconds, const qzVec3& at) {
        while (Fish()->m_stateMachine.GetStateTime() + 1e-4f < seconds) {
            Fish()->SetPosition(at);
            Frames(1);
        }
    }
    qzEntityRef m_fish;
};

TEST_F(MiniAnglerTest, AMiniAnglerSwimsTheWayItsCreatorFacesWithOnePointOfHealth) {
    auto* fish = new MiniAngler(m_env.get(), qzVec3(3.0f, 2.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    Frames(1);
    EXPECT_TRUE(fish->IsFacingLeft());
    EXPECT_TRUE(fish->m_pAnim->IsSequence("swim"));
    EXPECT_FLOAT_EQ(fish->m_combat.m_health, 1.0f);
    EXPECT_NEAR(fish->GetPosition().x, 3.0f - 4.0f / 60.0f, 0.01f) << "off at 4 the way it faces";
    EXPECT_EQ(fish->m_spawnPoint, nullptr);
}

TEST_F(MiniAnglerTest, MadeOutsideTheViewItDiesAtOnceInTwoPuffs) {
    Make(qzVec3(60.0f, 0.0f, 0.0f), 1.0f);
    Frames(2);
    EXPECT_EQ(Puffs(), 2u);
    Frames(10);
    EXPECT_EQ(Fish(), nullptr);
}

// A fish swimming left with its hero behind it: no push in its first second, then 15 toward its facing while
// slower than 5 (always, swimming left), and from 5 s on its acceleration never changes, whatever the hero does.
TEST_F(MiniAnglerTest, WithItsHeroBehindItPushesOnFromOneToFiveSecondsThenHoldsItsCourse) {
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(10.0f, 0.0f, 0.0f));
    MiniAngler* fish = Make(qzVec3(), -1.0f);
    HoldUntil(0.5f, qzVec3());
    EXPECT_FLOAT_EQ(fish->m_velocity.x, -4.0f);
    EXPECT_FLOAT_EQ(fish->m_accel.x, 0.0f);
    HoldUntil(2.0f, qzVec3());
    EXPECT_FLOAT_EQ(fish->m_accel.x, -15.0f);
    EXPECT_FLOAT_EQ(fish->m_accel.y, 0.0f);
    HoldUntil(5.1f, qzVec3());
    const qzVec3 held = fish->m_accel;
    hero->SetPosition(qzVec3(-10.0f, 5.0f, 0.0f));  // now ahead of it: before 5 s it would home in
    HoldUntil(6.0f, qzVec3());
    EXPECT_FLOAT_EQ(fish->m_accel.x, held.x);
    EXPECT_FLOAT_EQ(fish->m_accel.y, held.y);
}

// With no hero the origin is its target: a fish at (10, 5) swimming left homes in on it at 20.
TEST_F(MiniAnglerTest, WithNoHeroItHomesInOnTheOrigin) {
    MiniAngler* fish = Make(qzVec3(10.0f, 5.0f, 0.0f), -1.0f);
    HoldUntil(0.1f, qzVec3(10.0f, 5.0f, 0.0f));
    const float length = std::sqrt(10.0f * 10.0f + 5.0f * 5.0f);
    EXPECT_NEAR(fish->m_accel.x, -20.0f * 10.0f / length, 1e-3f);
    EXPECT_NEAR(fish->m_accel.y, -20.0f * 5.0f / length, 1e-3f);
}

}  // namespace mini_angler_test
