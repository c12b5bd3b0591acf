// The rival reaper: health and type word, the blink's guard, the deceleration; the dash-slash target search
// over placed defence boxes and level walls; the states' wall kick, dash slash and paused frame; the AI's
// mid-air turns, hazards, blasts ahead, jump heights and the outro's one slash.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/VorozerOstrelRivalBoss.h"
#include "combat/CombatCore.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "heroes/ExplosionChain.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "stage/tqEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace vorozer_ostrel_rival_boss_test {

using R = VorozerOstrelRivalBoss;
constexpr float kLeft = 0.0f, kRight = 48.0f, kTop = 24.0f;

// A bare defence box of team 4, as a hero's attack would strike it; its listener counts what it is asked.
struct RivalTarget {
    struct Listener : CombatListener {
        uint32_t GetHitResponse(const HitInfo&) override {
            ++asked;
            return 1;
        }
        int asked = 0;
    };
    RivalTarget(tqEnv* env, const qzVec3& centre, const qzVec3& half) : core(&listener) {
        core.Init(env, nullptr, 1.0f, 4, 0);
        box = new qzBox();
        box->Set(centre, half.x, half.y, 1.0f);
        core.m_pDefenseShape->m_boxes[0] = box;
    }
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
    void TearDown() override {
        m_targets.clear();
        BossFixture::TearDown();
    }
    // One room 48 x 24 with a floor at y 0, side walls, and the extra solids given.
    void Arena(const std::vector<fixture::LevelRectDesc>& extra) {
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        std::vector<fixture::LevelRectDesc> solids = {enemy_fixture::Solid(-8.0f, -4.0f, 56.0f, 0.0f),
                                                      enemy_fixture::Solid(-8.0f, -4.0f, kLeft, 40.0f),
                                                      enemy_fixture::Solid(kRight, -4.0f, 56.0f, 40.0f)};
        solids.insert(solids.end(), extra.begin(), extra.end());
        desc.layers = {{"collision_hard1", 0x1, 0x2, solids}, {"cameraRooms", 0, 0x4, {room}}};
        BuildStage(desc, qzVec3(24.0f, 12.0f, 0.0f));
        m_env->m_culling = 0;
    }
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
            body->m_gravity = qzVec3();
            body->SetVelocity(0.0f, 0.0f, 0.0f);
        }
        return boss;
    }
    RivalTarget& Target(const qzVec3& centre, const qzVec3& half = qzVec3(0.5f, 0.5f, 1.0f)) {
        m_targets.emplace_back(std::make_unique<RivalTarget>(m_env.get(), centre, half));
        return *m_targets.back();
    }
    void ClearTargets() { m_targets.clear(); }
    std::vector<std::unique_ptr<RivalTarget>> m_targets;
};

TEST_F(VorozerOstrelRivalBossTest, HealthFollowsThePlayersAndItPassesForTheArmouredBoss) {
    for (bool two : {false, true}) {
        RebuildEnv();
        Arena({});
        m_env->m_bTwoPlayer = two;
        R* boss = Build();
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, two ? 24.0f : 12.0f);
        EXPECT_EQ(boss->m_objectType, 194u);
    }
}

TEST_F(VorozerOstrelRivalBossTest, WhileItBlinksOnlyHitType15Hurts) {
    R* boss = Hovering();
    boss->m_combat.SetDefenseMask(2);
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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearTargets();
        R* boss = Hovering(at);
        for (const qzVec3& c : row.targets) Target(c);
        boss->FindDashTarget();
        EXPECT_EQ(boss->m_hasDashTarget, row.found);
        if (row.found) {
            EXPECT_FLOAT_EQ(boss->m_dashTarget.x, row.chosen.x);
            EXPECT_FLOAT_EQ(boss->m_dashTarget.y, row.chosen.y);
            EXPECT_FLOAT_EQ(boss->m_dashTargetY, row.chosen.y + 0.5f);
            EXPECT_EQ(boss->IsDashTargetAbove(), row.above);
        }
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
        {"further beyond, on the dash's path", {30.5f, 12.0f, 0.0f}, false},
    };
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
    Target(qzVec3(30.5f, 12.0f, 0.0f));
    boss->FindDashTarget();
    EXPECT_TRUE(boss->m_hasDashTarget);
}

TEST_F(VorozerOstrelRivalBossTest, TheSearchTakesAFreshIdEachTimeLeavesItsCandidatesAsTheyWereAndHoldsDuringADash) {
    R* boss = Hovering();
    RivalTarget& target = Target(qzVec3(28.0f, 8.0f, 0.0f));
    boss->FindDashTarget();
    const uint32_t first = boss->m_lastProbeId;
    boss->FindDashTarget();
    EXPECT_GT(boss->m_lastProbeId, first);
    EXPECT_GT(target.listener.asked, 0);
    EXPECT_FLOAT_EQ(target.core.m_health, 1.0f);
    EXPECT_EQ(target.core.m_damageTimeoutCount, 0);

    // In the dash, with no request pending, the target found before holds though it has gone.
    boss->m_stateMachine.m_state = R::kStateDashSlash;
    boss->m_stateMachine.m_requestPending = 0;
    ClearTargets();
    boss->FindDashTarget();
    EXPECT_TRUE(boss->m_hasDashTarget);
    EXPECT_FLOAT_EQ(boss->m_dashTarget.x, 28.0f);
    boss->RequestState(R::kStateFall);
    boss->FindDashTarget();
    EXPECT_FALSE(boss->m_hasDashTarget);
}

}  // namespace vorozer_ostrel_rival_boss_test
