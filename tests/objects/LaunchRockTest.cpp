/*
 * Drives a launchable bush through its states: struck upward it rises, hovers and falls back to
 * rest, and a burning strike leaves it burned and pays gems. The fixture lays a static floor and
 * keeps one spawn point. Bush places a fresh object on that floor and lets it settle, and Strike
 * passes a hit straight to the damage handling. A strike changes the speed at once, while the new
 * state shows after the next step. The spawn point outlives a single bush, so what one of them
 * stores there decides how the next is built.
 */
#include "objects/LaunchRock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "combat/HitInfo.h"
#include "fixture/qzSnowLavaBanks.h"
#include "game/ObjectFactory.h"
#include "objects/HeroStageFixture.h"
#include "qzHashString.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace launch_rock_test {

constexpr float kFloorTop = -4.0f;

class LaunchRockTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kBounceBushBank, fixture::WriteAnb(fixture::BounceBushRecipe()));
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
        // The floor's centre lies one unit under its top. The box has zero mass and is static, so
        // it holds still under the bush.
        const qzVec3 centre(0.0f, kFloorTop - 1.0f, 0.0f);
        auto* owner = new LevelObject("Floor", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box =
            qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(20.0f, 1.0f, 1.0f), centre, owner, 0.0f, 1, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
        // A bare point is enough, because the tests use just its stored values. The value at index
        // 0 carries the burned mark from one bush to the next.
        m_point = std::make_unique<qzSpawnPoint>();
    }
    LaunchRock* Bush() {
        auto* bush = new LaunchRock(m_env.get(), m_point.get(), qzVec3(0.0f, kFloorTop, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), bush);
        // Ten steps let the bush come to rest before a test strikes it or reads its state.
        Step(10);
        return bush;
    }
    static HitInfo Hit(int32_t kind, float dirY) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(0.0f, dirY, 0.0f);
        return hit;
    }
    // The damage handling alone: the combat core's response sparks need the heroes' effect banks.
    void Strike(LaunchRock* bush, int32_t kind, float dirY) {
        HitInfo hit = Hit(kind, dirY);
        bush->OnDamaged(hit);
    }
    std::unique_ptr<qzSpawnPoint> m_point;
};

TEST_F(LaunchRockTest, ALaunchRisesFrom43ToRestInAQuarterSecondHoversSixLoopsAndFallsBack) {
    LaunchRock* bush = Bush();
    ASSERT_EQ(bush->GetState(), LaunchRock::kState_Resting);
    Strike(bush, 5, 1.0f);
    EXPECT_EQ(Plays(LaunchRock::kLaunchSound), 1);
    std::vector<float> speeds;
    // The speed is sampled after each step, so speeds[n] belongs to the time (n + 1) / 60 s. The
    // limit of 60 samples keeps a bush that never hovers from hanging the test.
    while (bush->GetState() != LaunchRock::kState_Hovering && speeds.size() < 60) {
        Step();
        speeds.push_back(bush->GetBody()->GetLinearVelocity().y);
    }
    ASSERT_EQ(bush->GetState(), LaunchRock::kState_Hovering);
    EXPECT_NEAR(speeds[0], 43.0f, 1.5f) << "leaves at 43 (less a step of gravity)";
    // Sample 7 is taken 8 / 60 = 0.133 s after the launch, which is 0.533 of the quarter second.
    // The cosine of 0.533 * 90 degrees is about 0.67, so about 28.8 is expected.
    EXPECT_NEAR(speeds[7], 43.0f * std::cos(8.0f / 60.0f / 0.25f * 3.14159265f / 2.0f), 1.5f) << "a quarter cosine";
    EXPECT_NEAR(speeds[15], 0.0f, 0.05f) << "at rest after 0.25 s";
    // Reading backwards, the speeds must not decrease. The newest sample is skipped because it was
    // taken in the step that entered the hover, where the speed is no longer part of the launch
    // curve.
    EXPECT_TRUE(std::is_sorted(speeds.rbegin() + 1, speeds.rend())) << "slowing all the way";
    // The rise lasts about 20 steps: a quarter second of slowing and then a short pause at rest
    // before the hover begins.
    EXPECT_NEAR(speeds.size() / 60.0f, 1.0f / 3.0f, 0.03f);
    EXPECT_EQ(Plays(LaunchRock::kHoverSound), 1);
    int frames = 0;
    while (bush->GetState() == LaunchRock::kState_Hovering && frames < 600) Step(), ++frames;
    EXPECT_NEAR(frames / 60.0f, 6 * 0.2f, 0.05f) << "six loops of the two-frame sequence";
    ASSERT_EQ(bush->GetState(), LaunchRock::kState_Falling);
    const float top = bush->GetPosition().y;
    frames = 0;
    while (bush->GetState() == LaunchRock::kState_Falling && frames < 600) Step(), ++frames;
    EXPECT_EQ(bush->GetState(), LaunchRock::kState_Resting);
    EXPECT_EQ(Plays(LaunchRock::kLandSound), 1) << "once per launch";
    EXPECT_NEAR(bush->GetPosition().y, kFloorTop + 1.0f, 0.05f);
    // Free fall at 1.5 times the world's gravity, from rest (the bob's last speed is below 1).
    const float drop = top - bush->GetPosition().y;
    // The world's gravity is negative, so the sign is turned to get a positive acceleration for
    // the square root and the division below.
    const float g = -tqEnv::kGravityY * LaunchRock::kGravityScale;
    // A fall from rest over a height d takes sqrt(2 * d / g). If the hover left gravity switched
    // off or changed, the time would not fit.
    EXPECT_NEAR(frames / 60.0f, std::sqrt(2.0f * drop / g), 0.1f) << "the hover gave the gravity back";
    // A later hop comes down again too.
    Strike(bush, 1, -1.0f);
    frames = 0;
    // The first step has to come before the height test, because the bush starts at its resting
    // height and the loop would otherwise end at once. Up and down together take 2 * speed / g.
    do Step(), ++frames;
    while (bush->GetPosition().y > kFloorTop + 1.05f && frames < 120);
    EXPECT_NEAR(frames / 60.0f, 2.0f * LaunchRock::kHopSpeed / g, 0.1f);
}

TEST_F(LaunchRockTest, ADownwardStrikeSlamsAnAirborneBushAndOnlyHopsARestingOne) {
    LaunchRock* bush = Bush();
    Strike(bush, 1, -1.0f);
    // No step lies between the strike and this reading, so the damage handling itself must set the
    // speed.
    EXPECT_NEAR(bush->GetBody()->GetLinearVelocity().y, LaunchRock::kHopSpeed, 0.001f);
    Step();
    EXPECT_EQ(bush->GetState(), LaunchRock::kState_Resting) << "no change of state";
    // A second is left for the hop to end, so that the next strike meets a bush at rest.
    Step(60);
    Strike(bush, 5, 1.0f);
    // Twenty steps are the third of a second that a launch needs to reach the hover.
    Step(20);
    ASSERT_EQ(bush->GetState(), LaunchRock::kState_Hovering);
    Strike(bush, 1, -1.0f);
    EXPECT_NEAR(bush->GetBody()->GetLinearVelocity().y, -LaunchRock::kSlamSpeed, 0.001f);
    Step();
    EXPECT_EQ(bush->GetState(), LaunchRock::kState_Falling);
}

TEST_F(LaunchRockTest, OnceBurnedItIsRebuiltBurnedAndPaysNoGems) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_PLAGUE;
    LaunchRock* bush = Bush();
    Strike(bush, 19, 0.0f);
    Step();
    ASSERT_EQ(bush->GetState(), LaunchRock::kState_Burning);
    // The gems are summed over all kinds, since the test cares that something was paid and not
    // what.
    const std::vector<int> gems = GemsByKind();
    EXPECT_GT(std::accumulate(gems.begin(), gems.end(), 0), 0) << "paid the first time";
    EXPECT_EQ(m_point->m_objectValues[0], 1.0f);
    // With an empty defense mask the bush offers nothing more to hit once it burns.
    EXPECT_EQ(bush->GetCombat().GetDefenseMask(), 0u);
    for (int i = 0; i < 60 && bush->GetState() == LaunchRock::kState_Burning; ++i) Step();
    EXPECT_EQ(bush->GetState(), LaunchRock::kState_Burned);
    bush->Kill();
    // The gems of the first bush are cleared so that the later sum can hold only what the second
    // one pays.
    ClearGems();
    // The same spawn point is used again, and its stored 1 makes the new bush start out burned,
    // with no strike at all.
    LaunchRock* again = Bush();
    EXPECT_EQ(again->GetState(), LaunchRock::kState_Burned);
    const std::vector<int> after = GemsByKind();
    EXPECT_EQ(std::accumulate(after.begin(), after.end(), 0), 0);
}

TEST_F(LaunchRockTest, TheFactoryKeepsTheNodesFacingAndTheGemsFlyThatWay) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_PLAGUE;
    for (const float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        // The first pass burns its bush and leaves a 1 in the point. Without this reset the second
        // bush would be built burned and would pay no gems to check.
        m_point->m_objectValues[0] = 0.0f;
        qzEntity* made = ObjectFactory::Create(m_env.get(), m_point.get(), OBJECTTYPE_LAUNCH_ROCK, qzVec3(0.0f, kFloorTop, 0.0f),
                                               qzVec3(side, 1.0f, 1.0f), 0.0f, 0, 0);
        ASSERT_NE(made, nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        auto* bush = static_cast<LaunchRock*>(made);
        EXPECT_EQ(bush->IsFacingLeft(), side < 0.0f);
        Step(10);
        Strike(bush, 19, 0.0f);
        Step(10);
        const std::vector<TreasurePickup*> gems = Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP);
        ASSERT_FALSE(gems.empty());
        // Multiplying by the side lets one test serve both directions: facing left, a gem 0.5 to
        // the left gives -0.5 * -1 = 0.5, which is above zero.
        for (TreasurePickup* gem : gems) EXPECT_GT((gem->GetPosition().x - bush->GetPosition().x) * side, 0.0f);
        bush->Kill();
        ClearGems();
    }
}

TEST_F(LaunchRockTest, TheArmouredHerosBombLaunchesItAndHitResponsesFollowTheKind) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_TOLVIN;
    LaunchRock* bush = Bush();
    // The responses are asked for while the bush rests, before the launching strike, because the
    // answer for kind 28 depends on that state.
    EXPECT_EQ(bush->GetHitResponse(Hit(5, 0.0f)), 0x121u);
    EXPECT_EQ(bush->GetHitResponse(Hit(28, 0.0f)), 0u) << "resting";
    EXPECT_EQ(bush->GetHitResponse(Hit(27, 0.0f)), 0x40001u);
    EXPECT_EQ(bush->GetHitResponse(Hit(1, 0.0f)), 0x41u);
    // The strike has no direction, so it is the kind together with the chosen hero that launches
    // the bush here.
    Strike(bush, 20, 0.0f);
    Step();
    EXPECT_EQ(bush->GetState(), LaunchRock::kState_Rising);
    EXPECT_EQ(m_point->m_objectValues[0], 0.0f) << "not burned";
}

}  // namespace launch_rock_test
