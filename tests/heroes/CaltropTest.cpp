// The reaper's caltrop: its spawn check, wall rebounds, ground hops, kicks, breaks and lifetime.
#include "heroes/Caltrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bosses/ShieldOstrelBoss.h"
#include "combat/BlastFixture.h"
#include "save/SessionManager.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace caltrop_test {

// Fixture for the caltrop tests. It writes the animation banks, lays a floor, fixes the random
// seed and starts sound, so that a test only has to throw a caltrop and step the world with Run.
// The helpers build on one another: Throw puts a caltrop into the scene, RunToHop and LyingCaltrop
// step it to a known moment, and Alive looks it up again by pointer.
class CaltropTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffc0c0c0u)};
        const fixture::AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 4, 4, 0}};
        // Each tumble frame and the idle frame carry the same attack rectangle, so the caltrop has
        // an attack area in both states.
        bank.sequences = {{"tumble", {{0, 0.1f, {attack}}, {0, 0.1f, {attack}}, {0, 0.1f, {attack}}, {0, 0.1f, {attack}}}, {}},
                          {"idle", {{0, 0.1f, {attack}}}, {}}};
        m_folder->Write(Caltrop::kBank, fixture::WriteAnb(bank));
        fixture::AnbRecipe poofs;
        poofs.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        poofs.sequences = {{"omniPoof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/poofs.anb", fixture::WriteAnb(poofs));
        // The second vector holds half sizes: a centre at y -1 plus 0.5 puts the top at -0.5, and
        // 40 each way leaves room for long kicks.
        AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(40.0f, 0.5f, 1.0f));  // its top at y -0.5
        // The global generator is saved before it is seeded. The fixed seed makes the drawn hop
        // speeds repeat from run to run, and TearDown gives other tests their generator back.
        m_savedRandom = g_random;
        g_random.Seed(5);
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_group));
    }
    // Runs even after a failed ASSERT, so the name code that the hop test sets on the shared
    // session manager cannot leak into a later test.
    void TearDown() override {
        SessionManager::Get()->SetNameCode(Caltrop::kNameCodeTripleBounce, false);
        g_random = m_savedRandom;
        BlastFixture::TearDown();
        qzSoundManager::Get().Release();
    }
    // The entity tree takes the new caltrop, so tests end it with Kill and one more Run and do not
    // delete it. The default fallback x of -9 lies far from the usual throw points, which makes
    // its use easy to see.
    Caltrop* Throw(const qzVec3& at, const qzVec3& velocity, const qzVec3& fallback = qzVec3(-9.0f, 0.0f, 0.0f)) {
        auto* caltrop = new Caltrop(m_env.get(), at, fallback, velocity, 1);
        qzEntity::AddChild(m_env->GetRootEntity(), caltrop);
        return caltrop;
    }
    // Compares addresses first and calls IsDead only on a child still in the tree, so the pointer
    // passed in may belong to a caltrop that has already been removed.
    bool Alive(const Caltrop* caltrop) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach(
            [&](qzEntity* child) { found = found || (child == caltrop && !child->IsDead()); });
        return found;
    }
    // Runs until the caltrop's vertical speed turns upward off the ground (a hop) or it lies; answers the frames.
    int RunToHop(Caltrop* caltrop, int budget = 240) {
        // The speed before the frame must be zero or downward, so the rise of a fresh throw or
        // kick does not count as a hop. Lying is checked first. If neither happens, the result is
        // the whole budget.
        for (int i = 0; i < budget; ++i) {
            const float before = caltrop->m_pCharacter->GetVelocity().y;
            Run(1);
            if (caltrop->GetState() == Caltrop::kStateLying) return i;
            if (before <= 0.0f && caltrop->m_pCharacter->GetVelocity().y > 1.0f) return i;
        }
        return budget;
    }
    // The kind in the attack-kind word; the other word holds what the reaper's slash projectile carries.
    static HitInfo Hit(int32_t kind, float damage, float dx) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.direction = qzVec3(dx, 0.0f, 0.0f);
        return hit;
    }
    // Drops a caltrop from rest and waits at most 300 frames, hops included. It does not check the
    // outcome itself, so a caller that depends on the lying state should assert it.
    Caltrop* LyingCaltrop() {
        Caltrop* caltrop = Throw(qzVec3(0.0f, 0.5f, 0.0f), qzVec3());
        for (int i = 0; i < 300 && caltrop->GetState() != Caltrop::kStateLying; ++i) Run(1);
        return caltrop;
    }

    qzRandom m_savedRandom;
    qzSoundGroup m_group;
};

TEST_F(CaltropTest, ASpawnPointInsideASolidFallsBackToTheThrowersX) {
    // The block covers x 5 to 7 and y 3 to 5, so the point at 4.2 keeps 0.8 from its left face.
    AddFloor(qzVec3(6.0f, 4.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    const struct { qzVec3 at; float x; } cases[] = {
        {qzVec3(6.0f, 4.0f, 0.0f), -9.0f},   // inside
        {qzVec3(5.3f, 4.0f, 0.0f), -9.0f},   // within 0.4 of its side
        {qzVec3(4.2f, 4.0f, 0.0f), 4.2f},    // clear
    };
    for (const auto& c : cases) {
        Caltrop* caltrop = Throw(c.at, qzVec3());
        EXPECT_NEAR(caltrop->GetPosition().x, c.x, 1e-4f) << "at x " << c.at.x;
        // Only x comes from the fallback: y stays at 4 although the fallback's y is 0. Both are
        // read before any Run, so falling has not changed them yet.
        EXPECT_NEAR(caltrop->GetPosition().y, c.at.y, 1e-4f) << "at x " << c.at.x;
        caltrop->Kill();
        Run(1);
    }
}

TEST_F(CaltropTest, AWallRebouncesItAtThreeQuartersWithItsTumbleReversed) {
    AddFloor(qzVec3(5.0f, 5.0f, 0.0f), qzVec3(0.5f, 5.0f, 1.0f));  // its left face at x 4.5
    qzSoundRecorder sounds;
    Caltrop* caltrop = Throw(qzVec3(3.5f, 1.5f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f));
    Run(1);
    // Taken after one update but before the wall is reached, as the reference for the reversal.
    const float rate = caltrop->m_pAnim->m_speed;
    float vx = caltrop->m_pCharacter->GetVelocity().x;
    for (int i = 0; i < 60 && vx > 0.0f; ++i) {
        Run(1);
        vx = caltrop->m_pCharacter->GetVelocity().x;
    }
    // 10 times -0.75 gives -7.5.
    EXPECT_NEAR(vx, -7.5f, 1e-3f);
    EXPECT_FLOAT_EQ(caltrop->m_pAnim->m_speed, -rate);
    EXPECT_EQ(sounds.Count(Caltrop::kSoundBounce), 1);
    EXPECT_EQ(caltrop->m_core.GetAttackHitInfo().desc.direction.x, 1.0f) << "the attack turns at the next tumble only";
}

TEST_F(CaltropTest, HopsOnTheGroundThenLiesStill) {
    // Without the code one hop is due at an upward speed of 12; with it three are due, each
    // between 24 and 60.
    const struct { bool tripleBounce; int hops; float vyMin, vyMax, vxMax; } cases[] = {
        {false, 1, 12.0f, 12.0f, 7.5f},
        {true, 3, 24.0f, 60.0f, 22.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "triple bounce " << c.tripleBounce);
        SessionManager::Get()->SetNameCode(Caltrop::kNameCodeTripleBounce, c.tripleBounce);
        qzSoundRecorder sounds;
        Caltrop* caltrop = Throw(qzVec3(0.0f, 3.0f, 0.0f), qzVec3(3.0f, 5.0f, 0.0f));
        for (int hop = 0; hop < c.hops; ++hop) {
            RunToHop(caltrop);
            ASSERT_EQ(caltrop->GetState(), Caltrop::kStateTumbling) << "hop " << hop;
            const qzVec3 v = caltrop->m_pCharacter->GetVelocity();
            // The speed is read after the whole frame, so the lower bound allows 1 less: 11 to 12
            // passes for the plain hop. The upper bound has no slack.
            EXPECT_GE(v.y, c.vyMin - 1.0f) << "hop " << hop;
            EXPECT_LE(v.y, c.vyMax) << "hop " << hop;
            EXPECT_LE(std::fabs(v.x), c.vxMax) << "hop " << hop;
            EXPECT_FLOAT_EQ(std::fabs(caltrop->m_pAnim->m_speed), 2.5f);
            if (!c.tripleBounce) {
                // One of -7.5, -6.0, ..., 6.0.
                const float step = (v.x + 7.5f) / 1.5f;
                // A speed of -6 gives step 1 and 6 gives step 9. A speed of 7.5 would also give a
                // whole step, 10, and pass the magnitude check, hence the separate upper limit
                // below.
                EXPECT_NEAR(step, std::round(step), 1e-4f);
                EXPECT_LE(v.x, 6.0f);
            }
        }
        EXPECT_EQ(sounds.Count(Caltrop::kSoundBounce), c.hops);
        RunToHop(caltrop);
        EXPECT_EQ(caltrop->GetState(), Caltrop::kStateLying);
        Run(2);
        EXPECT_EQ(caltrop->m_pCharacter->GetVelocity().x, 0.0f);
        EXPECT_TRUE(caltrop->m_pAnim->IsSequence("idle"));
        // Masking and comparing with the full mask demands all lying bits, while other flags may
        // be set too.
        EXPECT_EQ(caltrop->m_core.GetAttackHitInfo().desc.flags & Caltrop::kLyingHitFlags, Caltrop::kLyingHitFlags);
        caltrop->Kill();
        Run(1);
    }
}

TEST_F(CaltropTest, AKickSendsALyingCaltropUpAlongTheKick) {
    for (float dx : {1.0f, -1.0f}) {
        SCOPED_TRACE(::testing::Message() << "kick x " << dx);
        Caltrop* caltrop = LyingCaltrop();
        ASSERT_EQ(caltrop->GetState(), Caltrop::kStateLying);
        qzSoundRecorder sounds;
        HitInfo kick = Hit(Caltrop::kKindKick, 1.0f, dx);
        caltrop->m_core.ReceiveHit(0, kick);
        // Read straight after the hit with no Run between, so the exact checks see the launch
        // speed itself: an even number from 12 to 22.
        const qzVec3 v = caltrop->m_pCharacter->GetVelocity();
        EXPECT_FLOAT_EQ(v.x, 12.0f * dx);
        EXPECT_GE(v.y, 12.0f);
        EXPECT_LE(v.y, 22.0f);
        EXPECT_EQ(std::fmod(v.y, 2.0f), 0.0f);
        EXPECT_EQ(sounds.Count(Caltrop::kSoundKick), 1);
        EXPECT_TRUE(Alive(caltrop));
        Run(1);
        EXPECT_EQ(caltrop->GetState(), Caltrop::kStateTumbling);
        // Its one hop keeps the kick's direction.
        for (int i = 0; i < 6; ++i) {
            RunToHop(caltrop);
            if (caltrop->GetState() == Caltrop::kStateLying) break;
            const float hopX = caltrop->m_pCharacter->GetVelocity().x;
            // A hop may come out with no sideways speed, which has no direction to compare.
            if (hopX != 0.0f) { EXPECT_EQ(hopX > 0.0f, dx > 0.0f); }
        }
        caltrop->Kill();
        Run(1);
    }
}

TEST_F(CaltropTest, StrikesOfType1BreakItOnlyAboveOneDamage) {
    // The pairs separate the two conditions: kind 1 needs more than 1 damage, while kinds 2 and 0
    // leave it whole even at 5 and 3.
    const struct { int32_t kind; float damage; bool breaks; } cases[] = {
        {1, 1.0f, false}, {1, 2.0f, true}, {2, 5.0f, false}, {0, 3.0f, false},
    };
    for (const auto& c : cases) {
        Caltrop* caltrop = LyingCaltrop();
        HitInfo hit = Hit(c.kind, c.damage, 1.0f);
        caltrop->m_core.ReceiveHit(0, hit);
        Run(1);
        EXPECT_EQ(!Alive(caltrop), c.breaks) << "attack kind " << c.kind << " damage " << c.damage;
        if (Alive(caltrop)) {
            caltrop->Kill();
            Run(1);
        }
    }
}

TEST_F(CaltropTest, ItsLandedAttackBreaksOrRebounds) {
    // The boss and the other target stand 20 units to either side, so the landed hits come from
    // the direct OnAttackLanded calls and not from contact.
    auto* boss = new ShieldOstrelBoss(m_env.get(), nullptr, qzVec3(20.0f, 0.0f, 0.0f));
    boss->m_objectType = OBJECTTYPE_SHIELD_OSTREL_BOSS;
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    RecordingListener guardListener;
    // The guard sits on the boss, so a block by this core can be traced to the boss and its state,
    // unlike one by the other target's core.
    CombatCore guard(&guardListener);
    boss->AddComponent(&guard, false);
    Target other(m_env.get(), qzVec3(-20.0f, 0.0f, 0.0f));

    const struct { const char* name; uint32_t flags; CombatCore* victim; int32_t bossState; bool breaks; bool rebounds; } cases[] = {
        {"damaged", kHitDamage, &other.core, 0, true, false},
        {"guard in 27", kHitBlocked, &guard, 27, true, true},
        {"guard in 29", kHitBlocked, &guard, 29, true, true},
        {"guard in 26", kHitBlocked, &guard, 26, false, true},
        {"other block", kHitBlocked, &other.core, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boss->m_stateMachine.m_state = c.bossState;  // held there: no request is pending
        boss->m_stateMachine.m_requestPending = 0;
        Caltrop* caltrop = Throw(qzVec3(0.0f, 6.0f, 0.0f), qzVec3(5.0f, 0.0f, 0.0f));
        Run(1);
        const float vx = caltrop->m_pCharacter->GetVelocity().x, rate = caltrop->m_pAnim->m_speed;
        caltrop->OnAttackLanded(c.victim, c.flags);
        // Checked before the next Run, while a broken caltrop can still be read. In states 27 and
        // 29 it both breaks and rebounds, so its speed is examined after its death.
        EXPECT_EQ(caltrop->IsDead(), c.breaks);
        if (c.rebounds) {
            // The rebound is faster than the approach: a speed of 5 would come back as -6.
            EXPECT_NEAR(caltrop->m_pCharacter->GetVelocity().x, vx * -1.2f, 1e-4f);
            EXPECT_FLOAT_EQ(caltrop->m_pAnim->m_speed, -rate);
            EXPECT_EQ(caltrop->m_keepDirection, 1);
        }
        Run(1);
        if (Alive(caltrop)) {
            caltrop->Kill();
            Run(1);
        }
    }
    // The guard is a local object and the boss stays in the tree after this function, so the boss
    // has to let go of it here.
    boss->RemoveComponent(&guard);
}

TEST_F(CaltropTest, BlinksFromSevenSecondsAndIsGoneAtEight) {
    Caltrop* caltrop = LyingCaltrop();
    int hiddenFrames = 0, frames = 0;
    while (Alive(caltrop) && frames < 600) {
        // Sampled before the update because the caltrop may be gone afterwards, when its own clock
        // can no longer be read.
        const float age = caltrop->m_localTime;
        Run(1);
        ++frames;
        if (!Alive(caltrop)) {
            // Gone in the first update that starts at 8 s or later.
            EXPECT_GE(age, Caltrop::kLifetime - 1e-3f);
            // Allows one step past the lifetime, since age moves in whole steps and need not hit
            // the limit exactly.
            EXPECT_LT(age, Caltrop::kLifetime + kStep);
            break;
        }
        const bool hidden = caltrop->m_pAnim->m_visible == 0;
        if (caltrop->m_localTime < Caltrop::kBlinkAge) { EXPECT_FALSE(hidden) << "age " << caltrop->m_localTime; }
        hiddenFrames += hidden ? 1 : 0;
    }
    EXPECT_FALSE(Alive(caltrop));
    EXPECT_GT(hiddenFrames, 20);  // about half of the last second's frames
    EXPECT_LT(hiddenFrames, 40);
}

}  // namespace caltrop_test
