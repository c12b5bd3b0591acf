// The component powder's explosion: chains merging while the older one's "chain" window is open, growing to
// their burst, and the burst's shards and ring striking under the chain's attack id.
#include "heroes/ExplosionChain.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "player/PlayerFixture.h"
#include "qzAnimComponent.h"

namespace explosion_chain_test {

using player_test::kFrame;

class ExplosionChainTest : public player_test::PlayerTest {
protected:
    // The root owns the chain and no test here updates the root, so a chain advances only when a
    // test calls its Update, and a merged one can still be asked whether it is dead.
    ExplosionChain* Chain(float x) {
        auto* chain = new ExplosionChain(m_env, qzVec3(x, 0.0f, 0.0f), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), chain);
        return chain;
    }
    // Into the window: frame 1 of its stage.
    static void OpenWindow(ExplosionChain* chain) {
        // Four updates at most, so a bank without the property fails at the assertion instead of
        // hanging. That assertion leaves just this helper; the calling test runs on.
        for (int i = 0; i < 4 && !chain->m_pAnim->HasProperty("chain"); ++i) chain->Update(kFrame);
        ASSERT_TRUE(chain->m_pAnim->HasProperty("chain"));
    }
    template <typename T>
    std::vector<T*> UnderRoot(uint32_t objectType) {
        std::vector<T*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            // The cast is unchecked: T and objectType must name the same class.
            if (e->m_objectType == objectType && !e->IsDead()) found.push_back(static_cast<T*>(e));
        });
        return found;
    }
};

TEST_F(ExplosionChainTest, ANewChainInTheWindowsReachMergesIntoTheOlderOne) {
    struct Case {
        float distance;
        bool olderAtStage2;
        bool merges;
    };
    // Stage 1 reaches 1.5 but not 2.0; stage 2 reaches 2.0 but not 2.9. The two rows at 2.0 show
    // that the reach grows with the stage.
    const Case cases[] = {{1.5f, false, true}, {2.0f, false, false}, {2.0f, true, true}, {2.9f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The row's index times 100 puts the older chains at 0, 100, 200 and 300, so that chains
        // left from earlier rows are out of reach.
        ExplosionChain* older = Chain(100.0f * float(&c - cases));
        if (c.olderAtStage2) older->Grow();
        OpenWindow(older);
        const uint8_t stage = older->m_stage;
        ExplosionChain* newer = Chain(older->GetPosition().x + c.distance);
        newer->Update(kFrame);  // its own window is not open yet: it does not try
        EXPECT_FALSE(newer->IsDead());
        OpenWindow(newer);
        newer->Update(kFrame);  // the first update that starts inside its window
        EXPECT_EQ(newer->IsDead(), c.merges);
        EXPECT_EQ(older->m_stage, c.merges ? stage + 1 : stage);
        if (c.merges) {
            EXPECT_TRUE(older->m_pAnim->IsSequence(c.olderAtStage2 ? "componentShrink" : "component2"));
        }
    }
}

TEST_F(ExplosionChainTest, AClosedWindowTakesNoMerge) {
    ExplosionChain* older = Chain(0.0f);
    ASSERT_FALSE(older->m_pAnim->HasProperty("chain"));
    // At 0.5 the point is well inside the stage 1 reach, so the closed window alone can refuse it.
    EXPECT_FALSE(ExplosionChain::IsInLinkRange(older, qzVec3(0.5f, 0.0f, 0.0f)));
    OpenWindow(older);
    EXPECT_TRUE(ExplosionChain::IsInLinkRange(older, qzVec3(0.5f, 0.0f, 0.0f)));
    while (older->m_pAnim->HasProperty("chain")) older->Update(kFrame);
    // The link state lags the window by one update: still 1 when the property has just gone, 2
    // after the next.
    EXPECT_EQ(older->m_linkState, 1);
    older->Update(kFrame);  // the first update after the window
    EXPECT_EQ(older->m_linkState, 2);
    EXPECT_FALSE(ExplosionChain::IsInLinkRange(older, qzVec3(0.5f, 0.0f, 0.0f)));
}

TEST_F(ExplosionChainTest, OnlyTheFirstFiveChainsUnderTheRootAreTried) {
    // These fill the five places that are tried, at -50 to -90, too far off to merge. The sixth is
    // open and 0.5 away, so a sixth try would take the merge.
    for (int i = 0; i < 5; ++i) Chain(-50.0f - 10.0f * float(i));
    ExplosionChain* sixth = Chain(0.0f);
    OpenWindow(sixth);
    ExplosionChain* newer = Chain(0.5f);
    OpenWindow(newer);
    newer->Update(kFrame);
    EXPECT_FALSE(newer->IsDead());
    EXPECT_EQ(sixth->m_stage, 1);
}

TEST_F(ExplosionChainTest, TheBurstsShardsAndRingStrikeUnderTheChainsAttackId) {
    ExplosionChain* chain = Chain(0.0f);
    // Set before both growths, because each one arms the attack anew with a fresh id and must
    // carry the direction over.
    chain->SetKnockbackDirection(-1.0f);
    const uint32_t firstAttack = chain->GetAttackId();
    chain->Grow();
    EXPECT_NE(chain->GetAttackId(), firstAttack) << "every stage strikes afresh";
    chain->Grow();
    EXPECT_FLOAT_EQ(chain->m_core.GetAttackHitInfo().desc.direction.x, -1.0f) << "the direction outlives a stage";
    for (int i = 0; i < 60 && UnderRoot<Projectile>(Projectile::kObjectType).empty(); ++i) chain->Update(kFrame);
    EXPECT_TRUE(chain->m_pAnim->IsSequence("component3core"));
    // Read after the burst has begun: an id taken before the last growth would match no shard.
    const uint32_t attack = chain->GetAttackId();
    const std::vector<Projectile*> shards = UnderRoot<Projectile>(Projectile::kObjectType);
    ASSERT_EQ(shards.size(), 4u);
    // Right, left, up, down, in the order the shards come under the root.
    const qzVec3 directions[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (size_t i = 0; i < shards.size(); ++i) {
        EXPECT_EQ(shards[i]->m_combat.GetAttackHitInfo().attackId, attack) << "shard " << i;
        const qzVec3 v = shards[i]->m_pPhysics->GetLinearVelocity();
        EXPECT_FLOAT_EQ(v.x, directions[i].x * ExplosionChain::kShardSpeed) << "shard " << i;
        EXPECT_FLOAT_EQ(v.y, directions[i].y * ExplosionChain::kShardSpeed) << "shard " << i;
    }
    const std::vector<Explosion*> ring = UnderRoot<Explosion>(Explosion::kObjectType);
    ASSERT_EQ(ring.size(), 9u);
    for (Explosion* e : ring) EXPECT_EQ(e->m_combat.GetAttackHitInfo().attackId, attack);
    // A target the core struck keeps the id in its timeouts and takes no shard within the re-hit time.
    CombatCore target(chain);
    target.AddDamageTimeout({1.0f, attack});
    EXPECT_TRUE(target.HasDamageTimeout(shards[0]->m_combat.GetAttackHitInfo().attackId));
    // Hidden for a quarter second after the core's last frame, then gone.
    while (chain->m_pAnim->IsPlaying()) chain->Update(kFrame);
    int hiddenFrames = 0;
    // Counting starts once the last frame has played: 0.25 s is 15 frames at 60 a second, and the
    // tolerance admits 15 to 17.
    while (!chain->IsDead() && hiddenFrames < 60) {
        chain->Update(kFrame);
        ++hiddenFrames;
    }
    EXPECT_FALSE(chain->m_pAnim->m_visible);
    EXPECT_NEAR(hiddenFrames, 16, 1) << "0.25 s";
}

}  // namespace explosion_chain_test
