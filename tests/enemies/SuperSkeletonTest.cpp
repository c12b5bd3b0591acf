/*
 * Drives one skeleton through its life: asleep as a pile, waking, jumping, collapsing back into a
 * pile, and dying by a blow or in a pit. Place puts a pile in a fresh level, and Risen builds on
 * it by adding a hero and running until the skeleton stands. The tests then step frames and read
 * its state, its animation frame and its answers to hits, or record its states in a trace. Defeat
 * counts and the campaign's player type live in singletons, so tests compare the counts with
 * values read beforehand and TearDown puts the player type back.
 */
#include "enemies/SuperSkeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/DeathDrop.h"
#include "enemies/EnemyFixture.h"
#include "enemies/SkullObject.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzSkeletonBanks.h"
#include "heroes/LeechOrb.h"
#include "objects/MoneyValue.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace super_skeleton_test {

// Builds a hit travelling right, with no player index set; a test that needs the defeat credited
// fills in playerIndex itself.
HitInfo Blow(int32_t kind, float damage = 1.0f) {
    HitInfo hit;
    hit.desc.damage = damage;
    hit.desc.attackKind = kind;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    return hit;
}

// Returns the first DeathDrop among the entity's components, or null if it has none. ForEach
// visits them all, so the conditional keeps the first match from being overwritten by a later
// component that fails the cast.
DeathDrop* DropOf(qzEntity* entity) {
    DeathDrop* drop = nullptr;
    entity->GetComponents().ForEach([&](qzComponent* c) { drop = drop ? drop : dynamic_cast<DeathDrop*>(c); });
    return drop;
}

class SuperSkeletonTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSuperSkeletonBank, fixture::SuperSkeletonBank());
        WriteBank(fixture::kSuperSkeletonPitBank, fixture::SuperSkeletonPitBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    void TearDown() override {
        // The pit test changes the player type in the active record, which outlives the test, so
        // it is put back for whatever runs next.
        SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_TOLVIN;
        EnemyFixture::TearDown();
    }
    // A pile at x on a floor from -80 to 80, facing right; no hero yet.
    SuperSkeleton* Place(float x) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SUPER_SKELETON, x, 2.05f)}, {enemy_fixture::Solid(-80, -2, 80, 0)});
        Frames(2);
        const std::vector<SuperSkeleton*> found = Objects<SuperSkeleton>(OBJECTTYPE_SUPER_SKELETON);
        return found.empty() ? nullptr : found[0];
    }
    // A skeleton woken by a hero at hx and risen to its feet.
    SuperSkeleton* Risen(float hx) {
        SuperSkeleton* skeleton = Place(0.0f);
        if (!skeleton) return nullptr;
        AddPlayer(qzVec3(hx, 1.45f, 0.0f));
        // Gives the skeleton 240 frames, four seconds at 60 a second, to rise. A hero placed more
        // than 16 away never wakes it, so Risen then returns null, which callers must check.
        if (!RunUntil([&] { return skeleton->GetState() == Enemy::kStateNormal; }, 240)) return nullptr;
        return skeleton;
    }
    // Only asks how the skeleton would answer the hit and tests the damage bit; no blow is
    // delivered, so its health stays as it was.
    bool Hurts(SuperSkeleton* skeleton, int32_t kind) { return (skeleton->GetHitResponse(Blow(kind)) & kHitDamage) != 0; }
};

TEST_F(SuperSkeletonTest, APileLetsHitsPassAndRisesOnlyForAHeroWithinSixteen) {
    SuperSkeleton* skeleton = Place(0.0f);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetState(), SuperSkeleton::kStatePile);
    const struct {
        int32_t kind;
        uint32_t response;
    } rows[] = {{4, 0x22}, {5, 0x06}, {1, 0}, {2, 0}, {29, 0}};
    // A pile still answers kinds 4 and 5 with flags of their own, while the other three kinds get
    // 0. The values are compared whole, so an extra bit fails too.
    for (const auto& row : rows) EXPECT_EQ(skeleton->GetHitResponse(Blow(row.kind)), row.response) << row.kind;

    auto* hero = AddPlayer(qzVec3(17.0f, 1.45f, 0.0f));
    // Five seconds of waiting shows that distance holds it back, not merely a slow start.
    Frames(300);
    EXPECT_EQ(skeleton->GetState(), SuperSkeleton::kStatePile) << "17 away it never rises";
    // Only 3 across but 18.5 - 2.05 = 16.45 up, so this checks that height counts towards the
    // range as well.
    hero->SetPosition(qzVec3(3.0f, 18.5f, 0.0f));
    Frames(60);
    EXPECT_EQ(skeleton->GetState(), SuperSkeleton::kStatePile) << "16.5 above it never rises";
    // 15 to the left is inside the range. The side matters too: the pile faces right, so the last
    // check proves that it turned while rising.
    hero->SetPosition(qzVec3(-15.0f, 1.45f, 0.0f));
    // The trace starts before the pile stirs, so that the short rumble ahead of the rise is
    // recorded.
    enemy_fixture::StateTrace& trace = Trace(skeleton);
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SuperSkeleton::kStateRise; }, 120));
    EXPECT_EQ(trace.From(SuperSkeleton::kStateRumble),
              (std::vector<int32_t>{SuperSkeleton::kStateRumble, SuperSkeleton::kStateRise}));
    ASSERT_TRUE(RunUntil([&] { return skeleton->m_pAnim->GetFrameIndex() == 6; }, 60));
    EXPECT_FALSE(Hurts(skeleton, 1)) << "crumbled until frame 7 of its rise";
    // Six frames are 0.1 s, enough to move the animation from frame 6 to frame 7.
    Frames(6);
    ASSERT_EQ(skeleton->m_pAnim->GetFrameIndex(), 7u);
    Frames(1);  // the state reads the frame the anim showed last
    EXPECT_TRUE(Hurts(skeleton, 1));
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == Enemy::kStateNormal; }, 60));
    EXPECT_TRUE(skeleton->IsFacingLeft()) << "it stands up facing the hero";
}

TEST_F(SuperSkeletonTest, ItHopsTwiceLeapsOnceAndCollapsesUnhurtFromFrameSeven) {
    SuperSkeleton* skeleton = Risen(-12.0f);
    ASSERT_NE(skeleton, nullptr);
    enemy_fixture::StateTrace& trace = Trace(skeleton);
    // The trace must run across all three jumps, so the wait ends only at the collapse that
    // follows the last one.
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SuperSkeleton::kStateCollapse; }, 600));
    std::vector<int32_t> landings;
    // A landing is whatever state comes straight after a fall. Starting at 1 leaves room to look
    // back, and a jump that ended in an unexpected state would show up in the list.
    for (size_t i = 1; i < trace.states.size(); ++i) {
        if (trace.states[i - 1] == SuperSkeleton::kStateFall) landings.push_back(trace.states[i]);
    }
    EXPECT_EQ(landings, (std::vector<int32_t>{SuperSkeleton::kStateLanded, SuperSkeleton::kStateLanded,
                                              SuperSkeleton::kStateCollapse}));
    EXPECT_EQ(skeleton->m_jumpCount, 3u);
    EXPECT_EQ(Plays(SuperSkeleton::kSoundJump), 3);

    // The first frames of the fall can still be struck.
    ASSERT_TRUE(RunUntil([&] { return skeleton->m_pAnim->GetFrameIndex() == 6; }, 60));
    EXPECT_TRUE(Hurts(skeleton, 1));
    Frames(6);
    ASSERT_EQ(skeleton->m_pAnim->GetFrameIndex(), 7u);
    Frames(1);  // the state reads the frame the anim showed last
    EXPECT_FALSE(Hurts(skeleton, 1));
    // Once crumbled it answers kind 4 with 0x22, just as a resting pile does.
    EXPECT_EQ(skeleton->GetHitResponse(Blow(4)), 0x22u);
    ASSERT_TRUE(RunUntil([&] { return skeleton->GetState() == SuperSkeleton::kStatePile; }, 60));
    EXPECT_EQ(Plays(SuperSkeleton::kSoundCrumbleFrame), 1);
}

TEST_F(SuperSkeletonTest, ABackHopOnTheSecondJumpMakesTheLeapSixteenWide) {
    // The hero stands to the right, so the skeleton faces right and a positive x speed below means
    // forward, a negative one backward.
    SuperSkeleton* skeleton = Risen(14.0f);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_FALSE(skeleton->IsFacingLeft());
    qzPhysicsCharacter* body = skeleton->m_pBody->AsCharacter();
    // Forces a jump without waiting for the previous one to land. The count is the number of jumps
    // already made: 0 gives the first hop, 1 the second and 2 the leap. The state request takes
    // effect during the one frame run here, after which the speed can be read.
    auto jump = [&](uint32_t count) {
        skeleton->m_jumpCount = count;
        skeleton->RequestState(SuperSkeleton::kStateJump);
        Frames(1);
        return body->m_velocity.x;
    };
    EXPECT_FLOAT_EQ(jump(0), 9.0f) << "a first jump is a hop";
    int backHops = 0;
    // The second jump may go either way, so it is tried 30 times and both outcomes are checked as
    // they come up.
    for (int i = 0; i < 30; ++i) {
        // Cleared before each try, so that a true value afterwards can only come from this try's
        // back hop.
        skeleton->m_longLeapNext = false;
        const float vx = jump(1);
        if (vx < 0.0f) {
            ++backHops;
            EXPECT_FLOAT_EQ(vx, -12.0f);
            EXPECT_TRUE(skeleton->m_longLeapNext);
            EXPECT_FLOAT_EQ(jump(2), 16.0f) << "the leap after a back hop";
            EXPECT_FALSE(skeleton->m_longLeapNext);
        } else {
            EXPECT_FLOAT_EQ(vx, 9.0f);
            EXPECT_FALSE(skeleton->m_longLeapNext);
            EXPECT_FLOAT_EQ(jump(2), 12.0f);
        }
        // Both branches end with a leap, so this reads the leap's lift: the longer one is wider,
        // not higher.
        EXPECT_FLOAT_EQ(body->m_velocity.y, 36.0f);
    }
    // Wide limits, 3 to 19 back hops in 30 tries, show that both choices occur without pinning
    // down the exact odds.
    EXPECT_GT(backHops, 2);
    EXPECT_LT(backHops, 20);
}

TEST_F(SuperSkeletonTest, KilledByABlowItFreezesDropsItsTreasureAndGoesWithItsFlash) {
    SuperSkeleton* skeleton = Risen(-12.0f);
    ASSERT_NE(skeleton, nullptr);
    const int32_t defeats = SessionManager::Get()->m_stageRecords[0].m_defeats;
    HitInfo blow = Blow(1, 20.0f);
    blow.playerIndex = 0;
    // OnKilled is called directly rather than through a received hit, so the health is emptied by
    // hand first.
    skeleton->m_combat.m_health = 0.0f;
    skeleton->OnKilled(blow);
    // The reference reads null once the entity is gone, which lets the test ask whether it still
    // exists without touching a dead pointer.
    qzEntityRef ref;
    qzEntityRef::Set(&ref, skeleton);
    Frames(1);
    ASSERT_NE(ref.Get(), nullptr) << "it stays while its flash runs";
    ASSERT_EQ(skeleton->GetState(), Enemy::kStateDying);
    EXPECT_FLOAT_EQ(skeleton->m_pAnim->m_speed, 0.0f) << "the pose freezes";
    const DeathDrop* drop = DropOf(skeleton);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->m_dropKind, 3);
    EXPECT_EQ(drop->m_objectType, uint32_t(OBJECTTYPE_SUPER_SKELETON));
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[0].m_defeats, defeats + 1);
    // With the frame already run this makes 100, about 1.67 s and short of the 1.8 s flash. Twelve
    // more bring it to about 1.87 s, past the end.
    Frames(99);
    EXPECT_NE(ref.Get(), nullptr) << "alive at 1.68 s";
    Frames(12);
    EXPECT_EQ(ref.Get(), nullptr) << "gone once its 1.8 s flash ran out";
}

// Each row names the campaign's player type, whether the head gets away, and how many leech orbs
// should appear. Two types let the head escape, but only one of them also gains an orb.
TEST_F(SuperSkeletonTest, IntoAPitTheReapersAndTheCrownedHerosSkeletonLosesItsHeadWithTheTreasure) {
    const struct {
        int32_t campaign;
        bool escapes;
        size_t orbs;
    } rows[] = {{PLAYERTYPE_VOROZER, true, 1}, {PLAYERTYPE_KING, true, 0}, {PLAYERTYPE_TOLVIN, false, 0},
                {PLAYERTYPE_PLAGUE, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.campaign);
        SaveManager::Get()->GetActiveRecord().uPlayerType = uint32_t(row.campaign);
        SuperSkeleton* skeleton = Risen(-12.0f);
        ASSERT_NE(skeleton, nullptr);
        skeleton->m_spawnPoint->m_gameFlag = 1;
        // Read before the death, since an escaping head must carry exactly this value.
        const int32_t treasure = MoneyValueOfObject(OBJECTTYPE_SUPER_SKELETON, nullptr);
        const int32_t defeats = SessionManager::Get()->m_stageRecords[0].m_defeats;
        skeleton->m_lastAttacker = 0;
        // The cause is set before the dying state is requested, because that state must already
        // know that this was a pit and not a blow.
        skeleton->m_deathCause = Enemy::kCauseDeathArea;
        skeleton->RequestState(Enemy::kStateDying);
        Frames(3);
        const std::vector<SkullObject*> heads = OfClass<SkullObject>("SkullObject");
        EXPECT_EQ(OfClass<LeechOrb>("LeechOrb").size(), row.orbs);
        // An escaped head means no defeat is counted yet; otherwise the count goes up by one, as
        // with a kill by a blow.
        EXPECT_EQ(SessionManager::Get()->m_stageRecords[0].m_defeats, defeats + (row.escapes ? 0 : 1));
        if (!row.escapes) {
            EXPECT_TRUE(heads.empty());
            ASSERT_NE(DropOf(skeleton), nullptr);
            continue;
        }
        EXPECT_EQ(skeleton->GetState(), SuperSkeleton::kStateHeadless);
        EXPECT_EQ(DropOf(skeleton), nullptr) << "no drop";
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0]->m_kind, SkullObject::kKindPitHead);
        EXPECT_EQ(heads[0]->m_dropValue, treasure);
        EXPECT_GT(heads[0]->GetPosition().y, skeleton->GetPosition().y + 2.0f);
        EXPECT_TRUE(skeleton->m_pAnim->IsSequence("jumpHeadless"));
        // Sinking: no floor holds it now.
        skeleton->m_pBody->SetFilter(0, 0);
        // Keeps the fastest downward speed of a whole second. It has to lie between -2 and -1: the
        // first limit proves the cap, the second that the body really sinks and does not just hang
        // there.
        float lowest = 0.0f;
        for (int i = 0; i < 60; ++i) {
            Frames(1);
            lowest = std::min(lowest, skeleton->m_pBody->AsCharacter()->m_velocity.y);
        }
        EXPECT_GE(lowest, -2.0f) << "it sinks at most 2 a second";
        EXPECT_LT(lowest, -1.0f);
    }
}

}  // namespace super_skeleton_test
