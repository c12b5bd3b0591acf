/*
 * Tests the giant's fireball on its own: what bursts it, how paired balls flash, how a held ball
 * is thrown and when it is removed. Balls are built directly and launched into an otherwise nearly
 * empty scene, with plain objects standing in for the giant or the shield. The tests step the
 * world and then read position, mode, sparks, flashes and sounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/GigaEnchantressBoss.h"
#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"

namespace giga_fireball_test {

constexpr int32_t kThrowSound = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_HAND");

class GigaFireballTest : public BossFixture {
protected:
    // Creates a ball owned by the scene and starts it. The hold time is not a constructor
    // argument, so it is written to the field before Launch.
    GigaFireball* Ball(const qzVec3& at, const qzVec3& velocity, int32_t mode, qzEntity* owner = nullptr,
                       float hold = 0.0f) {
        auto* ball = new GigaFireball(m_env.get(), at, velocity, owner, true, mode, qzVec3());
        ball->m_holdTime = hold;
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        ball->Launch();
        return ball;
    }
    // A bare object with a chosen type, enough to act as the source of a hit or as the body a held
    // ball circles.
    LevelObject* Stand(const qzVec3& at, uint32_t type = 0) {
        auto* thing = new LevelObject("Stand", m_env.get(), nullptr, at);
        thing->m_objectType = type;
        qzEntity::AddChild(m_env->GetRootEntity(), thing);
        return thing;
    }
    template <typename T>
    int Count() const {
        // Looks at direct children of the root and counts derived classes as well, since it goes
        // by dynamic_cast.
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += dynamic_cast<T*>(child) ? 1 : 0; });
        return n;
    }
    std::vector<AnimEffect*> Flashes() const {
        std::vector<AnimEffect*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* effect = dynamic_cast<AnimEffect*>(child);
            if (effect && effect->m_kind == GigaFireball::kContactFlashKind) out.push_back(effect);
        });
        return out;
    }
};

// Whether a hit is answered with damage and whether the ball bursts are separate questions, so the
// table lists both.
TEST_F(GigaFireballTest, OnlyALateStrikeOrTheShieldBurstsItAndTheDownStrikeNeverTouchesIt) {
    struct Row {
        const char* what;
        int32_t attackKind;
        float damage;
        int framesArmed;
        bool fromShield;
        uint32_t answer;
        bool bursts;
        // Three frames are 0.05 s and eight are 0.13 s, on either side of the 0.1 s a ball must
        // have flown. Kind 5 bursts it even at 0.25 damage, while 5 damage of kind 2 does not.
        // From the shield the same kind bursts it after one frame, without a spark.
        int sparks;
    } rows[] = {
        {"down strike", 4, 5.0f, 30, false, 0u, false, 0},
        {"strike at once", 5, 5.0f, 3, false, kHitDamage, false, 0},
        {"strike after 0.1 s", 5, 5.0f, 8, false, kHitDamage, true, 1},
        {"lethal other kind", 2, 5.0f, 30, false, kHitDamage, false, 0},
        {"non-lethal strike", 5, 0.25f, 30, false, kHitDamage, true, 1},
        {"the shield", 2, 5.0f, 1, true, kHitDamage, true, 0},
    };
    for (const Row& row : rows) {
        RebuildEnv();
        GigaFireball* ball = Ball(qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), GigaFireball::kModeBallistic);
        Step(row.framesArmed);
        HitInfo hit;
        hit.desc.attackKind = row.attackKind;
        hit.desc.damage = row.damage;
        if (row.fromShield) hit.desc.source = Stand(qzVec3(), OBJECTTYPE_SHIELD_OSTREL_GIGA);
        // Masked because the answer may carry other bits besides the damage one.
        EXPECT_EQ(ball->m_combat.ReceiveHit(0, hit) & kHitDamage, row.answer) << row.what;
        const qzVec3 before = ball->GetPosition();
        Step();
        EXPECT_EQ(ball->IsBursting(), row.bursts) << row.what;
        EXPECT_EQ(Count<HitSpark>(), row.sparks) << row.what;
        if (!row.bursts) {
            EXPECT_GT(ball->GetPosition().x, before.x) << row.what << ": still flying";
        }
    }
}

// The balls mirror each other with x velocities of -5 and 5, so they meet on the line together and
// one flash per meeting is enough.
TEST_F(GigaFireballTest, InASwayPairOnlyTheLeftMovingBallFlashesAndABurstPairsSurvivorFlashesNoMore) {
    GigaFireball* left = Ball(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(-5.0f, -4.6f, 0.0f), GigaFireball::kModeSway);
    GigaFireball* right = Ball(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(5.0f, -4.6f, 0.0f), GigaFireball::kModeSway);
    // The link is set on both balls; after one bursts, the survivor's pointer must be cleared.
    left->SetPartner(right);
    right->SetPartner(left);
    // Made this frame: their own clocks have run one step at most.
    auto newFlashes = [&] {
        std::vector<AnimEffect*> out;
        for (AnimEffect* flash : Flashes()) {
            if (flash->m_localTime <= kStep * 1.5f) out.push_back(flash);
        }
        return out;
    };
    int flashes = 0;
    for (int frame = 0; frame < 150; ++frame) {
        Step();
        for (AnimEffect* flash : newFlashes()) {
            ++flashes;
            EXPECT_NEAR(flash->GetPosition().x, left->GetPosition().x, 1e-4f) << frame << ": the left ball's";
        }
    }
    EXPECT_GE(flashes, 2) << "it crossed its line twice in 2.5 s";
    right->OnAttackLanded(nullptr, 0);
    Step();
    EXPECT_TRUE(right->IsBursting());
    EXPECT_EQ(left->GetPartner(), nullptr);
    int crossings = 0;
    float prev = left->m_prevSway;
    for (int frame = 0; frame < 90; ++frame) {
        Step();
        // A change of sign in the sway is a crossing of the line. Counting them proves that the
        // ball had occasions to flash and did not.
        crossings += (prev > 0.0f) != (left->m_prevSway > 0.0f) ? 1 : 0;
        prev = left->m_prevSway;
        EXPECT_TRUE(newFlashes().empty()) << frame;
    }
    EXPECT_GE(crossings, 1) << "it swayed across its line again";
    EXPECT_FALSE(left->IsBursting());
}

TEST_F(GigaFireballTest, AHeldBallCirclesItsGiantAndWithoutHerIsThrownAtTheFirstPlayer) {
    boss_fixture::BossPlayer* player = AddBossPlayer(qzVec3(12.0f, -6.0f, 0.0f));
    LevelObject* giant = Stand(qzVec3(-4.0f, 4.0f, 0.0f));
    GigaFireball* ball = Ball(qzVec3(-2.0f, 4.0f, 0.0f), qzVec3(3.0f, 3.0f, 0.0f), GigaFireball::kModeHeldThrown, giant, 3.0f);
    // The anchor is the ball's offset from its giant at the start: -2 - (-4) = 2.
    EXPECT_EQ(ball->m_anchor.x, 2.0f);
    Step(12);
    // Moving the giant shows that the circle follows her current position, not the one at launch.
    giant->SetPosition(qzVec3(-6.0f, 4.0f, 0.0f));
    Step();
    // Held: the giant's position, its anchor and a growing circle of radius 2.25 t.
    const float t = ball->m_localTime - kStep;  // the clock runs on after the ball moved
    // With t near 0.2 the radius is 0.45 and the angle 0.2 * 4.4 = 0.88 radians, which puts the
    // ball at about (-3.65, 4.29).
    const float angle = t * (2.0f * t + 4.0f);
    EXPECT_NEAR(ball->GetPosition().x, -6.0f + 2.0f + 2.25f * t * std::sin(angle), 1e-3f);
    EXPECT_NEAR(ball->GetPosition().y, 4.0f + 2.25f * t * std::cos(angle), 1e-3f);
    EXPECT_EQ(Plays(kThrowSound), 0);

    giant->Kill();
    Step();
    // Taken between the two steps, since the throw is aimed from where the ball is when the hold
    // ends.
    const qzVec3 from = ball->GetPosition();
    Step();
    ASSERT_EQ(ball->m_mode, GigaFireball::kModeBallistic) << "the hold ends with her";
    qzVec3 aim;
    qzVec3Normalize(player->GetPosition() - from, aim);
    // The throw has speed 20 along the unit vector to the player; the (3, 3) given at creation
    // plays no part.
    EXPECT_NEAR(ball->m_velocity.x, 20.0f * aim.x, 0.05f);
    EXPECT_NEAR(ball->m_velocity.y, 20.0f * aim.y, 0.05f);
    EXPECT_EQ(Plays(kThrowSound), 1);
}

// Twelve steps are 0.2 s, in which the first ball travels 6 units, from 18 to 24. The swaying one
// has no velocity and starts above the view, where another mode's ball would be removed.
TEST_F(GigaFireballTest, ItIsRemovedOnceOutOfViewAndASwayingBallOnlyBelowIt) {
    GigaFireball* out = Ball(qzVec3(18.0f, 0.0f, 0.0f), qzVec3(30.0f, 0.0f, 0.0f), GigaFireball::kModeBallistic);
    GigaFireball* sway = Ball(qzVec3(0.0f, 18.0f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f), GigaFireball::kModeSway);
    Step(12);  // 6 units right of the view's edge: its 3.0 box is out
    EXPECT_FALSE(IsListed(out));
    EXPECT_TRUE(IsListed(sway)) << "above the view it falls on";
}

}  // namespace giga_fireball_test
