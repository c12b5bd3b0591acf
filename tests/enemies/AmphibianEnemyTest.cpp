/*
 * Checks a frog-like enemy that can sleep, be knocked awake, hop away and flash while croaking.
 * The fixture writes the enemy's anim bank, loads a one-enemy level with a floor, and returns the
 * spawned enemy. Tests then advance frames or call its decision code directly, choosing a random
 * seed that leads to the wanted branch.
 */
#include "enemies/AmphibianEnemy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace amphibian_enemy_test {

class AmphibianEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        // The bank has to be on disk before Place loads a level that spawns the enemy.
        m_folder->Write(fixture::kDemoAmphibianBank, fixture::WriteAnb(fixture::DemoAmphibianBank()));
    }
    AmphibianEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_AMPHIBIAN_ENEMY, 0, 2.0f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, {enemy_fixture::Solid(-40, -2, 40, 0)});
        // One frame runs before the lookup, so the enemy is returned already placed and updated
        // once.
        Frames(1);
        return Objects<AmphibianEnemy>(OBJECTTYPE_AMPHIBIAN_ENEMY).at(0);
    }
    // A seed whose second draw, modulo 30, is d: Decide draws the next wait first.
    static uint32_t SeedForDecision(uint32_t d) {
        // The search has no upper bound, so d must be between 0 and 29; a remainder of 30 or more
        // never occurs and the loop would not end.
        for (uint32_t seed = 1;; ++seed) {
            qzRandom probe(seed);
            // This draw stands for the wait that Decide takes first; without it the seed would
            // steer the wrong draw.
            probe.Next();
            if (probe.Next() % 30u == d) return seed;
        }
    }
};

TEST_F(AmphibianEnemyTest, ASleepingFrogWakesOnlyWithAHitThroughItsKnockback) {
    AmphibianEnemy* frog = Place({{"SLEEP", "TRUE"}});
    // Two seconds without a hit show that the sleep does not simply time out in that span.
    Frames(120);
    EXPECT_EQ(frog->GetState(), AmphibianEnemy::kStateAsleepFrog);
    EXPECT_TRUE(frog->m_pAnim->IsSequence("idleSleep"));
    HitInfo hit;
    hit.desc.damage = 1.0f;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    frog->OnDamaged(hit);
    Frames(1);
    EXPECT_EQ(frog->GetState(), AmphibianEnemy::kStateKnockedBack);
    int frames = 0;
    // The cap of 180 frames makes a frog that never lands fail the check below instead of hanging
    // the test.
    while (frog->GetState() == AmphibianEnemy::kStateKnockedBack && frames < 180) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frog->GetState(), Enemy::kStateNormal) << "landed after " << frames << " frames";
}

TEST_F(AmphibianEnemyTest, WithNoPlayerItHopsAwayWithFourteenChancesInThirty) {
    // The rows sit on both sides of the split: 0 to 13 are the fourteen values that hop, and 14 to
    // 29 the sixteen that croak.
    const struct {
        uint32_t d;
        int32_t state;
    } rows[] = {{0, AmphibianEnemy::kStateHopAway}, {13, AmphibianEnemy::kStateHopAway},
                {14, AmphibianEnemy::kStateCroak}, {29, AmphibianEnemy::kStateCroak}};
    AmphibianEnemy* frog = Place({});
    for (const auto& row : rows) {
        g_random.Seed(SeedForDecision(row.d));
        // Clears the request left by the row before, so the check proves that this call to Decide
        // made one.
        frog->m_stateMachine.m_requestPending = 0;
        frog->Decide();
        EXPECT_TRUE(frog->m_stateMachine.m_requestPending);
        EXPECT_EQ(frog->m_stateMachine.m_requestedState, row.state) << "d " << row.d;
    }
}

TEST_F(AmphibianEnemyTest, WhileCroakingItIsLitTheFirstThreeFramesOfEverySevenWithItsSilhouetteOff) {
    AmphibianEnemy* frog = Place({});
    frog->RequestState(AmphibianEnemy::kStateCroak);
    Frames(1);
    ASSERT_EQ(frog->GetState(), AmphibianEnemy::kStateCroak);
    // One character per frame, 'L' lit and '.' plain, for the croak's frames 1 to 14 (frame 0 was its entry):
    // lit while the frame number modulo 7 is below 3.
    const std::string expected = "LL....LLL....L";
    std::string seen;
    // Index 0 is croak frame 1, so frames 1 and 2 are lit, 3 to 6 plain, 7 to 9 lit, 10 to 13
    // plain and 14 lit. A croak that ends early leaves a shorter string, which fails the final
    // comparison.
    for (size_t i = 0; i < expected.size() && frog->GetState() == AmphibianEnemy::kStateCroak; ++i) {
        seen += frog->m_lit ? 'L' : '.';
        EXPECT_EQ(frog->m_pAnim->IsSequence("jumpLandLit"), frog->m_lit) << "frame " << i;
        EXPECT_EQ(frog->m_silhouette.m_bEnabled, !frog->m_lit) << "the glow shows its own colours, frame " << i;
        Frames(1);
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace amphibian_enemy_test
