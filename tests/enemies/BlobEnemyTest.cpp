/*
 * Checks how blobs choose their actions, which hits they accept, how they catch fire and are put
 * out, and how they hop. Place builds a stage from the given nodes and returns the blobs after one
 * frame; the tests then set timers, states or the random seed by hand, so that a single decision
 * or hit can be read alone. The decision tests share the global generator g_random and seed it
 * before each run they compare.
 */
#include "enemies/BlobEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/CombatShape.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace blob_enemy_test {

// Builds a hit to the right that names no source or source shape, so the answer depends on the
// attack kind and on the blob. Tests about who attacks fill those two fields in themselves.
HitInfo BlobHit(int32_t kind, float damage = 1.0f) {
    HitInfo hit;
    hit.desc.damage = damage;
    hit.desc.attackKind = kind;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    return hit;
}

class BlobEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBlobBank, fixture::WriteAnb(fixture::DemoBlobBank()));
    }
    // Blobs standing on a floor at y 0, built in the first frame; the floor's category is given.
    std::vector<BlobEnemy*> Place(std::vector<fixture::LevelNodeDesc> nodes, uint32_t floorCategory = 1) {
        for (fixture::LevelNodeDesc& node : nodes) node.spawnKind = 3;
        fixture::LevelDesc desc;
        desc.spawnNodes = nodes;
        desc.layers = {{"collision_hard1", floorCategory, 0x2, {enemy_fixture::Solid(-40, -2, 40, 0)}}};
        // Players of an earlier stage are dropped here, so a test must call AddPlayer after Place,
        // not before it.
        m_players.clear();
        BuildStage(desc);
        m_env->m_culling = 0;
        Frames(1);
        return Objects<BlobEnemy>(OBJECTTYPE_BLOB_ENEMY);
    }
    static fixture::LevelNodeDesc BlobNode(float x, std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleX = 1.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BLOB_ENEMY, x, 0.8f, std::move(keys));
        node.scaleX = scaleX;
        return node;
    }
    // One decision with the timer run out: the state requested (0 for none) and the new timer.
    static std::pair<int32_t, float> DecideNow(BlobEnemy* blob) {
        blob->m_actionTimer = 0.0f;
        // A request left over from an earlier step would look like the result of this decision, so
        // it is cleared first. Decide's return value must then agree with the pending flag.
        blob->m_stateMachine.m_requestPending = 0;
        const bool requested = blob->Decide();
        EXPECT_EQ(requested, blob->m_stateMachine.m_requestPending != 0);
        return {requested ? blob->m_stateMachine.m_requestedState : 0, blob->m_actionTimer};
    }
};

TEST_F(BlobEnemyTest, APositiveSpawnXFacesItLeft) {
    // The sign of scaleX sets the facing, not the position: the blob at -5 has scale 1 and faces
    // left, the one at 5 has -1 and faces right.
    std::vector<BlobEnemy*> blobs = Place({BlobNode(-5.0f, {}, 1.0f), BlobNode(5.0f, {}, -1.0f)});
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_TRUE(blobs[0]->IsFacingLeft());
    EXPECT_FALSE(blobs[1]->IsFacingLeft());
    EXPECT_EQ(blobs[0]->m_palette, BlobEnemy::kNormalPalette);
}

TEST_F(BlobEnemyTest, PatternModeCyclesIdleHopCrawlNothingAndStepsTheGeneratorAsRandomModeDoes) {
    // The name code is set before Place so that the blob built there comes up in pattern mode.
    SessionManager::Get()->SetNameCode(BlobEnemy::kNameCodePattern, true);
    BlobEnemy* blob = Place({BlobNode(0.0f)}).at(0);
    EXPECT_TRUE(blob->m_patternMode);
    struct Row {
        int32_t state;
        float timer;
    };
    // Four decisions make the cycle, and the fifth row shows it starting over. The fourth requests
    // no state but still sets the timer: DecideNow zeroed it, so 1.75 is a new value and not the
    // crawl's remainder.
    const Row cycle[] = {{Enemy::kStateNormal, 1.0f}, {BlobEnemy::kStateHop, 2.75f}, {BlobEnemy::kStateCrawl, 1.75f},
                         {0, 1.75f}, {Enemy::kStateNormal, 1.0f}};
    g_random.Seed(7);
    for (const Row& row : cycle) {
        const auto [state, timer] = DecideNow(blob);
        EXPECT_EQ(state, row.state);
        EXPECT_FLOAT_EQ(timer, row.timer);
    }
    // The next draw shows where the generator stands. Five random decisions from the same seed
    // must lead to the same draw, so the loop below has to make as many decisions as the cycle has
    // rows.
    const uint32_t afterPattern = qzRandomInt();
    blob->m_patternMode = false;
    g_random.Seed(7);
    for (int i = 0; i < 5; ++i) DecideNow(blob);
    EXPECT_EQ(qzRandomInt(), afterPattern) << "the generator stands where random mode leaves it";

    // Random mode by hand: after Seed(1) the first draw 575746804 has low bits 20, a fast crawl for 2.25..2.75 s.
    g_random.Seed(1);
    const auto [state, timer] = DecideNow(blob);
    EXPECT_EQ(state, BlobEnemy::kStateFastCrawl);
    EXPECT_GE(timer, 2.25f);
    EXPECT_LE(timer, 2.75f);
}

TEST_F(BlobEnemyTest, ALavaDropSetsANormalBlobAlightUnharmedAndGooPutsItOut) {
    std::vector<BlobEnemy*> blobs = Place({BlobNode(-5.0f), BlobNode(5.0f)});
    BlobEnemy* blob = blobs.at(0);
    BlobEnemy* drop = blobs.at(1);  // stands in for the lava drop: an attacker of the enemies' side
    drop->m_objectType = OBJECTTYPE_LAVA_DROP;
    HitInfo hit = BlobHit(1);
    hit.desc.source = drop;
    hit.sourceShape = drop->m_combat.m_pAttackShape;
    // The case rests on the drop's attack shape being on the enemies' side, so that is checked
    // before the hit is tried.
    ASSERT_TRUE(hit.sourceShape->m_teamMask & 1u);
    EXPECT_EQ(blob->GetHitResponse(hit), 0u) << "no damage from it";
    EXPECT_EQ(blob->m_kind, BlobEnemy::kKindFlame);
    EXPECT_EQ(blob->m_palette, BlobEnemy::kFlamePalette);
    EXPECT_EQ(Plays(BlobEnemy::kIgniteSound), 1);
    // With its type restored the same hit comes from an ordinary blob. Kind 1 does strike a flame
    // blob when no source is given, as the table in the next test shows, so the zero here comes
    // from the attacker's side.
    drop->m_objectType = OBJECTTYPE_BLOB_ENEMY;
    EXPECT_EQ(blob->GetHitResponse(hit), 0u) << "another enemy's attack does not strike either";

    // A flame blob on a floor of category 0x200 is put out.
    BlobEnemy* flame = Place({BlobNode(0.0f, {{"TYPE", "flame"}})}, 0x1 | BlobEnemy::kGooCategory).at(0);
    ASSERT_EQ(flame->m_kind, BlobEnemy::kKindFlame);
    // Counts the frames until the body touches goo. If it never does, the last failed comparison
    // still increments the count to 121, so the assertion below catches it.
    int frames = 0;
    while (!(flame->m_pBody->m_touchedCategories & BlobEnemy::kGooCategory) && frames++ < 120) Frames(1);
    ASSERT_LT(frames, 120) << "it landed on the goo";
    Frames(1);
    EXPECT_EQ(flame->m_kind, BlobEnemy::kKindNormal) << "in the next update";
    EXPECT_EQ(flame->m_palette, BlobEnemy::kNormalPalette);
}

TEST_F(BlobEnemyTest, FlameBlobsIgnoreFireKindsAndExplosionProofBlobsExplosions) {
    std::vector<BlobEnemy*> blobs =
        Place({BlobNode(-10.0f), BlobNode(0.0f, {{"TYPE", "flame"}}), BlobNode(10.0f, {{"NOEXPLOSION", "1"}})});
    ASSERT_EQ(blobs.size(), 3u);
    struct Row {
        int blob;
        int32_t kind;
        bool strikes;
    };
    // Kinds 4 and 28 are refused by the flame blob and kind 7 by the explosion-proof one. The
    // other rows show the same kinds striking the normal blob, and each special blob still being
    // struck by some other kind.
    const Row rows[] = {{0, 4, true}, {0, 28, true}, {0, 7, true}, {1, 4, false}, {1, 28, false},
                        {1, 1, true}, {2, 7, false}, {2, 4, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(blobs[row.blob]->GetHitResponse(BlobHit(row.kind)) != 0u, row.strikes)
            << "blob " << row.blob << " kind " << row.kind;
    }
}

TEST_F(BlobEnemyTest, AHopDecisionHopsOnTheSpotThenLeapsAtThePlayer) {
    BlobEnemy* blob = Place({BlobNode(0.0f)}).at(0);
    AddPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    // Facing away from the player at -8 makes the later turn to the left visible.
    blob->FaceRight();
    blob->m_stateMachine.RequestState(BlobEnemy::kStateHop);
    Frames(1);
    qzPhysicsCharacter* body = blob->m_pBody->AsCharacter();
    EXPECT_FLOAT_EQ(body->m_velocity.x, 0.0f);
    EXPECT_NEAR(body->m_velocity.y, blob->m_hopDraw + 6.0f, 0.6f) << "a hop on the spot";
    // The leap is a second entry into the same state, so GetState can't tell it from the first
    // hop. The previous state can: it becomes kStateHop only once hop has followed hop.
    int frames = 0;
    while (blob->m_stateMachine.GetPreviousState() != BlobEnemy::kStateHop && frames++ < 120) Frames(1);
    ASSERT_EQ(blob->GetState(), BlobEnemy::kStateHop);
    EXPECT_TRUE(blob->IsFacingLeft()) << "turned to the player";
    // The sideways speed is four times the draw plus 5, negative because the player is on the
    // left: a draw of 1 would give -9.
    EXPECT_NEAR(body->m_velocity.x, -(blob->m_hopDraw * 4.0f + 5.0f), 0.01f);
}

}  // namespace blob_enemy_test
