/*
 * Checks how a hook component ties its owner to a fishing line's hook and frees it again. A Hanger
 * is the owner and a HookHolder plays the line, or something that merely resembles one. The tests
 * hand contacts to OnContactBegin themselves or call Attach, then run frames in which the
 * component places the owner at the hook. The hold ends when the line's filter is cleared, the
 * line is destroyed, or Release is called.
 */
#include "objects/HookComponent.h"

#include <gtest/gtest.h>

#include "objects/FishingFixture.h"
#include "tables/ObjectType.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace hook_component_test {
using fishing_fixture::FishingFixture;

// An entity with a falling box and a hook component; its body is its transform's.
struct Hanger : LevelObject {
    // The body gets its mask of 0x1 before the hook component is made. The component adds its own
    // category to the mask it finds, so setting the filter afterwards would wipe that bit out.
    Hanger(tqEnv* env, const qzVec3& at) : LevelObject("Hanger", env, nullptr, at) {
        body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(0.4f, 0.4f, 0.0f), at, this, 1.0f, 0, false);
        body->SetFilter(0, 0x1);
        AttachPhysics(body);
        hook = new HookComponent(body);
        AddComponent(hook, true);
    }
    qzPhysicsComponent* body;
    HookComponent* hook;
};

// A bare entity carrying a body: a fishing line's hook when typed FISHING_LINE.
struct HookHolder : LevelObject {
    // The type and category are parameters so that a test can get one right and the other wrong.
    // The body is a sensor with an empty mask, and the tests deliver its contacts by hand.
    HookHolder(tqEnv* env, uint32_t type, uint32_t category, const qzVec3& at) : LevelObject("Holder", env, nullptr, at) {
        m_objectType = type;
        body = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, at, qzVec3(0.2f, 0.2f, 0.0f), this);
        body->SetFilter(category, 0);
        AddComponent(body, true);
    }
    qzPhysicsComponent* body;
};

class HookComponentTest : public FishingFixture {
protected:
    Hanger* MakeHanger() {
        auto* hanger = new Hanger(m_env.get(), qzVec3(0.0f, 4.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), hanger);
        return hanger;
    }
    HookHolder* MakeHolder(uint32_t type, uint32_t category, const qzVec3& at = qzVec3(3.0f, 6.0f, 0.0f)) {
        auto* holder = new HookHolder(m_env.get(), type, category, at);
        qzEntity::AddChild(m_env->GetRootEntity(), holder);
        return holder;
    }
    // Fills in just the other body and its primary shape. The shape matters as well as the body,
    // since the hook category belongs to the filter of what was touched.
    static qzContactInfo ContactFrom(HookHolder* holder) {
        qzContactInfo info;
        info.m_pOther = holder->body;
        info.m_pOtherFixture = holder->body->m_primaryShape.Get();
        return info;
    }
};

TEST_F(HookComponentTest, TheOwnersMaskMeetsHooks) {
    Hanger* hanger = MakeHanger();
    EXPECT_EQ(hanger->body->GetMaskBits(), 0x1u | HookComponent::kHookCategory);
}

TEST_F(HookComponentTest, OnlyAHookShapeOfAFishingLineTakesTheOwner) {
    Hanger* hanger = MakeHanger();
    // Category 0x2001 is accepted as well as 0x2000, so the hook category is tested as a bit and
    // not for equality. The last two rows each meet one of the two conditions and are refused.
    const struct {
        uint32_t type, category;
        bool takes;
    } cases[] = {
        {OBJECTTYPE_FISHING_LINE, 0x2000, true},
        {OBJECTTYPE_FISHING_LINE, 0x2001, true},
        {OBJECTTYPE_BOMB, 0x2000, false},        // a hook category on something else
        {OBJECTTYPE_FISHING_LINE, 0x4, false},   // a line whose shape is no hook
    };
    for (const auto& c : cases) {
        // Each row starts with a free owner, so its outcome depends on its own contact and not on
        // a line taken in the row before.
        hanger->hook->Release();
        HookHolder* holder = MakeHolder(c.type, c.category);
        hanger->hook->OnContactBegin(ContactFrom(holder));
        EXPECT_EQ(hanger->hook->GetLine() == holder, c.takes) << "type " << c.type << " category " << c.category;
        EXPECT_EQ(hanger->hook->m_hookPhysics == holder->body, c.takes);
    }
}

TEST_F(HookComponentTest, AHookedOwnerFollowsTheHookExactlyWithNoVelocityAndIsFreeTheFrameAfterTheLineLetsGo) {
    Hanger* hanger = MakeHanger();
    HookHolder* line = MakeHolder(OBJECTTYPE_FISHING_LINE, 0x2000);
    // The line has to be turned before the contact, because the side is taken at the moment of
    // hooking.
    line->FaceLeft();
    hanger->hook->OnContactBegin(ContactFrom(line));
    EXPECT_EQ(hanger->hook->m_faceLeft, 1) << "on the side the line faces";
    for (int frame = 0; frame < 30; ++frame) {
        const qzVec3 hook(3.0f + 0.1f * float(frame), 6.0f - 0.2f * float(frame), 0.0f);
        // The hook moves first and the frame runs after it, so the owner must reach the new place
        // within the same frame. By frame 29 the hook has gone from (3, 6) to (5.9, 0.2).
        line->body->SetPosition(hook);
        Run(1);
        const qzVec3 at = hanger->body->GetPosition();
        ASSERT_FLOAT_EQ(at.x, hook.x) << "frame " << frame;
        ASSERT_FLOAT_EQ(at.y, hook.y) << "frame " << frame << ": gravity never pulls it away";
        // A velocity of zero in each frame shows that gravity does not build up while the owner
        // hangs. Otherwise it would shoot off with the stored speed once freed.
        ASSERT_EQ(hanger->body->GetLinearVelocity(), qzVec3()) << "frame " << frame;
    }
    const qzVec3 last = line->body->GetPosition();
    // An empty category is how the component learns that the hook is gone. The line is moved by
    // (5, 5) before the next frame, which shows the order inside that frame: the owner is placed
    // at the hook once more and then the line is forgotten.
    line->body->SetFilter(0, 0);  // the line lets go
    line->body->SetPosition(last + qzVec3(5.0f, 5.0f, 0.0f));
    Run(1);
    EXPECT_EQ(hanger->hook->GetLine(), nullptr);
    EXPECT_EQ(hanger->hook->m_hookPhysics, nullptr);
    EXPECT_FLOAT_EQ(hanger->GetPosition().x, last.x + 5.0f) << "placed where the hook was one last time";
    Run(2);
    EXPECT_LT(hanger->body->GetPosition().y, last.y + 5.0f) << "free: it falls";
}

TEST_F(HookComponentTest, AttachTakesOnlyALineAndSidesByTheDirectionsSign) {
    Hanger* hanger = MakeHanger();
    HookHolder* other = MakeHolder(OBJECTTYPE_BOMB, 0x2000);
    // Both calls must be refused: the first body has the hook category but the wrong owner type,
    // and the second is null.
    hanger->hook->Attach(other->body, nullptr, -1.0f);
    hanger->hook->Attach(nullptr, nullptr, -1.0f);
    EXPECT_EQ(hanger->hook->GetLine(), nullptr);
    HookHolder* line = MakeHolder(OBJECTTYPE_FISHING_LINE, 0x2000);
    // Zero counts as facing right; a direction below zero is needed for left. Attaching again to a
    // line already held still updates the side.
    for (float direction : {-1.0f, 0.0f, 1.0f}) {
        hanger->hook->Attach(line->body, nullptr, direction);
        EXPECT_EQ(hanger->hook->GetLine(), line);
        EXPECT_EQ(hanger->hook->m_faceLeft, direction < 0.0f ? 1 : 0) << direction;
    }
}

TEST_F(HookComponentTest, WithNoCollideWhileHookedTheOwnerMeetsNothingWhileItHangs) {
    Hanger* hanger = MakeHanger();
    HookHolder* line = MakeHolder(OBJECTTYPE_FISHING_LINE, 0x2000);
    hanger->hook->m_noCollideWhileHooked = true;
    hanger->hook->Attach(line->body, nullptr, 1.0f);
    Run(1);
    // Both start at 1 so that the zeros checked below must come from GetFilter.
    uint32_t category = 1, mask = 1;
    hanger->body->GetFilter(category, mask);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(mask, 0u);
}

TEST_F(HookComponentTest, ALineDestroyedWhileHoldingTheOwnerLeavesItFree) {
    Hanger* hanger = MakeHanger();
    HookHolder* line = MakeHolder(OBJECTTYPE_FISHING_LINE, 0x2000);
    hanger->hook->Attach(line->body, nullptr, 1.0f);
    Run(1);
    // The component must drop both its pointers when the line dies, or the next frame would follow
    // a body that no longer exists.
    line->Kill();
    Run(2);
    EXPECT_EQ(hanger->hook->GetLine(), nullptr);
    EXPECT_EQ(hanger->hook->m_hookPhysics, nullptr);
}

}  // namespace hook_component_test
