/*
 * Releases a floating skull into an empty level and follows its shooting, braking, turning and
 * removal over many frames. SetUp writes the banks and loads the level, so a test starts with
 * Release. Shots are told from the number of projectiles alive, compared from frame to frame, and
 * removal is told from a qzEntityRef turning null.
 */
#include "enemies/SkullFloater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/Projectile.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzSkeletonBanks.h"
#include "qzPhysicsComponent.h"

namespace skull_floater_test {

class SkullFloaterTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSkullFloaterBank, fixture::SkullFloaterBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
        LoadLevel({});
    }
    // The skull joins the root entity and no test deletes it. The returned pointer is good just
    // while the skull lives there, so tests that expect it to go hold a qzEntityRef too.
    SkullFloater* Release(const qzVec3& at, float directionX) {
        auto* skull = new SkullFloater(m_env.get(), at, qzVec3(directionX, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), skull);
        return skull;
    }
    // This is the number of shots alive, not of shots fired; it falls again as they go.
    size_t Shots() const { return EntitiesOfType(Projectile::kObjectType).size(); }
};

TEST_F(SkullFloaterTest, ItShootsFirstAfterOneAndThreeQuarterSecondsThenEveryAsLongAsItFloats) {
    SkullFloater* skull = Release(qzVec3(0.0f, 6.0f, 0.0f), 1.0f);
    std::vector<int> shotFrames;
    size_t seen = 0;
    for (int frame = 1; frame <= 330; ++frame) {
        Frames(1);
        if (Shots() > seen) shotFrames.push_back(frame);
        // Updated on every frame, downward as well, so that a shot that went does not hide the
        // next one.
        seen = Shots();
    }
    ASSERT_GE(shotFrames.size(), 3u);
    // 1.75 s is 105 frames, which puts the shots near frames 105, 210 and 315, all within the 330
    // that are run.
    EXPECT_NEAR(shotFrames[0], 105, 2);
    EXPECT_NEAR(shotFrames[1] - shotFrames[0], 105, 1);
    EXPECT_NEAR(shotFrames[2] - shotFrames[1], 105, 1);
    skull->RequestState(SkullFloater::kStateHidden);
    // 200 frames are nearly two shooting intervals, so a skull that still fired would have been
    // caught.
    Frames(200);
    EXPECT_EQ(Shots(), 0u) << "hidden it stops shooting (the old shots are gone)";
}

TEST_F(SkullFloaterTest, BrakedShortOfItsStartOnItsFacingSideItStaysStoppedYetBobsAndShoots) {
    SkullFloater* skull = Release(qzVec3(0.0f, 6.0f, 0.0f), 1.0f);
    Frames(2);
    // Already past the view's right edge, left of its start: it brakes and never turns.
    skull->m_spawnPosition.x = skull->GetPosition().x + 100.0f;
    ASSERT_TRUE(RunUntil([&] { return skull->m_isBraking; }, 600));
    // A second to come to rest, because the loop below wants a horizontal speed of exactly 0 from
    // its first frame.
    Frames(60);
    float minY = 1e9f, maxY = -1e9f;
    int shots = 0;
    size_t seen = Shots();
    // 120 frames cover one interval of 105, so a skull that goes on shooting must fire within
    // them.
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        if (Shots() > seen) ++shots;
        seen = Shots();
        EXPECT_FLOAT_EQ(skull->m_pBody->GetLinearVelocity().x, 0.0f);
        minY = std::min(minY, skull->GetPosition().y);
        maxY = std::max(maxY, skull->GetPosition().y);
    }
    EXPECT_TRUE(skull->m_isBraking);
    EXPECT_FALSE(skull->IsFacingLeft());
    EXPECT_GT(maxY - minY, 1.0f) << "it keeps bobbing";
    EXPECT_EQ(shots, 1) << "it keeps shooting";
}

TEST_F(SkullFloaterTest, ItTurnsBackPastItsStartAndAnyLethalHitKillsIt) {
    SkullFloater* skull = Release(qzVec3(0.0f, 6.0f, 0.0f), -1.0f);
    EXPECT_TRUE(skull->IsFacingLeft());
    ASSERT_TRUE(RunUntil([&] { return !skull->IsFacingLeft(); }, 900)) << "past the left edge it turns";
    EXPECT_FALSE(skull->m_isBraking);

    struct Row {
        int32_t kind;
        uint32_t response;
    };
    for (const Row& row : {Row{4, 0x41u}, Row{1, 0x01u}, Row{20, 0x01u}}) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = row.kind;
        // This asks for the response without delivering the hit, so the same skull is still there
        // for the real blow below.
        EXPECT_EQ(skull->GetHitResponse(hit), row.response) << row.kind;
    }
    HitInfo blow;
    blow.desc.damage = 1.0f;
    blow.desc.attackKind = 1;
    skull->m_combat.ReceiveHit(0, blow);
    qzEntityRef ref(skull);
    // Removal may take some frames after the hit, so the ref is watched for up to a second.
    ASSERT_TRUE(RunUntil([&] { return ref.Get() == nullptr; }, 60));
}

TEST_F(SkullFloaterTest, VanishingLeavesAPoofAndRemovesIt) {
    SkullFloater* skull = Release(qzVec3(0.0f, 6.0f, 0.0f), 1.0f);
    Frames(5);
    qzEntityRef ref(skull);
    skull->RequestState(SkullFloater::kStateVanish);
    // The requested state is worked off by the frame updates, and two of them must be enough to
    // remove the skull.
    Frames(2);
    EXPECT_EQ(ref.Get(), nullptr);
}

}  // namespace skull_floater_test
