// The armoured hero's mobile gear: its packed flight, unpacking, waiting, the drive and the ways it vanishes.
#include "heroes/MobileGear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "combat/AnimEffect.h"
#include "combat/BlastFixture.h"
#include "hud/RelicUsage.h"
#include "objects/Stander.h"
#include "support/qzUnlockWatch.h"
#include "qzAnimComponent.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMobileGearEnthusiast.h"

namespace mobile_gear_test {

// Each test follows one gear over a wide flat floor: Throw adds it to the world, Waiting steps it
// until it has unpacked, and the test then supplies one cause, such as time, a hit, a rider or a
// contact. Alive and Puffs read the outcome from the stage's children, so they still work once the
// gear is gone.
class MobileGearTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        // The box and move sequences carry this defence box and poof has none, so its frame gives
        // the gear nothing to be hit on.
        const fixture::AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 0, 8, 8, 0}};
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xff808080u)};
        bank.sequences = {{"box", {{0, 0.1f, {defense}}}, {}},
                          {"move", {{0, 0.1f, {defense}}, {0, 0.1f, {defense}}}, {}},
                          {"poof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write(MobileGear::kBank, fixture::WriteAnb(bank));
        fixture::AnbRecipe poofs;
        poofs.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        poofs.sequences = {{"omniPoof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/poofs.anb", fixture::WriteAnb(poofs));
        // The second vector holds half extents: the floor spans x -40 to 40, room enough for the
        // drives below, which start near x 0.
        AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(40.0f, 0.5f, 1.0f));  // its top at y -0.5
        m_watch = std::make_unique<qzUnlockWatch>();
        // The relic counts are reached through a static call, so they are reset here to keep one
        // test's use from reaching the next.
        RelicUsage::Reset();
    }
    void TearDown() override {
        // The watch has to go before the base class takes the stage down; left to the member
        // destructor it would outlive TearDown.
        m_watch.reset();
        BlastFixture::TearDown();
    }
    // The root takes the gear over as its child, so the returned pointer is borrowed and goes
    // stale once the gear is removed. No step is run here: the gear has not had its first update
    // yet.
    MobileGear* Throw(const qzVec3& at = qzVec3(0.0f, 1.0f, 0.0f), float facing = 1.0f) {
        auto* gear = new MobileGear(m_env.get(), at, facing, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), gear);
        return gear;
    }
    // Compares addresses and never reads through the pointer, so it may be asked about a gear that
    // has already been deleted.
    bool Alive(const MobileGear* gear) const {
        const std::vector<MobileGear*> gears = Children<MobileGear>(MobileGear::kObjectType);
        return std::find(gears.begin(), gears.end(), gear) != gears.end();
    }
    // The expectations here do not stop the test: if the gear fails to unpack, the caller still
    // gets the pointer and its own checks run on.
    MobileGear* Waiting() {
        MobileGear* gear = Throw();
        // Steps one frame at a time and stops on the first waiting frame, so a caller that
        // measures the waiting time starts from about zero. The 180 steps are three seconds at 60
        // a second.
        for (int i = 0; i < 180 && gear->GetState() != MobileGear::kStateWaiting; ++i) Run(1);
        EXPECT_EQ(gear->GetState(), MobileGear::kStateWaiting);
        EXPECT_EQ(gear->m_pCharacter->m_primaryShape.Get(), gear->m_bodyFixture) << "unpacked";
        EXPECT_EQ(gear->m_pCharacter->GetCategoryBits(), 0x2u);
        return gear;
    }
    int Puffs() const {
        int n = 0;
        // The comparison adds 1 for an effect of kind 0 and 0 for other kinds, so other effects on
        // the stage do not spoil the count.
        for (AnimEffect* effect : Children<AnimEffect>(0)) n += effect->m_kind == 0;
        return n;
    }

    std::unique_ptr<qzUnlockWatch> m_watch;
};

TEST_F(MobileGearTest, ThrownAtACeilingItFliesOnSidewaysUntilItLands) {
    // The ceiling reaches from x -0.5 to 0.5. At 4 units a second the gear passes its edge after
    // about 8 steps and can then come down to the floor.
    AddFloor(qzVec3(0.0f, 1.8f, 0.0f), qzVec3(0.5f, 0.5f, 1.0f));  // a low ceiling from y 1.3 just over the box
    MobileGear* gear = Throw(qzVec3(0.0f, 1.0f, 0.0f));
    const float startX = gear->GetPosition().x;
    bool hitCeiling = false;
    for (int i = 0; i < 60 && gear->GetState() <= MobileGear::kStateThrown; ++i) {  // -1 before its first update
        Run(1);
        const qzVec3 v = gear->m_pCharacter->GetVelocity();
        if (gear->m_pCharacter->IsTouchingY(1.0f)) {
            hitCeiling = true;
            EXPECT_LE(v.y, 0.0f);
        }
        // The step that ends the loop may already have landed the gear, so the sideways speed is
        // checked just while it is still thrown.
        if (gear->GetState() == MobileGear::kStateThrown) { EXPECT_FLOAT_EQ(v.x, 4.0f); }
    }
    EXPECT_TRUE(hitCeiling);
    // The loop also ends when its 60 steps run out; this tells a landing from a gear still in
    // flight.
    EXPECT_NE(gear->GetState(), MobileGear::kStateThrown) << "landed";
    EXPECT_GT(gear->GetPosition().x, startX + 0.5f);
}

TEST_F(MobileGearTest, UnriddenItVanishesFiveSecondsAfterUnpacking) {
    MobileGear* gear = Waiting();
    // 4.9 seconds make 294 steps, and the 12 that follow bring it to 306, or 5.1 seconds, so the
    // two checks lie on either side of the five second limit.
    Run(int(4.9f * 60.0f));
    EXPECT_EQ(gear->GetState(), MobileGear::kStateWaiting);
    Run(12);
    EXPECT_FALSE(Alive(gear));
    EXPECT_EQ(Puffs(), 1);
}

TEST_F(MobileGearTest, OnlyAttackKinds2And5StartTheDriveWithoutARider) {
    // The attack kind decides (the armoured hero's charged release: hit type 3, attack kind 5), not the hit type.
    const struct { int32_t hitType, kind; bool drives; } cases[] = {
        {0, 2, true}, {3, 5, true}, {0, 1, false}, {0, 11, false}, {0, 0, false}, {2, 0, false}, {5, 3, false}};
    for (const auto& c : cases) {
        MobileGear* gear = Waiting();
        const float x = gear->GetPosition().x;
        HitInfo hit;
        hit.desc.hitType = c.hitType;
        hit.desc.attackKind = c.kind;
        hit.desc.damage = 3.0f;
        // The hit goes straight to the gear's combat core, so no attacker or overlap is needed and
        // the two fields under test are the sole difference between cases.
        gear->m_core.ReceiveHit(0, hit);
        // 40 steps are two thirds of a second: long enough to see the drive move, and far short of
        // the five seconds after which a waiting gear vanishes.
        Run(40);
        EXPECT_EQ(gear->GetState(), c.drives ? MobileGear::kStateDrive : MobileGear::kStateWaiting)
            << "attack kind " << c.kind << ", hit type " << c.hitType;
        // The hit carries 3 damage, yet health stays at 5 in every case, including those where the
        // hit starts the drive.
        EXPECT_FLOAT_EQ(gear->m_core.m_health, 5.0f);
        if (c.drives) {
            EXPECT_GT(gear->GetPosition().x, x + 1.0f) << "driving forward";
            // The drive strikes with its own damage of 2, not with the 3 of the hit that set it
            // off.
            EXPECT_FLOAT_EQ(gear->m_core.GetAttackHitInfo().desc.damage, 2.0f);
        }
        // The gear is removed before the next case throws another from the same spot, where the
        // two could collide.
        gear->Kill();
        Run(1);
    }
}

TEST_F(MobileGearTest, TheFifthKillOfADrivePostsTheAchievementOnce) {
    MobileGear* gear = Waiting();
    // Requesting the state directly starts the drive without a rider or a hit; the step after it
    // lets the state machine take the request up.
    gear->m_stateMachine.RequestState(MobileGear::kStateDrive);
    Run(1);
    std::vector<size_t> posted;
    for (int kill = 1; kill <= 6; ++kill) {
        gear->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
        // Records the running total after each kill, so the list shows both the kill that posts
        // and that the sixth adds no second post.
        posted.push_back(size_t(std::count(qzUnlockWatch::Unlocked().begin(), qzUnlockWatch::Unlocked().end(),
                                           MobileGear::kAchievementKills)));
    }
    EXPECT_EQ(posted, (std::vector<size_t>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(gear->GetState(), MobileGear::kStateDrive);
    // An enemy that survives the ride ends it in a puff.
    gear->OnAttackLanded(nullptr, kHitDamage);
    // The blow before this did damage without the lethal flag, which marks a survivor; the steps
    // let the gear leave the stage and its puff appear.
    Run(2);
    EXPECT_FALSE(Alive(gear));
    EXPECT_EQ(Puffs(), 1);
}

// A rider of the heroes' filter standing on the waiting gear starts its drive and is carried along.
TEST_F(MobileGearTest, ARiderOnItsTopStartsTheDriveAndRidesAlong) {
    MobileGear* gear = Waiting();
    const qzVec3 start = gear->GetPosition();
    // Starts 1.7 above the gear's position, to come to rest on its top.
    auto* rider = new stage_object_test::Stander(m_env.get(), start + qzVec3(0.0f, 1.7f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), rider);
    for (int i = 0; i < 30 && gear->GetState() == MobileGear::kStateWaiting; ++i) Run(1);
    // An assertion, since the distances measured below mean nothing if the drive never began.
    ASSERT_EQ(gear->GetState(), MobileGear::kStateDrive);
    // Taken after the drive has begun, while the gear's start was read before it; the tolerance of
    // 0.5 below takes in that small difference.
    const float riderStart = rider->GetPosition().x;
    Run(60);
    const float driven = gear->GetPosition().x - start.x;
    EXPECT_GT(driven, 3.0f);
    EXPECT_NEAR(rider->GetPosition().x - riderStart, driven, 0.5f) << "carried";
    EXPECT_GT(rider->GetPosition().y, gear->GetPosition().y + 1.0f) << "still on top";
}

TEST_F(MobileGearTest, ALavaPoolsDeadlyFixtureMakesItVanish) {
    // Type 61 and category 0x20 are both needed: each of the other two rows changes one of them
    // and the gear stays.
    const struct { uint32_t objectType, category; bool vanishes; } cases[] = {
        {61, 0x20, true}, {61, 0x1, false}, {60, 0x20, false},
    };
    for (const auto& c : cases) {
        MobileGear* gear = Waiting();
        qzEntity pool(m_env.get(), nullptr);
        pool.m_objectType = c.objectType;
        // The box lies at x 30, far from the gear, so the contact handed over below is the one it
        // gets from the pool.
        std::unique_ptr<qzPhysicsComponent> body(qzPhysicsUtils::CreateBox(
            m_env->m_physicsWorld, qzVec3(1.0f, 1.0f, 1.0f), qzVec3(30.0f, 0.0f, 0.0f), nullptr, 0.0f, c.category, true));
        pool.AddComponent(body.get(), false);
        qzContactInfo contact;
        contact.m_pOther = body.get();
        contact.m_pOtherFixture = body->m_primaryShape.Get();
        contact.m_pThis = gear->m_pCharacter;
        gear->OnContactBegin(contact);
        Run(2);
        EXPECT_EQ(!Alive(gear), c.vanishes) << "type " << c.objectType << " category " << c.category;
        // The body belongs to the unique_ptr, which is destroyed before the pool, so it must be
        // detached first or the pool would keep a dangling component.
        pool.RemoveComponent(body.get());
        if (Alive(gear)) {
            gear->Kill();
            Run(1);
        }
    }
}

// A townsperson who follows the gear: claps while it drives, waves while it waits, and after it is gone waves
// a little longer before going back to idle and its own lines.
TEST_F(MobileGearTest, AnEnthusiastClapsWhileItDrivesAndGoesBackToIdleASecondAfterItIsGone) {
    m_folder->Write("NPCs/fan.anb", fixture::WriteAnb(fixture::StillsBank({"idle", "clap", "hey"})));
    auto* fan = new NPC(m_env.get(), nullptr, qzVec3(-6.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, "NPCs/fan.anb");
    qzEntity::AddChild(m_env->GetRootEntity(), fan);
    // Turned away first, as the gear appears to the right of x -6; facing right later proves that
    // the behaviour turned him.
    fan->FaceLeft();
    fan->m_sprite->Play("idle");
    NPCBehaviorMobileGearEnthusiast cheer(fan, &fan->m_talk);
    const auto frames = [&](int count) {
        // Updates the behaviour alone. The stage is not stepped, so the gear keeps whatever state
        // the test writes into it.
        for (int i = 0; i < count; ++i) cheer.Update(kStep);
    };
    frames(10);
    EXPECT_TRUE(fan->m_sprite->IsSequence("idle")) << "no gear, nothing to cheer";
    MobileGear* gear = Throw();
    struct Case {
        int32_t state;
        const char* sequence;
    } cases[] = {{4, "clap"}, {1, "hey"}, {6, "clap"}, {2, "hey"}, {3, "clap"}};
    // The expected sequences alternate, so each case has to change the animation; one left over
    // from the case before would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        gear->m_stateMachine.m_state = c.state;
        frames(1);
        EXPECT_TRUE(fan->m_sprite->IsSequence(c.sequence));
        EXPECT_FALSE(fan->IsFacingLeft()) << "it faces the gear";
        EXPECT_EQ(fan->m_talk.m_overrideKey, NPCBehaviorMobileGearEnthusiast::kGearLine);
    }
    // The flag alone ends the cheering: without a stage step the gear is still a child of the
    // root. The last state had him clapping, so the wave checked next is a fresh change.
    gear->m_flags |= kEntityFlag_Dead;
    // At 60 steps a second, 57 are 0.95 seconds and the 4 after them make 61, just past one
    // second.
    frames(57);
    EXPECT_TRUE(fan->m_sprite->IsSequence("hey")) << "still cheering just under a second on";
    frames(4);
    EXPECT_TRUE(fan->m_sprite->IsSequence("idle"));
    EXPECT_FALSE(fan->m_talk.m_hasOverride);
}

}  // namespace mobile_gear_test
