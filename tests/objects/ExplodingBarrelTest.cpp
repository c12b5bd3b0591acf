/*
 * Follows an exploding barrel from its first hit to its removal, along with the effects of its
 * blast on neighbours and secret dirt. Hits are delivered through Strike or merely put to
 * GetHitResponse; damage lowers the health until the barrel breaks and then burns, and the end of
 * the fuse sets off the blast. What outlasts the barrel is read from its spawn point's record,
 * whose m_kind is changed when it goes.
 */
#include "objects/ExplodingBarrel.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/SecretPfDirt.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"

namespace exploding_barrel_test {

class ExplodingBarrelTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kExplodingBarrelBank, fixture::ExplodingBarrelRecipe());
        WriteBank(fixture::kMagmaParticlesBank, fixture::MagmaParticlesRecipe());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    qzSpawnPoint* Point(const std::vector<std::pair<const char*, const char*>>& keys) { return MakeKeyedPoint(keys); }
    ExplodingBarrel* Barrel(float x, const std::vector<std::pair<const char*, const char*>>& keys = {}) {
        auto* barrel = new ExplodingBarrel(m_env.get(), Point(keys), qzVec3(x, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), barrel);
        return barrel;
    }
    static void Strike(ExplodingBarrel* barrel, int32_t attackKind, qzEntity* source = nullptr) {
        HitInfo hit;
        hit.desc.damage = 2.0f;
        hit.desc.attackKind = attackKind;
        hit.desc.source = source;
        barrel->m_combat.ReceiveHit(0, hit);
    }
    // Looks for the address among the root's children and reads the entity through that list
    // alone, so it can be asked about a barrel that has already been deleted.
    bool Alive(const qzEntity* entity) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach(
            [&](qzEntity* child) { found = found || (child == entity && !child->IsDead()); });
        return found;
    }
    // Frames until the barrel is gone from the stage, or -1.
    int FramesUntilGone(const ExplodingBarrel* barrel, int max) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (!Alive(barrel)) return frame;
        }
        return -1;
    }
};

TEST_F(ExplodingBarrelTest, TwoBombsBreakItAndTheThirdBurnsItForASecond) {
    ExplodingBarrel* barrel = Barrel(10.0f);
    Step();
    // A hit takes 2 from a health of 5, giving 3 and then 1. At 1 the barrel looks broken while
    // its state is still Intact.
    Strike(barrel, ExplodingBarrel::kBombKind);
    Step();
    EXPECT_FLOAT_EQ(barrel->m_combat.m_health, 3.0f);
    EXPECT_TRUE(barrel->m_anim->IsSequence("idle"));
    Strike(barrel, ExplodingBarrel::kBombClusterKind);
    Step();
    EXPECT_FLOAT_EQ(barrel->m_combat.m_health, 1.0f);
    EXPECT_TRUE(barrel->m_anim->IsSequence("broken"));
    EXPECT_EQ(barrel->GetState(), ExplodingBarrel::kState_Intact);
    Strike(barrel, ExplodingBarrel::kBombKind);
    Step();
    // The third hit would take 1 down to -1; the burning barrel stands at 2 instead.
    EXPECT_FLOAT_EQ(barrel->m_combat.m_health, 2.0f);
    EXPECT_EQ(barrel->GetState(), ExplodingBarrel::kState_Burning);
    // 1 s of fuse, then 0.1 s of explosion.
    const int frames = FramesUntilGone(barrel, 120);
    // 1.1 s are 66 frames; the window leaves a few for the changes of state.
    EXPECT_GE(frames, 64);
    EXPECT_LE(frames, 70);
    // The first keyed point made in this test is the barrel's own, so index 0 is its record.
    EXPECT_EQ(m_keyedPoints[0]->point.m_record.m_kind, uint32_t(ExplodingBarrel::kSpawnKindGone));
}

TEST_F(ExplodingBarrelTest, OnlyBombsBarrelsAndSecretDirtGetThrough) {
    // These entities are not added to the stage; they serve as hit sources, told apart by
    // m_objectType.
    qzEntity otherBarrel(m_env.get(), nullptr);
    otherBarrel.m_objectType = OBJECTTYPE_EXPLODING_BARREL;
    qzEntity dirt(m_env.get(), nullptr);
    dirt.m_objectType = OBJECTTYPE_SECRET_PF_DIRT;
    qzEntity hero(m_env.get(), nullptr);
    // NO_PLAGUE turns away the hero's bomb but not the blast of another barrel. The dirt gets
    // through with kind 6, which is neither bomb kind, so there the source decides.
    struct Row {
        const char* name;
        bool noPlague;
        int32_t kind;
        qzEntity* source;
        uint32_t response;
    } rows[] = {
        {"bomb", false, 19, &hero, 1},          {"bomb cluster", false, 20, &hero, 1},
        {"sword", false, 1, &hero, 0},          {"bomb on NO_PLAGUE", true, 19, &hero, 0},
        {"barrel on NO_PLAGUE", true, 20, &otherBarrel, 1}, {"secret dirt", false, 6, &dirt, 1},
    };
    ExplodingBarrel* plain = Barrel(4.0f);
    ExplodingBarrel* noPlague = Barrel(16.0f, {{"NO_PLAGUE", "1"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.source = row.source;
        EXPECT_EQ((row.noPlague ? noPlague : plain)->GetHitResponse(hit), row.response);
    }
    Strike(plain, 1, &hero);
    // 70 frames outlast the 66 of a full burn, so a barrel set alight by the sword would be gone.
    Step(70);
    EXPECT_FLOAT_EQ(plain->m_combat.m_health, 5.0f) << "a sword passes through";
    EXPECT_TRUE(Alive(plain));
}

TEST_F(ExplodingBarrelTest, AnExplosionSetsOffANoPlagueNeighbourAfterAFifthOfASecondAndArmsSecretDirt) {
    // The two pieces of dirt stand 20 and 24 units from the first barrel and differ in their keys:
    // the one with BARREL must be armed, the one with DIRT must not.
    auto* armed = new SecretPfDirt(m_env.get(), Point({{"BARREL", "1"}}), qzVec3(30.0f, 0.0f, 0.0f), 0);
    armed->m_objectType = OBJECTTYPE_SECRET_PF_DIRT;
    qzEntity::AddChild(m_env->GetRootEntity(), armed);
    auto* other = new SecretPfDirt(m_env.get(), Point({{"DIRT", "1"}}), qzVec3(34.0f, 0.0f, 0.0f), 0);
    other->m_objectType = OBJECTTYPE_SECRET_PF_DIRT;
    qzEntity::AddChild(m_env->GetRootEntity(), other);
    ExplodingBarrel* first = Barrel(10.0f);
    ExplodingBarrel* neighbour = Barrel(12.0f, {{"NO_PLAGUE", "1"}});
    ExplodingBarrel* far = Barrel(40.0f);
    Step();
    // Starts the fuse directly, without the three bombs.
    first->m_combat.m_health = 0.0f;
    first->m_stateMachine.RequestState(ExplodingBarrel::kState_Burning);
    int frame = 0;
    while (neighbour->GetState() != ExplodingBarrel::kState_Burning && frame < 120) {
        Step();
        ++frame;
    }
    ASSERT_EQ(neighbour->GetState(), ExplodingBarrel::kState_Burning) << "set off by the blast";
    EXPECT_TRUE(neighbour->m_chainTriggered);
    // 0.2 s plus 0.1 s are 18 frames, far from the 66 of a bombed barrel.
    const int gone = FramesUntilGone(neighbour, 60);
    EXPECT_GE(gone, 16);
    EXPECT_LE(gone, 22) << "a 0.2 s fuse, then 0.1 s";
    EXPECT_NE(armed->m_hitFlags & SecretPfDirt::kHit_Armed, 0u);
    EXPECT_EQ(other->m_hitFlags & SecretPfDirt::kHit_Armed, 0u);
    ASSERT_TRUE(Alive(far));
    EXPECT_TRUE(far->m_keepBroken);
    // Taken before the kill, so the record is not read through a dead barrel.
    qzSpawnPoint* farPoint = far->m_spawnPoint;
    far->Kill();
    // A barrel marked m_keepBroken leaves kSpawnKindNever behind, where one that burnt out leaves
    // kSpawnKindGone.
    EXPECT_EQ(farPoint->m_record.m_kind, uint32_t(ExplodingBarrel::kSpawnKindNever)) << "never back this visit";
}

TEST_F(ExplodingBarrelTest, ACatapultWarpArrivalRemovesIt) {
    // Must be set before the barrel is made, as the record is expected to be marked as gone before
    // the first Step.
    SessionManager::Get()->m_arrivalValue = ExplodingBarrel::kCatapultArrival;
    ExplodingBarrel* barrel = Barrel(10.0f);
    EXPECT_EQ(m_keyedPoints[0]->point.m_record.m_kind, uint32_t(ExplodingBarrel::kSpawnKindGone));
    Step();
    EXPECT_FALSE(Alive(barrel));
}

}  // namespace exploding_barrel_test
