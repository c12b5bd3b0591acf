#include "enemies/BlobThwimp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "game/ObjectFactory.h"
#include "tables/ObjectType.h"
#include "qzSpawnPoint.h"

namespace blob_thwimp_test {

class BlobThwimpTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBlobGeodeBank, fixture::WriteAnb(fixture::DemoBlobGeodeBank()));
    }
    static fixture::LevelNodeDesc GeodeNode(float x, std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleX = 1.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BLOB_THWIMP, x, 0.8f, std::move(keys));
        node.spawnKind = 3;
        node.scaleX = scaleX;
        return node;
    }
    // Geodes in the air (they ignore gravity), built in the first frame.
    std::vector<BlobThwimp*> Place(const std::vector<fixture::LevelNodeDesc>& nodes) {
        LoadLevel(nodes);
        Frames(1);
        return Objects<BlobThwimp>(OBJECTTYPE_BLOB_THWIMP);
    }
    static qzVec3 FromHome(const BlobThwimp* geode) { return geode->GetPosition() - geode->m_home; }
};

TEST_F(BlobThwimpTest, TheMoveTimeSplitsByTheDistancesAndZeroDistancesSplitEvenly) {
    struct Row {
        std::vector<fixture::LevelPropertyDesc> keys;
        float segments[4];
    };
    // r = |side + above| / |side + above + side 2 + above 2|; 2 and 3 tiles against 1 and 1: r = 8 / 11.2.
    const float r = 8.0f / 11.2f;
    const Row rows[] = {
        {{}, {0.75f, 0.75f, 0.75f, 0.75f}},
        {{{"DIST_SIDE", "0"}, {"DIST_ABOVE", "0"}}, {0.75f, 0.75f, 0.75f, 0.75f}},
        {{{"DIST_SIDE", "2"}, {"DIST_ABOVE", "3"}, {"DIST_SIDE2", "1"}, {"DIST_ABOVE2", "1"}, {"MOVE_TIME", "2"},
          {"MOVE_TIME2", "1"}},
         {r * 2.0f, (1.0f - r) * 2.0f, 1.0f - r, r}},
        // Distances of opposite signs put the ratio outside 0..1 (here 18.4 / 2.4): it is held at 1, so no
        // segment gets a negative time and never ends.
        {{{"DIST_SIDE2", "-10"}, {"DIST_ABOVE2", "0"}}, {1.5f, 0.0f, 0.0f, 1.5f}},
        // A negative move time is no time.
        {{{"MOVE_TIME", "-1"}}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        BlobThwimp* geode = Place({GeodeNode(0.0f, row.keys)}).at(0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(geode->m_segmentTimes[i], row.segments[i], 1e-5f) << row.keys.size() << " segment " << i;
        }
    }
}

TEST_F(BlobThwimpTest, OneSpawnedMidSegmentStandsOnItsArcAtOnce) {
    // 0.375 s into the first segment (rest 1.25 s, segment 0.75 s): x eases linearly over 8, y cubic-out over 10.4.
    BlobThwimp* geode = Place({GeodeNode(0.0f, {{"TIME_OFFSET", "1.625"}})}).at(0);
    ASSERT_EQ(geode->GetState(), BlobThwimp::kStateHopSegment);
    const qzVec3 at = FromHome(geode);
    EXPECT_GT(at.x, 2.0f);   // 8 x 0.5, and a frame more
    EXPECT_LT(at.x, 2.3f);
    EXPECT_GT(at.y, 9.1f);   // 10.4 x (1 - 0.5^3) = 9.1, and a frame more
    EXPECT_LT(at.y, 9.5f);
}

TEST_F(BlobThwimpTest, ALeftFacingGeodeHopsLeftFirst) {
    std::vector<BlobThwimp*> geodes = Place({GeodeNode(-10.0f, {}, 1.0f), GeodeNode(10.0f, {}, -1.0f)});
    ASSERT_EQ(geodes.size(), 2u);
    Frames(100);  // past the first rest of 1.25 s
    ASSERT_EQ(geodes[0]->GetState(), BlobThwimp::kStateHopSegment);
    EXPECT_GT(FromHome(geodes[0]).x, 0.5f);
    EXPECT_LT(FromHome(geodes[1]).x, -0.5f);
    EXPECT_GT(FromHome(geodes[1]).y, 0.5f);
}

TEST_F(BlobThwimpTest, OffsetsOfZeroAndThreeQuartersMoveThreeQuartersApartAlsoAfterARespawn) {
    std::vector<BlobThwimp*> geodes = Place({GeodeNode(-10.0f, {{"TIME_OFFSET", "0"}}), GeodeNode(10.0f, {{"TIME_OFFSET", "0.75"}})});
    ASSERT_EQ(geodes.size(), 2u);
    BlobThwimp* early = geodes[0]->GetPosition().x < 0.0f ? geodes[0] : geodes[1];
    BlobThwimp* late = early == geodes[0] ? geodes[1] : geodes[0];
    const qzVec3 lateSpawn = late->m_home - qzVec3(0.0f, 0.4f, 0.0f);
    qzSpawnPoint* latePoint = late->m_spawnPoint;
    constexpr int kLead = 45;  // 0.75 s
    constexpr int kRespawn = 300;
    std::vector<qzVec3> a, b;
    for (int frame = 0; frame < 900; ++frame) {
        if (frame == kRespawn) {
            // Gone, and built again by the factory from its spawn point between two frames.
            late->m_flags |= kEntityFlag_Dead;
            Frames(1);
            late = static_cast<BlobThwimp*>(ObjectFactory::Create(m_env.get(), latePoint, OBJECTTYPE_BLOB_THWIMP, lateSpawn,
                                                                  qzVec3(1.0f, 1.0f, 1.0f), 0.0f, 0, 0));
            ASSERT_NE(late, nullptr);
            qzEntity::AddChild(m_env->GetRootEntity(), late);
            a.push_back(FromHome(early));
            b.push_back(qzVec3(1e9f, 0.0f, 0.0f));
            continue;
        }
        Frames(1);
        a.push_back(FromHome(early));
        b.push_back(FromHome(late));
    }
    int moving = 0;
    for (size_t i = 0; i + kLead + 2 < a.size(); ++i) {
        if (i == kRespawn) continue;
        // Transitions land on whole frames; one built between frames may fall two frames either way.
        const int slack = i < kRespawn ? 1 : 2;
        float best = 1e9f;
        for (int d = -slack; d <= slack; ++d) {
            const qzVec3 diff = b[i] - a[i + kLead + d];
            best = std::min(best, std::sqrt(diff.x * diff.x + diff.y * diff.y));
        }
        ASSERT_LT(best, 0.05f) << "frame " << i;
        if (i > kRespawn && std::fabs(a[i + kLead].y) > 0.5f) ++moving;
    }
    EXPECT_GT(moving, 100) << "the comparison covered hops after the respawn";
}

TEST_F(BlobThwimpTest, AKnockOfKind34MovesTheRestingGeodeAndTheSpawnPointKeepsTheTime) {
    BlobThwimp* geode = Place({GeodeNode(0.0f)}).at(0);
    Frames(30);
    ASSERT_EQ(geode->GetState(), Enemy::kStateNormal);
    HitInfo hit;
    hit.desc.attackKind = 27;
    EXPECT_EQ(geode->GetHitResponse(hit), 9u) << "resting upright";
    hit.desc.attackKind = 1;
    EXPECT_EQ(geode->GetHitResponse(hit), 0x49u);
    // The geode's own answers never carry the blocking bit, so the knock is reached by a direct call.
    hit.desc.attackKind = BlobThwimp::kKindKnock;
    hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    const float rested = geode->m_stateMachine.GetStateTime();
    const qzVec3 home = geode->m_home;
    geode->OnBlocked(hit);
    Frames(1);
    ASSERT_EQ(geode->GetState(), BlobThwimp::kStateKnocked);
    Frames(40);
    EXPECT_EQ(geode->GetState(), Enemy::kStateNormal);
    EXPECT_NEAR(geode->m_home.x, home.x - 1.6f, 0.01f) << "home moved with the knock";
    EXPECT_NEAR(geode->m_spawnPoint->m_objectValues[0], rested + 0.5f, 2.0f / 60.0f)
        << "the rest so far and the knock's half second";
    hit.desc.attackKind = 27;
    while (geode->GetState() != BlobThwimp::kStateHopSegment && geode->m_stateMachine.GetStateTime() < 2.0f) Frames(1);
    ASSERT_EQ(geode->GetState(), BlobThwimp::kStateHopSegment);
    EXPECT_EQ(geode->GetHitResponse(hit), 0x40009u) << "moving";
}

}  // namespace blob_thwimp_test
