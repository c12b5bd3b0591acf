/*
 * Checks a pod that swings from side to side while it steps down the screen, with its path set by
 * properties on its level node. Place seeds the random generator, loads the node and returns the
 * pod after one frame, so the frame counts in the tests start from 1. The tests follow the ends of
 * the swing, the wrap from below the view to above it, and the hidden state a respawning pod
 * enters when killed. Attack and defence masks show when it can hurt or be hurt.
 */
#include "enemies/FryFall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace fry_fall_test {

class FryFallTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoFacePodBank, fixture::DemoFacePodBank());
    }
    // A pod whose node stands at (x, y): it starts 4.0 higher (its spawn offset, 3.2, plus 0.8).
    // The view spans x -20..20 and y -12..12.
    FryFall* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_FRY_FALL, x, y, std::move(keys));
        node.spawnKind = 3;
        // Seeded right before the load, because a pod without a side key draws its side from this
        // generator as it spawns. The same seed therefore gives the same side.
        g_random.Seed(m_seed);
        LoadLevel({node});
        Frames(1);
        return Objects<FryFall>(OBJECTTYPE_FRY_FALL).at(0);
    }
    uint32_t m_seed = 1;
    static HitInfo Strike() {
        HitInfo hit;
        hit.desc.attackKind = 1;
        hit.desc.damage = 1.0f;
        return hit;
    }
};

TEST_F(FryFallTest, TheStartSideKeyPicksTheEndOfTheFirstSwing) {
    struct Row {
        const char* side;  // null: no key
        bool fromRight;
    };
    // Only the sign counts: "2" starts on the left just like "1", and the swing is no wider for
    // it.
    const Row rows[] = {{"-1", true}, {"1", false}, {"2", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side ? row.side : "none");
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.side) keys.push_back({"SPAWNOFFSET_X", row.side});
        FryFall* pod = Place(0.0f, 2.0f, keys);
        EXPECT_NEAR(pod->m_start.x, row.fromRight ? 2.8f : -2.8f, 1e-4f);
        EXPECT_NEAR(pod->m_end.x, row.fromRight ? -2.8f : 2.8f, 1e-4f);
        // The node's y of 2 plus the start height of 4 gives 6. The leg ends 2.8 lower, as far
        // down as the swing reaches to either side of the node.
        EXPECT_NEAR(pod->m_start.y, 6.0f, 1e-4f);
        EXPECT_NEAR(pod->m_end.y, 6.0f - 2.8f, 1e-4f);
        const float x = pod->GetPosition().x;
        Frames(10);
        EXPECT_EQ(pod->GetPosition().x < x, row.fromRight);
    }
    // Without the key (0) the generator picks the side.
    bool sides[2] = {false, false};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        m_seed = seed;
        // The comparison is used as the index: 0 for a start on the left, 1 for one on the right.
        // Both have to turn up within the eight seeds.
        sides[Place(0.0f, 2.0f)->m_start.x > 0.0f] = true;
    }
    m_seed = 1;
    EXPECT_TRUE(sides[0] && sides[1]);
}

TEST_F(FryFallTest, EachLegSwingsAcrossAndStepsDownInOnePoint4Seconds) {
    FryFall* pod = Place(0.0f, 2.0f, {{"SPAWNOFFSET_X", "1"}});
    Frames(83);  // 84 frames in all: 1.4 s
    EXPECT_NEAR(pod->GetPosition().x, 2.8f, 0.01f);
    EXPECT_NEAR(pod->GetPosition().y, 6.0f - 2.8f, 0.01f);
    // The end is already that of the second leg: back to -2.8 across, and down two steps of 2.8
    // from 6, to 0.4.
    EXPECT_NEAR(pod->m_end.x, -2.8f, 1e-4f) << "the next leg swings back";
    EXPECT_NEAR(pod->m_end.y, 6.0f - 5.6f, 1e-4f);
}

TEST_F(FryFallTest, ADriftingPodReturnsToItsLaneAtEachWrap) {
    FryFall* pod = Place(0.0f, 4.0f, {{"SPEED_X", "2"}, {"SPEED_Y", "4"}, {"SCREENWRAP_Y", ""}, {"SPAWNOFFSET_X", "1"}});
    const float lane = 0.0f;  // the node's x
    int frames = 0;
    float lastY = pod->GetPosition().y;
    // The pod only descends until it wraps, so the first rise in y marks the wrap, and lastY keeps
    // the lowest point before it.
    while (pod->GetPosition().y <= lastY && frames < 600) {
        lastY = pod->GetPosition().y;
        Frames(1);
        ++frames;
    }
    ASSERT_LT(frames, 600) << "it wrapped";
    EXPECT_LE(lastY, -12.0f - 4.0f + 0.2f);
    // The view is 24 high and the pod goes 4 beyond it at both ends, so a wrap lifts it from about
    // -16 to 16.
    EXPECT_NEAR(pod->GetPosition().y - lastY, 32.0f, 1.0f);
    // The middle of the swing is the lane. One frame of drift at 2 a second has been added since
    // the wrap, about 0.033; the drift from before the wrap is gone.
    EXPECT_NEAR((pod->m_start.x + pod->m_end.x) * 0.5f, lane + 2.0f / 60.0f, 1e-3f) << "back in its lane";
    EXPECT_TRUE(IsListed(pod));
}

TEST_F(FryFallTest, ARespawningPodKilledStaysHiddenAndHarmlessUntilItsNextWrap) {
    FryFall* pod = Place(0.0f, 4.0f, {{"SPEED_Y", "4"}, {"SCREENWRAP_Y", ""}, {"AUTORESPAWN", ""}});
    HitInfo hit = Strike();
    pod->OnKilled(hit);
    Frames(1);
    EXPECT_EQ(pod->GetState(), FryFall::kStateHidden);
    EXPECT_FALSE(pod->m_pAnim->m_visible);
    EXPECT_EQ(pod->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(pod->m_combat.GetDefenseMask(), 0u);
    // Health is refilled while the pod is hidden, so it comes back whole.
    EXPECT_FLOAT_EQ(pod->m_combat.m_health, pod->m_combat.m_maxHealth);
    int frames = 0;
    while (pod->GetState() == FryFall::kStateHidden && frames < 600) {
        EXPECT_EQ(pod->m_combat.GetAttackMask(), 0u);
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(pod->GetState(), FryFall::kStateMoving);
    // The state changes first; the visibility is checked one frame later.
    Frames(1);
    EXPECT_TRUE(pod->m_pAnim->m_visible);
    EXPECT_GT(pod->GetPosition().y, 12.0f) << "back above the view";

    // Without the wrap it stays hidden and goes once it has left the view.
    pod = Place(0.0f, 4.0f, {{"SPEED_Y", "4"}, {"AUTORESPAWN", ""}});
    hit = Strike();
    pod->OnKilled(hit);
    frames = 0;
    while (IsListed(pod) && frames < 600) {
        Frames(1);
        ++frames;
        // Asked again because the frame just run may have removed the pod, and its state must not
        // be read then.
        if (IsListed(pod)) {
            EXPECT_EQ(pod->GetState(), FryFall::kStateHidden);
        }
    }
    EXPECT_FALSE(IsListed(pod));
}

TEST_F(FryFallTest, OffScreenItCannotHurtAndASpeedOf0KeepsTheDefault) {
    FryFall* pod = Place(0.0f, 2.0f, {{"SPEED_Y", "0"}});
    EXPECT_FLOAT_EQ(pod->m_speedY, 1.0f);
    EXPECT_EQ(pod->m_combat.GetAttackMask(), 1u);
    // With its lane at x 30 and a swing of 2.8, the pod never comes nearer than 27.2, outside the
    // view's edge at 20. It keeps moving and can still be hit, but its attack mask is empty.
    pod = Place(30.0f, 2.0f);
    EXPECT_EQ(pod->GetState(), FryFall::kStateMoving);
    EXPECT_EQ(pod->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(pod->m_combat.GetDefenseMask(), 2u);
}

}  // namespace fry_fall_test
