/*
 * Fires single combat objects into a small simulated scene and checks how they expire, take hits,
 * change sides, explode and strike. A test fills a descriptor, lets the fixture add the object
 * under the environment's root, and then either steps the simulation or calls the hit callbacks
 * directly. Unlocks reported through the notification queue end up in a vector at namespace scope.
 * That vector, the queue and the relic record outlive a single test, so the fixture resets them
 * around the base fixture's own set-up and teardown.
 */
#include "combat/Projectile.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/AnimEffect.h"
#include "combat/BlastFixture.h"
#include "hud/RelicUsage.h"
#include "player/Player.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzNotificationQueue.h"

namespace projectile_test {

namespace {
// Kept at namespace scope because the notify lambda captures nothing and so can reach only objects
// with static storage.
std::vector<uint32_t> s_unlocked;

// Narrows the Player constructor to an environment and an index, so a test can keep a deflector on
// the stack and enter it in the environment's player table.
class Striker : public Player {
public:
    Striker(tqEnv* env, int32_t index) : Player("Striker", env, nullptr, qzVec3(), kUnitScale, index) {}
};

class ProjectileTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        // Static storage keeps the rows alive after SetUp returns, while the queue may still refer
        // to them; TearDown replaces the table with null and a count of 0.
        static qzAchievementRow rows[32] = {};
        s_unlocked.clear();
        qzNotificationQueue* queue = qzNotificationQueue::Get();
        queue->SetTable(rows, 32);
        queue->m_reportToSteam = 0;
        // Appending the index, rather than setting a flag, lets a test tell a repeated unlock from
        // a single one.
        queue->m_notify = [](uint32_t index, const qzAchievementRow*, float) { s_unlocked.push_back(index); };
        RelicUsage::Reset();
    }
    void TearDown() override {
        // The fixture does not own the queue, so the callback and table are taken out here, or
        // they would carry over into whatever test runs next.
        qzNotificationQueue::Get()->m_notify = nullptr;
        qzNotificationQueue::Get()->SetTable(nullptr, 0);
        BlastFixture::TearDown();
    }
    // The attack mask of 1 is the starting side that the deflection tests see swapped to 2. The
    // default life of 3 s is 180 steps at 60 a second, which the lifetime test brackets.
    static ProjectileDesc Desc(uint32_t flags, float lifetime = 3.0f) {
        ProjectileDesc desc;
        desc.anbPath = kShotBank;
        desc.sequenceName = "fly";
        desc.size = qzVec3(0.4f, 0.4f, 0.4f);
        desc.attackMask = 1;
        desc.flags = flags;
        desc.lifetime = lifetime;
        desc.hit.damage = 1.0f;
        desc.hit.rehitTime = 0.5f;
        return desc;
    }
    // The object hangs under the root, and the returned pointer is good only while it stays there.
    // Tests that run past an object's end count the root's children instead of reading the
    // pointer.
    Projectile* Fire(const ProjectileDesc& desc, const qzVec3& at = qzVec3(), const qzVec3& velocity = qzVec3(-4.0f, 0.0f, 0.0f)) {
        Projectile* p = new Projectile(m_env.get(), at, velocity, desc);
        qzEntity::AddChild(m_env->GetRootEntity(), p);
        return p;
    }
    // The sign of directionX decides which way a deflected object flies off: 1 sends it towards +x
    // and -1 towards -x.
    static HitInfo HitOfKind(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
    // Walks all the root's children and latches a match, so a later child without the effect
    // cannot undo an earlier find. Children with no anim component are passed over by the null
    // check.
    bool HasPoof() const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const qzAnimComponent* anim = child->FindComponent<qzAnimComponent>();
            found = found || (anim && anim->IsAnb("effects/poofs.anb") && anim->IsSequence("omniPoof"));
        });
        return found;
    }
};
}  // namespace

TEST_F(ProjectileTest, LifetimeEndsWithAPoofOrTheOutro) {
    Projectile* plain = Fire(Desc(0));
    // 179 steps stop one short of the 180 that 3 s take. The two further steps below go one past
    // it, which leaves room for rounding in the summed step time.
    Run(179);
    EXPECT_FALSE(plain->IsDead());
    EXPECT_FALSE(HasPoof());
    Run(2);
    EXPECT_TRUE(Children<Projectile>(Projectile::kObjectType).empty());
    EXPECT_TRUE(HasPoof()) << "a kind-0 effect where it ended";

    Projectile* outro = Fire(Desc(kProjectile_Outro | kProjectile_OutroSlows, 0.5f));
    // Half a second is 30 steps, so after 31 the life is over but the object remains, playing its
    // outro at -2 instead of the -4 it was fired with.
    Run(31);
    EXPECT_FALSE(outro->IsDead());
    EXPECT_TRUE(outro->m_pAnim->IsSequence("projectileOutro"));
    EXPECT_FLOAT_EQ(outro->m_pPhysics->GetLinearVelocity().x, -2.0f) << "half the start velocity";
    Run(8);
    EXPECT_TRUE(Children<Projectile>(Projectile::kObjectType).empty()) << "ends when the outro has played";
}

TEST_F(ProjectileTest, WhichAttacksDestroyOrDeflect) {
    struct Row {
        uint32_t flags;
        int32_t kind;
        uint32_t response;
        bool ends;
    };
    // Kind 27 shows why the response alone does not tell the outcome: it is kHitDamage both times,
    // yet a deflectable object survives by being turned round while a leech ends.
    const Row rows[] = {
        {kProjectile_Deflectable, 1, kHitDamage, true},  {kProjectile_Deflectable, 33, kHitDamage, true},
        {kProjectile_Deflectable, 26, kHitDamage, true}, {kProjectile_Deflectable, 27, kHitDamage, false},
        {kProjectile_Deflectable, 5, 0, false},          {kProjectile_StruckByKind5, 5, 0x101, false},
        {kProjectile_StruckByKind2, 19, kHitDamage, true}, {kProjectile_Leech, 27, kHitDamage, true},
        {kProjectile_IgnoreKind28 | kProjectile_Deflectable, 28, 0, false},
    };
    for (const Row& row : rows) {
        Projectile* p = Fire(Desc(row.flags));
        HitInfo hit = HitOfKind(row.kind);
        EXPECT_EQ(p->GetHitResponse(hit), row.response) << row.flags << " kind " << row.kind;
        // Rows whose response lacks the damage bit deliver no hit, so for them the check below
        // shows only that asking for the response leaves the object alive.
        if (row.response & kHitDamage) p->m_combat.ReceiveHit(0, hit);
        EXPECT_EQ(p->IsDead(), row.ends) << row.flags << " kind " << row.kind;
    }
}

TEST_F(ProjectileTest, DeflectionSwapsSidesAndFliesBackFaster) {
    Projectile* p = Fire(Desc(kProjectile_Deflectable, 1.0f));
    HitInfo hit = HitOfKind(27, 1.0f);
    hit.playerIndex = 2;
    p->m_combat.ReceiveHit(0, hit);
    EXPECT_EQ(p->m_combat.GetAttackMask(), 2u);
    // It was fired at -4, so the hit along +x both reverses it and raises its speed to 5. The
    // second deflection gives -5, so the gain does not build up.
    EXPECT_FLOAT_EQ(p->m_pPhysics->GetLinearVelocity().x, 5.0f);
    // No step has run since firing, so the lifetime would still read 1 s had the deflection left
    // it alone.
    EXPECT_FLOAT_EQ(p->m_lifetime, Projectile::kMinDeflectedLifetime);
    EXPECT_EQ(p->m_combat.GetAttackPlayerIndex(), 2);
    EXPECT_TRUE(p->m_combat.GetAttackHitInfo().desc.flags & Projectile::kAttackDeflected);

    HitInfo back = HitOfKind(27, -1.0f);
    p->m_combat.ReceiveHit(0, back);
    EXPECT_EQ(p->m_combat.GetAttackMask(), 1u) << "deflecting twice restores the mask";
    EXPECT_FLOAT_EQ(p->m_pPhysics->GetLinearVelocity().x, -5.0f);
    EXPECT_FALSE(p->IsDead());
}

TEST_F(ProjectileTest, InBattleADeflectionStrikesTheDeflectorsOpponents) {
    m_env->m_mode = kGameStateMode_Battle;
    Striker deflector(m_env.get(), 2);
    deflector.m_defenseMask = 0x2;     // its own side, which the swapped mask named
    deflector.m_attackHitMask = 0x18;  // the sides it strikes
    // The table borrows a local object, so the entry has to be cleared before this test returns.
    m_env->m_pPlayer[2] = &deflector;
    Projectile* p = Fire(Desc(kProjectile_Deflectable, 1.0f));
    HitInfo hit = HitOfKind(27, 1.0f);
    hit.playerIndex = 2;
    p->m_combat.ReceiveHit(0, hit);
    // Mask 1 swaps to 2, taking away the deflector's own 0x2 leaves 0, and adding its targets
    // gives 0x18.
    EXPECT_EQ(p->m_combat.GetAttackMask(), 0x18u) << "swapped to 2, less its side and bit 1, plus its targets";

    Projectile* unowned = Fire(Desc(kProjectile_Deflectable, 1.0f));
    hit.playerIndex = 3;
    unowned->m_combat.ReceiveHit(0, hit);
    EXPECT_EQ(unowned->m_combat.GetAttackMask(), 2u) << "no hero at that index: only the sides swap";
    // Without this the table would point at a destroyed player while TearDown runs.
    m_env->m_pPlayer[2] = nullptr;
}

TEST_F(ProjectileTest, WorldContactEndsItUnlessItBounces) {
    AddFloor(qzVec3(0.0f, -2.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    ProjectileDesc desc = Desc(0);
    desc.collisionCategory = 0x800;  // low bits mean one-way platforms to the contact listener
    desc.collisionMask = 0x1;
    desc.explosionKind = 0;
    // The pointer is dropped because this one ends on the floor during the loop; its end shows in
    // the count of children.
    Fire(desc, qzVec3(-5.0f, 0.0f, 0.0f), qzVec3(0.0f, -10.0f, 0.0f));
    desc.flags = kProjectile_Bouncer;
    Projectile* bouncer = Fire(desc, qzVec3(5.0f, 0.0f, 0.0f), qzVec3(0.0f, -10.0f, 0.0f));
    int leaps = 0;
    // At 10 units a second, 40 steps cover about 6.7 units, more than enough to reach the floor
    // placed around y = -2.
    for (int i = 0; i < 40; ++i) {
        const float before = bouncer->m_pPhysics->GetLinearVelocity().y;
        Run(1);
        // A leap counts only in the step that turns a fall into exactly the leap speed. During the
        // rise that follows, the earlier velocity is no longer negative, so one bounce cannot
        // count twice.
        leaps += before < 0.0f && bouncer->m_pPhysics->GetLinearVelocity().y == Projectile::kBounceLeap;
    }
    EXPECT_EQ(Children<Projectile>(Projectile::kObjectType).size(), 1u) << "the plain one ended on the floor";
    EXPECT_FALSE(bouncer->IsDead());
    EXPECT_EQ(leaps, 1);
    EXPECT_EQ(bouncer->m_pPhysics->GetMaskBits(), 0u) << "after its leap it ignores the world";
    m_camera.Update(0.0f);
    ASSERT_NE(m_camera.GetStrongestShake(), nullptr) << "the leap shakes the camera";
}

TEST_F(ProjectileTest, ImpactMakesOneExplosionOnly) {
    // The outro keeps the object alive after its first impact, so the second call reaches a valid
    // object and can show that no further explosion is made.
    ProjectileDesc desc = Desc(kProjectile_EndOnDamage | kProjectile_Outro);
    desc.explosionKind = 0;
    Projectile* p = Fire(desc);
    p->OnAttackLanded(nullptr, kHitDamage);
    p->OnAttackLanded(nullptr, kHitDamage);
    EXPECT_EQ(Explosions().size(), 1u);
    EXPECT_TRUE(p->m_pAnim->IsSequence("projectileOutro"));
    EXPECT_FLOAT_EQ(p->m_lifetime, 0.0f);

    ProjectileDesc stops = Desc(kProjectile_StopOnLanding | kProjectile_EndOnDamage);
    Projectile* stopper = Fire(stops);
    // A blocked hit stops the object and switches its attack shape off, but it does not trigger
    // the end that EndOnDamage ties to damage.
    stopper->OnAttackLanded(nullptr, kHitBlocked);
    EXPECT_FALSE(stopper->IsDead());
    EXPECT_EQ(stopper->m_pPhysics->GetLinearVelocity(), qzVec3());
    EXPECT_FALSE(stopper->m_combat.m_pAttackShape->m_bActive);
}

TEST_F(ProjectileTest, ThirdRelicKillUnlocksTheAchievement) {
    Projectile* relic = Fire(Desc(kProjectile_Relic));
    Projectile* other = Fire(Desc(0));
    // Three lethal hits would be enough for a relic, so this shows that kills by an object without
    // the flag add nothing to the count.
    for (int i = 0; i < 3; ++i) other->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_TRUE(s_unlocked.empty()) << "only a thrown relic counts";
    relic->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    relic->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_TRUE(s_unlocked.empty());
    // Bit 4 of the used mask is already set after two kills, so marking the relic as used does not
    // wait for the unlock at the third.
    EXPECT_EQ(RelicUsage::GetUsedMask(), 1u << 4);
    relic->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_EQ(s_unlocked, std::vector<uint32_t>{Projectile::kAchievementRelicKills});
    // A fourth kill must not report again; a check for three or more would leave two entries here.
    relic->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_EQ(s_unlocked.size(), 1u);
}

TEST_F(ProjectileTest, RelicBouncesBackOffAShield) {
    Projectile* relic = Fire(Desc(kProjectile_Relic), qzVec3(), qzVec3(8.0f, 0.0f, 0.0f));
    relic->OnAttackLanded(nullptr, Projectile::kResponseShieldBounce);
    EXPECT_EQ(relic->m_combat.GetAttackMask(), 0u);
    // The horizontal speed is reversed and halved, 8 to -4, while the vertical speed comes from a
    // constant. With its mask at 0 it can strike nobody on the way back.
    EXPECT_EQ(relic->m_pPhysics->GetLinearVelocity(), qzVec3(-4.0f, Projectile::kShieldBounceY, 0.0f));
}

TEST_F(ProjectileTest, AVolleySharingAnIdStrikesOnce) {
    Target target(m_env.get(), qzVec3(0.0f, 0.4f, 0.0f));
    // Zero velocity keeps both shots overlapping the target for all three steps.
    Projectile* a = Fire(Desc(0), qzVec3(), qzVec3());
    Projectile* b = Fire(Desc(0), qzVec3(0.2f, 0.0f, 0.0f), qzVec3());
    // The id has to be shared before the first step, since that step may already land a hit under
    // b's own id.
    b->SetAttackId(a->m_combat.GetAttackHitInfo().attackId);
    Run(3);
    EXPECT_EQ(target.listener.Count("damaged"), 1);

    // The second pair stands 6 units away with its own target and listener, so shots left from the
    // first pair do not add to its count.
    Target other(m_env.get(), qzVec3(6.0f, 0.4f, 0.0f));
    Fire(Desc(0), qzVec3(6.0f, 0.0f, 0.0f), qzVec3());
    Fire(Desc(0), qzVec3(6.2f, 0.0f, 0.0f), qzVec3());
    Run(3);
    EXPECT_EQ(other.listener.Count("damaged"), 2) << "without a shared id each strikes";
}

TEST_F(ProjectileTest, TweenMoverSlidesTheBody) {
    Projectile* p = Fire(Desc(0, 0.0f), qzVec3(), qzVec3());
    const qzVec3 start = p->m_pPhysics->GetPosition();
    BodyTweenMover mover(p->m_pPhysics, 1.0f, start + qzVec3(4.0f, 2.0f, 0.0f));
    // One update as long as the whole 1 s tween must land on the target, here start plus (4, 2).
    // The environment is not stepped, so nothing else moves the body.
    mover.Update(1.0f);
    const qzVec3 end = p->m_pPhysics->GetPosition();
    EXPECT_NEAR(end.x, start.x + 4.0f, 1e-4f);
    EXPECT_NEAR(end.y, start.y + 2.0f, 1e-4f);
}

}  // namespace projectile_test
