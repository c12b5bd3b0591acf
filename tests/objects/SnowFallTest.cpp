/*
 * Checks a hanging block of snow from the touch or hit that loosens it to its end, either settled
 * on spikes or burst on plain ground. The fixture lays both kinds of ground side by side, so the x
 * given to Snow decides the outcome. Hero and the hits start the fall and StepUntil waits for a
 * state. The spawn point is kept between calls to Snow, which lets a test destroy the snow and
 * build it again from what the point remembers.
 */
#include "objects/SnowFall.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/HitInfo.h"
#include "fixture/qzSnowLavaBanks.h"
#include "objects/HeroStageFixture.h"
#include "qzHashString.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace snow_fall_test {

constexpr float kSpikeTop = 9.2f;  // a snow fall lands on it with its centre at y = 10
constexpr float kFloorTop = -4.0f;

class SnowFallTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kSnowFallBank, fixture::WriteAnb(fixture::SnowFallRecipe()));
        BuildStage(fixture::LevelDesc{}, qzVec3(5.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
        // Spikes under x 0..16 and plain ground under x 20..40.
        AddStatic(qzVec3(8.0f, kSpikeTop - 0.8f, 0.0f), qzVec3(8.0f, 0.8f, 1.0f), 0x80);
        AddStatic(qzVec3(30.0f, kFloorTop - 0.8f, 0.0f), qzVec3(10.0f, 0.8f, 1.0f), 1);
    }
    void AddStatic(const qzVec3& centre, const qzVec3& half, uint32_t category) {
        auto* owner = new LevelObject("Box", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, centre, owner, 0.0f, category, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    // A snow fall whose body centre is at `at`, on a spawn point of its own carrying the keys.
    SnowFall* Snow(const qzVec3& at, bool stayDown = false) {
        // Later calls reuse the point with its keys and remembered values, and then ignore
        // stayDown. A test that wants other keys has to reset the point first.
        if (!m_point) {
            if (stayDown) m_keys.push_back({qzHashString("STAY_DOWN"), "1"});
            m_point = std::make_unique<qzSpawnPoint>();
            // The point refers to the vector's own storage, so m_keys must not change while the
            // point is in use.
            m_point->m_properties = m_keys.data();
            m_point->m_propertyCount = uint32_t(m_keys.size());
        }
        // The position handed over lies half a height below the body's centre.
        auto* snow = new SnowFall(m_env.get(), m_point.get(), at - qzVec3(0.0f, SnowFall::kHalfY, 0.0f), qzVec3(1, 1, 1));
        qzEntity::AddChild(m_env->GetRootEntity(), snow);
        return snow;
    }
    void Hero(const qzVec3& at) {
        if (m_heroes.empty()) AddHero(at);
        m_heroes[0]->SetPosition(at);
    }
    int StepUntil(const SnowFall* snow, int32_t state, int max = 120) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            // Burst snow is removed from the stage, so being gone counts as reaching that state.
            // Waiting for another state then fails, and the check comes first so that a removed
            // object is not asked for its state.
            if (!IsListed(snow)) return state == SnowFall::kState_Burst ? frame : -1;
            if (snow->GetState() == state) return frame;
        }
        return -1;
    }
    // Free entities of type 0 under the root: the debris of puffs and bursts.
    int Loose() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += child->m_objectType == 0 && !child->IsDead(); });
        return n;
    }
    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
};

TEST_F(SnowFallTest, AHeroFromAnySideSetsItFallingAndOtherBodiesPassAnIdleOne) {
    const qzVec3 kAt(5.0f, 16.0f, 0.0f);
    for (const qzVec3& side : {qzVec3(-1.3f, 0, 0), qzVec3(1.3f, 0, 0), qzVec3(0, 1.6f, 0), qzVec3(0, -1.6f, 0)}) {
        // Gives each side its own number: -1.3, 1.3, 16 and -16.
        SCOPED_TRACE(side.x + side.y * 10.0f);
        SnowFall* snow = Snow(kAt);
        Step();
        Hero(kAt + side);
        EXPECT_NE(StepUntil(snow, SnowFall::kState_Falling, 10), -1);
        EXPECT_EQ(Plays(SnowFall::kFallSound), 1);
        // The hero leaves before the next snow is built at the same place, or it would touch that
        // one at once.
        Hero(qzVec3(-60.0f, 40.0f, 0.0f));
        snow->Kill();
        Step();
        // Cleared so that the count of one fall sound holds for each side by itself.
        m_sounds->Clear();
    }
    SnowFall* snow = Snow(kAt);
    auto* crate = new LevelObject("Crate", m_env.get(), nullptr, kAt + qzVec3(0, 2.0f, 0));
    qzPhysicsComponent* body = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.5f, 0.5f, 0.5f),
                                                         kAt + qzVec3(0, 2.0f, 0), crate, 1.0f, 0, false);
    body->SetFilter(0x4, 0xffff);
    crate->AttachPhysics(body);
    qzEntity::AddChild(m_env->GetRootEntity(), crate);
    Step(30);
    EXPECT_EQ(snow->GetState(), SnowFall::kState_Idle);
    // The crate starts 2 above the snow's centre and must end more than 1 below it, while the snow
    // stays idle.
    EXPECT_LT(crate->GetPosition().y, kAt.y - 1.0f) << "fell through it";
}

TEST_F(SnowFallTest, OnSpikesItSettlesOnTheCellCentreAndBecomesGround) {
    SnowFall* snow = Snow(qzVec3(5.0f, 14.0f, 0.0f));
    Step();
    HitInfo hit;
    hit.desc.attackKind = SnowFall::kShakeKind;
    hit.desc.damage = 1.0f;
    // Started by a hit, so there is no hero near it while it lands.
    snow->GetCombat().ReceiveHit(0, hit);
    ASSERT_NE(StepUntil(snow, SnowFall::kState_Settled), -1);
    // With cells of 1.6, x 5 lies in the cell from 4.8 to 6.4, whose centre is 5.6. In the same
    // way 7.2 is the centre of 6.4 to 8.
    EXPECT_NEAR(snow->GetPosition().x, 5.6f, 0.001f);
    EXPECT_NEAR(snow->GetPosition().y, 7.2f, 0.001f);
    EXPECT_EQ(snow->GetBody()->GetCategoryBits(), 1u);
    EXPECT_EQ(snow->GetBody()->GetMaskBits(), 0u);
    EXPECT_EQ(Plays(SnowFall::kLandSound), 1);
    EXPECT_EQ(m_point->m_objectValues[0], 0.0f) << "only STAY_DOWN remembers it";
}

TEST_F(SnowFallTest, OnGroundItBurstsAndIsGone) {
    SnowFall* snow = Snow(qzVec3(30.0f, 2.0f, 0.0f));
    Step();
    Hero(qzVec3(30.0f, 2.0f, 0.0f));
    EXPECT_NE(StepUntil(snow, SnowFall::kState_Burst), -1);
    Step(2);
    EXPECT_FALSE(IsListed(snow));
}

TEST_F(SnowFallTest, OnlyAttackKindEighteenStartsItAndNoHitLowersItsHealth) {
    SnowFall* snow = Snow(qzVec3(5.0f, 16.0f, 0.0f));
    Step();
    // 17 and 19 are the neighbours of the kind that works, so a range test in its place would be
    // caught.
    for (int32_t kind : {1, 5, 17, 19, 26}) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 3.0f;
        EXPECT_EQ(snow->GetHitResponse(hit), 0u) << kind;
        snow->GetCombat().ReceiveHit(0, hit);
        Step();
        EXPECT_EQ(snow->GetState(), SnowFall::kState_Idle) << kind;
    }
    HitInfo hit;
    hit.desc.attackKind = SnowFall::kShakeKind;
    hit.desc.damage = 3.0f;
    snow->GetCombat().ReceiveHit(0, hit);
    Step();
    EXPECT_EQ(snow->GetState(), SnowFall::kState_Falling);
    EXPECT_EQ(snow->GetCombat().m_health, 1.0f);
}

TEST_F(SnowFallTest, StayDownIsRebuiltSettledWithNoPuffAndWithoutItItHangsAgain) {
    for (bool stayDown : {true, false}) {
        SCOPED_TRACE(stayDown);
        // The point goes before the keys it refers to, and the next Snow then makes a new one with
        // nothing remembered.
        m_point.reset();
        m_keys.clear();
        SnowFall* snow = Snow(qzVec3(5.0f, 14.0f, 0.0f), stayDown);
        Step();
        Hero(qzVec3(5.0f, 14.0f, 0.0f));
        ASSERT_NE(StepUntil(snow, SnowFall::kState_Settled), -1);
        Hero(qzVec3(-60.0f, 40.0f, 0.0f));
        snow->Kill();
        // Half a second for the debris of the landing to clear, so that the count below is a
        // steady base for comparison.
        Step(30);
        const int loose = Loose();
        // The key is not passed again. It is still on the point, and so is whatever the first snow
        // stored there.
        SnowFall* again = Snow(qzVec3(5.0f, 14.0f, 0.0f));
        Step();
        if (stayDown) {
            EXPECT_EQ(again->GetState(), SnowFall::kState_Settled);
            EXPECT_NEAR(again->GetPosition().x, 5.6f, 0.001f);
            EXPECT_NEAR(again->GetPosition().y, 7.2f, 0.001f);
            EXPECT_EQ(Loose(), loose) << "no snow puff";
        } else {
            EXPECT_EQ(again->GetState(), SnowFall::kState_Idle);
        }
        again->Kill();
        Step();
    }
}

}  // namespace snow_fall_test
