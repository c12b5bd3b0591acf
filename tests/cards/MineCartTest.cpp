/*
 * Pins down the numbers of the mine cart ride: speed, steering, sprites, bumpers, cameras and the
 * scrolling panorama. One fixture builds just the cart's environment and mostly feeds
 * MineCart::Ride with chosen inputs, setting speed, heading and turn rate directly so that
 * expected values can be worked out by hand. The other builds a full CartWorld from level files
 * and checks how cart, cameras, layers and debug drawing work together and what is given back at
 * the end. The game state is a static that speed cap and camera depend on, so it is set before
 * riding.
 */
#include "cards/MineCart.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cards/CartCamera.h"
#include "cards/CartEnv.h"
#include "cards/CartWorld.h"
#include "fixture/qzDemoCartWriter.h"
#include "objects/StageObjectFixture.h"
#include "qzLayerAutoScroll.h"
#include "qzLayerManager.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsDebugDraw.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace mine_cart_test {

// One frame of the ride. Rates per second turn into expected values through it: 60 frames at 13
// per second add 13.
constexpr float kDt = 1.0f / 60.0f;

class MineCartTest : public StageObjectFixture {
protected:
    // The bank and the game state come before CartEnv, which creates the cart. The orbit statics
    // are saved before s_orbitView is cleared, or TearDown would restore the cleared value.
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(MineCart::kBank, fixture::CartRecipe());
        qzWorldManager::s_currentState = GAMESTATE_CARTING;
        m_savedOrbit = {MineCart::s_orbitView, MineCart::s_orbitAngle, MineCart::s_orbitZoom, MineCart::s_zoomFalling};
        MineCart::s_orbitView = false;
        m_cartEnv = std::make_unique<CartEnv>(0);
        m_cart = m_cartEnv->m_pCart;
        m_chase.Reset();
        m_cart->SetChaseCamera(&m_chase);
    }
    // Cart and chase camera are unlinked from both sides while the environment still exists,
    // because m_cart points into it and must not be used after the reset.
    void TearDown() override {
        m_cart->SetChaseCamera(nullptr);
        m_chase.ClearFollowTargets();
        m_cartEnv.reset();
        MineCart::s_orbitView = m_savedOrbit.view;
        MineCart::s_orbitAngle = m_savedOrbit.angle;
        MineCart::s_orbitZoom = m_savedOrbit.zoom;
        MineCart::s_zoomFalling = m_savedOrbit.falling;
        StageObjectFixture::TearDown();
    }
    void Ride(const MineCart::Input& input, int frames) {
        for (int i = 0; i < frames; ++i) m_cart->Ride(input, kDt);
    }
    // Leaves the orbit input at its default, so riding with Held never flips the orbit view.
    static MineCart::Input Held(bool accelerate, bool left = false, bool right = false) {
        MineCart::Input input;
        input.accelerate = accelerate;
        input.left = left;
        input.right = right;
        return input;
    }

    // Copy of the orbit view's static members, which are shared by all carts and would otherwise
    // carry over into later tests.
    struct Orbit {
        bool view;
        float angle, zoom;
        bool falling;
    } m_savedOrbit{};
    std::unique_ptr<CartEnv> m_cartEnv;
    MineCart* m_cart = nullptr;
    CartCamera m_chase;
};

TEST_F(MineCartTest, SpeedFollowsConfirmTheCapAndRoughAreas) {
    struct Case {
        const char* name;
        int32_t state;
        bool accelerate;
        int32_t rough;
        float start;
        int frames;
        float expected;
    };
    // Released, 30 frames take off 17 * 0.5 = 8.5, so 10 ends at 1.5, on rough ground as well.
    // Held, 39 + 13 = 52 is cut to 40 and 59 + 13 = 72 to 60. On rough ground a cart at 30 slows
    // to 20 even while accelerating, and a second area does not lower that limit.
    const Case cases[] = {
        {"released slows at 17", GAMESTATE_CARTING, false, 0, 10.0f, 30, 1.5f},
        {"released stops at 0", GAMESTATE_CARTING, false, 0, 1.0f, 60, 0.0f},
        {"held gains 13", GAMESTATE_CARTING, true, 0, 0.0f, 60, 13.0f},
        {"capped at 40", GAMESTATE_CARTING, true, 0, 39.0f, 60, 40.0f},
        {"capped at 60 in the zero state", GAMESTATE_CARTING_ZERO, true, 0, 59.0f, 60, 60.0f},
        {"rough holds a fast cart at 20", GAMESTATE_CARTING, true, 1, 30.0f, 60, 20.0f},
        {"two rough areas still stop at 20", GAMESTATE_CARTING, true, 2, 30.0f, 20, 20.0f},
        {"rough leaves a slow cart alone", GAMESTATE_CARTING, false, 1, 10.0f, 30, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzWorldManager::s_currentState = c.state;
        m_cart->m_speed = c.start;
        // Stands in for the sensor's contacts, so no rough area has to be built.
        m_cart->m_slowContacts = c.rough;
        m_cart->m_turnRate = 0.0f;
        // The lowest speed of the whole run is kept because the last value alone would hide a dip
        // below the limit that later recovered.
        float lowest = c.start;
        for (int i = 0; i < c.frames; ++i) {
            m_cart->Ride(Held(c.accelerate), kDt);
            lowest = std::min(lowest, m_cart->m_speed);
        }
        EXPECT_NEAR(m_cart->m_speed, c.expected, 1e-3f);
        EXPECT_GE(lowest, 0.0f);
        // Exact equality is meant: the slowdown must land on 20, not step past it and climb back.
        if (c.rough > 0 && c.start > 20.0f) {
            EXPECT_EQ(lowest, 20.0f) << "never below 20";
        }
    }
    m_cart->m_slowContacts = 0;
}

TEST_F(MineCartTest, SteeringAuthorityGrowsWithSpeedAndTheTurnRateStaysBounded) {
    struct Case {
        float speed;  // after this frame's acceleration
        float k;
    };
    // The steering strength is 0.22 times the speed and stops growing at 25: 10 gives 2.2, while
    // 25 and 39 both give 5.5. After one frame at speed 10 the turn rate is 2.2 / 60, about 0.037,
    // negative for left.
    const Case cases[] = {{5.0f, 1.1f}, {10.0f, 2.2f}, {25.0f, 5.5f}, {39.0f, 5.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        m_cart->m_turnRate = 0.0f;
        // Ride accelerates before it steers, so the start lies one frame's gain (13 / 60) below
        // the speed the row is about.
        m_cart->m_speed = c.speed - 13.0f * kDt;
        Ride(Held(true, true, false), 1);
        EXPECT_NEAR(m_cart->m_turnRate, -c.k * kDt, 1e-5f);
        m_cart->m_turnRate = 0.0f;
        m_cart->m_speed = c.speed - 13.0f * kDt;
        Ride(Held(true, false, true), 1);
        EXPECT_NEAR(m_cart->m_turnRate, c.k * kDt, 1e-5f);
    }
    m_cart->m_turnRate = 0.0f;
    // At 5.5 per second the rate would pass 2 within 22 frames; a full second of holding shows
    // that it is cut to exactly 2.
    m_cart->m_speed = 30.0f;
    Ride(Held(true, false, true), 60);
    EXPECT_EQ(m_cart->m_turnRate, 2.0f);
    // Released, it decays at 3 and ends at exactly 0, never past it.
    float previous = m_cart->m_turnRate;
    // Falling from 2 at 3 per second takes about 40 frames, so 60 leave time to show that the rate
    // stays at 0 and does not swing to the other side.
    for (int i = 0; i < 60; ++i) {
        Ride(Held(true), 1);
        EXPECT_GE(m_cart->m_turnRate, 0.0f);
        EXPECT_LE(m_cart->m_turnRate, previous);
        previous = m_cart->m_turnRate;
    }
    EXPECT_EQ(m_cart->m_turnRate, 0.0f);
    // At a standstill steering does nothing.
    m_cart->m_speed = 0.0f;
    Ride(Held(false, true, false), 10);
    EXPECT_EQ(m_cart->m_turnRate, 0.0f);
    // This holds only if the heading still has length 1 in the ground plane after all the turning.
    EXPECT_NEAR(m_cart->m_forward.x, std::sin(std::atan2(m_cart->m_forward.x, m_cart->m_forward.z)), 1e-6f);
}

TEST_F(MineCartTest, LeanAndSpriteFollowTheAngleToTheCamera) {
    // The lean goes in steps, not smoothly: nothing below a turn rate of 1, 24 degrees from 1 on
    // (still so at 1.5) and 39 degrees at 2, with the sign of the turn.
    const struct {
        float turn, lean;
    } leans[] = {{-2.0f, -0.6806784f}, {-1.5f, -0.41887903f}, {-0.99f, 0.0f}, {0.99f, 0.0f}, {1.0f, 0.41887903f},
                 {2.0f, 0.6806784f}};
    for (const auto& l : leans) EXPECT_EQ(MineCart::LeanOffset(l.turn), l.lean) << l.turn;

    const auto degrees = [](float d) { return d * kPi / 180.0f; };
    struct Case {
        float rel;
        bool left, right;
        const char* sequence;
        bool mirrored;
    };
    // Angles go to the nearest multiple of 15 degrees, and an exact half goes to the smaller one:
    // 7.5 is still "fwd", 7.6 is "fwd15". Positive angles are mirrored. The lean sprite exists for
    // "fwd" alone, and there the steering side decides the mirroring: at 0.01 with left held it is
    // not mirrored, and at -30 degrees left changes nothing.
    const Case cases[] = {
        {0.01f, false, false, "fwd", true},
        {0.01f, true, false, "fwdLean", false},
        {0.01f, false, true, "fwdLean", true},
        {-0.05f, false, false, "fwd", false},
        {degrees(7.5f), false, false, "fwd", true},
        {degrees(7.6f), false, false, "fwd15", true},
        {degrees(22.5f), false, false, "fwd15", true},
        {degrees(22.6f), false, false, "fwd30", true},
        {-degrees(30.0f), true, false, "fwd30", false},
        {degrees(97.5f), false, false, "fwd90", true},
        {degrees(172.5f), false, false, "fwd165", true},
        {degrees(172.6f), false, false, "fwd180", true},
        {kPi, false, false, "fwd180", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rel << " " << c.left << c.right);
        // Starts as the opposite of the expected value, so the check fails if ChooseSprite leaves
        // it unwritten.
        bool mirrored = !c.mirrored;
        EXPECT_STREQ(MineCart::ChooseSprite(c.rel, Held(false, c.left, c.right), &mirrored), c.sequence);
        EXPECT_EQ(mirrored, c.mirrored);
    }
    // Riding straight with the camera behind: rel is 0.01, the mirrored "fwd".
    m_cart->m_speed = 10.0f;
    Ride(Held(true), 1);
    EXPECT_TRUE(m_cart->m_pSprite->IsSequence("fwd"));
    // Mirroring is done by a negative x scale. Leaning left below must turn it positive again.
    EXPECT_LT(m_cart->m_pSprite->m_scale.x, 0.0f);
    EXPECT_NEAR(m_cart->m_pSprite->m_yaw, std::atan2(m_cart->m_forward.x, m_cart->m_forward.z), 1e-5f)
        << "the flat sprite faces the chase camera, not edge on";
    Ride(Held(true, true, false), 1);
    EXPECT_TRUE(m_cart->m_pSprite->IsSequence("fwdLean"));
    EXPECT_GT(m_cart->m_pSprite->m_scale.x, 0.0f);
}

TEST_F(MineCartTest, ABumperBouncesThenTurnsTheRestIntoSpeedByTheCosine) {
    struct Case {
        qzVec3 forward, normal;
        float speed;
        float bounce;  // the bounce speed the hit gives
        float cosine;  // between the heading and the bounce direction
    };
    // The bounce speed is the speed at the hit but at least 15, so 3 and 0 both give 15. The
    // direction is the heading mirrored at the wall: (0.6, 0.8) against normal (-1, 0) becomes
    // (-0.6, 0.8), and its cosine to the heading is -0.36 + 0.64 = 0.28.
    const Case cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, 3.0f, 15.0f, -1.0f},         // straight back: a negative speed ends as 0
        {{0.6f, 0, 0.8f}, {-1, 0, 0}, 30.0f, 30.0f, 0.28f},  // a glancing hit keeps some
        {{0.6f, 0, 0.8f}, {-1, 0, 0}, 0.0f, 15.0f, 0.28f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        m_cart->m_forward = c.forward;
        m_cart->m_speed = c.speed;
        m_cart->m_turnRate = 0.0f;
        m_cart->Bounce(c.normal);
        EXPECT_EQ(m_cart->m_bounceSpeed, c.bounce);
        EXPECT_EQ(m_cart->m_speed, 0.0f);
        EXPECT_NEAR(m_cart->m_bounceDirection.x, -c.forward.x, 1e-6f);
        EXPECT_NEAR(m_cart->m_bounceDirection.z, c.forward.z, 1e-6f);
        Ride(Held(false), 10);
        // 1/6 s of bouncing (ten or eleven steps of 1/60 s as the float sums fall), then the conversion.
        float rest = 0.0f;
        // Rides on frame by frame to catch the last bounce speed before it drops to 0, since that
        // value is what gets converted. The limit of 14 ends the loop if the bounce never does.
        int frames = 10;
        while (m_cart->m_bounceSpeed > 0.0f && frames < 14) {
            rest = m_cart->m_bounceSpeed;
            Ride(Held(false), 1);
            ++frames;
        }
        EXPECT_LE(frames, 12);
        // The bounce loses 10 per second, about 1.67 in 1/6 s: 30 leaves some 28.3. Times 0.28
        // that is 7.9, and the converting frame already takes off its 17 / 60 for the released
        // button.
        EXPECT_NEAR(rest, c.bounce - 10.0f / 6.0f, 0.2f);
        EXPECT_NEAR(m_cart->m_speed, std::max(0.0f, c.cosine * rest - 17.0f * kDt), 1e-3f);
    }
}

TEST_F(MineCartTest, TheSensorCountsRoughAreasAndBouncesOffBumpers) {
    qzPhysicsWorld* world = m_cartEnv->m_physicsWorld;
    auto* owner = new qzEntity(m_cartEnv.get(), nullptr);
    qzEntity::AddChild(m_cartEnv->GetRootEntity(), owner);
    // Box2D y is world z: two overlapping rough areas and a bumper further along x, at z = -18.
    for (const auto& [centre, category] : {std::pair{qzVec3(3.0f, -18.0f, 0.0f), 0x1u},
                                           std::pair{qzVec3(3.5f, -18.0f, 0.0f), 0x1u},
                                           std::pair{qzVec3(12.0f, -18.0f, 0.0f), 0x40u}}) {
        owner->AddComponent(qzPhysicsUtils::CreateBox(world, qzVec3(1.0f, 1.0f, 1.0f), centre, owner, 0.0f, category, true),
                            true);
    }
    m_cart->SetPosition(qzVec3(3.2f, 0.0f, -18.0f));
    m_cartEnv->Update(kDt);
    m_cartEnv->Update(kDt);
    EXPECT_EQ(m_cart->m_slowContacts, 2);
    // Jumps out of both areas and heads straight for the bumper at x = 12, covering about half a
    // unit a frame at speed 30.
    m_cart->SetPosition(qzVec3(10.0f, 0.0f, -18.0f));
    m_cart->m_forward = qzVec3(1.0f, 0.0f, 0.0f);
    m_cart->m_speed = 30.0f;
    // At most 30 updates are made, so a missed bumper fails the checks below instead of looping
    // forever.
    int frames = 0;
    while (m_cart->m_bounceTime <= 0.0f && frames++ < 30) m_cartEnv->Update(kDt);
    EXPECT_EQ(m_cart->m_slowContacts, 0) << "left both rough areas; the bumper is not counted";
    EXPECT_GT(m_cart->m_bounceSpeed, 15.0f) << "the speed at the hit";
    EXPECT_NEAR(m_cart->m_bounceDirection.x, -1.0f, 1e-5f);
    EXPECT_EQ(m_cart->m_speed, 0.0f);
}

TEST_F(MineCartTest, TheZeroStateLooksFurtherAndSteeper) {
    struct Case {
        int32_t state;
        float pitch, ahead, drop;
    };
    // With the heading along +z the distance ahead can be read straight from the offset's z. One
    // frame is enough, since pitch and offset take the new state's values at once.
    for (const Case& c : {Case{GAMESTATE_CARTING, 0.2f, 12.0f, 0.0f}, Case{GAMESTATE_CARTING_ZERO, 0.3f, 13.0f, -1.5f}}) {
        qzWorldManager::s_currentState = c.state;
        m_cart->m_forward = qzVec3(0.0f, 0.0f, 1.0f);
        m_cart->m_speed = 0.0f;
        Ride(Held(false), 1);
        EXPECT_EQ(m_chase.m_pitch, c.pitch);
        EXPECT_NEAR(m_cart->m_cameraTarget.m_offset.z, c.ahead, 1e-5f);
        EXPECT_NEAR(m_cart->m_cameraTarget.m_offset.y, c.drop, 1e-5f);
    }
}

TEST_F(MineCartTest, TheOrbitViewFlipsInEveryFrameButtonBIsHeld) {
    Ride(Held(false), 1);  // the plain view: zoom 1, rising
    MineCart::Input orbit;
    orbit.orbit = true;
    // The frame that flips the view already moves it, so with the five below it makes six: the
    // angle reaches 6 * 0.7 / 60 = 0.07 and the zoom 1.03.
    Ride(orbit, 1);
    EXPECT_TRUE(MineCart::s_orbitView);
    Ride(Held(false), 5);
    EXPECT_TRUE(MineCart::s_orbitView);
    EXPECT_NEAR(MineCart::s_orbitAngle, 6.0f * 0.7f * kDt, 1e-5f);
    EXPECT_NEAR(MineCart::s_orbitZoom, 1.0f + 6.0f * 0.3f * kDt, 1e-5f);
    // The sprite turns with the orbiting camera to keep its face to it.
    const float heading = std::atan2(m_cart->m_forward.x, m_cart->m_forward.z);
    const float orbitYaw = MineCart::s_orbitAngle + heading;
    // Sine and cosine through atan2 bring the sum of both angles back into the range from -pi to
    // pi, where the sprite's yaw is kept.
    EXPECT_NEAR(m_cart->m_pSprite->m_yaw, std::atan2(std::sin(orbitYaw), std::cos(orbitYaw)), 1e-5f);
    // Off, on, off: the view ends plain, and a plain frame sets the zoom back to 1.
    Ride(orbit, 3);
    EXPECT_FALSE(MineCart::s_orbitView) << "three held frames flip three times";
    EXPECT_EQ(MineCart::s_orbitZoom, 1.0f);
}

TEST_F(MineCartTest, TheSpriteRattlesOnlyAboveSpeedEight) {
    // Four accelerating frames add 4 * 13 / 60, about 0.87, so the speed stays at 7.87, just under
    // the limit of 8.
    m_cart->m_speed = 7.0f;
    for (int i = 0; i < 4; ++i) {
        Ride(Held(true), 1);
        EXPECT_EQ(m_cart->m_pSprite->m_localOffset.y, 0.05f);
    }
    m_cart->m_speed = 20.0f;
    std::vector<float> heights;
    for (int i = 0; i < 4; ++i) {
        Ride(Held(true), 1);
        heights.push_back(m_cart->m_pSprite->m_localOffset.y);
    }
    EXPECT_EQ(heights, (std::vector<float>{0.05f, 0.08f, 0.05f, 0.08f}));
}

// From 3 to -3 the plain difference is -6, but across the seam at pi the camera turned only 0.28.
// Without the correction the panorama would race almost a full turn in one frame.
TEST(CartWorldYawTest, ThePanoramaTakesTheShortWayAcrossTheSeam) {
    struct Case {
        float yaw, previous, delta;
    };
    const float twoPi = 2.0f * kPi;
    const Case cases[] = {
        {0.5f, 0.25f, 0.25f},
        {-3.0f, 3.0f, -6.0f + twoPi},
        {3.0f, -3.0f, 6.0f - twoPi},
        {-2.0f, 2.0f, -4.0f},  // inside the band edge pi - 1: no correction
    };
    for (const Case& c : cases) EXPECT_NEAR(CartWorld::YawDelta(c.yaw, c.previous), c.delta, 1e-5f) << c.yaw;
}

}  // namespace mine_cart_test

namespace mine_cart_test {

// Runs a whole CartWorld instead of a bare CartEnv, so the gym's files must be in place before a
// test creates the world.
class CartWorldTest : public StageObjectFixture {
protected:
    static constexpr const char* kPath = "levels/gyms/lost_city_cart";
    void SetUp() override {
        StageObjectFixture::SetUp();
        qzWorldManager::s_currentState = GAMESTATE_CARTING;
        ASSERT_TRUE(fixture::WriteDemoCartGym(m_root));
    }
    // True when every camera slot of the listed passes points to the default game camera, as it
    // must before a world takes the slots and after it gives them back.
    static bool AllSlotsStatic() {
        qzCamera* still = &qzGameCamera::GetDefault();
        for (uint32_t pass : {1u, 3u, 4u, 5u, 7u}) {
            for (uint32_t slot = 0; slot < qzRenderPass::kCamera_Count; ++slot) {
                if (qzRenderPass::Get(pass)->GetCamera(slot) != still) return false;
            }
        }
        return true;
    }
};

TEST_F(CartWorldTest, BuildsTheRideOnTheGroundPlaneAndGivesTheCamerasBack) {
    ASSERT_TRUE(AllSlotsStatic());
    {
        // The inner block ends the world's life before the last three checks, which look at what
        // it leaves behind.
        CartWorld world(kPath, 0);
        MineCart* cart = world.GetEnv()->m_pCart;
        EXPECT_EQ(cart->GetPosition(), qzVec3(fixture::cart_gym::kStartX, 0.0f, fixture::cart_gym::kStartZ));
        EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_World)->GetCamera(0), world.GetCartCamera());
        EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_World)->GetCamera(1), world.GetWorldCamera());
        EXPECT_EQ(world.GetLayerManager()->m_rebuildRequested, 1) << "the ground layer is not fixed";
        EXPECT_FALSE(world.GetCartCamera()->IsOrthographic());
        // Thirty frames straight ahead keep the camera's direction steady, so the panorama's speed
        // below is 0.
        for (int i = 0; i < 30; ++i) world.Update(kStep);
        EXPECT_EQ(world.GetCartCamera()->GetNear(), 6.61f);
        ASSERT_TRUE(qzLayerAutoScrollList::Exists());
        int panoramas = 0;
        qzLayerAutoScrollList::Get()->m_list.ForEach([&](qzLayerAutoScroll* scroller) {
            ++panoramas;
            EXPECT_TRUE(scroller->m_scrollX);
            EXPECT_EQ(scroller->m_speed.x, 0.0f) << "straight ahead: the panorama stands";
        });
        EXPECT_EQ(panoramas, 1);
        // A turn of the chase camera scrolls the panorama by 180 units a turn, left for positive yaw.
        const qzVec3 before = world.GetCartCamera()->GetViewDirection();
        cart->m_turnRate = 2.0f;
        cart->m_speed = 10.0f;
        world.Update(kStep);
        const qzVec3 after = world.GetCartCamera()->GetViewDirection();
        // The turn as a fraction of a full circle. A hundredth of a circle to positive yaw means
        // 1.8 units to the left in one step, which is a speed of -1.8 / kStep.
        const float turns = (std::atan2(after.x, after.z) - std::atan2(before.x, before.z)) / (2.0f * kPi);
        qzLayerAutoScrollList::Get()->m_list.ForEach([&](qzLayerAutoScroll* scroller) {
            EXPECT_NEAR(scroller->m_speed.x, -turns * 180.0f / kStep, 1e-3f);
            EXPECT_LT(scroller->m_speed.x, 0.0f);
        });
        // The demo's sky takes all of that speed (a layer that follows the camera would take none of it).
        qzLayerManager* layers = world.GetLayerManager();
        const int32_t sky = layers->FindLayer("sky");
        ASSERT_GE(sky, 0);
        // The layer moves by the speed that the previous update left in the scroller, so the
        // distance is compared with the turn measured before this update.
        const float at = layers->GetLayerPosition(sky).x;
        world.Update(kStep);
        EXPECT_NEAR(layers->GetLayerPosition(sky).x - at, -turns * 180.0f, 1e-3f);
    }
    EXPECT_FALSE(CartWorld::Exists());
    EXPECT_FALSE(qzLayerAutoScrollList::Exists());
    EXPECT_TRUE(AllSlotsStatic());
}

// The developer's collision view ("drawcollision") draws the ride's bodies where they lie on the ground plane.
TEST_F(CartWorldTest, TheCollisionViewDrawsTheBodiesOnTheGroundPlane) {
    CartWorld world(kPath, 0);
    qzPhysicsDebugDraw* draw = world.GetEnv()->m_physicsWorld->GetDebugDraw();
    ASSERT_NE(draw, nullptr);
    world.Update(kStep);
    EXPECT_EQ(draw->GetShapeDraw().GetLastLineVertCount(), 0u) << "drawn only when asked";
    const bool drew = qzPhysicsWorld::s_drawDebug;
    qzPhysicsWorld::s_drawDebug = true;
    world.Update(kStep);
    // Put back before the next ASSERT, which would leave the test early and keep the static
    // switched on for others.
    qzPhysicsWorld::s_drawDebug = drew;
    const uint32_t count = draw->GetShapeDraw().GetLastLineVertCount();
    // With no lines the loop below would check nothing, so the count comes first.
    ASSERT_GT(count, 0u);
    // Every line lies at height 0; the cart's sensor is among them, around the cart.
    const qzVec3 cart = world.GetEnv()->m_pCart->GetPosition();
    bool nearCart = false;
    for (uint32_t i = 0; i < count; ++i) {
        const qzShapeVertex& v = draw->GetShapeDraw().GetLineVerts()[i];
        EXPECT_EQ(v.y, 0.0f);
        nearCart |= std::fabs(v.x - cart.x) < 3.0f && std::fabs(v.z - cart.z) < 3.0f;
    }
    EXPECT_TRUE(nearCart);
}

TEST_F(CartWorldTest, ALevelWithoutStartIsLoggedAndTheCartStartsAtTheOrigin) {
    fixture::LevelDesc level = fixture::DemoCartLevel();
    level.namedPoints.clear();
    fixture::LayerFileDesc layers = fixture::DemoCartLayers();
    // Fixing every layer is the counterpart to the gym, whose ground layer is not fixed and asks
    // for a rebuild.
    for (fixture::LayerDesc& layer : layers.layers) layer.fixed = 1;
    m_folder->Write("levels/test/nostart.lvb", fixture::WriteLevel(level));
    m_folder->Write("levels/test/nostart.ltb", fixture::WriteLayerFile(layers));
    // Capturing has to start before the world exists, because the missing start point is reported
    // while it is being built. The message must name both the file and the point.
    StartLogCapture();
    CartWorld world("levels/test/nostart", 0);
    const std::string log = StopLogCapture();
    EXPECT_NE(log.find("levels/test/nostart.lvb"), std::string::npos) << log;
    EXPECT_NE(log.find("\"start\""), std::string::npos) << log;
    EXPECT_EQ(world.GetEnv()->m_pCart->GetPosition(), qzVec3());
    EXPECT_EQ(world.GetLayerManager()->m_rebuildRequested, 0) << "every layer fixed: nothing to rebuild";
}

TEST_F(CartWorldTest, ASecondWorldIsRefused) {
    CartWorld world(kPath, 0);
    // The second world is created in the death test's child process, so the failed assertion ends
    // that process and leaves the first world running here.
    EXPECT_DEATH(CartWorld(kPath, 0), "s_singleton == NULL");
}

}  // namespace mine_cart_test
