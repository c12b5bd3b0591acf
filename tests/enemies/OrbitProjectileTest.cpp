/*
 * Drives orbiting projectiles frame by frame in an empty level and compares their radius, attack,
 * rotation and lifetime with frame counts at sixty frames a second. Orbs come from Make, move on
 * with Frames or RunUntil, and count as gone once they drop off the entity list. A state trace
 * supplies the time of the struck state, so that the delay until removal can be measured. Strike
 * builds bare hits for the last test, which first asks for responses and then applies damage
 * directly.
 */
#include "enemies/OrbitProjectile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzMagicBallBanks.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"

namespace orbit_projectile_test {

// A quarter turn in radians (pi / 2).
constexpr float kQuarter = 1.5707964f;

class OrbitProjectileTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        m_folder->Write(fixture::kDemoGulperMageBank, fixture::WriteAnb(fixture::DemoGulperMageBank()));
        LoadLevel({});
    }
    OrbitProjectile* Make(int32_t kind, const qzVec3& centre = qzVec3()) {
        auto* orb = new OrbitProjectile(m_env.get(), centre, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
        return orb;
    }
    // Distance from the orb's own centre in the x-y plane; z is left out, so an offset in depth
    // would not show.
    static float Radius(const OrbitProjectile* orb) {
        const qzVec3 d = orb->GetPosition() - orb->m_orbitCentre;
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    // An orb without an attack shape counts as harmless, which also keeps the check from reading
    // through a null pointer.
    static bool AttackLive(const OrbitProjectile* orb) {
        return orb->m_combat.m_pAttackShape && orb->m_combat.m_pAttackShape->m_bActive != 0;
    }
    static HitInfo Strike(int32_t attackKind, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        hit.desc.flags = flags;
        return hit;
    }
};

TEST_F(OrbitProjectileTest, AFireBallSpiralsOutToThreeIn11SixtiethsAndTurnsAQuarterEveryFifteenth) {
    OrbitProjectile* fire = Make(OrbitProjectile::kKindFire);
    // With the angular speed at zero the orb stays on one spoke, so only the growing radius moves
    // it: 3 x 5 / 11 = 1.36 at frame 5.
    fire->m_angularSpeed = 0.0f;
    std::vector<int> turnedAt;
    float rotation = fire->m_pAnim->m_rotation;
    for (int frame = 1; frame <= 60; ++frame) {
        Frames(1);
        if (frame == 5) {
            EXPECT_NEAR(Radius(fire), 3.0f * 5.0f / 11.0f, 1e-3f) << "half-way out";
        }
        // The difference is taken without wrapping, so the rotation has to go on growing past a
        // full turn. One turn per 1/15 s is one every 4 frames, about 15 in this loop; 12 is the
        // lower bound checked below.
        if (fire->m_pAnim->m_rotation != rotation) {
            EXPECT_NEAR(fire->m_pAnim->m_rotation - rotation, kQuarter, 1e-4f);
            turnedAt.push_back(frame);
            rotation = fire->m_pAnim->m_rotation;
        }
    }
    EXPECT_NEAR(Radius(fire), OrbitProjectile::kFireRadius, 1e-4f);
    ASSERT_GE(turnedAt.size(), 12u);
    for (size_t i = 1; i < turnedAt.size(); ++i) {
        EXPECT_NEAR((turnedAt[i] - turnedAt[i - 1]) * enemy_fixture::kStep, 1.0f / 15.0f, enemy_fixture::kStep);
    }
    // It keeps turning in flight.
    fire->Launch(qzVec3(1.0f, 0.0f, 0.0f));
    // Ten frames span at least two of the 4-frame intervals, so a turn must fall among them.
    Frames(10);
    EXPECT_NE(fire->m_pAnim->m_rotation, rotation);
}

// Frame 25 is 0.42 s and frame 35 is 0.58 s, one on each side of the half second. Only the rows
// with player type 1 expect the attack mask to be set at the first of them.
TEST_F(OrbitProjectileTest, HatsHurtHeroesOnlyAfterHalfASecondUnlessTheAlchemistPlays) {
    const uint32_t saved = SaveManager::Get()->GetActiveRecord().uPlayerType;
    const struct {
        int32_t kind;
        uint32_t playerType;
        uint32_t early;
    } rows[] = {{2, 0, 0}, {3, 0, 0}, {2, 2, 0}, {2, 1, 1}, {3, 1, 1}};
    for (const auto& row : rows) {
        // Set before the hat is made, so the hat sees the row's hero from its first frame on.
        SaveManager::Get()->GetActiveRecord().uPlayerType = row.playerType;
        OrbitProjectile* hat = Make(row.kind);
        Frames(25);
        EXPECT_EQ(hat->m_combat.GetAttackMask(), row.early) << "kind " << row.kind << " hero " << row.playerType;
        Frames(10);
        EXPECT_EQ(hat->m_combat.GetAttackMask(), 1u) << "kind " << row.kind << " hero " << row.playerType;
        EXPECT_NEAR(Radius(hat), 2.8f, 1e-3f);
        hat->Kill();
    }
    // The active record is shared beyond this test, so the old hero goes back. The loop holds only
    // EXPECT checks, and a failing row therefore cannot skip this line.
    SaveManager::Get()->GetActiveRecord().uPlayerType = saved;
}

TEST_F(OrbitProjectileTest, AStormBallIsHarmlessForHalfASecondExpiresAtTenAndGoes12Later) {
    OrbitProjectile* storm = Make(OrbitProjectile::kKindLightningBall);
    // Traced before the first frame, so the trace's clock counts the ball's whole life.
    enemy_fixture::StateTrace& trace = Trace(storm);
    Frames(1);
    EXPECT_FALSE(AttackLive(storm));
    // 28 frames are 0.47 s, just short of the half second; the four after them make 0.53 s. The
    // 0.8 s of growth are 48 frames, hence 32 / 48 of 1.7 = 1.13 at that point.
    Frames(27);
    EXPECT_FALSE(AttackLive(storm)) << "still harmless before 0.5 s";
    Frames(4);
    EXPECT_TRUE(AttackLive(storm));
    EXPECT_TRUE(storm->m_pAnim->m_visible) << "the flicker ends shown";
    EXPECT_NEAR(Radius(storm), 1.7f * 32.0f / 48.0f, 1e-3f) << "grows to 1.7 over 0.8 s";
    Frames(20);
    EXPECT_NEAR(Radius(storm), 1.7f, 1e-3f);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(storm); }, 60 * 12));
    // A single entry from the struck state on means no state followed it, so the last time in the
    // trace is the moment it expired.
    ASSERT_EQ(trace.From(OrbitProjectile::kStateStruck).size(), 1u);
    const float expired = trace.times.back();
    EXPECT_NEAR(expired, 10.0f, 2 * enemy_fixture::kStep);
    EXPECT_NEAR(trace.Now() - expired, 1.2f, 2 * enemy_fixture::kStep);
}

TEST_F(OrbitProjectileTest, LaunchFacesByXAndTurnsAVerticalFlightAQuarter) {
    const struct {
        qzVec3 velocity;
        bool left;
        float rotation;
    } rows[] = {{qzVec3(0, 5, 0), false, kQuarter},   {qzVec3(0, -5, 0), false, -kQuarter},
                {qzVec3(-5, 5, 0), true, 0.0f},        {qzVec3(5, -5, 0), false, 0.0f},
                {qzVec3(0, 0, 0), false, 0.0f}};
    for (const auto& row : rows) {
        OrbitProjectile* orb = Make(OrbitProjectile::kKindEnergyBall);
        // Turned left first, so the rows that expect right prove that Launch sets the facing
        // itself, even for a zero x.
        orb->FaceLeft();
        orb->Launch(row.velocity);
        EXPECT_EQ(orb->IsFacingLeft(), row.left);
        EXPECT_FLOAT_EQ(orb->m_pAnim->m_rotation, row.rotation);
        EXPECT_TRUE(orb->IsLaunched());
        orb->Kill();
    }
}

TEST_F(OrbitProjectileTest, ALaunchedOneGoesThreeOutsideTheViewOrAtTenSeconds) {
    // The view is 40 x 24 around the origin: its right edge lies at 20.
    OrbitProjectile* fast = Make(OrbitProjectile::kKindEnergyBall);
    fast->Launch(qzVec3(30.0f, 0.0f, 0.0f));
    float lastX = 0.0f;
    // At 30 units a second it moves 0.5 a frame, so its last place in the list lies between 23.0
    // and 23.5. The list is checked before the position is read, because the orb may be gone by
    // then.
    ASSERT_TRUE(RunUntil([&] {
        if (!IsListed(fast)) return true;
        lastX = fast->GetPosition().x;
        return false;
    }, 120));
    EXPECT_GE(lastX, 23.0f) << "kept while its 3.0 square still touches the view";
    EXPECT_LE(lastX, 23.5f);
    OrbitProjectile* slow = Make(OrbitProjectile::kKindFire);
    // At 0.5 a second it covers only 5 units in ten seconds and stays well inside the view, which
    // leaves the time limit as the only way out.
    slow->Launch(qzVec3(0.5f, 0.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(slow);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(slow); }, 60 * 11));
    EXPECT_NEAR(trace.Now(), 10.0f, 3 * enemy_fixture::kStep) << "the time limit";
}

TEST_F(OrbitProjectileTest, OnlyEnergyAndFireBallsAreStruckAndAStruckEnergyBallGoes12Later) {
    const struct {
        int32_t kind;
        int32_t attackKind;
        uint32_t flags;
        uint32_t response;
    } rows[] = {{0, 2, 0, 0x41},      {0, 4, 0, 0x41},  {0, 27, 0, 0x41}, {0, 1, 0, 0},  {0, 6, 0, 0},
                {1, 5, 0, 0x41},      {1, 5, 0x1000, 0}, {2, 2, 0, 0},     {4, 2, 0, 0},  {5, 2, 0, 0}};
    for (const auto& row : rows) {
        OrbitProjectile* orb = Make(row.kind);
        EXPECT_EQ(orb->GetHitResponse(Strike(row.attackKind, row.flags)), row.response)
            << "kind " << row.kind << " attack " << row.attackKind;
        orb->Kill();
    }
    OrbitProjectile* energy = Make(OrbitProjectile::kKindEnergyBall);
    OrbitProjectile* fire = Make(OrbitProjectile::kKindFire);
    Frames(2);
    enemy_fixture::StateTrace& trace = Trace(energy);
    HitInfo hit = Strike(2);
    // OnDamaged is called directly, without passing through GetHitResponse; the effect is looked
    // at one frame later.
    energy->OnDamaged(hit);
    fire->OnDamaged(hit);
    Frames(1);
    EXPECT_EQ(energy->m_combat.GetDefenseMask(), 0u);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(energy); }, 120));
    ASSERT_EQ(trace.From(OrbitProjectile::kStateStruck).size(), 1u);
    EXPECT_NEAR(trace.Now() - trace.times.back(), 1.2f, 2 * enemy_fixture::kStep);
    // A struck fire ball waits, hidden and harmless, for its creator to remove it.
    Frames(180);
    // The 180 frames are 3 s, far beyond the 1.2 s after which the energy ball went.
    ASSERT_TRUE(IsListed(fire));
    EXPECT_EQ(fire->m_stateMachine.GetState(), OrbitProjectile::kStateStruck);
    EXPECT_FALSE(fire->m_pAnim->m_visible);
    EXPECT_FALSE(AttackLive(fire));
}

}  // namespace orbit_projectile_test
