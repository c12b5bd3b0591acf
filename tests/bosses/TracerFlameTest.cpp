// The alchemist's crawling flames: the tracer (the hero's, with its hidden trail runner) and the boss bomb's
// floor flame, over blocks of level geometry.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bosses/PlagueFloorFlame.h"
#include "combat/CombatCore.h"
#include "combat/CombatFixture.h"
#include "combat/Explosion.h"
#include "combat/ThrownFixture.h"
#include "fixture/qzTolvinBossBanks.h"
#include "heroes/PlagueTracer.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"

namespace tracer_flame_test {

const qzVec3 kRight(1.0f, 0.0f, 0.0f);
const qzVec3 kDown(0.0f, -1.0f, 0.0f);
constexpr float kRest = fixture::kFlameHalf + 0.01f;  // a flame's centre resting on a floor at y = 0

// Runs the flames in a stepped stage. The banks are written before a test adds a flame, and the
// helpers count what is in the stage at that moment, so a blast that has already ended is not in
// Blasts().
class TracerFlameTest : public ThrownFixture {
protected:
    void SetUp() override {
        ThrownFixture::SetUp();
        for (const Explosion::Kind& kind : Explosion::kKinds) WriteBank(kind.bank, {kind.sequence});
        m_folder->Write(fixture::kPlagueEffectsBank, fixture::WriteAnb(fixture::PlagueEffectsRecipe()));
    }
    // The last argument is the player index: the flame belongs to player 1, which the tests read
    // back from the runner and from its blasts.
    PlagueTracer* Tracer(const qzVec3& at, const qzVec3& direction, const qzVec3& hint, int32_t kind = 0) {
        return Add(new PlagueTracer(m_env.get(), at, direction, hint, kind, 1));
    }
    int Blasts() const { return int(ChildrenOf<Explosion>().size()); }
    int Tracers() const { return int(ChildrenOf<PlagueTracer>().size()); }
};

TEST_F(TracerFlameTest, TheAttachHintSetsTheStartingPull) {
    struct Case {
        qzVec3 hint;
        float ax, ay;
    };
    // A sideways hint wins: the pull is 4 times its x and y is dropped, so (-1, 5) gives (-4, 0).
    // Without x the pull is 4 times y, as -0.5 gives -2, but straight down and the zero hint mean
    // falling at -80. A hint along z alone leaves the flame without any pull.
    const Case cases[] = {
        {qzVec3(1, 0, 0), 4.0f, 0.0f},      {qzVec3(-1, 5, 0), -4.0f, 0.0f},     {qzVec3(0, -1, 0), 0.0f, -80.0f},
        {qzVec3(0, 0, 0), 0.0f, -80.0f},    {qzVec3(0, -0.5f, 0), 0.0f, -2.0f}, {qzVec3(0, 0.25f, 0), 0.0f, 1.0f},
        {qzVec3(0, 0, 1), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        PlagueTracer* tracer = Tracer(qzVec3(), kRight, c.hint);
        EXPECT_FLOAT_EQ(tracer->GetAcceleration().x, c.ax) << c.hint.x << " " << c.hint.y << " " << c.hint.z;
        EXPECT_FLOAT_EQ(tracer->GetAcceleration().y, c.ay) << c.hint.x << " " << c.hint.y << " " << c.hint.z;
        EXPECT_FLOAT_EQ(tracer->GetVelocity().x, 11.5f);
        EXPECT_FALSE(tracer->m_turned);
    }
    // The trail kind moves at 14 instead of 11.5 and is not drawn. The direction sets the axis, so
    // here the speed is in y.
    PlagueTracer* runner = Tracer(qzVec3(), qzVec3(0, 1, 0), qzVec3(), PlagueTracer::kTracerKindTrail);
    EXPECT_FLOAT_EQ(runner->GetVelocity().y, 14.0f);
    EXPECT_FALSE(runner->m_pAnim->m_visible);
    EXPECT_EQ(runner->GetPlayerIndex(), 1);
}

TEST_F(TracerFlameTest, ItFallsLandsCrawlsAndTurnsDownTheBlocksSide) {
    Floor(-20.0f, 6.0f, 0.0f, 10.0f);
    PlagueTracer* tracer = Tracer(qzVec3(0.0f, 2.0f, 0.0f), kRight, kDown);
    EXPECT_FLOAT_EQ(tracer->GetAcceleration().y, PlagueTracer::kFalling);
    int frames = 0;
    while (!tracer->m_pCharacter->IsGrounded() && frames < 60) Step(), ++frames;
    ASSERT_TRUE(tracer->m_pCharacter->IsGrounded());
    EXPECT_FLOAT_EQ(tracer->GetAcceleration().y, -32.0f) << "landing attaches it";
    Step();
    EXPECT_FLOAT_EQ(tracer->GetAcceleration().y, -79.0f) << "one above falling: clinging to the floor";
    Step();
    // Measured only after the pull has settled at its clinging value, so that the landing frames
    // do not disturb the distance.
    const float x = tracer->GetPosition().x;
    Step(6);
    EXPECT_FLOAT_EQ(tracer->GetVelocity().x, 11.5f);
    // Six frames at 11.5 a second are 1.15 units.
    EXPECT_NEAR(tracer->GetPosition().x - x, 11.5f * 6.0f * kFrame, 0.05f);
    // Off the block's right end it turns down its side, pulled left toward it.
    frames = 0;
    while (tracer->GetPosition().y > 0.0f && frames < 60) Step(), ++frames;
    ASSERT_LE(tracer->GetPosition().y, 0.0f);
    // The same strength of 32 as at the landing, now along x. With no pull left in y, the crawl
    // alone carries the flame down.
    EXPECT_FLOAT_EQ(tracer->GetAcceleration().x, -32.0f);
    EXPECT_FLOAT_EQ(tracer->GetAcceleration().y, 0.0f);
    EXPECT_LT(tracer->GetVelocity().y, 0.0f);
    Step(10);
    EXPECT_LT(tracer->GetPosition().y, -1.0f);
    EXPECT_NEAR(tracer->GetPosition().x, 6.0f + fixture::kFlameHalf, 0.1f) << "it hugs the side";
    EXPECT_FALSE(tracer->IsDead());
}

// The step counts bracket each moment. The first blast is due at frame 4 and is checked after 3
// and 5 frames; the second is due 7 frames later, at frame 11, and is checked after 11 and 13.
TEST_F(TracerFlameTest, ATrailRunnerBlastsTwiceStopsAndEnds) {
    Floor(-50.0f, 50.0f, 0.0f);
    PlagueTracer* runner = Tracer(qzVec3(0.0f, kRest, 0.0f), kRight, kDown, PlagueTracer::kTracerKindTrail);
    Step(3);
    EXPECT_EQ(Blasts(), 0);
    Step(2);
    EXPECT_EQ(Blasts(), 1) << "the first at 1/15 s";
    Step(6);
    EXPECT_EQ(Blasts(), 1);
    Step(2);
    EXPECT_EQ(Blasts(), 2) << "the second 7/60 s later";
    Step(24);
    // Blasts that have ended are no longer counted, so this is only an upper bound. The runner's
    // own m_trailCount gives the exact total.
    EXPECT_LE(Blasts(), 2) << "never a third";
    EXPECT_EQ(runner->m_trailCount, 2);
    EXPECT_FLOAT_EQ(runner->GetVelocity().x, 0.0f) << "stopped at 0.4 s";
    Step(30);  // 1.05 s
    EXPECT_EQ(Tracers(), 1);
    Step(6);
    EXPECT_EQ(Tracers(), 0) << "removed after 1.1 s";
}

TEST_F(TracerFlameTest, ARunnerStandingStillStopsBlastingButLivesOn) {
    Floor(-50.0f, 50.0f, 0.0f);
    PlagueTracer* runner = Tracer(qzVec3(0.0f, kRest, 0.0f), qzVec3(), qzVec3(0, 0, 1), PlagueTracer::kTracerKindTrail);
    // Half a second on the timer outlasts the 24 frames below, so the runner is stopped for
    // standing still before its first blast is due.
    runner->m_trailTimer = 0.5f;
    Step(24);  // 0.4 s, nearly all of it standing still
    EXPECT_EQ(runner->m_trailCount, PlagueTracer::kTrailStopped);
    Step(30);
    EXPECT_EQ(Blasts(), 0);
    // 54 frames are 0.9 s. The 14 below bring it to 68, about 1.13 s, just past the limit.
    EXPECT_EQ(Tracers(), 1) << "a still runner is not removed before 1.1 s";

    Step(14);
    // The runner must be gone before the crawler is added, since Tracers() counts both kinds.
    ASSERT_EQ(Tracers(), 0);
    Tracer(qzVec3(5.0f, 5.0f, 0.0f), qzVec3(), qzVec3(0, 0, 1));  // hanging in the air, held by nothing
    // 12 frames are 0.2 s, and the next 8 make 0.33 s, on either side of the 0.25 s limit.
    Step(12);
    EXPECT_EQ(Tracers(), 1);
    Step(8);
    EXPECT_EQ(Tracers(), 0) << "a still crawler ends after 0.25 s";
}

TEST_F(TracerFlameTest, TrailBlastsShareOneAttackAndHitATargetOnce) {
    Floor(-50.0f, 50.0f, 0.0f);
    PlagueTracer* runner = Tracer(qzVec3(0.0f, kRest, 0.0f), kRight, kDown, PlagueTracer::kTracerKindTrail);
    // After 13 frames the second blast has just come and the first is still in the stage, so both
    // can be compared.
    Step(13);
    const std::vector<Explosion*> blasts = ChildrenOf<Explosion>();
    ASSERT_EQ(blasts.size(), 2u);
    for (const Explosion* blast : blasts) {
        const HitInfo& attack = blast->m_combat.GetAttackHitInfoConst();
        EXPECT_EQ(attack.attackId, runner->GetAttackId());
        EXPECT_EQ(attack.desc.flags & 0x2000400u, 0x2000400u);
        EXPECT_FLOAT_EQ(attack.rehitTime, 1.0f / 3.0f);
        EXPECT_EQ(attack.playerIndex, 1);
        // Bit 0 is the one that lets an attack reach players; the boss's floor flame below has
        // exactly this bit set.
        EXPECT_EQ(blast->m_combat.GetAttackMask() & 0x1u, 0u) << "a player's bomb";
    }
    RecordingListener listener;
    CombatCore target(&listener);
    target.Init(nullptr, nullptr, 10.0f, 2, 0);
    HitInfo first = blasts[0]->m_combat.GetAttackHitInfo();
    HitInfo second = blasts[1]->m_combat.GetAttackHitInfo();
    // The order matters: the first hit starts the timeout of 1/3 s. The second carries the same
    // attack id and comes at once, so it is refused with 0.
    EXPECT_NE(target.ReceiveHit(0, first), 0u);
    EXPECT_EQ(target.ReceiveHit(0, second), 0u) << "the second blast meets the first one's damage timeout";
}

// The sign comes from the axis the flame moves along: left and down play at -1, right and up at 1.
// The scale stays at 1 in all four cases.
TEST_F(TracerFlameTest, TheCrawlPlaysBackwardsForANegativeDirection) {
    const struct {
        qzVec3 direction;
        float speed;
    } cases[] = {{kRight, 1.0f}, {qzVec3(-1, 0, 0), -1.0f}, {qzVec3(0, -1, 0), -1.0f}, {qzVec3(0, 1, 0), 1.0f}};
    for (const auto& c : cases) {
        PlagueTracer* tracer = Tracer(qzVec3(), c.direction, qzVec3(0, 0, 1));
        EXPECT_TRUE(tracer->m_pAnim->IsSequence(flame_crawl::kSequence));
        EXPECT_FLOAT_EQ(tracer->m_pAnim->GetSpeed(), c.speed) << c.direction.x << " " << c.direction.y;
        EXPECT_EQ(tracer->m_transform.m_scale.x, 1.0f) << "never mirrored";
    }
}

TEST_F(TracerFlameTest, AFloorFlameRunsRightOnAFlatFloorUntilEightSeconds) {
    // The floor reaches x = 200, while 8 s at 10 a second cover at most 80 units, so the flame
    // cannot run off the end before its time is up.
    Floor(-10.0f, 200.0f, 0.0f);
    auto* flame = Add(new PlagueFloorFlame(m_env.get(), qzVec3(0.0f, 1.0f, 0.0f), false));
    EXPECT_FLOAT_EQ(flame->m_pCharacter->m_gravity.y, PlagueFloorFlame::kFalling);
    Step(30);
    EXPECT_FLOAT_EQ(flame->m_pCharacter->m_gravity.y, 0.0f) << "attached once it landed";
    EXPECT_FLOAT_EQ(flame->m_pCharacter->GetVelocity().x, 10.0f);
    // Gravity is zero once it is attached, so this small downward speed is what keeps pressing it
    // to the floor.
    EXPECT_FLOAT_EQ(flame->m_pCharacter->GetVelocity().y, -1.0f);
    EXPECT_EQ(flame->m_combatCore.GetAttackMask(), 1u) << "it burns players";
    Step(60 * 7);
    // 450 frames are 7.5 s, so it must still be there, and the next line reads through its
    // pointer.
    ASSERT_EQ(ChildrenOf<PlagueFloorFlame>().size(), 1u);
    // About 0.3 s is taken off for the fall: 10 times 7.2 s is 72, give or take 3.
    EXPECT_NEAR(flame->GetPosition().x, 10.0f * (450.0f * kFrame - 0.3f), 3.0f);
    // Frame 481 is just past 8 s.
    Step(31);
    EXPECT_TRUE(ChildrenOf<PlagueFloorFlame>().empty()) << "ended after 8 s";

    auto* left = Add(new PlagueFloorFlame(m_env.get(), qzVec3(100.0f, 1.0f, 0.0f), true));
    Step(30);
    EXPECT_FLOAT_EQ(left->m_pCharacter->GetVelocity().x, -10.0f);
    EXPECT_FLOAT_EQ(left->m_pAnim->GetSpeed(), -1.0f);
}

}  // namespace tracer_flame_test
