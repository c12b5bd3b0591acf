// The rival reaper: health and type word, the blink's guard, the deceleration; the dash-slash target search
// over placed defence boxes and level walls; the states' wall kick, dash slash and paused frame; the AI's
// mid-air turns, hazards, blasts ahead, jump heights and the outro's one slash.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/VorozerOstrelRivalBoss.h"
#include "combat/CombatCore.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "heroes/ExplosionChain.h"
#include "objects/BreakBlock.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "stage/tqEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace vorozer_ostrel_rival_boss_test {

using R = VorozerOstrelRivalBoss;
// The room's edges are shared by the camera room and the side walls, so both follow when one value
// changes.
constexpr float kLeft = 0.0f, kRight = 48.0f, kTop = 24.0f;

// A bare defence box of team 4, as a hero's attack would strike it; its listener counts what it is asked.
struct RivalTarget {
    // The answer is non-zero so that the box counts as one that can be struck. The counter shows
    // afterwards whether a search put the question at all.
    struct Listener : CombatListener {
        uint32_t GetHitResponse(const HitInfo&) override {
            ++asked;
            return 1;
        }
        int asked = 0;
    };
    // Teams: 1 the heroes, 2 the enemies, 4 the props.
    RivalTarget(tqEnv* env, const qzVec3& centre, const qzVec3& half, uint32_t team) : core(&listener) {
        core.Init(env, nullptr, 1.0f, team, 0);
        box = new qzBox();
        // Only x and y of the half size are used. The depth is fixed at 1.0, so a caller's half.z
        // has no effect.
        box->Set(centre, half.x, half.y, 1.0f);
        core.m_pDefenseShape->m_boxes[0] = box;
    }
    // Declared before the core, which takes its address in the constructor. Members are destroyed
    // in reverse order, so the listener outlives the core that points to it.
    Listener listener;
    CombatCore core;
    qzBox* box;
};

class VorozerOstrelRivalBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(3);
        Arena({});
    }
    // The targets go first because their cores were initialised with the raw pointer to the
    // environment, so they must not wait until the base fixture has torn down.
    void TearDown() override {
        m_targets.clear();
        BossFixture::TearDown();
    }
    // One room 48 x 24 with a floor at y 0, side walls, and the extra solids given.
    void Arena(const std::vector<fixture::LevelRectDesc>& extra) {
        // Arena may be called again after RebuildEnv, and traces and players of the earlier stage
        // must not be carried into the new one.
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        // The floor runs 8 units past each side, under the walls, so the corners are closed. The
        // walls rise to y 40, well above the room's top of 24, so a jump cannot carry over them.
        std::vector<fixture::LevelRectDesc> solids = {enemy_fixture::Solid(-8.0f, -4.0f, 56.0f, 0.0f),
                                                      enemy_fixture::Solid(-8.0f, -4.0f, kLeft, 40.0f),
                                                      enemy_fixture::Solid(kRight, -4.0f, 56.0f, 40.0f)};
        solids.insert(solids.end(), extra.begin(), extra.end());
        desc.layers = {{"collision_hard1", 0x1, 0x2, solids}, {"cameraRooms", 0, 0x4, {room}}};
        BuildStage(desc, qzVec3(24.0f, 12.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // The boss is handed to the root entity, so a test keeps only a plain pointer and ends it with
    // Kill, not delete.
    R* Build(const qzVec3& at = qzVec3(24.0f, 8.0f, 0.0f), qzSpawnPoint* point = nullptr) {
        auto* boss = new R(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss held in the air at its place, facing right, out of the fight's flow.
    R* Hovering(const qzVec3& at = qzVec3(24.0f, 8.0f, 0.0f)) {
        R* boss = Build(at);
        boss->SetPosition(at);
        boss->FaceRight();
        if (qzPhysicsCharacter* body = boss->Body()) {
            // With gravity and speed at zero, a velocity read back later is what the test or the
            // tested method wrote, not what is left of a fall.
            body->m_gravity = qzVec3();
            body->SetVelocity(0.0f, 0.0f, 0.0f);
        }
        return boss;
    }
    RivalTarget& Target(const qzVec3& centre, const qzVec3& half = qzVec3(0.5f, 0.5f, 1.0f), uint32_t team = 1) {
        // Each target sits behind its own pointer, so a growing vector moves the pointers and not
        // the targets. The returned reference and the listener address held by the core stay valid
        // until ClearTargets.
        m_targets.emplace_back(std::make_unique<RivalTarget>(m_env.get(), centre, half, team));
        return *m_targets.back();
    }
    void ClearTargets() { m_targets.clear(); }
    // One update of the boss's machine alone: no physics step, so the test's touching flags stand.
    static void Step(R* boss, float dt = 1.0f / 60.0f) { boss->m_stateMachine.Update(dt); }
    // This replaces the whole set of flags, it does not add to it: touching the ceiling also takes
    // the floor away.
    static void Touch(R* boss, uint8_t flags) { boss->Body()->m_touchingFlags = flags; }
    template <typename T>
    std::vector<T*> LiveOfType(uint32_t type) const {
        // Only direct children of the root are looked at. The cast relies on the type number
        // alone, so T must be the class that carries this number. Killed children that are still
        // in the list are left out.
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == type && !child->IsDead()) out.push_back(static_cast<T*>(child));
        });
        return out;
    }
    std::vector<std::unique_ptr<RivalTarget>> m_targets;
};

TEST_F(VorozerOstrelRivalBossTest, HealthFollowsThePlayersAndItPassesForTheArmouredBoss) {
    for (bool two : {false, true}) {
        RebuildEnv();
        Arena({});
        // Set before Build, because the health is read straight after construction with no update
        // in between: 12 for one player, 24 for two.
        m_env->m_bTwoPlayer = two;
        R* boss = Build();
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, two ? 24.0f : 12.0f);
        EXPECT_EQ(boss->m_objectType, 194u);
    }
}

TEST_F(VorozerOstrelRivalBossTest, WhileItBlinksOnlyHitType15Hurts) {
    R* boss = Hovering();
    boss->m_combat.SetDefenseMask(2);
    // With no flicker left an ordinary hit hurts, at 0.3 it does not, while type 15 still does.
    // The 0.001 row shows that any remainder counts as blinking. The last row shows that
    // m_ignoreHits also refuses type 15.
    const struct {
        float flicker;
        int32_t hitType;
        bool dead, hurts;
    } rows[] = {{0.0f, 1, false, true},   {0.3f, 1, false, false}, {0.3f, 15, false, true},
                {0.001f, 26, false, false}, {0.0f, 15, true, false}};
    for (const auto& row : rows) {
        boss->m_flickerTime = row.flicker;
        boss->m_ignoreHits = row.dead;
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = row.hitType;
        EXPECT_EQ(boss->GetHitResponse(hit) != 0, row.hurts) << row.flicker << " type " << row.hitType;
    }
}

TEST_F(VorozerOstrelRivalBossTest, DecelerationStopsAtZeroAndNeverReverses) {
    R* boss = Hovering();
    // The amount is taken off the size of the speed, whichever its sign. Taking 3 from 2 would
    // give -1 and send the boss backwards, so the result is held at 0; the same goes for -2.
    const struct {
        float from, amount, to;
    } rows[] = {{10.0f, 3.0f, 7.0f}, {-10.0f, 3.0f, -7.0f}, {2.0f, 3.0f, 0.0f}, {-2.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& row : rows) {
        boss->Body()->m_velocity.x = row.from;
        DecelerateX(*boss, row.amount);
        EXPECT_FLOAT_EQ(boss->Body()->m_velocity.x, row.to) << row.from;
    }
}

TEST_F(VorozerOstrelRivalBossTest, TheSearchFindsWhatLiesAheadAndAimsByItsTop) {
    const qzVec3 at(24.0f, 8.0f, 0.0f);
    const struct {
        const char* name;
        std::vector<qzVec3> targets;  // centres, half size 0.5
        bool found;
        qzVec3 chosen;
        bool above;
    } rows[] = {
        {"ahead, level", {{28.0f, 8.0f, 0.0f}}, true, {28.0f, 8.0f, 0.0f}, true},
        {"behind", {{20.0f, 8.0f, 0.0f}}, false, {}, false},
        {"ahead, below the line", {{28.0f, 4.0f, 0.0f}}, true, {28.0f, 4.0f, 0.0f}, false},
        // Top 7.2 is exactly the line 0.8 below the boss: below.
        {"top on the line", {{28.0f, 6.7f, 0.0f}}, true, {28.0f, 6.7f, 0.0f}, false},
        {"a held above stays against a nearer below", {{29.0f, 9.0f, 0.0f}, {27.0f, 4.5f, 0.0f}}, true, {29.0f, 9.0f, 0.0f}, true},
        {"a nearer above replaces a held below", {{28.0f, 4.5f, 0.0f}, {26.5f, 8.0f, 0.0f}}, true, {26.5f, 8.0f, 0.0f}, true},
        {"a level target off the rising path", {{31.0f, 8.0f, 0.0f}}, false, {}, false},
        {"the nearer of two above", {{30.0f, 8.0f, 0.0f}, {27.5f, 8.5f, 0.0f}}, true, {27.5f, 8.5f, 0.0f}, true},
    };
    // Each row facing right as written, then mirrored about the boss facing left.
    for (const auto& row : rows) for (const bool left : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (left ? ", facing left" : ""));
        // Mirroring about the boss's x of 24 turns a target at 28 into one at 20, which is again 4
        // units ahead once the boss faces left. Heights stay the same.
        const auto place = [&](const qzVec3& v) { return left ? qzVec3(2.0f * at.x - v.x, v.y, v.z) : v; };
        ClearTargets();
        R* boss = Hovering(at);
        if (left) boss->FaceLeft();
        for (const qzVec3& c : row.targets) Target(place(c));
        // Called directly with no update, so the result depends only on the position, the facing
        // and the boxes placed in this row.
        boss->FindDashTarget();
        EXPECT_EQ(boss->m_hasDashTarget, row.found);
        if (row.found) {
            EXPECT_FLOAT_EQ(boss->m_dashTarget.x, place(row.chosen).x);
            EXPECT_FLOAT_EQ(boss->m_dashTarget.y, row.chosen.y);
            // The stored height is the box's top, not its centre: a centre at 8.0 gives 8.5, which
            // is above the line at 7.2, and a centre at 4.0 gives 4.5, which is below it.
            EXPECT_FLOAT_EQ(boss->m_dashTargetY, row.chosen.y + 0.5f);
            EXPECT_EQ(boss->IsDashTargetAbove(), row.above);
        }
        // The environment is kept between rows, so the boss of this row is ended before the next
        // one is built.
        boss->Kill();
    }
}

// The dash slash is the rival's attack: it aims at what that attack hits, the heroes, and at nothing a hero's strike
// would hit instead.
TEST_F(VorozerOstrelRivalBossTest, TheSearchTakesOnlyWhatTheRivalsOwnStrikesHit) {
    // The team is tested as a set of bits. 5 is 4 and 1 together and is found for its hero bit; 6
    // is 4 and 2 and is not, just like 2 and 4 alone.
    const struct {
        uint32_t team;
        bool found;
    } rows[] = {{1, true}, {2, false}, {4, false}, {6, false}, {5, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.team);
        ClearTargets();
        R* boss = Hovering(qzVec3(24.0f, 8.0f, 0.0f));
        Target(qzVec3(28.0f, 8.0f, 0.0f), qzVec3(0.5f, 0.5f, 1.0f), row.team);
        boss->FindDashTarget();
        EXPECT_EQ(boss->m_hasDashTarget, row.found);
        boss->Kill();
    }
}

TEST_F(VorozerOstrelRivalBossTest, AWallThatEndsTheReachShortDropsTheCandidate) {
    // A wall from x 26 to 27 up to y 20 stands between the boss and anything beyond.
    const struct {
        const char* name;
        qzVec3 target;
        bool found;
    } rows[] = {
        {"before the wall", {25.5f, 8.0f, 0.0f}, true},
        {"within 2.0 beyond the wall's face", {27.5f, 8.0f, 0.0f}, true},
        {"further beyond, on the dash's path", {30.5f, 10.0f, 0.0f}, false},
    };
    // The wall's near face is at x 26. The target at 25.5 is in front of it, 27.5 is 1.5 past it
    // and still within the 2.0 allowed, and 30.5 is 4.5 past it and is dropped.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RebuildEnv();
        Arena({enemy_fixture::Solid(26.0f, 0.0f, 27.0f, 20.0f)});
        ClearTargets();
        R* boss = Hovering(qzVec3(24.0f, 8.0f, 0.0f));
        Target(row.target);
        boss->FindDashTarget();
        EXPECT_EQ(boss->m_hasDashTarget, row.found);
    }
    // Without the wall the far one on the path is found.
    RebuildEnv();
    Arena({});
    ClearTargets();
    R* boss = Hovering(qzVec3(24.0f, 8.0f, 0.0f));
    Target(qzVec3(30.5f, 10.0f, 0.0f));
    boss->FindDashTarget();
    // The control for the last row above: the same target at the same distance is accepted, so it
    // was the wall that ruled it out and not its range or height.
    EXPECT_TRUE(boss->m_hasDashTarget);
}

TEST_F(VorozerOstrelRivalBossTest, TheSearchTakesAFreshIdEachTimeLeavesItsCandidatesAsTheyWereAndHoldsDuringADash) {
    R* boss = Hovering();
    RivalTarget& target = Target(qzVec3(28.0f, 8.0f, 0.0f));
    boss->FindDashTarget();
    const uint32_t first = boss->m_lastProbeId;
    boss->FindDashTarget();
    // The id must rise from one search to the next, even when boss and target have not moved.
    EXPECT_GT(boss->m_lastProbeId, first);
    EXPECT_GT(target.listener.asked, 0);
    // The search asks the target's listener but must not strike: health stays at 1 and no damage
    // timeout is started.
    EXPECT_FLOAT_EQ(target.core.m_health, 1.0f);
    EXPECT_EQ(target.core.m_damageTimeoutCount, 0);

    // In the dash, with no request pending, the target found before holds though it has gone.
    boss->m_stateMachine.m_state = R::kStateDashSlash;
    boss->m_stateMachine.m_requestPending = 0;
    // With the box gone, a search that really ran would find nothing. A target that is still held
    // therefore proves that the call left the earlier result alone.
    ClearTargets();
    boss->FindDashTarget();
    EXPECT_TRUE(boss->m_hasDashTarget);
    EXPECT_FLOAT_EQ(boss->m_dashTarget.x, 28.0f);
    // A pending request lifts the hold although the state is still the dash. The search runs
    // again, finds no box and drops the target.
    boss->RequestState(R::kStateFall);
    boss->FindDashTarget();
    EXPECT_FALSE(boss->m_hasDashTarget);
}

TEST_F(VorozerOstrelRivalBossTest, AWallKickRisesAt29Point5WithOneSparkAPlainJumpAt29WithNone) {
    // The push's z tells the two kinds apart. With z 0 it is a kick off a wall, with the higher
    // rise and a spark; with z 1 it is a push merely carried along, and the jump is a plain one.
    const struct {
        const char* name;
        qzVec3 kick;
        float rise;
        size_t sparks;
    } rows[] = {
        {"plain jump", {}, 29.0f, 0},
        {"wall kick", {15.0f, 0.0f, 0.0f}, 29.5f, 1},
        {"held push", {15.0f, 0.0f, 1.0f}, 29.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh environment for each row, so that the count of live projectiles holds only the
        // sparks of this jump.
        RebuildEnv();
        Arena({});
        R* boss = Hovering();
        Step(boss);
        boss->m_wallKick = row.kick;
        boss->RequestState(R::kStateJump);
        // A request is only noted when it is made; this update carries out the change and runs the
        // jump's entry, which sets the rise.
        Step(boss);
        EXPECT_EQ(boss->GetState(), R::kStateJump);
        EXPECT_FLOAT_EQ(boss->Body()->m_velocity.y, row.rise);
        EXPECT_EQ(LiveOfType<Projectile>(Projectile::kObjectType).size(), row.sparks);
        if (row.kick.x != 0.0f) {
            EXPECT_TRUE(boss->IsFacingRight()) << "it faces the way of the push";
        }
    }
}

TEST_F(VorozerOstrelRivalBossTest, LeavingTheWallGivesBackTheBodysFlagsAndTheWind) {
    // Entry and exit alone: without a bank the climb would end in its first update.
    const uint32_t wallFlags = kPhysicsFlag_StayInCarryQuery | kPhysicsFlag_Liftable;
    for (int32_t next : {R::kStateFall, R::kStateJump}) {
        SCOPED_TRACE(next);
        R* boss = Hovering();
        Step(boss);
        // The machine's fields are written by hand because the enter and exit handlers read the
        // states from them. No update runs, so the climb cannot end by itself in between.
        qzStateMachine& machine = boss->m_stateMachine;
        machine.m_prevState = R::kStateFall;
        machine.m_state = R::kStateWallClimb;
        boss->OnStateEnter();
        EXPECT_EQ(boss->m_pBody->m_behaviourFlags & wallFlags, wallFlags);
        EXPECT_FALSE(boss->m_wind.IsEnabled());
        // The boss faces right, towards the wall, so the push stored on entry points the other
        // way, to the left.
        EXPECT_FLOAT_EQ(boss->m_wallKick.x, -15.0f);
        machine.m_prevState = R::kStateWallClimb;
        // At exit the current state is already the next one. The handler uses it to decide whether
        // the push survives: a jump needs it for the kick, a fall must not inherit it.
        machine.m_state = next;
        boss->OnStateExit();
        EXPECT_EQ(boss->m_pBody->m_behaviourFlags & wallFlags, 0u);
        EXPECT_TRUE(boss->m_wind.IsEnabled());
        EXPECT_EQ(boss->m_wallKick.x != 0.0f, next == R::kStateJump) << "only a kick keeps the push";
        boss->Kill();
    }
}

TEST_F(VorozerOstrelRivalBossTest, ADashRunsDiagonallyWhereverTheTargetIsAndACeilingEndsItAtOnce) {
    // The direction is always a full 1 sideways and 0.75 up or down, never straight. With the
    // target at the boss's own x it goes the way it faces; for one at 18, behind it, it turns to
    // -1. The top decides the sign of y: 2.5 lies below the line at 7.2, 14.5 above it.
    const struct {
        const char* name;
        qzVec3 target;
        float top;
        qzVec3 dir;
    } rows[] = {
        {"straight below", {24.0f, 2.0f, 0.0f}, 2.5f, {1.0f, -0.75f, 0.0f}},
        {"straight above", {24.0f, 14.0f, 0.0f}, 14.5f, {1.0f, 0.75f, 0.0f}},
        {"behind and below", {18.0f, 2.0f, 0.0f}, 2.5f, {-1.0f, -0.75f, 0.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        R* boss = Hovering();
        Step(boss);
        boss->m_hasDashTarget = true;
        boss->m_dashTarget = row.target;
        boss->m_dashTargetY = row.top;
        boss->RequestState(R::kStateDashSlash);
        Step(boss);
        EXPECT_FLOAT_EQ(boss->m_dashDir.x, row.dir.x);
        EXPECT_FLOAT_EQ(boss->m_dashDir.y, row.dir.y);
        // Some time in the dash with nothing touched shows that it goes on by itself, so the
        // change below comes from the ceiling.
        Step(boss, 0.06f);
        EXPECT_EQ(boss->GetState(), R::kStateDashSlash);
        Touch(boss, kTouching_Up);
        Step(boss);
        EXPECT_EQ(boss->GetState(), R::kStateFall);
        // Part of the dash is carried into the fall as a push of 12.5 the same way: 12.5 for the
        // first two rows, -12.5 for the third.
        EXPECT_FLOAT_EQ(boss->m_wallKick.x, 12.5f * row.dir.x);
        EXPECT_FALSE(boss->m_hasDashTarget);
        boss->Kill();
    }
}

TEST_F(VorozerOstrelRivalBossTest, APausedFrameRunsNeitherTheStateNorTheAI) {
    R* boss = Hovering();
    Step(boss);
    boss->m_fightActive = true;
    boss->RequestState(R::kStateHit);
    Step(boss);
    const float flicker = boss->m_flickerTime;
    const uint32_t probe = boss->m_lastProbeId;
    // Cleared as a marker: if the AI ran in the paused update, the flag would not be expected to
    // stay false.
    boss->m_atTarget = false;
    // A time step of zero is what a paused frame looks like to the state machine.
    Step(boss, 0.0f);
    EXPECT_FLOAT_EQ(boss->m_flickerTime, flicker);
    EXPECT_EQ(boss->m_lastProbeId, probe);
    EXPECT_FALSE(boss->m_atTarget) << "the AI did not run";
    // The control with a normal time step: the blink runs down and a new search takes a new id, so
    // the equal values above were due to the pause.
    Step(boss);
    EXPECT_LT(boss->m_flickerTime, flicker);
    EXPECT_NE(boss->m_lastProbeId, probe);
}

TEST_F(VorozerOstrelRivalBossTest, AfterADashLandingItStandsUntilTheAIAsksOtherwise) {
    R* boss = Hovering();
    Step(boss);
    boss->m_fightActive = true;
    boss->m_targetPoint = qzVec3(4.0f, 1.0f, 0.0f);
    boss->RequestState(R::kStateDashLand);
    Touch(boss, kTouching_Down);
    // 120 updates are 2 seconds, during which the landing neither times out into another state nor
    // gives leave to run.
    for (int i = 0; i < 120; ++i) Step(boss);
    EXPECT_EQ(boss->GetState(), R::kStateDashLand);
    EXPECT_FALSE(boss->m_actionFlags & R::kMayRun);
}

TEST_F(VorozerOstrelRivalBossTest, AboveThirtyPercentAMidAirTurnIsUndoneBelowItComesOncePer04Seconds) {
    const struct {
        const char* name;
        // Thirty percent of 12 is 3.6, so 3.7 is just above the limit and 3.0 below it.
        float health;  // of 12
        uint32_t extra;
        float delay;
        bool turns;
    } rows[] = {
        {"full health", 12.0f, 0, 0.0f, false},
        {"just above 30 %", 3.7f, 0, 0.0f, false},
        {"below 30 %", 3.0f, 0, 0.0f, true},
        {"below, still waiting", 3.0f, 0, 0.3f, false},
        {"below, refused", 3.0f, R::kNoAirTurn, 0.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        R* boss = Hovering();
        boss->m_combat.m_health = row.health;
        boss->m_actionFlags = R::kAirControl | row.extra;
        boss->m_atTarget = false;
        // The point at x 10 lies behind a boss at 24 that faces right, so reaching it calls for a
        // turn in the air.
        boss->m_targetPoint = qzVec3(10.0f, 8.0f, 0.0f);
        boss->m_turnDelay = row.delay;
        // UpdateRunInput is called directly here, so the frame time has to be supplied by the
        // test.
        boss->m_frameDt = 1.0f / 60.0f;
        boss->UpdateRunInput();
        EXPECT_EQ(boss->IsFacingLeft(), row.turns);
        // A refused turn does not stop the boss: it keeps its facing and goes on at 11.5 to the
        // right, away from the point.
        EXPECT_FLOAT_EQ(boss->Body()->m_velocity.x, row.turns ? -11.5f : 11.5f);
        if (row.turns) {
            EXPECT_FLOAT_EQ(boss->m_turnDelay, 0.4f);
            // Now the point is on the other side, which calls for a turn back. The 0.4 s just
            // started refuses it, so the boss cannot flip to and fro from frame to frame.
            boss->m_targetPoint = qzVec3(40.0f, 8.0f, 0.0f);
            boss->UpdateRunInput();
            EXPECT_TRUE(boss->IsFacingLeft()) << "no second turn within 0.4 s";
        }
        boss->Kill();
    }
}

TEST_F(VorozerOstrelRivalBossTest, AReleasedJumpIsCutTo12AndOneHeldPastItsTimeTo1) {
    // At a held time of 0 the rise is set to 29 whatever it was. Once released it is capped at 12,
    // so 29 is cut while 5 is kept. In the fourth row 0.38 plus one frame comes to about 0.397,
    // past the longest hold, and the rise drops to 1 although the jump is still held.
    const struct {
        const char* name;
        float held;  // before the update
        bool hold;
        float from, to;
    } rows[] = {
        {"just started", 0.0f, false, 20.0f, 29.0f},
        {"released", 0.1f, false, 29.0f, 12.0f},
        {"held", 0.1f, true, 29.0f, 29.0f},
        {"held to its end", 0.38f, true, 29.0f, 1.0f},
        {"released, already slow", 0.1f, false, 5.0f, 5.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        R* boss = Hovering();
        boss->m_actionFlags = R::kVariableJump;
        boss->m_jumpHoldTime = row.held;
        boss->m_holdJump = row.hold;
        boss->m_atTarget = true;
        boss->m_frameDt = 1.0f / 60.0f;
        boss->Body()->m_velocity.y = row.from;
        boss->UpdateRunInput();
        EXPECT_FLOAT_EQ(boss->Body()->m_velocity.y, row.to);
        boss->Kill();
    }
}

// Left without an id this is the plain shot that the boss ignores. The marked shot in the hazard
// rows differs from it only in its id.
ProjectileDesc Shot() {
    ProjectileDesc desc;
    desc.anbPath = "effects/flipSpak.anb";
    desc.sequenceName = "wallKickOut";
    desc.size = qzVec3(0.5f, 0.5f, 0.0f);
    return desc;
}

TEST_F(VorozerOstrelRivalBossTest, HazardsCountByTheirKindAndOnlyNearTheBlinksEnd) {
    WriteBank(fixture::kBombCasesBank, fixture::BombCasesRecipe());
    R* boss = Hovering(qzVec3(24.0f, 2.0f, 0.0f));
    const qzVec3 near = boss->GetPosition() + qzVec3(2.0f, 0.0f, 0.0f);
    tqEnv* env = m_env.get();
    const struct {
        const char* name;
        // A maker and not an entity, so that each hazard comes into being in its own row and the
        // others are not yet in the stage.
        std::function<qzEntity*()> make;
        bool found;
        uint32_t type;
        float hold;  // the AI's jump hold after it (-1: unchanged)
    } rows[] = {
        {"tracer", [&] { return new PlagueTracer(env, near, qzVec3(1, 0, 0), qzVec3(), 0, 0); }, true, 220, -1.0f},
        {"tracer of kind 1", [&] { return new PlagueTracer(env, near, qzVec3(1, 0, 0), qzVec3(), 1, 0); }, false, 0, -1.0f},
        {"bomb of casing 5", [&] { return new PlagueBomb(env, near, near, qzVec3(), 5, 0, 0, 0, 0); }, true, 195, 0.5f},
        {"bomb of casing 0", [&] { return new PlagueBomb(env, near, near, qzVec3(), 0, 0, 0, 0, 0); }, false, 0, -1.0f},
        {"chain", [&] { return new ExplosionChain(env, near, 0); }, true, 218, 0.5f},
        {"chain out of reach", [&] { return new ExplosionChain(env, near + qzVec3(1.6f, 0, 0), 0); }, false, 0, -1.0f},
        {"marked shot", [&] {
             ProjectileDesc desc = Shot();
             desc.id = 102;
             return new Projectile(env, near, qzVec3(), desc);
         }, true, 151, 0.1f},
        {"plain shot", [&] { return new Projectile(env, near, qzVec3(), Shot()); }, false, 0, -1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzEntity* hazard = row.make();
        qzEntity::AddChild(env->GetRootEntity(), hazard);
        uint32_t type = 0;
        // No blink at first, so the kind and the distance alone decide. A hazard 2 units ahead is
        // in reach, the chain moved 1.6 further to 3.6 is not.
        boss->m_flickerTime = 0.0f;
        EXPECT_EQ(boss->FindHazardAhead(type), row.found);
        if (row.found) {
            EXPECT_EQ(type, row.type);
            // The two values stand on either side of 0.3 s: with more than that left of the blink
            // the boss does not react, with less it must already see the hazard.
            boss->m_flickerTime = 0.31f;
            EXPECT_FALSE(boss->FindHazardAhead(type)) << "blinking still";
            boss->m_flickerTime = 0.29f;
            EXPECT_TRUE(boss->FindHazardAhead(type));
            boss->m_flickerTime = 0.0f;
            boss->m_fightActive = true;
            boss->m_actionFlags = R::kMayJump;
            // No hold time is negative, so a -1 that is still there afterwards shows that the AI
            // left the field alone, as it does for the tracer. All the hazards found still lead to
            // a jump.
            boss->m_hazardHoldTime = -1.0f;
            boss->m_frameDt = 1.0f / 60.0f;
            boss->UpdateAI();
            EXPECT_FLOAT_EQ(boss->m_hazardHoldTime, row.hold);
            EXPECT_EQ(boss->RequestedState(), R::kStateJump);
            boss->m_fightActive = false;
        }
        hazard->Kill();
        // A whole frame lets the killed hazard leave the stage before the next row. It may also
        // move the boss, so its place is set again, as the hazards' place was worked out only
        // once.
        Frames(1);
        boss->SetPosition(qzVec3(24.0f, 2.0f, 0.0f));
    }
}

TEST_F(VorozerOstrelRivalBossTest, ABlastOfKind5AheadMakesItWaitWhereItIs) {
    // The rows close in on the limits from both sides: 6.0 ahead counts and 6.6 does not, 4.7 up
    // counts and 5.0 does not. The last row is well in reach and fails by its kind alone.
    const struct {
        const char* name;
        int32_t kind;
        float dx, dy;
        bool ahead;
    } rows[] = {
        {"ahead", 5, 6.0f, 0.0f, true},      {"ahead, high", 5, 3.0f, 4.7f, true},
        {"too far", 5, 6.6f, 0.0f, false},   {"behind", 5, -2.0f, 0.0f, false},
        {"too high", 5, 3.0f, 5.0f, false},  {"another kind", 3, 3.0f, 0.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        R* boss = Hovering();
        auto* blast = new Explosion(m_env.get(), boss->GetPosition() + qzVec3(row.dx, row.dy, 0.0f), row.kind, false, 0.0f,
                                    false, -1);
        qzEntity::AddChild(m_env->GetRootEntity(), blast);
        EXPECT_EQ(boss->IsExplosionAhead(), row.ahead);
        if (row.ahead) {
            boss->m_frameDt = 1.0f / 60.0f;
            // The player is sampled far off at x 4, so a target point at the boss's own x can only
            // come from the blast.
            boss->m_playerSample = qzVec3(4.0f, 8.0f, 0.0f);
            boss->ChooseTargetPoint();
            EXPECT_FLOAT_EQ(boss->m_targetPoint.x, boss->GetPosition().x);
            EXPECT_TRUE(boss->m_atTarget);
        }
        blast->Kill();
        boss->Kill();
        Frames(1);
    }
}

TEST_F(VorozerOstrelRivalBossTest, InTheOutroReachingTheForcedPointSlashesOnceThenItStands) {
    R* boss = Hovering();
    Step(boss);
    boss->m_fightActive = true;
    boss->m_ignoreHits = true;  // dead: only the forced target drives it
    boss->m_outroActive = true;
    boss->m_useForcedTarget = true;
    // One unit away already counts as reached, so a single AI update is enough to ask for the
    // slash.
    boss->m_forcedTarget = boss->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f);
    boss->m_frameDt = 1.0f / 60.0f;
    boss->UpdateAI();
    EXPECT_EQ(boss->RequestedState(), R::kStateSlash);
    // The point is reset to zero once it is used up. That keeps the slash from being asked for
    // again, while m_useForcedTarget stays on and the boss stands.
    EXPECT_EQ(boss->m_forcedTarget, qzVec3());
    Touch(boss, kTouching_Down);
    int slashes = 0;
    for (int i = 0; i < 120; ++i) {
        const int32_t before = boss->GetState();
        Step(boss);
        // Only the change into the slash is counted, not the frames spent in it. The first update
        // carries out the request made above and gives the one that is expected.
        if (boss->GetState() == R::kStateSlash && before != R::kStateSlash) ++slashes;
    }
    EXPECT_EQ(slashes, 1);
    EXPECT_TRUE(boss->m_useForcedTarget);
    EXPECT_TRUE(boss->m_atTarget);
}

TEST_F(VorozerOstrelRivalBossTest, OnlyASlashInTheOutroBreaksTheBlocks) {
    R* boss = Hovering();
    // The block is 22 units from the boss, so it is not the blade's reach that breaks it in the
    // outro.
    auto* block = new BreakBlock(m_env.get(), nullptr, qzVec3(46.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), block);
    const int32_t cull = block->m_cullMode;
    Step(boss);
    Touch(boss, kTouching_Down);
    // The fight comes first because the outro's slash changes the block for good, and the
    // unchanged mode could not be checked after it.
    for (bool outro : {false, true}) {
        SCOPED_TRACE(outro ? "outro" : "fight");
        boss->m_outroActive = outro;
        // Back to standing between the two slashes, so that the second request is a new entry into
        // the slash.
        boss->RequestState(R::kStateStand);
        Step(boss);
        boss->RequestState(R::kStateSlash);
        for (int i = 0; i < 12; ++i) Step(boss);
        EXPECT_EQ(boss->m_wallBroken, outro);
        EXPECT_EQ(block->m_cullMode, outro ? BreakBlock::kThrownCullMode : cull);
    }
}

TEST_F(VorozerOstrelRivalBossTest, TheIntroClockWaitsForPlayerZeroToLand) {
    LoadDialogue({std::string("DEF_") + R::kIntroLine});
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(10.0f, 1.0f, 0.0f));
    R* boss = Hovering(qzVec3(36.0f, 2.0f, 0.0f));
    Step(boss);
    boss->m_skipIntro = true;
    boss->RequestState(R::kStateIntro);
    // Step runs no physics, so the hero counts as being in the air until the test says otherwise,
    // wherever it is placed.
    hero->m_pPhysics->m_touchingFlags = 0;
    // 180 updates are 3 seconds, longer than the 2 second wait, so a clock that ran during the
    // hero's fall would have ended the intro by now.
    for (int i = 0; i < 180; ++i) Step(boss);
    EXPECT_EQ(boss->GetState(), R::kStateIntro) << "the hero is still in the air";
    EXPECT_FALSE(boss->m_dialogueStarted);
    // The state's own time goes on while the hero is in the air, so the 2 seconds are measured
    // from this moment and not from the start of the state.
    const float landed = boss->m_stateMachine.GetStateTime();
    hero->m_pPhysics->m_touchingFlags = kTouching_Down;
    while (boss->m_stateMachine.GetStateTime() < landed + 1.95f) Step(boss);
    EXPECT_EQ(boss->GetState(), R::kStateIntro) << "2 s after landing, not before";
    // Six updates add 0.1 s to the 1.95 s or so already passed, which carries the wait over 2 s.
    for (int i = 0; i < 6; ++i) Step(boss);
    EXPECT_EQ(boss->GetState(), R::kStateHealthBar);
    // The flag is set even though no line is played, so it marks that this step is done and not
    // that a dialogue is running.
    EXPECT_TRUE(boss->m_dialogueStarted);
    EXPECT_TRUE(DialogueManager::Get().IsFinished()) << "a retried fight starts no line";
}

TEST_F(VorozerOstrelRivalBossTest, ARetriedFightRunsItsOpeningThenChasesAndSlashesTheHero) {
    qzSpawnPoint* point = MakeKeyedPoint({});
    point->m_objectValues[0] = 1.0f;
    // Seeded before the boss is built, so that an entry still holding kUnwritten afterwards is one
    // that the fight did not write.
    SeedTrackers();
    R* boss = Build(qzVec3(36.0f, 2.0f, 0.0f), point);
    // The trace is attached before the first frame runs, or the opening states would be missed.
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->m_fightActive; }, 60 * 8));
    // The fight's tracker bytes: 2 and 4 as they were.
    EXPECT_EQ(Trackers(), (std::vector<int>{0, 0, kUnwritten, 1, kUnwritten, 0, 0}));
    const std::vector<int32_t> opening = {R::kStateIntro, R::kStateHealthBar, R::kStateFightStart};
    const std::vector<int32_t> seen = trace.From(R::kStateIntro);
    // Checked with ASSERT, because the next line steps three places into the list and would run
    // past the end of a shorter one.
    ASSERT_GE(seen.size(), opening.size());
    EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + 3), opening);
    // The hero joins only once the fight is active, 24 units from where the boss was built, so the
    // boss has to close in before it can strike.
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    // Which of the three slashes comes first is left open, as it depends on how the chase goes;
    // any of them within 12 seconds of frames will do.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == R::kStateSlash || boss->GetState() == R::kStateAirSlash ||
                                      boss->GetState() == R::kStateDashSlash; },
                         60 * 12));
    EXPECT_LT(std::fabs(boss->GetPosition().x - hero->GetPosition().x), 6.0f);
}

}  // namespace vorozer_ostrel_rival_boss_test
