/*
 * Checks how a RainbowBird answers hits, how long its stun lasts, how it picks its attacks, and
 * how its bridge and nearby lanterns follow its state. Each test takes a bird from Bird(), strikes
 * it or asks for its response, steps the stage with Frames or RunUntil, and reads the bird's
 * fields or a recorded state trace. A trace must be opened before the change it is to time,
 * because Entered looks up the first entry of a state. Tests that make a bird per row kill it
 * before the next, and where bridges are counted, the bridges too.
 */
#include "bosses/RainbowBird.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/BossFixture.h"
#include "fixture/qzLanternBanks.h"
#include "fixture/qzRainbowBanks.h"
#include "objects/InfiniteSlashLantern.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"

namespace rainbow_bird_test {

using B = RainbowBird;
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
const qzVec3 kSpawn(0.0f, 6.0f, 0.0f);  // home lies 4.8 higher

class RainbowBirdTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        // The banks go to disk before the arena loads; a test that needs more of them writes those
        // and calls Arena again.
        for (const auto& bank : fixture::RainbowBanks()) WriteBank(bank.first.c_str(), bank.second);
        Arena({});
    }
    // The floor is two slabs with a gap from x -10 to 10, so a bird at home, x 0, hovers over
    // nothing. The view spans x -20 to 20.
    void Arena(const std::vector<fixture::LevelNodeDesc>& nodes) {
        LoadKitArena(nodes, {enemy_fixture::Solid(-60.0f, -4.0f, -10.0f, 0.0f), enemy_fixture::Solid(10.0f, -4.0f, 60.0f, 0.0f)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    // A bird facing left, held in its idle state (which does nothing) at home.
    B* Bird(const qzVec3& at = kSpawn) {
        auto* bird = new B(m_env.get(), nullptr, at, qzVec3(-1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), bird);
        bird->RequestState(B::kStateIdle);
        // One frame takes up the idle state. The bird is then put at its home by hand instead of
        // flying the 4.8 up, and a second frame passes before a test reads its position.
        Frames(1);
        bird->m_kinematicPos = bird->m_homePos;
        Frames(1);
        return bird;
    }
    // The direction is fixed to the right whatever the origin, so tests of front and back vary the
    // origin and not the direction.
    static HitInfo Hit(const qzVec3& origin, int32_t kind = 2, uint32_t flags = 0, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = origin;
        hit.playerIndex = 0;
        return hit;
    }
    // A hit that always counts (flag 0x400), as the stun tests need wherever the bird has turned.
    static HitInfo Sure(float damage = 1.0f) { return Hit(qzVec3(), 2, 0x400, damage); }
    // The hit is taken by value, so ReceiveHit works on a copy and temporaries from Sure() or
    // Hit() can be passed.
    static void Strike(B* bird, HitInfo hit) { bird->m_combat.ReceiveHit(0, hit); }
    // Gives the time of the first entry only, or -1 if the state was not entered. A test that
    // subtracts two of these first makes sure that both states were reached, or the -1 would pass
    // for a time.
    static float Entered(const enemy_fixture::StateTrace& trace, int32_t state) {
        for (size_t i = 0; i < trace.states.size(); ++i) {
            if (trace.states[i] == state) return trace.times[i];
        }
        return -1.0f;
    }
    static int64_t Count(const enemy_fixture::StateTrace& trace, int32_t state) {
        return std::count(trace.states.begin(), trace.states.end(), state);
    }
};

TEST_F(RainbowBirdTest, OnlyAHitFromTheSideItFacesAndNotFromWellBelowHurtsIt) {
    B* bird = Bird();
    const qzVec3 at = bird->GetPosition();
    // The bird faces left, so an origin at a lower x is in front. The height limit lies between
    // the rows: 1.9 below still hurts, 3.0 below is blocked.
    const struct {
        const char* what;
        qzVec3 origin;
        int32_t kind;
        uint32_t flags;
        bool hurts;
        uint32_t blocked;
    } rows[] = {
        {"in front, level", at + qzVec3(-2.0f, 0.0f, 0.0f), 2, 0, true, 0},
        {"in front, a little below", at + qzVec3(-2.0f, -1.9f, 0.0f), 2, 0, true, 0},
        {"from behind", at + qzVec3(2.0f, 0.0f, 0.0f), 2, 0, false, 10},
        {"from well below", at + qzVec3(-2.0f, -3.0f, 0.0f), 2, 0, false, 10},
        {"from behind, flag 0x400", at + qzVec3(2.0f, 0.0f, 0.0f), 2, 0x400, true, 0},
        {"a downward strike", at + qzVec3(-2.0f, 1.0f, 0.0f), 4, 0, false, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t response = bird->GetHitResponse(Hit(row.origin, row.kind, row.flags));
        // A hit that hurts may carry other bits too, so just the damage bit is tested; a blocked
        // one must match its whole value.
        if (row.hurts) {
            EXPECT_NE(response & kHitDamage, 0u);
        } else {
            EXPECT_EQ(response, row.blocked);
        }
    }
    // At x 80 the bird is far outside the view. The same frontal hit then gives 0, neither damage
    // nor the blocked response.
    bird->m_kinematicPos = qzVec3(80.0f, 12.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(bird->GetHitResponse(Hit(bird->GetPosition() + qzVec3(-2.0f, 0.0f, 0.0f))), 0u) << "out of view";
}

TEST_F(RainbowBirdTest, ABlockedHitShakesItAndPausesItsFlight) {
    B* bird = Bird();
    bird->RequestState(B::kStateSwoop);
    Frames(10);
    const qzVec3 at = bird->GetPosition();
    // The swoop may have turned the bird, so the side behind it is worked out from where it faces
    // now.
    HitInfo behind = Hit(at + qzVec3(bird->IsFacingLeft() ? 2.0f : -2.0f, 0.0f, 0.0f));
    EXPECT_EQ(bird->m_combat.ReceiveHit(0, behind), B::kBlockedResponse);
    EXPECT_FLOAT_EQ(bird->m_hurtShakeTimer, 0.18f);
    const qzVec3 flying = bird->m_kinematicPos;
    // Ten frames are about 0.167 s, still within the shake's 0.18 s; the two further frames make
    // 0.2 s, so the flight must have gone on by then.
    Frames(10);
    EXPECT_EQ(bird->m_kinematicPos, flying) << "held while it shakes";
    Frames(2);
    EXPECT_NE(bird->m_kinematicPos, flying) << "and on again";
    EXPECT_EQ(bird->GetState(), B::kStateSwoop);
}

TEST_F(RainbowBirdTest, HitsWhileStunnedFlyingAwayOrInEighteenStunNoMore) {
    for (int32_t state : {int32_t(B::kStateStunned), 18, int32_t(B::kStateFlyAway)}) {
        SCOPED_TRACE(state);
        B* bird = Bird();
        bird->RequestState(state);
        Frames(2);
        // The trace opens with the state the bird is already in. A bird that starts stunned
        // therefore counts one stun, and a second would mean the hits had stunned it anew.
        auto& trace = Trace(bird);
        // The stun damage is compared with its value before the strikes, because two hits of 0.5
        // must add exactly 1.0 even when they start no stun.
        const float before = bird->m_stunDamage;
        Strike(bird, Sure(0.5f));
        Strike(bird, Sure(0.5f));
        Frames(1);
        EXPECT_FLOAT_EQ(bird->m_stunDamage, before + 1.0f);
        EXPECT_EQ(Count(trace, B::kStateStunned), state == B::kStateStunned ? 1 : 0) << "no new stun";
        bird->Kill();
        Frames(1);
    }
}

TEST_F(RainbowBirdTest, AFlurryEndsTheStunAtTwoAndAHalfSecondsAndCutsTheBridgeShort) {
    // Without a flurry the stun lasts until its bridge has faded, after 4 s.
    const struct {
        const char* what;
        float flurry;
        float earliest, latest;
    } rows[] = {{"a quarter of its health", 3.0f, 2.45f, 2.55f}, {"less", 2.0f, 4.0f, 8.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        B* bird = Bird();
        auto& trace = Trace(bird);
        Strike(bird, Sure(1.0f));
        Frames(2);
        ASSERT_EQ(bird->GetState(), B::kStateStunned);
        // The opening hit does not count toward the flurry. With 12 as full health a quarter is 3:
        // the second row deals 1 and then 2, yet its stun has to run its full length.
        for (float dealt = 0.0f; dealt < row.flurry; dealt += 1.0f) Strike(bird, Sure(1.0f));
        Frames(1);
        std::vector<RainbowBridgeSegment*> segments = Live<RainbowBridgeSegment>();
        ASSERT_EQ(segments.size(), 1u);
        if (row.flurry >= 3.0f) {
            EXPECT_LE(segments[0]->m_life, 0.25f);
        } else {
            EXPECT_GT(segments[0]->m_life, 3.0f);
        }
        // Nine seconds leave room for the longest stun the rows allow, 8 s, so a stun that is too
        // long fails on its length below and not here.
        ASSERT_TRUE(RunUntil([&] { return bird->GetState() == B::kStateFlyAway; }, 60 * 9));
        const float stun = Entered(trace, B::kStateFlyAway) - Entered(trace, B::kStateStunned);
        EXPECT_GT(stun, row.earliest);
        EXPECT_LT(stun, row.latest);
        bird->Kill();
        // A leftover segment would break the next row's check that exactly one is live.
        for (RainbowBridgeSegment* segment : Live<RainbowBridgeSegment>()) segment->Kill();
        Frames(1);
    }
}

TEST_F(RainbowBirdTest, AKnockbackFarBeyondTheArenaIsLeftUnclampedAndItsBridgeLastsHalfASecond) {
    const struct {
        const char* what;
        float arenaCentreX;
        float restX;
        float life;
    } rows[] = {{"just past the edge", 0.0f, 7.0f, 4.0f}, {"far past it", -10.0f, 12.8f, 0.5f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        B* bird = Bird();
        // The bird starts at x 0 and is knocked right. In the first row the arena's edge is at 0 +
        // 5 = 5 and the bird rests at 7, short of its full flight. In the second the edge is at
        // -10 + 5 = -5, already behind it, and it flies the whole 12.8.
        bird->m_arenaBox.m_centre.x = row.arenaCentreX;
        bird->m_arenaBox.m_halfExtents.x = 5.0f;
        const float startX = bird->GetPosition().x;
        Strike(bird, Sure(0.5f));
        Frames(2);
        std::vector<RainbowBridgeSegment*> segments = Live<RainbowBridgeSegment>();
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_NEAR(segments[0]->m_life, row.life, 0.05f);
        // The knockback's speed has to reach exactly zero; two frames have passed by now, so the
        // bird is already moving when this is first asked.
        ASSERT_TRUE(RunUntil([&] { return bird->m_kinematicVel.x == 0.0f; }, 120));
        EXPECT_NEAR(bird->GetPosition().x - startX, row.restX, 0.3f) << "knocked away from the side it faced";
        // It starts at its home height of 10.8, and the arena's centre is at 12.
        EXPECT_GT(bird->GetPosition().y, 11.5f) << "risen toward the arena's centre height";
        bird->Kill();
        for (RainbowBridgeSegment* segment : Live<RainbowBridgeSegment>()) segment->Kill();
        Frames(1);
    }
}

TEST_F(RainbowBirdTest, OffScreenTheStunLastsNoMoreThanASecond) {
    B* bird = Bird();
    // The arena is widened so that the shift of 60 below stays inside it. The bird is then out of
    // the view but not out of its arena, and only the view can shorten the stun.
    bird->m_arenaBox.m_halfExtents.x = 200.0f;
    auto& trace = Trace(bird);
    Strike(bird, Sure(0.5f));
    Frames(2);
    bird->m_kinematicPos.x += 60.0f;
    ASSERT_TRUE(RunUntil([&] { return bird->GetState() == B::kStateFlyAway; }, 120));
    EXPECT_NEAR(Entered(trace, B::kStateFlyAway) - Entered(trace, B::kStateStunned), 1.0f, 0.05f);
}

TEST_F(RainbowBirdTest, EveryThirdAttackDivesAndBelowNinetyPercentEveryFourthStartsFromTheFarSide) {
    B* bird = Bird();
    std::vector<int32_t> next;
    // No frame runs between the calls, so the picks depend on the bird's own attack count and not
    // on any attack being flown.
    for (int i = 0; i < 6; ++i) {
        bird->ChooseNextAttack();
        next.push_back(bird->m_nextAttack);
    }
    EXPECT_EQ(next, (std::vector<int32_t>{17, 17, 19, 17, 17, 19}));

    const struct {
        const char* what;
        float health;
        int32_t count;
        bool farSide;
    } rows[] = {{"healthy, count 4", 12.0f, 4, false}, {"hurt, count 4", 10.0f, 4, true},
                {"hurt, count 5", 10.0f, 5, false}, {"hurt, count 0", 10.0f, 0, true}};
    // Ninety percent of 12 is 10.8, so 10 counts as hurt and 12 does not. The far side needs both
    // low health and a count divisible by four, and 0 is divisible too.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        B* one = Bird();
        one->m_combat.m_health = row.health;
        one->m_attackCount = row.count;
        // Health and count are set before the request because the starting side is already taken
        // one frame later.
        one->RequestState(B::kStateSwoop);
        Frames(1);
        EXPECT_EQ(one->GetPosition().x > 20.0f, row.farSide) << one->GetPosition().x;
        one->Kill();
        Frames(1);
    }
}

TEST_F(RainbowBirdTest, BelowFortyPercentThePauseBetweenAttacksShortens) {
    const struct {
        float health;
        float pause;
    } rows[] = {{12.0f, 0.25f}, {4.0f, 0.1f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.health);
        B* bird = Bird();
        bird->m_combat.m_health = row.health;
        // Opened before ChooseNextAttack, so that the entry into the wait is recorded with its
        // time.
        auto& trace = Trace(bird);
        bird->ChooseNextAttack();
        ASSERT_TRUE(RunUntil([&] { return bird->GetState() == B::kStateSwoop; }, 60));
        // The tolerance is just over one frame of 1/60 s. Health 4 of 12 is 33 percent, below the
        // forty at which the pause drops.
        EXPECT_NEAR(Entered(trace, B::kStateSwoop) - Entered(trace, B::kStateWait), row.pause, 0.02f);
        bird->Kill();
        Frames(1);
    }
}

TEST_F(RainbowBirdTest, WhileItLivesLanternsOverlappingItRefuseTheProbeKind) {
    // The lanterns' banks must be there before the arena is loaded again with its two lanterns.
    // Both hang at y 10.8, the bird's home height, so x alone decides which overlaps it.
    ASSERT_TRUE(fixture::WriteLanternBanks(m_root));
    Arena({enemy_fixture::Node(OBJECTTYPE_INFINITE_SLASH, 2.0f, 10.8f), enemy_fixture::Node(OBJECTTYPE_INFINITE_SLASH, 12.0f, 10.8f)});
    Frames(1);
    std::vector<InfiniteSlashLantern*> lanterns = Objects<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH);
    ASSERT_EQ(lanterns.size(), 2u);
    B* bird = Bird();
    Frames(1);
    EXPECT_FALSE(lanterns[0]->m_hittable) << "inside the bird's box";
    EXPECT_TRUE(lanterns[1]->m_hittable);
    // 20 is more than the bird's 12 health, so a single hit kills it.
    HitInfo kill = Sure(20.0f);
    Strike(bird, kill);
    Frames(2);
    EXPECT_EQ(bird->GetState(), B::kStateDying);
    EXPECT_TRUE(lanterns[0]->m_hittable) << "released at its death";
    ASSERT_TRUE(RunUntil([&] { return !IsListed(bird); }, 60 * 3));
}

}  // namespace rainbow_bird_test

namespace rainbow_bird_test {

// A nearly beaten bird hovers low over a gap, too high for a hero on the floor to hurt. Stunned, it is knocked over
// the gap and barfs its bridge behind it at its deck's height: the hero hops onto the bridge, walks it out over the
// gap to the bird's beak, and his hits from there land where those from the floor were refused, until it falls.
TEST_F(RainbowBirdTest, TheStunnedBirdsBridgeCarriesTheHeroUpToItAndHisHitsFromItDefeatIt) {
    constexpr float kGapLeft = -10.0f, kGapRight = 10.0f;
    constexpr float kHome = 4.6f;  // the deck lies 2.4 below the bird: a hop over the floor
    constexpr int kHopFrames = 15;
    BindWalkRight();
    // The view holds the room, whose sides the bird walls.
    qzBox room;
    room.FromCorners(qzVec3(kLeft, 0.0f, 0.0f), qzVec3(kRight, kTop, 0.0f));
    m_env->m_camera->SetOverrideBounds(room);
    m_env->m_camera->SetOverrideActive(true);
    // The raise is taken off the spawn height so that the home comes out at exactly kHome.
    B* bird = Bird(qzVec3(-6.0f, kHome - B::kRaise, 0.0f));
    bird->m_arenaBox.m_centre.y = 0.0f;  // no rise toward the arena's centre: the bird keeps its height
    bird->m_combat.m_health = 2.0f;
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(kGapLeft - 6.0f, 0.05f, 0.0f));
    ASSERT_TRUE(RunUntil([&] {
        // Frames does not update the hero, so the condition does it, once for each stage frame.
        hero->Update(enemy_fixture::kStep);
        return hero->IsGrounded();
    }, 30));
    const float standing = hero->GetPosition().y;
    // Reads the hero's position when called, so a hit has to be built anew after he moves.
    const auto heroHit = [&] { return Hit(hero->GetPosition()); };
    HitInfo fromTheFloor = heroHit();
    EXPECT_EQ(bird->GetHitResponse(fromTheFloor), B::kBlockedResponse) << "too far below it";

    // The flag 0x400 gets this hit through where the hero's own is refused. It also takes 0.5 off
    // the bird's 2 health, leaving 1.5.
    Strike(bird, Sure(0.5f));
    Frames(1);
    ASSERT_EQ(bird->GetState(), B::kStateStunned);
    fromTheFloor = heroHit();
    EXPECT_EQ(bird->GetHitResponse(fromTheFloor), B::kBlockedResponse) << "stunned, still too far below it";
    int jumpFrames = 0;
    ASSERT_TRUE(RunUntil([&] {
        WalkRightFrame(hero, kGapLeft - 1.5f, kHopFrames, jumpFrames);
        const qzVec3 at = hero->GetPosition();
        // Grounded, past the near edge and 1.5 higher than he stood on the floor: together these
        // mean that he stands on the bridge and is not in mid hop.
        return hero->IsGrounded() && at.x > kGapLeft + 2.0f && at.y > standing + 1.5f &&
               std::fabs(bird->GetPosition().x - at.x) < 6.0f;
    }, 60 * 3)) << "the hero at x " << hero->GetPosition().x << " y " << hero->GetPosition().y << ", the bird at x "
                << bird->GetPosition().x;
    EXPECT_LT(hero->GetPosition().x, kGapRight) << "over the gap";
    EXPECT_EQ(bird->GetState(), B::kStateStunned) << "still barfing";

    int hits = 0;
    ASSERT_TRUE(RunUntil([&] {
        // The cap of four stops the strikes if the hits are refused, and the count below then
        // shows it. From 1.5 health one hit leaves 0.5 and the second kills.
        if (bird->GetState() != B::kStateDying && hits < 4) {
            ++hits;
            HitInfo hit = heroHit();
            Strike(bird, hit);
        }
        // Letting go of the buttons keeps the hero where he stands while he strikes.
        HoldPadButtons(*m_input, {}, enemy_fixture::kStep);
        hero->Update(enemy_fixture::kStep);
        return bird->GetState() == B::kStateDying;
    }, 60)) << "health " << bird->m_combat.m_health;
    EXPECT_EQ(hits, 2) << "a hit a frame, one point each";
    EXPECT_GT(hero->GetPosition().y, standing + 1.5f) << "still on the bridge";
}

}  // namespace rainbow_bird_test
