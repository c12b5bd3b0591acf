/*
 * Runs whole scenes through qzPhysicsWorld and checks where bodies end up and what their
 * components were told. Most tests use PhysicsScene: Body adds a component to the current world,
 * the world is stepped, and positions, touching flags or recorded contacts are read. Collision is
 * often judged by height: a box that lands stays near the surface, while one that is let through
 * is far below it. The last tests work without the fixture and cover a world destroyed before its
 * component and the exact repeatability of a pile of boxes.
 */
#include "qzPhysicsWorld.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qzBox.h"
#include "qzContactListener.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"

namespace qz_physics_world_test {

namespace {
constexpr float kDt = 1.0f / 60.0f;

// Records what its component hears.
struct Recorder : PhysicsContactListener {
    std::vector<qzContactInfo> begins;
    int ends = 0;
    void OnContactBegin(const qzContactInfo& info) override { begins.push_back(info); }
    void OnContactEnd(const qzContactInfo&) override { ++ends; }
};

// Members are destroyed in reverse order, so bodies must stay declared last: the components then
// go while both worlds and the recorders still exist. After StartInANewWorld a test has to go
// through World(), Run and Body, because the member world is still the old one.
class PhysicsScene : public ::testing::Test {
protected:
    qzPhysicsWorld world{qzVec3(0.0f, -32.0f, 0.0f)};
    std::unique_ptr<qzPhysicsWorld> fresh;
    // Listeners outlive the bodies: destroying a body ends its contacts.
    Recorder heard, otherHeard;
    std::vector<std::unique_ptr<qzPhysicsComponent>> bodies;

    // Box2D makes the fixture of the lower proxy id fixture A. In a new world that is the body made first;
    // after bodies were destroyed, ids are reused and the order is anyone's guess.
    void StartInANewWorld() {
        bodies.clear();
        fresh = std::make_unique<qzPhysicsWorld>(qzVec3(0.0f, -32.0f, 0.0f));
    }
    qzPhysicsWorld& World() { return fresh ? *fresh : world; }

    // Types are Box2D's numbers: 0 is static, 2 is dynamic. The component belongs to bodies, and
    // the returned pointer is good until bodies is cleared. Rotation is locked so that a box stays
    // upright and its resting centre is its half height above the surface.
    qzPhysicsComponent* Body(uint32_t type, const qzVec3& position, const qzVec3& half, uint32_t category,
                             uint32_t mask, float gravityScale = 1.0f) {
        auto component = std::make_unique<qzPhysicsComponent>(&World());
        qzBodyDef def;
        def.type = type;
        def.position = position;
        def.fixedRotation = 1;
        def.gravityScale = gravityScale;
        component->CreateBody(def);
        component->AddBox(half, 0, nullptr, 0.5f, 1.0f, category, mask);
        bodies.push_back(std::move(component));
        return bodies.back().get();
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) World().Update(kDt);
    }
    // Whether fixture A of the contact between the two bodies (if any) belongs to the first.
    bool IsFixtureA(const qzPhysicsComponent* first, const qzPhysicsComponent* second) {
        // False also covers the case of no contact at all, so a caller has to ask both ways round
        // to know that one existed.
        for (b2Contact* c = World().GetBox2DWorld()->GetContactList(); c; c = c->GetNext()) {
            const b2Body* a = c->GetFixtureA()->GetBody();
            const b2Body* b = c->GetFixtureB()->GetBody();
            if (a == first->m_pPhysicsBody && b == second->m_pPhysicsBody) return true;
        }
        return false;
    }
};

// Launched at 20 against gravity 32, the riser would peak at 20 * 20 / 64 = 6.25; a solid platform
// would stop it at 1.9 - 0.5 = 1.4. It is back at the platform after about 1.1 s, well inside the
// two seconds of stepping.
TEST_F(PhysicsScene, PassFromBelowPlatformLetsARisingBodyThroughAndStopsAFallingOne) {
    for (uint32_t platformCategory : {0x2u, 0x40u}) {
        SCOPED_TRACE(platformCategory);
        bodies.clear();
        Body(0, qzVec3(0.0f, 2.0f, 0.0f), qzVec3(3.0f, 0.1f, 0.0f), platformCategory, 0xFFFFFFFF);
        qzPhysicsComponent* riser = Body(2, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 1, 0xFFFFFFFF);
        riser->SetVelocity(qzVec3(0.0f, 20.0f, 0.0f));
        float peak = 0.0f;
        for (int i = 0; i < 120; ++i) {
            world.Update(kDt);
            peak = std::max(peak, riser->GetPosition().y);
        }
        EXPECT_GT(peak, 3.0f);  // through the platform
        // Back down from above at speed: it lands on the platform's top.
        EXPECT_NEAR(riser->GetPosition().y, 2.1f + 0.5f, 0.03f);
        EXPECT_NEAR(riser->GetLinearVelocity().y, 0.0f, 0.01f);
    }
}

// Gravity is off for both boxes, so they stay where they are put. The upper one touches the
// platform's top exactly, at y 0.5; the one at the side starts at x 1.95 and overlaps the
// platform's edge at 2.0 by 0.05. One step creates both contacts and decides them.
TEST_F(PhysicsScene, RestingContactsCollideOnTopAndPassAtTheSide) {
    qzPhysicsComponent* platform = Body(0, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(2.0f, 0.5f, 0.0f), 0x2, 0xFFFFFFFF);
    qzPhysicsComponent* onTop = Body(2, qzVec3(0.0f, 1.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 1, 0xFFFFFFFF, 0.0f);
    qzPhysicsComponent* atSide = Body(2, qzVec3(2.45f, 0.0f, 0.0f), qzVec3(0.5f, 0.2f, 0.0f), 1, 0xFFFFFFFF, 0.0f);
    (void)platform;
    Run(1);
    b2Contact* topContact = nullptr;
    b2Contact* sideContact = nullptr;
    for (b2Contact* c = world.GetBox2DWorld()->GetContactList(); c; c = c->GetNext()) {
        // Either body may own fixture A here, so the partner is taken from whichever side is not
        // the platform.
        const b2Body* other = c->GetFixtureA()->GetBody() == platform->m_pPhysicsBody ? c->GetFixtureB()->GetBody()
                                                                                     : c->GetFixtureA()->GetBody();
        if (other == onTop->m_pPhysicsBody) topContact = c;
        if (other == atSide->m_pPhysicsBody) sideContact = c;
    }
    ASSERT_TRUE(topContact && sideContact);
    EXPECT_FALSE(world.GetContactListener()->IsHeldDisabled(topContact));
    EXPECT_TRUE(world.GetContactListener()->IsHeldDisabled(sideContact));
}

TEST_F(PhysicsScene, SensorsReportAZeroNormalAndNeverCollide) {
    bodies.emplace_back(
        qzPhysicsUtils::CreateSensorBox(&world, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), nullptr));
    qzPhysicsComponent* sensor = bodies.back().get();
    sensor->SetFilter(0x20, 0xFFFFFFFF);
    sensor->m_pContactListener = &heard;
    qzPhysicsComponent* faller = Body(2, qzVec3(0.0f, 3.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 0x10001, 0xFFFFFFFF);
    bool met = false;
    // The faller touches the sensor while its centre is between about y 1.5 and -1.5 and is far
    // below after a second, so exactly one begin and one end are expected.
    for (int i = 0; i < 60; ++i) {
        world.Update(kDt);
        met = met || (sensor->m_touchedCategories == 0x10001);
        EXPECT_EQ(sensor->m_touchingFlags, 0) << i;
        EXPECT_EQ(faller->m_touchingFlags, 0) << i;
    }
    ASSERT_EQ(heard.begins.size(), 1u);
    EXPECT_EQ(heard.begins[0].m_normal, qzVec3());
    EXPECT_EQ(heard.begins[0].m_pOther, faller);
    EXPECT_TRUE(met);
    EXPECT_LT(faller->GetPosition().y, -2.0f);  // fell through
    EXPECT_EQ(heard.ends, 1);
}

// Fractions run along the ray: the near box's face at x 1.5 lies at 1.5 / 10 = 0.15. From the
// other end the box at x 8 has its face at 8.2, which gives 1.8 / 10 = 0.18. The bodies' masks are
// 0, since a ray compares their categories and not their masks.
TEST_F(PhysicsScene, NearestRayHitWinsAndGroupsAreMatchedExactly) {
    qzPhysicsComponent* near = Body(0, qzVec3(2.0f, 0.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 0x10000, 0);
    qzPhysicsComponent* far = Body(0, qzVec3(5.0f, 0.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 0x30000, 0);
    // Far first in the tree order does not matter: the smallest fraction wins.
    qzRayCastResult hit;
    world.RayCast(hit, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x10000, 0);
    EXPECT_TRUE(hit.m_hit);
    EXPECT_EQ(hit.m_pHitComponent, near);
    EXPECT_NEAR(hit.m_closestFraction, 0.15f, 0.001f);
    // Boxes between, on either side of the nearest one: the smallest fraction wins from both ends.
    for (float x : {3.0f, 4.0f, 6.0f, 7.0f, 8.0f}) Body(0, qzVec3(x, 0.0f, 0.0f), qzVec3(0.2f, 0.2f, 0.0f), 0x10000, 0);
    qzRayCastResult forward;
    world.RayCast(forward, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x10000, 0);
    EXPECT_EQ(forward.m_pHitComponent, near);
    qzRayCastResult back;
    world.RayCast(back, qzVec3(10.0f, 0.0f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f), 0x10000, 0);
    EXPECT_EQ(back.m_pHitComponent, bodies.back().get());
    EXPECT_NEAR(back.m_closestFraction, 0.18f, 0.001f);
    qzRayCastResult high;
    // The far box's 0x30000 contains 0x20000, so one shared bit is enough, and the nearer boxes
    // without it are passed over.
    world.RayCast(high, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x20000, 0);
    EXPECT_EQ(high.m_pHitComponent, far);
    EXPECT_TRUE(world.RayCastAny(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x20000));
    EXPECT_FALSE(world.RayCastAny(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x40000));
    qzRayCastResult grouped;
    // Group 1 is asked for while the bodies still have group 0, so even a matching category finds
    // nothing. Once the far box joins the group, it is hit behind nearer boxes that are not in it.
    world.RayCast(grouped, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x10000, 1);
    EXPECT_FALSE(grouped.m_hit);
    far->SetGroupIndex(1);
    world.RayCast(grouped, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0x10000, 1);
    EXPECT_EQ(grouped.m_pHitComponent, far);
}

// Two equal groups other than 0 decide alone, positive for yes and negative for no; different
// groups such as -3 and -4 leave it to the masks. Each mask must then hold a bit of the other's
// category. Category 0 is the exception: in {0x1, 0x0, 0x0, 0x1} the second body's mask holds the
// first's category, and the first's empty mask is not asked.
TEST_F(PhysicsScene, ContactFilterKeeps32BitCategoriesAndTheGroupRule) {
    struct Case {
        uint32_t categoryA, maskA, categoryB, maskB;
        int16_t groupA, groupB;
        bool collide;
    };
    const Case cases[] = {
        {0x10000, 0x20000, 0x20000, 0x10000, 0, 0, true},
        {0x10000, 0x20000, 0x20000, 0x1, 0, 0, false},  // only one side's mask meets
        {0x80000000, 0x80000000, 0x80000000, 0x80000000, 0, 0, true},
        {0x10000, 0x0, 0x20000, 0x0, 3, 3, true},       // a shared positive group always collides
        {0x10000, 0x20000, 0x20000, 0x10000, -3, -3, false},
        {0x10000, 0x20000, 0x20000, 0x10000, -3, -4, true},
        {0x1, 0x0, 0x0, 0x1, 0, 0, true},               // category 0: its own mask alone decides
        {0x1, 0xFFFFFFFF, 0x0, 0x8, 0, 0, false},
        {0x0, 0x1, 0x0, 0x1, 0, 0, false},              // two of category 0 never meet
    };
    for (const Case& k : cases) {
        bodies.clear();
        qzPhysicsComponent* ground = Body(0, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(5.0f, 0.5f, 0.0f), k.categoryA, k.maskA);
        ground->SetGroupIndex(k.groupA);
        qzPhysicsComponent* box = Body(2, qzVec3(0.0f, 2.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), k.categoryB, k.maskB);
        box->SetGroupIndex(k.groupB);
        Run(60);
        // A box that collides rests at 0.5 + 0.5 = 1.0; one that does not has fallen about 16
        // units by now.
        EXPECT_EQ(box->GetPosition().y > 0.9f, k.collide) << std::hex << k.categoryA << " " << k.maskB;
    }
}

TEST_F(PhysicsScene, BoxQueriesCountMatchesAndStopAtEight) {
    for (int i = 0; i < 10; ++i) Body(0, qzVec3(float(i), 0.0f, 0.0f), qzVec3(0.3f, 0.3f, 0.0f), 0x100000 | 0x4, 0);
    Body(0, qzVec3(4.0f, 1.0f, 0.0f), qzVec3(0.3f, 0.3f, 0.0f), 0x1, 0);
    qzBox area;
    // Set takes half sizes: the area spans x -1.5 to 10.5 and y -2 to 2, so it covers all ten
    // boxes and the one of category 0x1.
    area.Set(qzVec3(4.5f, 0.0f, 0.0f), 6.0f, 2.0f, 0.0f);
    qzAabbQueryResult all;
    world.QueryAABB(area, 0x100000, all, true);
    // Ten boxes match, but counting ends at 8. The categories met hold the matches' whole
    // category, 0x4 included, and nothing from the 0x1 box.
    EXPECT_EQ(all.m_count, 8u);
    EXPECT_EQ(all.m_categoriesMet, 0x100004u);
    qzAabbQueryResult first;
    world.QueryAABB(area, 0x100000, first, false);
    EXPECT_EQ(first.m_count, 1u);
    EXPECT_TRUE(first.m_hit);
    qzBox small;
    // x runs from 0.9 to 3.1, while box 1 ends at 1.3 and box 3 begins at 2.7.
    small.Set(qzVec3(2.0f, 0.0f, 0.0f), 1.1f, 0.1f, 0.0f);  // reaches boxes 1, 2 and 3
    qzAabbQueryResult three;
    world.QueryAABB(small, 0x4, three, true);
    EXPECT_EQ(three.m_count, 3u);
    EXPECT_TRUE(world.TestAABB(small, 0x4));
    EXPECT_FALSE(world.TestAABB(small, 0x1));
}

TEST_F(PhysicsScene, OverlapOnlyShapesNeverPushAndTellBothWhenOneFallsIn) {
    Recorder& lowHeard = heard;
    Recorder& highHeard = otherHeard;
    // The overlap shape and one that reacts to it: the falling one is the latter.
    qzPhysicsComponent* low = Body(0, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), 0x4000, 0x4001);
    qzPhysicsComponent* high = Body(2, qzVec3(0.0f, 2.5f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 0x1, 0x4000);
    low->m_pContactListener = &lowHeard;
    high->m_pContactListener = &highHeard;
    // Half a second of fall is about 4 units, to roughly y -1.5; a solid contact would have held
    // the box at 1.5.
    Run(30);
    EXPECT_LT(high->GetPosition().y, 0.0f);  // fell into the other
    EXPECT_FALSE(lowHeard.begins.empty());
    EXPECT_FALSE(highHeard.begins.empty());
    // Two overlap shapes do not push each other either.
    qzPhysicsComponent* other = Body(2, qzVec3(0.0f, 2.5f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 0x4000, 0x4000);
    Run(30);
    EXPECT_LT(other->GetPosition().y, 0.0f);
}

TEST_F(PhysicsScene, DirectionalOneWayBodiesPassAlongTheirAxisOnly) {
    // The one-way value is (d.y, -d.x) of d = world point 2 - world point 1. Box2D clips the incident edge
    // against the reference face's sides, and a clipped end comes out after the kept one, so whichever
    // fixture is A (the body made first in a new world), the points across a rising body's top run -x and
    // those across a body moving +x run +y: "y upper" and "x upper" open, the others stop.
    struct Case {
        bool vertical;
        bool wallFirst;
        uint32_t flag;
        bool passes;
    };
    const Case cases[] = {
        {true, true, 0, false},
        {true, true, kPhysicsFlag_OneWayYUpper, true},
        {true, true, kPhysicsFlag_OneWayYLower, false},
        {true, false, kPhysicsFlag_OneWayYUpper, true},
        {true, false, kPhysicsFlag_OneWayYLower, false},
        {true, true, kPhysicsFlag_OneWayXLower, false},
        {true, true, kPhysicsFlag_OneWayXUpper, false},
        {false, true, 0, false},
        {false, true, kPhysicsFlag_OneWayXUpper, true},
        {false, true, kPhysicsFlag_OneWayXLower, false},
        {false, false, kPhysicsFlag_OneWayXUpper, true},
        {false, false, kPhysicsFlag_OneWayXLower, false},
        {false, true, kPhysicsFlag_OneWayYUpper, false},
        {false, true, kPhysicsFlag_OneWayYLower, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.vertical ? "rising" : "sideways") << (c.wallFirst ? ", wall first" : "")
                                          << ", flag 0x" << std::hex << c.flag);
        StartInANewWorld();
        const qzVec3 wallAt = c.vertical ? qzVec3(0.0f, 2.0f, 0.0f) : qzVec3(2.0f, 0.0f, 0.0f);
        const qzVec3 wallHalf = c.vertical ? qzVec3(3.0f, 0.1f, 0.0f) : qzVec3(0.1f, 3.0f, 0.0f);
        qzPhysicsComponent* wall = nullptr;
        // In a new world the order of creation decides who owns fixture A, so the wall is made
        // before or after the mover as the case asks.
        if (c.wallFirst) wall = Body(0, wallAt, wallHalf, 1, 0xFFFFFFFF);
        qzPhysicsComponent* mover = Body(2, qzVec3(), qzVec3(0.5f, 0.5f, 0.0f), 1, 0xFFFFFFFF, 0.0f);
        if (!c.wallFirst) wall = Body(0, wallAt, wallHalf, 1, 0xFFFFFFFF);
        wall->m_behaviourFlags = c.flag;
        // At 20 units a second the mover travels 5 units in 15 frames when nothing stops it. It is
        // clear of the wall past 2.1 + 0.5 = 2.6, and a wall that holds keeps it near 1.4.
        mover->SetVelocity(c.vertical ? qzVec3(0.0f, 20.0f, 0.0f) : qzVec3(20.0f, 0.0f, 0.0f));
        // A mover that passes has its contact for a few frames, so ownership is collected after
        // each step. The two checks below the loop confirm that the case ran with the intended
        // fixture order.
        bool wallWasA = false, moverWasA = false;
        for (int i = 0; i < 15; ++i) {
            Run(1);
            wallWasA = wallWasA || IsFixtureA(wall, mover);
            moverWasA = moverWasA || IsFixtureA(mover, wall);
        }
        EXPECT_EQ(wallWasA, c.wallFirst);
        EXPECT_EQ(moverWasA, !c.wallFirst);
        const qzVec3 at = mover->GetPosition();
        EXPECT_EQ((c.vertical ? at.y : at.x) > 2.6f, c.passes);
    }
}

TEST_F(PhysicsScene, BehaviourFlagsGateContactsAtTheirBeginAndTheirSideReports) {
    // A box falls onto a ground made first (fixture A). Shapes of one positive group meet whatever their
    // masks say, so flag 0x200 and the side-report gate have masks to test on a contact Box2D keeps.
    struct Case {
        const char* what;
        uint32_t groundCategory, groundMask, groundFlags;
        uint32_t boxCategory, boxMask, boxFlags;
        int16_t group;
        bool lands;
        uint32_t boxTouched;     // categories the box was told of
        bool groundTold;         // the ground was told of the box
    };
    const uint32_t all = 0xFFFFFFFF;
    // With 0x200 on either side, a contact whose masks do not meet is let through, though a ground
    // of category 0x1 or 0x10001 still holds. With 0x80 the other side must have 0x8, or the box
    // falls through and nobody is told. With 0x400 a partner that has 0x8 is passed through and
    // just the flag's holder is told. 0x2 acts on reports, not on the collision: the partner is
    // not told, and the holder is told when its mask holds the partner's category or when 0x4 is
    // set too.
    const Case cases[] = {
        {"grouped, masks apart", 0x20000, 0, 0, 0x40000, 0, 0, 3, true, 0x20000, true},
        {"0x200 on the box", 0x20000, 0, 0, 0x40000, 0, 0x200, 3, false, 0, false},
        {"0x200 on the ground", 0x20000, 0, 0x200, 0x40000, 0, 0, 3, false, 0, false},
        {"0x200, ground of category 1", 0x1, 0, 0, 0x40000, 0, 0x200, 3, true, 0x1, true},
        {"0x200, ground of category 0x10001", 0x10001, 0, 0, 0x40000, 0, 0x200, 3, true, 0x10001, true},
        {"0x200, masks meet", 0x20000, 0x40000, 0, 0x40000, 0x20000, 0x200, 0, true, 0x20000, true},
        {"0x80 on the box, ground without 0x8", 0x1, all, 0, 0x1, all, 0x80, 0, false, 0, false},
        {"0x80 on the box, ground with 0x8", 0x9, all, 0, 0x1, all, 0x80, 0, true, 0x9, true},
        {"0x80 on the ground, box without 0x8", 0x1, all, 0x80, 0x1, all, 0, 0, false, 0, false},
        {"0x80 on the ground, box with 0x8", 0x1, all, 0x80, 0x9, all, 0, 0, true, 0x1, true},
        {"0x400 on the box, ground with 0x8", 0x9, all, 0, 0x1, all, 0x400, 0, false, 0x9, false},
        {"0x400 on the box, ground without 0x8", 0x1, all, 0, 0x1, all, 0x400, 0, true, 0x1, true},
        {"0x400 on the ground, box with 0x8", 0x1, all, 0x400, 0x9, all, 0, 0, false, 0, true},
        {"0x2 on the box, masks apart", 0x20000, 0, 0, 0x40000, 0, 0x2, 3, true, 0, false},
        {"0x2 and 0x4 on the box", 0x20000, 0, 0, 0x40000, 0, 0x2 | 0x4, 3, true, 0x20000, false},
        {"0x2 on the ground, its mask meets", 0x20000, 0x40000, 0x2, 0x40000, 0, 0, 3, true, 0, true},
        {"0x2 and 0x4 on the ground", 0x20000, 0, 0x2 | 0x4, 0x40000, 0, 0, 3, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartInANewWorld();
        qzPhysicsComponent* ground = Body(0, qzVec3(), qzVec3(5.0f, 0.5f, 0.0f), c.groundCategory, c.groundMask);
        ground->m_behaviourFlags = c.groundFlags;
        ground->SetGroupIndex(c.group);
        qzPhysicsComponent* box = Body(2, qzVec3(0.0f, 2.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), c.boxCategory, c.boxMask);
        box->m_behaviourFlags = c.boxFlags;
        box->SetGroupIndex(c.group);
        // The table assumes that the ground is fixture A, so the loop checks this instead of
        // relying on the order of creation.
        bool groundWasA = false, boxWasA = false;
        for (int i = 0; i < 60; ++i) {
            Run(1);
            groundWasA = groundWasA || IsFixtureA(ground, box);
            boxWasA = boxWasA || IsFixtureA(box, ground);
        }
        EXPECT_TRUE(groundWasA);
        EXPECT_FALSE(boxWasA);
        EXPECT_EQ(box->GetPosition().y > 0.9f, c.lands) << box->GetPosition().y;
        // A box that fell through is long gone by now, so these values have to outlast the
        // contact.
        EXPECT_EQ(box->m_touchedCategories, c.boxTouched);
        // Told of the box through a side report (resting on the ground: the box touches down) or a trigger.
        EXPECT_EQ(ground->m_touchedCategories == c.boxCategory, c.groundTold);
        // A trigger report fills in the categories but no side, hence the split into boxes that
        // land and boxes that fall.
        if (c.boxTouched && c.lands) {
            EXPECT_EQ(box->m_touchingFlags, kTouching_Down);
        }
        if (!c.lands) {
            EXPECT_EQ(box->m_touchingFlags, 0) << "a trigger reports no side";
        }
    }
}

TEST_F(PhysicsScene, ContactFilterFunctionsDisableContacts) {
    Body(0, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(5.0f, 0.5f, 0.0f), 1, 0xFFFFFFFF);
    qzPhysicsComponent* box = Body(2, qzVec3(0.0f, 2.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 1, 0xFFFFFFFF);
    // The function is set on the box alone: one side answering false is enough to let it fall
    // through the ground.
    box->m_contactFilter = [](qzPhysicsComponent*, qzPhysicsComponent*) { return false; };
    Run(60);
    EXPECT_LT(box->GetPosition().y, 0.0f);
}

TEST_F(PhysicsScene, HooksRunAroundTheStepAndNoBodyIsMadeInside) {
    struct Probe {
        qzPhysicsWorld* world;
        std::vector<int> order;
        // Starts as a non-null marker that is not dereferenced, so a null at the end proves both
        // that the filter ran and that CreateBody refused.
        b2Body* madeInside = reinterpret_cast<b2Body*>(1);
    } probe{&world, {}};
    world.SetPreStepHook([](void* user) { static_cast<Probe*>(user)->order.push_back(1); }, &probe);
    world.SetPostStepHook([](void* user) {
        Probe* p = static_cast<Probe*>(user);
        p->order.push_back(2);
        EXPECT_FALSE(p->world->GetBox2DWorld()->IsLocked());
    }, &probe);
    // A contact filter runs inside the step: creating a body there answers null.
    qzPhysicsComponent* ground = Body(0, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(5.0f, 0.5f, 0.0f), 1, 0xFFFFFFFF);
    // The contact filter gets no user pointer, so the lambda, which captures nothing, reaches the
    // probe through a static.
    static Probe* s_probe;
    s_probe = &probe;
    ground->m_contactFilter = [](qzPhysicsComponent*, qzPhysicsComponent*) {
        s_probe->madeInside = s_probe->world->CreateBody(qzBodyDef());
        return true;
    };
    // The box starts 0.2 above the ground, so the pair meets and the contact filter is called well
    // within the thirty frames.
    Body(2, qzVec3(0.0f, 1.2f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), 1, 0xFFFFFFFF);
    Run(30);
    EXPECT_EQ(probe.madeInside, nullptr);
    ASSERT_GE(probe.order.size(), 4u);
    EXPECT_EQ(probe.order[0], 1);
    EXPECT_EQ(probe.order[1], 2);
    // A disabled world skips both hooks, so the recorded order must not grow.
    world.m_enabled = 0;
    const size_t calls = probe.order.size();
    Run(1);
    EXPECT_EQ(probe.order.size(), calls);
}

TEST(qzPhysicsWorld, ComponentsOutlivingTheWorldLoseTheirBody) {
    auto world = std::make_unique<qzPhysicsWorld>(qzVec3(0.0f, -32.0f, 0.0f));
    std::unique_ptr<qzPhysicsComponent> box(qzPhysicsUtils::CreateBox(
        world.get(), qzVec3(1.0f, 1.0f, 0.0f), qzVec3(), nullptr, 1.0f, 1, false));
    // The world goes first and has to clear the pointer in the component it leaves behind, or the
    // component would later reach into a freed body. GetPosition still answers without a body,
    // with the zero vector.
    world.reset();
    EXPECT_EQ(box->m_pPhysicsBody, nullptr);
    EXPECT_EQ(box->GetPosition(), qzVec3());
}

// Every transform of a scene, bit for bit.
uint64_t HashTransforms(const b2World& world) {
    // Each byte is mixed in by xor and multiply, so the result depends on order as well as values:
    // the bodies must also come in the same list order. Raw bytes leave no tolerance, and even 0
    // and -0 count as different.
    uint64_t hash = 1469598103934665603ull;
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
        const b2Transform& xf = body->GetTransform();
        const float values[4] = {xf.p.x, xf.p.y, xf.q.s, xf.q.c};
        unsigned char bytes[sizeof(values)];
        std::memcpy(bytes, values, sizeof(values));
        for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    }
    return hash;
}

uint64_t RunPileScene(float nudge) {
    // The world is built anew in each call, so nothing of an earlier run can carry over. The
    // components are declared after it and are therefore destroyed before it.
    qzPhysicsWorld world(qzVec3(0.0f, -32.0f, 0.0f));
    std::vector<std::unique_ptr<qzPhysicsComponent>> parts;
    parts.emplace_back(qzPhysicsUtils::CreateBox(&world, qzVec3(20.0f, 0.5f, 0.0f), qzVec3(0.0f, -0.5f, 0.0f), nullptr,
                                                 1.0f, 1, true));
    parts.back()->SetFilter(1, 0xFFFFFFFF);
    for (int i = 0; i < 60; ++i) {
        // Six rows of ten boxes, 1.1 apart from x -5 and 1.2 apart from y 1. Just the first box
        // takes the nudge: floats near 5 lie about 4.8e-7 apart, so a millionth survives the
        // addition.
        const qzVec3 at(float(i % 10) * 1.1f - 5.0f + (i == 0 ? nudge : 0.0f), 1.0f + float(i / 10) * 1.2f, 0.0f);
        auto part = std::make_unique<qzPhysicsComponent>(&world);
        qzBodyDef def;
        def.type = 2;
        def.position = at;
        // Seven tilts over rows of ten give each box another angle than the one above it, so the
        // pile does not stand in neat columns.
        def.angle = 0.1f * float(i % 7);
        part->CreateBody(def);
        part->AddBox(qzVec3(0.5f, 0.5f, 0.0f), 0, nullptr, 0.6f, 1.0f, 1, 0xFFFFFFFF);
        parts.push_back(std::move(part));
    }
    std::unique_ptr<qzPhysicsCharacter> walker(qzPhysicsUtils::CreateCharacter(
        &world, qzVec3(-8.0f, 0.0f, 0.0f), qzVec3(0.4f, 0.8f, 0.0f), nullptr, 1.0f, 0, true));
    walker->SetFilter(0x1000, 1);
    // Sent off at 4 units a second for 240 frames, the walker has 16 units ahead of it, from x -8
    // across the width of the pile, so a moving character is part of what must repeat.
    walker->SetVelocity(4.0f, 0.0f, 0.0f);
    for (int i = 0; i < 240; ++i) world.Update(kDt);
    return HashTransforms(*world.GetBox2DWorld());
}

TEST(qzPhysicsWorld, SteppingIsBitForBitRepeatable) {
    const uint64_t first = RunPileScene(0.0f);
    // Equality alone would also hold for a hash that ignored the scene, which is why the nudged
    // run has to differ.
    EXPECT_EQ(RunPileScene(0.0f), first);
    // The hash sees a change as small as one body's start moved by a millionth.
    EXPECT_NE(RunPileScene(1e-6f), first);
}
}  // namespace

}  // namespace qz_physics_world_test
