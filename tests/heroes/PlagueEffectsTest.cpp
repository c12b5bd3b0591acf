// What the alchemist leaves in the world besides his bombs: the vat he stands on, the bottle he tosses, the
// smoke cloud of a smoke bubble and the running wave at his feet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "game/ObjectFactory.h"
#include "heroes/DroppedPlagueBottle.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/PlagueVat.h"
#include "heroes/RunningWave.h"
#include "heroes/SmokeBombPoof.h"
#include "player/PlayerFixture.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace plague_effects_test {

// Runs the effects on BlastFixture's live stage. SetUp writes the hero files and the four effect
// banks before a test creates anything, so an entity finds its art when it is constructed. Run
// steps the stage frame by frame.
class PlagueEffectsTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        player_test::WriteHeroFiles(*m_folder);
        m_folder->Write(fixture::kPlagueVatBank, fixture::WriteAnb(fixture::PlagueVatRecipe()));
        m_folder->Write(fixture::kPlagueBottleBank, fixture::WriteAnb(fixture::PlagueBottleRecipe()));
        m_folder->Write(fixture::kSmokePoofBank, fixture::WriteAnb(fixture::SmokePoofRecipe()));
        m_folder->Write(fixture::kRunningWaveBank, fixture::WriteAnb(fixture::RunningWaveRecipe()));
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        // The environment's player slots are plain pointers, so they are emptied before m_heroes
        // deletes the heroes they may point to. The base teardown comes last because the heroes
        // were built on its environment.
        for (Player*& player : m_env->m_pPlayer) player = nullptr;
        m_heroes.clear();
        SessionManager::Get()->Reset();
        BlastFixture::TearDown();
    }
    template <typename T, typename... Args>
    T* UnderRoot(Args... args) {
        // The root takes the new entity as a child, so the returned pointer must not be read once
        // the entity has left the stage. Tests ask Named first.
        T* entity = new T(m_env.get(), args...);
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    template <typename T>
    std::vector<T*> Named(const char* className) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* object = dynamic_cast<T*>(child);
            // Both the cast and the class name must match, so a subclass with its own name is not
            // counted. Dead children are skipped even while they still hang under the root.
            if (object && !child->IsDead() && std::string(object->GetClassName()) == className) out.push_back(object);
        });
        return out;
    }
    // Frames until no object of the class is left, -1 past the limit.
    template <typename T>
    int FramesUntilGone(const char* className, int limit) {
        // At least one frame runs before the first look, so the result counts from 1.
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            if (Named<T>(className).empty()) return frame;
        }
        return -1;
    }
    Player* Hero(int32_t type, int32_t index, const qzVec3& at) {
        Player* hero = CreatePlayer(type, index, m_env.get(), nullptr, at, qzVec3(1.0f, 1.0f, 1.0f));
        m_heroes.emplace_back(hero);
        hero->SetPosition(at.x, at.y, at.z, false);
        return hero;
    }

    std::vector<std::unique_ptr<Player>> m_heroes;
};

TEST_F(PlagueEffectsTest, AVatFormsHoldsShakesFallsAtMostFourteenAndBurstsBelowTheView) {
    auto* vat = UnderRoot<PlagueVat>(qzVec3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(vat->GetPosition().x, 0.8f, 1e-4f) << "on the tile right of the spawn point";
    EXPECT_NEAR(vat->GetPosition().y, PlagueVat::kHalfSize + 0.007f, 1e-4f);
    std::vector<std::pair<int32_t, int>> entered;
    float fastest = 0.0f, shakeLeft = 0.0f, shakeRight = 0.0f;
    int frame = 0;
    // Time is kept as the frame index at which a state is first seen, so a difference of two
    // indexes is a duration: 0.25 s at 60 frames a second is 15 frames. The limit of 400 ends the
    // loop if the vat never bursts.
    for (; frame < 400 && !Named<PlagueVat>("PlagueVat").empty(); ++frame) {
        Run(1);
        if (Named<PlagueVat>("PlagueVat").empty()) break;  // removed the frame it bursts
        if (entered.empty() || entered.back().first != vat->GetState()) entered.push_back({vat->GetState(), frame});
        if (vat->GetState() == PlagueVat::kStateHeld) {
            shakeLeft = std::min(shakeLeft, vat->m_pAnim->m_localOffset.x);
            shakeRight = std::max(shakeRight, vat->m_pAnim->m_localOffset.x);
        }
        // Falling is negative y, so the fastest fall is the minimum.
        fastest = std::min(fastest, vat->m_pBody->m_velocity.y);
    }
    ASSERT_EQ(entered.size(), 4u) << "then it bursts and is gone the same frame";
    const int32_t order[] = {PlagueVat::kStateForming, PlagueVat::kStateIdle, PlagueVat::kStateHeld,
                             PlagueVat::kStateFalling};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(entered[i].first, order[i]) << i;
    EXPECT_NEAR(entered[2].second - entered[1].second, 15, 1) << "0.25 s still";
    EXPECT_NEAR(entered[3].second - entered[2].second, 30, 1) << "0.5 s shaking";
    EXPECT_FLOAT_EQ(shakeLeft, -PlagueVat::kShakeOffset);
    EXPECT_FLOAT_EQ(shakeRight, PlagueVat::kShakeOffset);
    EXPECT_FLOAT_EQ(fastest, -PlagueVat::kMaxFallSpeed);
    const std::vector<Explosion*> blasts = Explosions();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->m_kind, PlagueVat::kBurstKind);
    EXPECT_LT(blasts[0]->GetPosition().y, -10.0f) << "burst where it left the view";
    EXPECT_FLOAT_EQ(blasts[0]->m_transform.m_scale.x, 1.0f);
}

TEST_F(PlagueEffectsTest, HitsNeverHarmAVatButItsBurstDoes) {
    auto* vat = UnderRoot<PlagueVat>(qzVec3());
    Run(2);
    UnderRoot<Explosion>(vat->GetPosition(), 0, true, 0.0f, false, -1);
    // Without this check the test could pass merely because the blast's mask skips the vat.
    ASSERT_TRUE(Explosion::AttackMaskOfKind(0) & 4u) << "the blast reaches the vat's team";
    Run(10);
    EXPECT_NE(vat->GetState(), PlagueVat::kStateBurst);
    EXPECT_FLOAT_EQ(vat->m_combat.m_health, 1.0f);
}

TEST_F(PlagueEffectsTest, TheGiantVatCodeDoublesTheVatAndItsBurstAndSetsItLower) {
    SessionManager::Get()->SetNameCode(PlagueVat::kNameCodeDouble, true);
    auto* vat = UnderRoot<PlagueVat>(qzVec3());
    EXPECT_FLOAT_EQ(vat->m_transform.m_scale.y, 2.0f);
    EXPECT_FLOAT_EQ(vat->m_halfExtents.x, 2.0f * PlagueVat::kHalfSize);
    // The doubled box puts the centre two half sizes above its base, and the base itself lies
    // kDoubleDrop lower than the normal vat's.
    EXPECT_NEAR(vat->GetPosition().y, -PlagueVat::kDoubleDrop + 2.0f * PlagueVat::kHalfSize + 0.007f, 1e-4f);
    vat->RequestState(PlagueVat::kStateBurst);
    Run(1);
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_FLOAT_EQ(Explosions()[0]->m_transform.m_scale.x, 2.0f);
}

TEST_F(PlagueEffectsTest, ABottleFliesUpAndShattersOnItsFirstContactWallOrGround) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(40.0f, 0.5f, 1.0f));
    // The wall is centred half a unit past wallX with a half width of 0.5, so its near face stands
    // at x = 3 and it spans y 1 to 9. A bottle that shatters above 1 therefore met the wall and
    // not the floor. The wall row comes last, so its wall is in no other bottle's way.
    struct Case {
        float speed, wallX;  // wallX 0: no wall
    } cases[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {3.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        if (c.wallX != 0.0f) AddFloor(qzVec3(c.wallX + 0.5f, 5.0f, 0.0f), qzVec3(0.5f, 4.0f, 1.0f));
        auto* bottle = UnderRoot<DroppedPlagueBottle>(qzVec3(0.0f, 0.5f, 0.0f), c.speed);
        Run(3);
        ASSERT_EQ(Named<DroppedPlagueBottle>("DroppedPlagueBottle").size(), 1u) << "a bottle on the ground leaves it first";
        EXPECT_GT(bottle->GetPosition().y, 0.9f) << "flies up";
        EXPECT_GT(bottle->GetPosition().x * c.speed, 0.0f) << "the way it was thrown";
        float lowest = 100.0f, furthest = 0.0f;
        for (int frame = 0; frame < 200 && !Named<DroppedPlagueBottle>("DroppedPlagueBottle").empty(); ++frame) {
            // Sampled before the step, while the bottle is known to exist; after the loop both
            // values hold its last position before it shattered.
            lowest = bottle->GetPosition().y;
            furthest = bottle->GetPosition().x;
            Run(1);
        }
        ASSERT_TRUE(Named<DroppedPlagueBottle>("DroppedPlagueBottle").empty());
        if (c.wallX != 0.0f) {
            EXPECT_GT(lowest, 1.0f) << "against the wall, in the air";
            EXPECT_NEAR(furthest, c.wallX - 0.4f, 0.5f);
        } else {
            EXPECT_LT(lowest, 0.7f) << "back on the ground";
        }
        EXPECT_FALSE(Pieces().empty()) << "shards";
        Run(60);
    }
}

TEST_F(PlagueEffectsTest, ASmokeCloudDriftsForFourAndAHalfSecondsThenPlaysItsOutro) {
    for (const float direction : {1.0f, -1.0f}) {
        SCOPED_TRACE(direction);
        auto* cloud = UnderRoot<SmokeBombPoof>(qzVec3(), qzVec3(direction, 0.0f, 0.0f));
        Run(60);
        EXPECT_NEAR(cloud->GetPosition().x, 1.5f * direction, 0.03f);
        EXPECT_TRUE(cloud->m_pAnim->IsSequence("idle"));
        // The 60 frames already run are added back. Should the cloud outlast the limit, -1 gives
        // 59, far from the expected count, and the check fails.
        const int frames = 60 + FramesUntilGone<SmokeBombPoof>("SmokeBombPoof", 600);
        EXPECT_NEAR(frames, (SmokeBombPoof::kLifetime + fixture::kSmokePoofOutroTime) * 60.0f, 2.0f);
    }
}

TEST_F(PlagueEffectsTest, OnlyTheFirstPlayerInsideTheCloudIsCovered) {
    // The second row puts the first player outside the cloud; the third puts the second player at
    // its very centre, so there the player index alone decides.
    struct Case {
        int32_t index;
        float x;
        bool covered;
    } cases[] = {{0, 2.0f, true}, {0, 8.0f, false}, {1, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto* alchemist = static_cast<PlagueOstrel*>(Hero(PLAYERTYPE_PLAGUE, c.index, qzVec3(c.x, 0.0f, 0.0f)));
        m_env->m_pPlayer[c.index] = alchemist;
        auto* cloud = UnderRoot<SmokeBombPoof>(qzVec3(), qzVec3(1.0f, 0.0f, 0.0f));
        Run(1);
        EXPECT_FLOAT_EQ(alchemist->m_smokeCoverTimer, c.covered ? 1.5f : 0.0f);
        // The cloud is removed by hand and the player slot emptied, so the next row meets just its
        // own cloud and hero.
        cloud->m_flags |= kEntityFlag_Dead;
        Run(1);
        m_env->m_pPlayer[c.index] = nullptr;
    }
}

TEST_F(PlagueEffectsTest, TheWaveFollowsAGroundedChargeAndEndsWithItsOutro) {
    Player* hero = Hero(PLAYERTYPE_PLAGUE, 0, qzVec3(2.0f, 0.0f, 0.0f));
    RunningWaveDriver driver(hero);
    // Charge and ground contact are written anew before each driver update, so they are the
    // driver's input for that frame. The stage steps afterwards.
    auto frame = [&](bool charged, bool grounded) {
        hero->m_chargeTimer = charged ? RunningWaveDriver::kMinCharge : 0.0f;
        hero->GetBody()->m_touchingFlags = grounded ? kTouching_Down : 0;
        driver.Update(kStep);
        Run(1);
    };
    auto waves = [&] { return Named<RunningWave>("RunningWave").size(); };
    // Five frames are 0.083 s, short of the 0.1 s needed. Two more make 0.117 s, which steps clear
    // of the rounding right at the sixth frame.
    for (int i = 0; i < 5; ++i) frame(true, true);
    EXPECT_EQ(waves(), 0u) << "not before 0.1 s";
    frame(true, true);
    frame(true, true);
    ASSERT_EQ(waves(), 1u);
    RunningWave* wave = driver.GetWave();
    EXPECT_FLOAT_EQ(wave->GetPosition().x, 2.0f);
    hero->SetPosition(5.0f, 0.0f, 0.0f, false);
    hero->FaceLeft();
    frame(true, true);
    EXPECT_FLOAT_EQ(wave->GetPosition().x, 5.0f) << "at the hero's feet";
    EXPECT_TRUE(wave->IsFacingLeft());
    // The first pass releases the charge on the ground, the second keeps the charge but leaves the
    // ground. Either alone ends the wave, and the driver lets go of it at once while it plays its
    // outro under the root.
    for (const bool charged : {false, true}) {
        SCOPED_TRACE(charged);
        frame(charged, !charged);  // released, or in the air
        EXPECT_EQ(driver.GetWave(), nullptr);
        EXPECT_TRUE(wave->m_pAnim->IsSequence("outro"));
        const int outro = int(fixture::kRunningWaveOutroTime * 60.0f);
        for (int i = 0; i < outro + 1; ++i) frame(false, true);
        EXPECT_EQ(waves(), 0u) << "gone once its outro has played";
        for (int i = 0; i < 5; ++i) frame(true, true);
        EXPECT_EQ(waves(), 0u) << "another 0.1 s of grounded charge first";
        frame(true, true);
        frame(true, true);
        ASSERT_NE(driver.GetWave(), nullptr);
        wave = driver.GetWave();
    }
}

TEST_F(PlagueEffectsTest, TheWaveStrikesEnemiesAndNeverPlayers) {
    // Both targets stand on the wave's own spot and differ in their last argument alone, so
    // distance cannot explain the difference. The enemy's count of exactly 1 over ten frames also
    // shows that one wave does not hit it again each frame.
    Target enemy(m_env.get(), qzVec3(), 2);
    Target player(m_env.get(), qzVec3(), 1);
    auto* wave = UnderRoot<RunningWave>(qzVec3(), 0);
    Run(10);
    EXPECT_TRUE(wave->m_pAnim->IsSequence("idle"));
    EXPECT_EQ(enemy.listener.Count("damaged"), 1);
    EXPECT_EQ(player.listener.Count("damaged"), 0);
}

}  // namespace plague_effects_test
