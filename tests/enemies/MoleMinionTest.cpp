#include "enemies/MoleMinion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/GryphonBall.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace mole_minion_test {

using enemy_fixture::Solid;

class MoleMinionTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, bank] : fixture::WorkshopBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        m_folder->Write(fixture::kDemoGryphonBallBank, fixture::WriteAnb(fixture::DemoGryphonBallBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A mole facing right at x 0, standing on a long floor (top 0; its body is built on its node's foot).
    MoleMinion* Place() {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MOLE_MINION, 0.0f, 0.05f)}, {Solid(-40, -2, 40, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 60.0f, 30.0f, 10.0f);
        Frames(1);
        std::vector<MoleMinion*> moles = Objects<MoleMinion>(OBJECTTYPE_MOLE_MINION);
        return moles.empty() ? nullptr : moles[0];
    }
    size_t Balls() const {
        size_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<GryphonBall*>(child) ? 1 : 0; });
        return count;
    }
    static HitInfo Hit(int32_t kind, float fromX) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(fromX, 2.0f, 0.0f);
        return hit;
    }
};

// Its first attack is a burst: six shots at most, however long its gun frames last, then the thrust; the stronger
// contact of the burst stays through the idle after it.
TEST_F(MoleMinionTest, ABurstFiresSixShotsAtMostAndTheThrustFollows) {
    MoleMinion* mole = Place();
    ASSERT_NE(mole, nullptr);
    enemy_fixture::StateTrace& trace = Trace(mole);
    ASSERT_TRUE(RunUntil([&] { return mole->GetState() == MoleMinion::kStateShoot; }, 60));
    size_t most = 0;
    ASSERT_TRUE(RunUntil([&] {
        most = std::max(most, Balls());
        return mole->GetState() == MoleMinion::kStateIdle;
    }, 120));
    EXPECT_EQ(mole->m_shotsFired, 6u);
    EXPECT_EQ(most, 6u) << "six balls, 0.05 s apart at least over the 0.6 s of gun frames";
    EXPECT_FLOAT_EQ(mole->m_combat.GetAttackHitInfo().desc.damage, 2.0f) << "the burst's contact stays";
    ASSERT_TRUE(RunUntil([&] { return mole->GetState() == MoleMinion::kStateThrust; }, 60));
    EXPECT_EQ(trace.From(MoleMinion::kStateIdle),
              (std::vector<int32_t>{MoleMinion::kStateIdle, MoleMinion::kStateShoot, MoleMinion::kStateIdle,
                                    MoleMinion::kStateThrust}));
    EXPECT_FALSE(mole->IsFacingLeft()) << "it never turns";
}

// Its back and its plate turn most attacks aside; a down-thrust hurts only from well ahead.
TEST_F(MoleMinionTest, ItsBackAndPlateTurnMostAttacksAside) {
    MoleMinion* mole = Place();
    ASSERT_NE(mole, nullptr);
    const uint32_t plain = mole->Enemy::GetHitResponse(Hit(1, 1.0f));
    ASSERT_NE(plain, 0u);
    const struct {
        int32_t kind;
        float fromX;   // the hit's x against the mole facing right
        uint8_t box;   // the defence box struck
        uint32_t response;
    } rows[] = {
        {1, 1.0f, 0, plain},   {1, -2.8f, 0, plain}, {1, -2.9f, 0, 0x46},  {26, -5.0f, 0, plain},
        {33, -5.0f, 0, plain}, {1, 1.0f, 1, 0x46},   {28, 1.0f, 1, 0},     {31, 1.0f, 1, plain},
        {4, 1.0f, 0, 0},       {4, 3.0f, 0, plain},  {4, -3.0f, 0, 0x46},  {1, 1.0f, 2, plain},
    };
    for (const auto& row : rows) {
        mole->m_combat.m_hitByBoxIndex = row.box;
        EXPECT_EQ(mole->GetHitResponse(Hit(row.kind, mole->GetPosition().x + row.fromX)), row.response)
            << row.kind << " from " << row.fromX << " on box " << int(row.box);
    }
}

// Dying it freezes, ignores every hit and is gone as its 1.8 s flash ends.
TEST_F(MoleMinionTest, ADyingMoleIgnoresHitsAndGoesAsItsFlashEnds) {
    MoleMinion* mole = Place();
    ASSERT_NE(mole, nullptr);
    mole->m_combat.m_health = 1.0f;
    HitInfo hit = Hit(1, mole->GetPosition().x + 1.0f);
    mole->m_combat.ReceiveHit(0, hit);
    Frames(1);
    ASSERT_EQ(mole->GetState(), Enemy::kStateDying);
    EXPECT_EQ(mole->GetHitResponse(Hit(1, mole->GetPosition().x + 1.0f)), 0u);
    EXPECT_FLOAT_EQ(mole->m_pAnim->m_speed, 0.0f);
    Frames(int(1.6f * 60.0f));
    EXPECT_TRUE(IsListed(mole)) << "still flashing";
    EXPECT_TRUE(RunUntil([&] { return !IsListed(mole); }, 30));
}

}  // namespace mole_minion_test
