/*
 * Checks a skull that can be placed in a level, made by the factory or thrown loose, and that a
 * kick turns into a missile against enemies. Loose builds a walled pit and adds a skull without
 * running a frame, so launch values can be read at once. Strike then makes a hit, ReceiveHit
 * delivers it, and the tests follow the skull through being armed, bouncing, landing and
 * shattering. Which of these happens depends on its kind. Where a skull may be removed, a
 * qzEntityRef is asked before the raw pointer is used again.
 */
#include "enemies/SkullObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/DeathDrop.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzSkeletonBanks.h"
#include "game/ObjectFactory.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace skull_object_test {

using enemy_fixture::Solid;

// Left at -1, playerIndex names no player, as for the blast; the kicks pass 0 or 1 to have the
// skull credited to that player.
HitInfo Strike(int32_t kind, float directionX, int32_t playerIndex = -1) {
    HitInfo hit;
    hit.desc.damage = 1.0f;
    hit.desc.attackKind = kind;
    hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
    hit.playerIndex = playerIndex;
    return hit;
}

class SkullObjectTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSkeletonBank, fixture::SkeletonBank());
        WriteBank(fixture::kSkeletonHeavyBank, fixture::SkeletonHeavyBank());
        WriteBank(fixture::kSuperSkeletonPitBank, fixture::SuperSkeletonPitBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // Looks through the direct children of the root by C++ class, so the search does not rely on
    // the object type, which is checked separately.
    template <typename T>
    std::vector<T*> Children() const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
        });
        return out;
    }
    // A loose skull of the kind above a floor whose top is y 0, between tall walls at x -6 and 6; not yet updated.
    SkullObject* Loose(int32_t kind, float x = 0.0f, float y = 0.6f, int32_t facingLeft = 0) {
        // The inner wall faces are at -6 and 6 and the walls reach up to y 80, so a skull thrown
        // upward stays between them.
        LoadLevel({}, {Solid(-20.0f, -2.0f, 20.0f, 0.0f), Solid(-8.0f, 0.0f, -6.0f, 80.0f),
                       Solid(6.0f, 0.0f, 8.0f, 80.0f)});
        // The 7 is the palette handed in. Kinds 0, 1 and 4 keep it, while the unbreakable kind
        // puts its own 33 in its place.
        auto* skull = new SkullObject(m_env.get(), nullptr, qzVec3(x, y, 0.0f), facingLeft, 7, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), skull);
        return skull;
    }
    // Returns a reference into the body, so a test can set the velocity through it as well as read
    // it.
    qzVec3& Velocity(SkullObject* skull) { return skull->m_pBody->m_velocity; }
};

TEST_F(SkullObjectTest, APlacedSkullTakesItsKindFromTypeAndItsPaletteFromTheKind) {
    struct Case {
        const char* type;
        int32_t kind;
        int32_t palette;
    };
    // The TYPE text must match in case: "heavy" falls back to the plain kind 0, just as a missing
    // key does.
    for (const Case& c : {Case{nullptr, 0, 48}, Case{"HEAVY", 1, 48}, Case{"UNBREAKABLE", 2, 33}, Case{"heavy", 0, 48}}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (c.type) keys.push_back({"TYPE", c.type});
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SKULL_OBJECT, 0.0f, 1.0f, keys)}, {Solid(-5.0f, -1.0f, 5.0f, 0.0f)});
        Frames(1);
        const std::vector<SkullObject*> skulls = Children<SkullObject>();
        ASSERT_EQ(skulls.size(), 1u);
        EXPECT_EQ(skulls[0]->m_kind, c.kind) << (c.type ? c.type : "no TYPE");
        EXPECT_EQ(skulls[0]->m_palette, c.palette) << (c.type ? c.type : "no TYPE");
        EXPECT_EQ(skulls[0]->m_objectType, SkullObject::kObjectType);
        EXPECT_FLOAT_EQ(Velocity(skulls[0]).x, 0.0f) << "a placed skull starts at rest";
        EXPECT_FALSE(skulls[0]->IsArmed());
    }
}

TEST_F(SkullObjectTest, TheFactorysSkullFacesLeftOnlyForANegativeScale) {
    LoadLevel({});
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        // The skull is not added to the level here, so the unique_ptr has to free it.
        std::unique_ptr<qzEntity> skull(ObjectFactory::Create(m_env.get(), nullptr, OBJECTTYPE_SKULL_OBJECT, qzVec3(),
                                                              qzVec3(x, 1.0f, 1.0f), 0.0f, 0, 0));
        ASSERT_NE(skull, nullptr);
        // Zero counts as facing right; just the -1 row gives 1.
        EXPECT_EQ(static_cast<SkullObject*>(skull.get())->m_facingLeft, x < 0.0f ? 1 : 0) << "scale.x " << x;
        EXPECT_EQ(skull->m_objectType, SkullObject::kObjectType);
    }
}

TEST_F(SkullObjectTest, ALooseHeadHopsAwayByKindAndCountsAsASkeletonHead) {
    struct Case {
        int32_t kind;
        int32_t facingLeft;
        float vx, vy;
        int32_t palette;
    };
    // Kinds 0 to 2 hop at 2 a second the way they face. Kind 4 is thrown against its facing, so
    // facing left gives +8 and facing right -8.
    for (const Case& c : {Case{0, 0, 2.0f, 18.0f, 7}, Case{1, 1, -2.0f, 18.0f, 7}, Case{2, 0, 2.0f, 18.0f, 33},
                          Case{4, 1, 8.0f, 30.0f, 7}, Case{4, 0, -8.0f, 30.0f, 7}}) {
        SkullObject* skull = Loose(c.kind, 0.0f, 5.0f, c.facingLeft);
        EXPECT_EQ(skull->m_kind, c.kind);
        EXPECT_EQ(skull->m_palette, c.palette) << c.kind;
        EXPECT_EQ(skull->m_objectType, 179u);
        EXPECT_FLOAT_EQ(Velocity(skull).x, c.vx) << c.kind;
        // Exact values hold because no frame has run since the skull was built, so gravity has not
        // yet changed them.
        EXPECT_FLOAT_EQ(Velocity(skull).y, c.vy) << c.kind;
        EXPECT_EQ(skull->m_transform.m_scale.x < 0.0f, c.facingLeft != 0);
    }
}

TEST_F(SkullObjectTest, ABlastThrowsItHarmlesslyAndAStrikeArmsItForTheStriker) {
    SkullObject* skull = Loose(SkullObject::kKindPlain);
    Frames(30);
    HitInfo blast = Strike(20, -1.0f);
    // The damage flag says here that the hit took effect, not that health was lost: the ratio
    // checked below stays at 1.
    EXPECT_NE(skull->m_combatCore.ReceiveHit(0, blast) & kHitDamage, 0u);
    EXPECT_FLOAT_EQ(Velocity(skull).x, -14.0f);
    EXPECT_GE(Velocity(skull).y, 24.0f);
    EXPECT_FALSE(skull->IsArmed()) << "a blast leaves it harmless";
    EXPECT_FLOAT_EQ(skull->m_combatCore.GetHealthRatio(), 1.0f);

    skull = Loose(SkullObject::kKindPlain);
    Frames(30);
    HitInfo ignored = Strike(1, 1.0f, 0);
    EXPECT_EQ(skull->m_combatCore.ReceiveHit(0, ignored), 0u) << "an ordinary blow does not reach it";
    HitInfo kick = Strike(5, -1.0f, 1);
    EXPECT_NE(skull->m_combatCore.ReceiveHit(0, kick) & kHitDamage, 0u);
    EXPECT_TRUE(skull->IsArmed());
    // Arming turns the skull's attack on enemies and credits it to the player who kicked, here
    // index 1.
    EXPECT_EQ(skull->m_combatCore.GetAttackMask(), SkullObject::kEnemyMask);
    EXPECT_EQ(skull->m_combatCore.GetAttackPlayerIndex(), 1);
    EXPECT_FLOAT_EQ(Velocity(skull).x, -12.0f);
    EXPECT_FLOAT_EQ(Velocity(skull).y, 18.0f);
    EXPECT_EQ(Plays(SkullObject::kSoundBounce), 1);
    EXPECT_FLOAT_EQ(skull->m_combatCore.GetHealthRatio(), 1.0f) << "it takes no damage";
}

TEST_F(SkullObjectTest, AKickedSkullLandsByKindPlainShattersOthersStopDisarmed) {
    struct Case {
        int32_t kind;
        bool shatters;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SkullObject* skull = Loose(c.kind, 0.0f, c.kind == 1 ? 1.2f : 0.6f);
        Frames(30);
        HitInfo kick = Strike(5, 1.0f, 0);
        skull->m_combatCore.ReceiveHit(0, kick);
        ASSERT_TRUE(skull->IsArmed());
        qzEntityRef ref(skull);
        const int shattersBefore = Plays(SkullObject::kSoundShatter);
        Frames(90);
        if (c.shatters) {
            // A shattered skull may be removed already or just marked dead, so both count; the
            // null check has to come first.
            EXPECT_TRUE(ref.Get() == nullptr || ref.Get()->IsDead()) << c.kind;
            EXPECT_EQ(Plays(SkullObject::kSoundShatter), shattersBefore + 1) << c.kind;
            // The checks below read the skull through its raw pointer, which a shattered one may
            // no longer back.
            continue;
        }
        ASSERT_NE(ref.Get(), nullptr) << c.kind;
        EXPECT_FALSE(skull->IsDead()) << c.kind;
        EXPECT_FALSE(skull->IsArmed()) << c.kind;
        EXPECT_FLOAT_EQ(Velocity(skull).x, 0.0f) << c.kind;
        EXPECT_EQ(Plays(SkullObject::kSoundShatter), shattersBefore) << c.kind;
    }
}

TEST_F(SkullObjectTest, WallBouncesShatterAPlainSkullOnTheFifthButNeverAHeavyOne) {
    for (const int32_t kind : {SkullObject::kKindPlain, SkullObject::kKindHeavy}) {
        SkullObject* skull = Loose(kind, 0.0f, 6.0f);
        // Without this, gravity would bring it down from y 6 and a landing would mix with the wall
        // bounces being counted.
        skull->m_pBody->SetAcceleration(qzVec3());  // it keeps flying between the walls
        Frames(1);
        const int bouncesBefore = Plays(SkullObject::kSoundBounce);
        const int shattersBefore = Plays(SkullObject::kSoundShatter);
        skull->m_bounceCount = 0;
        // The walls are 12 apart, so five hits take at most 6 + 4 * 12 = 54 units. At 40 a second
        // that is 1.35 s, well within the 150 frames (2.5 s).
        Velocity(skull) = qzVec3(40.0f, 0.0f, 0.0f);
        qzEntityRef ref(skull);
        Frames(150);
        if (kind == SkullObject::kKindPlain) {
            EXPECT_TRUE(ref.Get() == nullptr || ref.Get()->IsDead());
            // Four bounces sound as bounces; the fifth contact plays the shatter sound instead.
            EXPECT_EQ(Plays(SkullObject::kSoundBounce) - bouncesBefore, 4);
            EXPECT_EQ(Plays(SkullObject::kSoundShatter) - shattersBefore, 1);
        } else {
            ASSERT_NE(ref.Get(), nullptr);
            EXPECT_EQ(skull->m_bounceCount, 0) << "the heavy skull never counts wall bounces";
            EXPECT_EQ(Plays(SkullObject::kSoundShatter), shattersBefore);
        }
    }
}

TEST_F(SkullObjectTest, ADownThrustOnTheGroundShattersAPlainSkullAndHopsTheOthers) {
    for (const int32_t kind : {SkullObject::kKindPlain, SkullObject::kKindUnbreakable}) {
        SkullObject* skull = Loose(kind);
        // It must have landed and stopped first, since the thrust is meant to meet a skull resting
        // on the ground.
        ASSERT_TRUE(RunUntil([&] { return skull->m_pBody->IsGrounded() && Velocity(skull).x == 0.0f; }, 120));
        HitInfo thrust = Strike(4, 1.0f, 0);
        skull->m_combatCore.ReceiveHit(0, thrust);
        if (kind == SkullObject::kKindPlain) {
            // Read straight after ReceiveHit with no frame between, so the hit itself must mark it
            // dead.
            EXPECT_TRUE(skull->IsDead());
        } else {
            EXPECT_FALSE(skull->IsDead());
            EXPECT_FLOAT_EQ(Velocity(skull).y, 12.0f);
            EXPECT_EQ(skull->m_bounceCount, 1);
        }
    }
}

TEST_F(SkullObjectTest, APitHeadHangsWhereItStartsToFallSpillsThreeDropsAndGoesAfterItsTime) {
    SkullObject* head = Loose(SkullObject::kKindPitHead, 0.0f, 3.0f, 1);
    // Set before the head starts to fall, because the drop takes its money from this value: 40
    // here is 40 in the drop.
    head->m_dropValue = 40;
    qzEntityRef ref(head);
    ASSERT_TRUE(RunUntil([&] { return head->m_hasDropped; }, 120));
    ASSERT_NE(head->m_pDrop, nullptr);
    EXPECT_EQ(head->m_pDrop->m_dropKind, 3);
    EXPECT_EQ(head->m_pDrop->m_money, 40);
    EXPECT_GT(head->GetPosition().y, 3.0f) << "it hangs above where it was thrown from";
    const float hangY = head->GetPosition().y;
    Frames(30);
    // Exact equality after half a second shows that it really hangs and does not sink slowly.
    EXPECT_FLOAT_EQ(head->GetPosition().y, hangY);
    float lastAlive = 0.0f;
    EXPECT_TRUE(RunUntil(
        [&] {
            if (ref.Get() == nullptr || ref.Get()->IsDead()) return true;
            // The time is noted on each frame it lives, as it cannot be read once the head is
            // gone. Both end conditions are tested before it for the same reason.
            lastAlive = head->m_localTime;
            return false;
        },
        240));
    // The last noted time lies a little before the end, hence the tolerance of two steps.
    EXPECT_NEAR(lastAlive, SkullObject::kPitHeadLife, 2.0f * enemy_fixture::kStep);
}

}  // namespace skull_object_test
