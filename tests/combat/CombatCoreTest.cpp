/*
 * Tests CombatCore alone, without a manager: a hit is handed to ReceiveHit, and the recording
 * listener and the core's fields show what came of it. The core first asks the listener for a
 * response, whose flags then decide between damage, block and repel and whether the attack is
 * remembered. Remembered attacks are refused until AgeDamageTimeouts has used up their rehit time.
 * Stun and hit stop share m_stunTime, which Update counts down.
 */
#include "combat/CombatCore.h"

#include <gtest/gtest.h>

#include "combat/CombatFixture.h"
#include "qzAnimComponent.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Reusing one returned hit repeats the same attack, while a second call gives an attack the core
// has no timeout for.
HitInfo MakeHit(float damage, uint32_t flags = 0, float rehitTime = 0.5f) {
    HitInfo hit;
    hit.desc.damage = damage;
    hit.desc.flags = flags;
    hit.desc.stunTime = 0.25f;
    hit.rehitTime = rehitTime;
    return hit;
}

// The listener is declared before the core, which keeps a pointer to it: it is built first and
// destroyed last.
struct Core {
    explicit Core(float health) : core(&listener) { core.Init(nullptr, nullptr, health, 1, 2); }
    RecordingListener listener;
    CombatCore core;
};
}  // namespace

TEST(CombatCoreTest, DamageTakesHealthAndKillsAtOrAboveIt) {
    struct Row {
        float health, damage;
        uint32_t flags;
        float healthAfter, dealt;
        const char* call;
        bool lethal;
    };
    // The damage dealt is the health really lost: 5 on a health of 3 deals 3. With
    // kAttackToOneHealth the health ends at 1 whatever the damage, so 5 loses 4, and 0.5 is raised
    // to 1 and counts as -0.5.
    const Row rows[] = {
        {3.0f, 3.0f, 0, 0.0f, 3.0f, "killed", true},
        {3.0f, 5.0f, 0, 0.0f, 3.0f, "killed", true},
        {3.0f, 2.5f, 0, 0.5f, 2.5f, "damaged", false},
        {3.0f, -1.0f, 0, 4.0f, -1.0f, "damaged", false},  // heals past the maximum
        {5.0f, 1.0f, kAttackToOneHealth, 1.0f, 4.0f, "damaged", false},
        {5.0f, 100.0f, kAttackToOneHealth, 1.0f, 4.0f, "damaged", false},
        {0.5f, 1.0f, kAttackToOneHealth, 1.0f, -0.5f, "damaged", false},
    };
    for (const Row& row : rows) {
        Core c(row.health);
        HitInfo hit = MakeHit(row.damage, row.flags);
        const uint32_t flags = c.core.ReceiveHit(0, hit);
        EXPECT_FLOAT_EQ(c.core.m_health, row.healthAfter) << row.health << " hit by " << row.damage;
        EXPECT_FLOAT_EQ(c.listener.damageDealt, row.dealt) << row.health << " hit by " << row.damage;
        EXPECT_EQ(c.listener.Count(row.call), 1) << row.health << " hit by " << row.damage;
        EXPECT_EQ((flags & kHitLethal) != 0, row.lethal) << row.health << " hit by " << row.damage;
        // The stun is taken from the hit in all rows, whether it kills, hurts or heals.
        EXPECT_FLOAT_EQ(c.core.m_stunTime, 0.25f);
    }
}

TEST(CombatCoreTest, MinimumDamageRaisesOnlyFractionsBeforeTheListenerSees) {
    // Only damage above 0 and below 1 is raised to 1; zero stays zero, so a harmless hit does not
    // start to hurt.
    const float rows[][2] = {{0.25f, 1.0f}, {0.0f, 0.0f}, {1.5f, 1.5f}, {0.999f, 1.0f}};
    for (const auto& row : rows) {
        Core c(10.0f);
        c.core.m_bMinimumDamage = true;
        HitInfo hit = MakeHit(row[0]);
        c.core.ReceiveHit(0, hit);
        EXPECT_FLOAT_EQ(c.listener.adjustedDamage, row[1]) << "damage " << row[0];
        // The core adjusts a copy, so the attacker's record can strike the next victim with its
        // own damage.
        EXPECT_FLOAT_EQ(hit.desc.damage, row[0]) << "the attacker's record changed";
    }
}

TEST(CombatCoreTest, SameAttackInsideItsRehitTimeIsIgnored) {
    Core c(10.0f);
    HitInfo hit = MakeHit(1.0f, 0, 0.5f);
    EXPECT_EQ(c.core.ReceiveHit(0, hit), kHitDamage);
    c.listener.calls.clear();
    // 0.1 s of the 0.5 s is left, so the repeat is refused.
    c.core.AgeDamageTimeouts(0.4f);
    EXPECT_EQ(c.core.ReceiveHit(2, hit), 0u);
    EXPECT_TRUE(c.listener.calls.empty()) << "no listener call for a repeated attack";
    // The box index is stored even for a refused hit.
    EXPECT_EQ(c.core.m_hitByBoxIndex, 2);
    c.core.AgeDamageTimeouts(0.1f);
    EXPECT_EQ(c.core.m_damageTimeoutCount, 0);
    EXPECT_EQ(c.core.ReceiveHit(0, hit), kHitDamage) << "strikes again once the timeout ran out";

    HitInfo other = MakeHit(1.0f);
    c.listener.response = kHitNoTimeout;
    // This answer leaves no timeout, so the same attack gets through again three lines below.
    c.core.ReceiveHit(0, other);
    EXPECT_FALSE(c.core.HasDamageTimeout(other.attackId)) << "no timeout for a no-timeout answer";
    c.listener.response = kHitNoTimeout | kHitDamage;
    c.core.ReceiveHit(0, other);
    EXPECT_TRUE(c.core.HasDamageTimeout(other.attackId)) << "damage records the timeout anyway";
}

TEST(CombatCoreTest, TimeoutsHoldTwentyThreeAndReplaceTheShortest) {
    Core c(1000.0f);
    // Entry 5 gets 0.5 s and the others 1 + i seconds, so the shortest lies in the middle of the
    // array and not at an end.
    for (uint32_t i = 0; i < 23; ++i) c.core.AddDamageTimeout({1.0f + float(i == 5 ? -0.5f : i), 100 + i});
    EXPECT_EQ(c.core.m_damageTimeoutCount, 23);
    c.core.AddDamageTimeout({9.0f, 999});
    EXPECT_EQ(c.core.m_damageTimeoutCount, 23);
    EXPECT_EQ(c.core.m_rDamageTimeouts[5].attackId, 999u) << "the least time left was replaced";
    EXPECT_FALSE(c.core.HasDamageTimeout(105));

    // Aging swaps the last live entry into a removed one and looks at the same index again.
    c.core.AgeDamageTimeouts(2.5f);
    // 2.5 s remove ids 100 (1 s) and 101 (2 s), and 23 - 2 = 21. Id 122 moves from the last slot
    // into slot 0 on the way and must still be found.
    EXPECT_EQ(c.core.m_damageTimeoutCount, 21);
    for (uint32_t id : {100u, 101u}) EXPECT_FALSE(c.core.HasDamageTimeout(id));
    EXPECT_TRUE(c.core.HasDamageTimeout(999));
    EXPECT_TRUE(c.core.HasDamageTimeout(122));
}

TEST(CombatCoreTest, StunEndsOnceWhenTheTimerReachesZero) {
    Core c(1.0f);
    c.core.SetStunTime(0.5f);
    EXPECT_EQ(c.listener.Count("stun start"), 1);
    c.core.Update(0.25f);
    c.core.Update(0.25f);
    // The timer already reached zero in the second step (0.5 - 0.25 - 0.25, exact in binary); this
    // one must not report the end again.
    c.core.Update(0.25f);
    EXPECT_EQ(c.listener.Count("stun end"), 1);
    EXPECT_FALSE(c.core.IsStunned());
    c.core.SetStunTime(0.0f);
    EXPECT_EQ(c.listener.Count("stun start"), 1) << "no start for a zero stun";
}

TEST(CombatCoreTest, HealthRatioOfZeroMaximumIsZero) {
    Core c(0.0f);
    // A maximum of zero must not be divided by.
    EXPECT_EQ(c.core.GetHealthRatio(), 0.0f);
    c.core.m_maxHealth = 4.0f;
    c.core.m_health = 1.0f;
    EXPECT_FLOAT_EQ(c.core.GetHealthRatio(), 0.25f);
}

// Sprite sets need the render device.
class CombatCoreAnimTest : public qzRenderTestEnv {
protected:
    // The device comes before any test loads the bank; the base SetUp comes first because it
    // provides the folder.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_folder->Write("fighter.anb", fixture::WriteAnb(CombatBankRecipe()));
    }
};

TEST_F(CombatCoreAnimTest, WeakHitStopNeverOverridesAStrongerOneInTheSameFrame) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("fighter.anb");
    anim.Play("box");
    anim.Update(0.03f);
    Core c(1.0f);

    EXPECT_TRUE(c.core.StartHitStop(2, &anim, 0.05f));
    // 0.03 s into the frame, a stop of 0.05 s sets the time back to 0.03 - 0.05 = -0.02.
    EXPECT_NEAR(anim.GetFrameTime(), -0.02f, 1e-6f) << "kind 2 holds the frame longer";
    EXPECT_FALSE(c.core.StartHitStop(1, &anim, 0.5f));
    EXPECT_FLOAT_EQ(c.core.m_stunTime, 0.05f) << "the refused stop changed the stun";
    EXPECT_EQ(c.core.m_hitStopKind, 2);

    // Ends the frame for the hit-stop rule without letting time pass; until then the stronger kind
    // stays in force.
    c.core.Update(0.0f);
    EXPECT_TRUE(c.core.StartHitStop(1, &anim, 0.04f)) << "accepted in the next frame";
    // The frame lasts 0.1 s, so 0.04 s before its end is 0.06.
    EXPECT_NEAR(anim.GetFrameTime(), 0.06f, 1e-6f) << "other kinds end the frame that many seconds from now";
    EXPECT_TRUE(c.core.StartHitStop(1, &anim, 0.04f)) << "a kind-1 stop may follow a kind-1 stop";
    // A hit stop sets the stun time without telling the listener, unlike SetStunTime.
    EXPECT_EQ(c.listener.Count("stun start"), 0);
}

TEST(CombatCoreTest, RepelledDamageHurtsAndCallsOnRepelled) {
    Core c(3.0f);
    c.listener.response = kHitRepelled | kHitDamage;
    HitInfo hit = MakeHit(1.0f);
    EXPECT_EQ(c.core.ReceiveHit(0, hit), kHitRepelled | kHitDamage);
    EXPECT_FLOAT_EQ(c.core.m_health, 2.0f);
    EXPECT_EQ(c.listener.calls, (std::vector<std::string>{"response", "damaged", "repelled"}));

    c.listener.calls.clear();
    c.listener.response = kHitBlocked;
    HitInfo blocked = MakeHit(1.0f);
    blocked.desc.stunTime = 0.1f;
    c.core.ReceiveHit(0, blocked);
    EXPECT_EQ(c.listener.calls, (std::vector<std::string>{"response", "blocked"}));
    // A blocked hit takes no health but still stuns for the hit's own time.
    EXPECT_FLOAT_EQ(c.core.m_stunTime, 0.1f);
    EXPECT_FLOAT_EQ(c.core.m_health, 2.0f);
}

TEST(CombatCoreTest, LandedAttackMarksAndStunsTheAttackerUnlessRepelled) {
    Core attacker(1.0f);
    Core victim(1.0f);
    HitInfo attack = MakeHit(1.0f);
    attack.desc.stunTime = 0.1333f;
    // The listener hears of a repelled attack, but the attacker is neither marked as having landed
    // nor stunned, even though the victim was hurt.
    attacker.core.OnAttackLanded(&victim.core, kHitRepelled | kHitDamage, attack, 3);
    EXPECT_EQ(attacker.listener.Count("landed"), 1);
    EXPECT_EQ(attacker.core.m_bAttackLanded, 0);
    EXPECT_EQ(attacker.core.m_stunTime, 0.0f);
    attacker.core.OnAttackLanded(&victim.core, kHitDamage, attack, 3);
    EXPECT_EQ(attacker.core.m_bAttackLanded, 1);
    EXPECT_EQ(attacker.core.m_landedBoxIndex, 3);
    EXPECT_FLOAT_EQ(attacker.core.m_stunTime, 0.1333f);
    // The attacker's stun on landing is also set silently.
    EXPECT_EQ(attacker.listener.Count("stun start"), 0);
}

// The suite name ends in DeathTest so that googletest runs it before the other suites; "listener"
// is matched against what the dying process prints.
TEST(CombatCoreDeathTest, NullListenerIsRefused) {
    EXPECT_DEATH(CombatCore core(nullptr), "listener");
}
