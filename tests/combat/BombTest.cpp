/*
 * Drives a Bomb through its idle, lit and exploding states and checks the fuse, the answers to
 * attack kinds, the contact variant, the bounces and the creation from a level node. Make puts a
 * bomb under the environment's root entity, so that Run advances it in steps of 1/60 s. Hits go
 * either to GetHitResponse, which only asks for the answer, or through the core's ReceiveHit,
 * whose effect on the state is read after one more frame. The frame counts follow from that step:
 * 0.5 s is 30 frames and one "lit" play of 0.1 s is 6.
 */
#include "combat/Bomb.h"

#include <gtest/gtest.h>

#include "combat/BlastFixture.h"
#include "game/ObjectFactory.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzCameraShake.h"
#include "qzPhysicsCharacter.h"

namespace {
class BombTest : public BlastFixture {
protected:
    Bomb* Make(bool lit, const qzVec3& at = qzVec3(0.0f, 0.0f, 0.0f)) {
        Bomb* bomb = new Bomb(static_cast<tqEnv*>(m_env.get()), nullptr, at, lit, -1);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        return bomb;
    }
    static HitInfo HitOfKind(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.force = 10.0f;
        hit.desc.direction = qzVec3(1.0f, 0.5f, 0.0f);
        return hit;
    }
    // Frames until the bomb explodes, or -1 within the limit.
    int FramesToExplode(Bomb* bomb, int limit) {
        // Counts only the frames run here; a frame the test ran earlier is not included. The -1 of
        // a bomb that never explodes fails the callers' EXPECT_NEAR, as it lies far outside their
        // tolerance of 2.
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            if (bomb->GetState() == Bomb::kStateExploding) return frame;
        }
        return -1;
    }
    float ShakeTime() {
        // A step of zero seconds updates the camera without letting time pass for the shake.
        m_camera.Update(0.0f);
        const qzCameraShake* shake = m_camera.GetStrongestShake();
        return shake ? shake->GetTimeLeft() : 0.0f;
    }
};
}  // namespace

TEST_F(BombTest, LitAtCreationHopsAndBurnsSixPlays) {
    AddFloor(qzVec3(0.0f, -20.0f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));
    Bomb* bomb = Make(true);
    Run(1);
    EXPECT_EQ(bomb->GetState(), Bomb::kStateLit);
    // The hop is compared exactly: after the first frame no gravity has been taken off it yet.
    EXPECT_FLOAT_EQ(bomb->m_pPhysics->GetVelocity().y, Bomb::kHop);
    EXPECT_EQ(bomb->m_litPlays, 6);
    // 6 plays x 0.1 s x 60 = 36 frames; the tolerance of 2 covers the frame already run and the
    // rounding of the animation to whole frames.
    const int frames = FramesToExplode(bomb, 60);
    EXPECT_NEAR(frames, 36, 2) << "six plays of 0.1 s";
    EXPECT_EQ(Explosions().size(), 5u) << "the bomb cross";
    // The bomb hides its picture but has to stay alive, because it runs the screen flash itself.
    EXPECT_FALSE(bomb->m_pAnim->m_visible);
    EXPECT_TRUE(bomb->m_screenFlash.m_running);
    EXPECT_NEAR(ShakeTime(), Bomb::kShakeTime, 0.02f);
    // 29 frames are 0.483 s, just inside the flash; two more make 0.517 s. After that the bomb is
    // looked up through Children, since the pointer may no longer be used.
    Run(29);
    EXPECT_FALSE(bomb->IsDead());
    Run(2);
    EXPECT_TRUE(Children<Bomb>(Bomb::kObjectType).empty()) << "gone when the 0.5 s flash ends";
}

TEST_F(BombTest, LitLaterBurnsEightPlaysAndALaunchDoesNotHop) {
    Bomb* idle = Make(false);
    Run(31);  // past the idle grace
    HitInfo blast = HitOfKind(7);
    EXPECT_EQ(idle->m_combat.ReceiveHit(0, blast) & kHitDamage, kHitDamage);
    const int frames = FramesToExplode(idle, 80);
    EXPECT_NEAR(frames, 48, 2) << "eight plays of 0.1 s";

    Bomb* launched = Make(true, qzVec3(10.0f, 0.0f, 0.0f));
    // Set before the first frame, which is when a lit bomb would hop and replace this velocity.
    launched->SetLaunchVelocity(3.0f, 5.0f, 0.0f);
    Run(1);
    EXPECT_EQ(launched->GetState(), Bomb::kStateLit);
    EXPECT_LT(launched->m_pPhysics->GetVelocity().y, 5.0f) << "no hop: only gravity acts";
    // The number of plays depends on being lit at creation, not on the launch.
    EXPECT_EQ(launched->m_litPlays, 6);
}

TEST_F(BombTest, ResponsesRespectTheGraceTimes) {
    Bomb* bomb = Make(false);
    Run(1);
    HitInfo explosion = HitOfKind(7);
    EXPECT_EQ(bomb->GetHitResponse(explosion), 0u) << "a new idle bomb ignores hits for 0.5 s";
    HitInfo fromPlayerBomb = HitOfKind(1);
    // The flag makes the difference: kind 1 without it is answered with 0 in the table below.
    fromPlayerBomb.desc.flags = 0x100000;
    EXPECT_EQ(bomb->GetHitResponse(fromPlayerBomb), kHitDamage) << "whatever the state";
    Run(30);
    // The non-zero answers all contain bit 0, and the higher bits vary with the kind.
    const struct { int32_t kind; uint32_t response; } rows[] = {
        {4, 0x41}, {5, 0x121}, {26, 0x121}, {34, 0x121}, {27, 0x40121}, {7, 1}, {19, 1}, {20, 1}, {28, 0}, {1, 0},
    };
    // Asking must leave the bomb idle, or the later rows would be answered by a lit one; only the
    // ReceiveHit below lights it.
    for (const auto& row : rows) EXPECT_EQ(bomb->GetHitResponse(HitOfKind(row.kind)), row.response) << row.kind;
    HitInfo slash = HitOfKind(5);
    bomb->m_combat.ReceiveHit(0, slash);
    Run(1);
    EXPECT_EQ(bomb->GetState(), Bomb::kStateLit);
    EXPECT_EQ(bomb->GetHitResponse(HitOfKind(5)), 0u) << "freshly lit";
    // 25 frames after lighting the bomb answers again, well before its fuse of about 48 frames
    // ends.
    Run(24);
    EXPECT_EQ(bomb->GetHitResponse(HitOfKind(5)), 0x121u);
}

TEST_F(BombTest, PlayerBombDetonatesAtOnceAnExplosionOnlyLights) {
    Bomb* idle = Make(false);
    Bomb* lit = Make(true, qzVec3(10.0f, 0.0f, 0.0f));
    // Past the idle grace, yet short of the lit bomb's fuse: its last check comes at frame 34 of
    // about 36, so the explosion there is due to the hit and not to the fuse.
    Run(31);
    HitInfo blast = HitOfKind(7);
    lit->m_combat.ReceiveHit(0, blast);
    Run(1);
    EXPECT_EQ(lit->GetState(), Bomb::kStateLit) << "an explosion does not hurry a lit bomb";
    for (Bomb* bomb : {idle, lit}) {
        HitInfo bombHit = HitOfKind(20);
        bomb->m_combat.ReceiveHit(0, bombHit);
        Run(1);
        EXPECT_EQ(bomb->GetState(), Bomb::kStateExploding);
        EXPECT_TRUE(bomb->m_bHitByPlayerBomb);
    }
}

TEST_F(BombTest, ContactBombVanishesWithAShortShakeAndNoFlash) {
    Bomb* bomb = Make(true);
    // Has to come before the first frame, or the bomb would hop.
    bomb->MakeContactBomb();
    EXPECT_EQ(bomb->m_combat.GetAttackMask(), 2u);
    EXPECT_EQ(bomb->m_combat.GetDefenseMask(), 3u);
    Run(1);
    // The downward speed of 20 has already gained one frame of gravity, 96 / 60 = 1.6, which gives
    // -21.6.
    EXPECT_FLOAT_EQ(bomb->m_pPhysics->GetVelocity().y, -20.0f - 96.0f / 60.0f) << "no hop for a contact bomb";
    bomb->OnAttackLanded(nullptr, kHitDamage);
    Run(1);
    EXPECT_TRUE(Children<Bomb>(Bomb::kObjectType).empty());
    EXPECT_NEAR(ShakeTime(), Bomb::kContactShakeTime, 1e-4f);
    EXPECT_EQ(Explosions().size(), 5u);
}

TEST_F(BombTest, WallsReverseItAndLandingStopsIt) {
    Bomb* bomb = Make(false);
    qzContactInfo wall;
    struct Row {
        float vx, nx, ny;
        bool wasGrounded;
        float expectVx;
    };
    const Row rows[] = {
        {5.0f, -1.0f, 0.0f, true, -5.0f},   // a wall on the right
        {-5.0f, 1.0f, 0.0f, true, 5.0f},    // a wall on the left
        {5.0f, 1.0f, 0.0f, true, 5.0f},     // moving away from it
        {5.0f, 0.0f, 1.0f, false, 0.0f},    // lands
        {5.0f, 0.0f, 1.0f, true, 5.0f},     // already on the ground
    };
    for (const Row& row : rows) {
        bomb->m_pPhysics->SetVelocity(row.vx, -3.0f, 0.0f);
        // A landing is an upward normal while the previous flags lack kTouching_Down. Both
        // velocity and flags are set anew in each row, so one bomb serves them all.
        bomb->m_pPhysics->m_prevTouchingFlags = row.wasGrounded ? kTouching_Down : 0;
        wall.m_normal = qzVec3(row.nx, row.ny, 0.0f);
        bomb->OnContactBegin(wall);
        EXPECT_FLOAT_EQ(bomb->m_pPhysics->GetVelocity().x, row.expectVx) << row.vx << " " << row.nx << " " << row.ny;
    }
}

TEST_F(BombTest, TheFactoryBuildsAnIdleBombFromALevelNode) {
    // A node without "LIT" and without a parent gives an idle bomb half a width to the right of the node.
    const qzLevelProperty lit[] = {{qzHashString("LIT"), "1"}};
    struct Row {
        const char* what;
        const qzLevelProperty* properties;
        uint32_t propertyCount;
        bool linked;
        int32_t state;
    };
    // Either condition lights the bomb: the property, or a linked parent even without the
    // property.
    const Row rows[] = {{"plain node", nullptr, 0, false, Bomb::kStateIdle},
                        {"LIT", lit, 1, false, Bomb::kStateLit},
                        {"under a parent node", nullptr, 0, true, Bomb::kStateLit}};
    for (const Row& row : rows) {
        qzSpawnPoint* node = qzSpawnManager::AllocSpawnPoint(m_env.get(), qzVec3(1.0f, 2.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f),
                                                             0.0f, OBJECTTYPE_BOMB, 0, 0, row.properties,
                                                             row.propertyCount, 0);
        qzSpawnPoint parent;
        if (row.linked) node->m_linkedPoint = &parent;
        std::unique_ptr<qzEntity> object(ObjectFactory::Create(static_cast<tqEnv*>(m_env.get()), node, OBJECTTYPE_BOMB,
                                                               qzVec3(1.0f, 2.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                                               0, 0));
        ASSERT_NE(object, nullptr) << row.what;
        EXPECT_STREQ(static_cast<LevelObject*>(object.get())->GetClassName(), "Bomb");
        Bomb* bomb = static_cast<Bomb*>(object.get());
        EXPECT_EQ(bomb->m_objectType, Bomb::kObjectType);
        EXPECT_EQ(bomb->m_combat.GetAttackPlayerIndex(), -1);
        // The object is not in the environment's tree, so nothing else updates it; a zero step
        // lets it enter its first state.
        bomb->m_stateMachine.Update(0.0f);
        EXPECT_EQ(bomb->m_stateMachine.GetState(), row.state) << row.what;
        EXPECT_FLOAT_EQ(bomb->m_pPhysics->GetPosition().x, 1.0f + 0.7995f) << row.what;
        // The object goes before the node it was built from, and the link is cleared because the
        // parent is a local of this iteration.
        object.reset();
        node->m_linkedPoint = nullptr;
        qzSpawnManager::FreeSpawnPoint(node);
    }
}
