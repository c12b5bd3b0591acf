/*
 * Follows a drop of lava from forming through its fall to the splash, and checks what can hurt,
 * stop or end it. Each test lays its own floor if it needs one, then lets Drop hang a new drop six
 * units above it, and StepUntilState waits for a given state. A drop removes itself when its
 * splash is over, so the code asks whether it is still listed before it reads from it.
 */
#include "objects/LavaDrop.h"

#include <gtest/gtest.h>

#include "combat/HitInfo.h"
#include "fixture/qzSnowLavaBanks.h"
#include "fixture/qzTrapBanks.h"
#include "game/ObjectFactory.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"

namespace lava_drop_test {

constexpr float kFloorTop = -4.0f;

class LavaDropTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        m_folder->Write(fixture::kLavaDripBank, fixture::WriteAnb(fixture::LavaDripRecipe()));
        WriteBank(fixture::kMagmaParticlesBank, fixture::MagmaParticlesRecipe());
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
    }
    // The collision category is left to the caller, so that the same floor can act as different
    // kinds of ground. The owner is kept in m_floor so that a test can remove it again.
    void AddFloor(uint32_t category) {
        const qzVec3 centre(0.0f, kFloorTop - 1.0f, 0.0f);
        auto* owner = new LevelObject("Floor", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box =
            qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(20.0f, 1.0f, 1.0f), centre, owner, 0.0f, category, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
        m_floor = owner;
    }
    LavaDrop* Drop(bool goo = false) {
        auto* drop = new LavaDrop(m_env.get(), qzVec3(0.0f, kFloorTop + 6.0f, 0.0f), goo);
        qzEntity::AddChild(m_env->GetRootEntity(), drop);
        return drop;
    }
    int StepUntilState(const LavaDrop* drop, int32_t state, int max = 120) {
        // Frames count from 1, and a step is always taken before the first look. The result is -1
        // both when the drop vanishes and when the limit is reached, so callers learn that the
        // state did not come but not why.
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            // Has to come before GetState, because a drop that has ended may already be deleted.
            if (!IsListed(drop)) return -1;
            if (drop->GetState() == state) return frame;
        }
        return -1;
    }
    qzEntity* m_floor = nullptr;
};

TEST_F(LavaDropTest, HarmlessWhileFormingArmedFromTheFallOnAndItFallsAt21) {
    AddFloor(1);
    LavaDrop* drop = Drop();
    EXPECT_NEAR(drop->GetPosition().y, kFloorTop + 6.75f, 0.001f) << "placed 0.75 above";
    Step();
    EXPECT_EQ(drop->GetState(), LavaDrop::kState_Forming);
    // While it forms the drop can hit nobody; the mask is filled when the fall starts and stays
    // through the splash.
    EXPECT_EQ(drop->GetCombat().GetAttackMask(), 0u);
    ASSERT_NE(StepUntilState(drop, LavaDrop::kState_Falling), -1);
    EXPECT_EQ(drop->GetCombat().GetAttackMask(), LavaDrop::kHeroAttackMask);
    const float from = drop->GetPosition().y;
    Step(6);
    // Six steps are a tenth of a second, so a steady 21 units per second gives 2.1 units. A fall
    // that sped up from rest would cover less.
    EXPECT_NEAR(from - drop->GetPosition().y, 21.0f * 0.1f, 0.1f);
    ASSERT_NE(StepUntilState(drop, LavaDrop::kState_Splashing), -1);
    EXPECT_EQ(drop->GetCombat().GetAttackMask(), LavaDrop::kHeroAttackMask) << "through the splash";
    for (int i = 0; i < 60 && IsListed(drop); ++i) Step();
    EXPECT_FALSE(IsListed(drop));
}

TEST_F(LavaDropTest, GooAndSpikesSplashItLikeGround) {
    // A new floor and a new drop are made for each category, and the drop must reach its splash on
    // all three.
    for (uint32_t category : {0x1u, 0x200u, 0x80u}) {
        SCOPED_TRACE(category);
        AddFloor(category);
        LavaDrop* drop = Drop();
        EXPECT_NE(StepUntilState(drop, LavaDrop::kState_Splashing), -1);
        for (int i = 0; i < 60 && IsListed(drop); ++i) Step();
        // The old floor must go before the next pass. If it stayed, the next drop would splash on
        // it and the new category would not be tested.
        m_floor->Kill();
        Step();
    }
}

TEST_F(LavaDropTest, KindsFiveAndThirtyTwoEndItInAMagmaSplashInAnyState) {
    AddFloor(1);
    // Kinds 1 and 26 are there as the counterpart: they must leave the drop alive in both states,
    // while 5 and 32 end it.
    for (int32_t kind : {1, 5, 26, 32}) {
        for (int32_t frames : {1, 20}) {  // forming, then falling
            // The trace joins both numbers, so kind 5 after 20 frames reads 520 and kind 26 after
            // one frame reads 2601.
            SCOPED_TRACE(kind * 100 + frames);
            LavaDrop* drop = Drop();
            Step(frames);
            HitInfo hit;
            hit.desc.attackKind = kind;
            hit.desc.damage = 1.0f;
            // The hit goes in through the combat component, so the path from there to the drop's
            // own reaction is tested too.
            drop->GetCombat().ReceiveHit(0, hit);
            Step(2);
            EXPECT_EQ(IsListed(drop), kind != 5 && kind != 32);
            // The kinds that leave the drop alive need it removed by hand, or it would still be
            // there in the next pass.
            if (IsListed(drop)) drop->Kill();
            Step();
        }
    }
}

TEST_F(LavaDropTest, BothFactoryKindsReportLavaDropAndTheGooKindIsKept) {
    for (int32_t type : {int32_t(OBJECTTYPE_LAVA_DROP), int32_t(OBJECTTYPE_LAVAGOO_DROP)}) {
        SCOPED_TRACE(type);
        qzEntity* made = ObjectFactory::Create(m_env.get(), nullptr, type, qzVec3(0.0f, 4.0f, 0.0f), LevelObject::kUnitScale, 0.0f, 0, 0);
        ASSERT_NE(made, nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        // The object type cannot tell the two kinds apart after creation, so m_goo is the one sign
        // of which was asked for.
        EXPECT_EQ(made->m_objectType, uint32_t(OBJECTTYPE_LAVA_DROP));
        EXPECT_EQ(static_cast<LavaDrop*>(made)->m_goo, type == OBJECTTYPE_LAVAGOO_DROP);
        made->Kill();
        Step();
    }
}

}  // namespace lava_drop_test
