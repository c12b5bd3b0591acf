#include <gtest/gtest.h>

#include <cmath>

#include "bosses/BossFixture.h"
#include "bosses/CoinWave.h"
#include "bosses/TreasureCoinShot.h"
#include "combat/AnimEffect.h"
#include "fixture/qzTreasureOstrelBanks.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace treasure_ostrel_props_test {

class TreasureOstrelPropsTest : public BossFixture {
protected:
    static constexpr float kWallX = 10.0f;

    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::TreasureOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // A floor at y 0 from -30 to 30 and a wall rising from it at x 10.
    void Arena() {
        LoadKitArena({},
                     {enemy_fixture::Solid(-30.0f, -4.0f, 30.0f, 0.0f), enemy_fixture::Solid(kWallX, 0.0f, kWallX + 2.0f, 20.0f)},
                     {enemy_fixture::Solid(-30.0f, -4.0f, 30.0f, 40.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    template <typename T, typename... Args>
    T* Add(Args&&... args) {
        T* made = new T(m_env.get(), std::forward<Args>(args)...);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        return made;
    }
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};

// ---- The thrown coin ----

TEST_F(TreasureOstrelPropsTest, ACoinFallsNoFasterThan20ThenRollsAt10TheWayItFaces) {
    const struct {
        float vx;
        bool left;
    } rows[] = {{0.0f, false}, {-3.0f, true}, {3.0f, false}};
    for (const auto& row : rows) {
        Arena();
        m_sounds->Clear();
        TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(-5.0f, 35.0f, 0.0f), qzVec3(row.vx, 0.0f, 0.0f));
        EXPECT_EQ(coin->IsFacingLeft(), row.left) << row.vx;
        float fastest = 0.0f;
        for (int i = 0; i < 150 && !coin->m_pBody->IsGrounded(); ++i) {
            Step(1);
            fastest = std::min(fastest, coin->m_pBody->GetVelocity().y);
        }
        ASSERT_TRUE(coin->m_pBody->IsGrounded()) << row.vx;
        EXPECT_GE(fastest, -TreasureCoinShot::kMaxFall - 2.0f / 60.0f * 64.0f) << "capped each frame, before gravity";
        EXPECT_LT(fastest, -15.0f) << "it did fall fast";
        Step(2);
        EXPECT_FLOAT_EQ(coin->m_pBody->GetVelocity().x, row.left ? -10.0f : 10.0f) << row.vx;
        const float x = coin->GetPosition().x;
        Step(6);
        EXPECT_NEAR(coin->GetPosition().x - x, row.left ? -1.0f : 1.0f, 0.05f) << row.vx;
        EXPECT_EQ(m_sounds->Count(TreasureCoinShot::kSoundLand), 1) << "once, on the first frame of contact";
    }
}

TEST_F(TreasureOstrelPropsTest, ACoinAgainstTheWallItFacesBurstsOnlyFrom01Seconds) {
    // Thrown from beside the wall toward it, the coin touches it at once.
    TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(kWallX - 0.7f, 1.3f, 0.0f), qzVec3(8.0f, 0.0f, 0.0f));
    qzEntityRef ref(coin);
    Step(3);
    ASSERT_TRUE(coin->m_pBody->IsTouchingSide(false));
    EXPECT_EQ(coin->GetState(), TreasureCoinShot::kStateRolling);
    EXPECT_EQ(m_sounds->Count(TreasureCoinShot::kSoundBurst), 0);
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 10));
    EXPECT_GE(m_sounds->Count(TreasureCoinShot::kSoundBurst), 1);
    EXPECT_EQ(Live<AnimEffect>().size(), 1u) << "the poof";

    // Facing away from a wall behind it, it rolls on.
    TreasureCoinShot* away = Add<TreasureCoinShot>(qzVec3(kWallX - 0.7f, 1.3f, 0.0f), qzVec3(-8.0f, 0.0f, 0.0f));
    Step(12);
    EXPECT_EQ(away->GetState(), TreasureCoinShot::kStateRolling);
    EXPECT_LT(away->GetPosition().x, kWallX - 1.0f);
}

TEST_F(TreasureOstrelPropsTest, OnlyKind26BurstsACoinWhile28And29PassAndTheRestBounceOff) {
    const struct {
        int32_t kind;
        uint32_t response;
        bool bursts;
    } rows[] = {{0, kHitBlocked | kHitSurvives, false}, {2, kHitBlocked | kHitSurvives, false},
                {5, kHitBlocked | kHitSurvives, false}, {27, kHitBlocked | kHitSurvives, false},
                {28, 0, false}, {29, 0, false}, {26, kHitDamage, true}};
    for (const auto& row : rows) {
        TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(0.0f, 1.3f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f));
        Step(1);
        HitInfo hit = Hit(row.kind);
        EXPECT_EQ(coin->GetHitResponse(hit), row.response) << row.kind;
        coin->m_combatCore.ReceiveHit(0, hit);
        const qzStateMachine& machine = coin->m_stateMachine;
        EXPECT_EQ(machine.m_requestPending && machine.m_requestedState == TreasureCoinShot::kStateBurst, row.bursts)
            << row.kind;
        coin->Kill();
        Step(1);
    }
}

// ---- The coin wave ----

TEST_F(TreasureOstrelPropsTest, ADelayedSplashShowsAndHurtsOnlyFromItsDelayThenPlaysOnce) {
    CoinWave* splash = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), 0);
    splash->SetDelay(0.2f);
    qzEntityRef ref(splash);
    Step(11);
    EXPECT_FALSE(splash->m_pAnim->m_visible);
    EXPECT_FALSE(splash->IsHarmful());
    Step(2);
    EXPECT_TRUE(splash->m_pAnim->m_visible);
    EXPECT_TRUE(splash->IsHarmful());
    EXPECT_TRUE(splash->m_pAnim->IsSequence("coinSplash"));
    EXPECT_EQ(splash->GetHitResponse(Hit(26)), 0u);
    // One play of three 0.1 s frames after the delay.
    Step(12);
    EXPECT_TRUE(ref.Get());
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 12));
}

TEST_F(TreasureOstrelPropsTest, AWaveTravelsAt25TheWayOfItsDirectionAndGoesAt225Seconds) {
    CoinWave* left = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), -1);
    CoinWave* right = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), 3);
    qzEntityRef leftRef(left), rightRef(right);
    EXPECT_TRUE(left->IsFacingLeft());
    EXPECT_TRUE(right->IsFacingRight());
    Step(30);
    EXPECT_NEAR(left->GetPosition().x, -12.5f, 0.05f);
    EXPECT_NEAR(right->GetPosition().x, 12.5f, 0.05f);
    EXPECT_TRUE(left->m_pAnim->IsSequence("coinWave")) << "the intro played out";
    Step(103);
    ASSERT_TRUE(leftRef.Get());
    EXPECT_TRUE(left->IsHarmful());
    // 2.25 s is frame 135; the summed steps may land a hair short of it.
    ASSERT_TRUE(RunUntil([&] { return !leftRef.Get() && !rightRef.Get(); }, 3));
}

}  // namespace treasure_ostrel_props_test
