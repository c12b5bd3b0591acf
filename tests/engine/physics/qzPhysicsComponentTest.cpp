/*
 * Checks the engine's physics components and characters on small hand-built scenes. Most tests
 * build bodies with qzPhysicsUtils, change them through the component or the free fixture
 * functions, and read the Box2D fixture or body back to see what changed. Contact handling is
 * largely tested without stepping: UpdateContactSides is called directly with a chosen normal, so
 * flags and velocities have exact expected values. The last part covers launch arithmetic and
 * bodies sized from an animation rectangle.
 */
#include "qzPhysicsComponent.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "fixture/qzAnbWriter.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "support/qzRenderTestEnv.h"

namespace qz_physics_component_test {

namespace {
constexpr float kDt = 1.0f / 60.0f;

// Passes each question on to the engine's own filter, so the scene behaves as it does without the
// counter.
struct CountingFilter : qzFixtureContactFilter {
    int calls = 0;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        ++calls;
        return qzFixtureContactFilter::ShouldCollide(a, b);
    }
};

// Components are locals of the test body, so they are destroyed before the world, which is a
// member of the fixture.
class ComponentScene : public ::testing::Test {
protected:
    qzPhysicsWorld world{qzVec3(0.0f, -32.0f, 0.0f)};

    std::unique_ptr<qzPhysicsComponent> Dynamic(const qzVec3& position) {
        std::unique_ptr<qzPhysicsComponent> c(qzPhysicsUtils::CreateBox(
            &world, qzVec3(0.5f, 0.5f, 0.0f), position, nullptr, 1.0f, 1, false));
        c->SetFilter(1, 0xFFFFFFFF);
        return c;
    }
};

TEST_F(ComponentScene, TheFirstBoxStaysThePrimaryShape) {
    auto c = Dynamic(qzVec3());
    b2Fixture* second = nullptr;
    c->AddBoxAt(qzVec3(2.0f, 0.0f, 0.0f), qzVec3(0.25f, 0.25f, 0.0f), &second, 0.2f, 1.0f, 0x40000, 0x8);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(c->m_primaryShape.Get(), second);
    c->SetFilter(0x20000, 0x30000);
    EXPECT_EQ(c->GetCategoryBits(), 0x20000u);
    EXPECT_EQ(qzFixtureGetFilter(second).m_categoryBits, 0x40000u);
    // Category 0x20000 | 0x1 = 0x20001. Mask 0x30000 | 0x4 = 0x30004, which becomes 0x20004 once
    // 0x10000 is taken out.
    c->AddCategoryBits(0x1);
    c->AddMaskBits(0x4);
    c->RemoveMaskBits(0x10000);
    uint32_t category = 0, mask = 0;
    c->GetFilter(category, mask);
    EXPECT_EQ(category, 0x20001u);
    EXPECT_EQ(mask, 0x20004u);
    // Skin radius 0.002 on every engine polygon; half extents read the bounding box, skin included.
    EXPECT_FLOAT_EQ(second->GetShape()->m_radius, 0.002f);
    EXPECT_NEAR(c->GetHalfExtents().x, 0.502f, 1e-6f);
    c->SetBoxHalfExtents(qzVec3(1.0f, 2.0f, 0.0f));
    EXPECT_NEAR(c->GetHalfExtents().y, 2.002f, 1e-6f);
    EXPECT_FLOAT_EQ(c->m_primaryShape.Get()->GetShape()->m_radius, 0.002f);
}

TEST_F(ComponentScene, AnotherFixtureOfTheBodyCanBecomeThePrimaryShape) {
    auto c = Dynamic(qzVec3());
    auto other = Dynamic(qzVec3(5.0f, 0.0f, 0.0f));
    b2Fixture* first = c->m_primaryShape.Get();
    b2Fixture* second = nullptr;
    c->AddBoxAt(qzVec3(), qzVec3(0.25f, 0.25f, 0.0f), &second, 0.3f, 1.0f, 0x40000, 0x8);
    // Both refusals must leave the primary shape as it was; a fixture of another body would make
    // this component filter and size something it does not own.
    EXPECT_FALSE(c->SetPrimaryShape(other->m_primaryShape.Get())) << "another body's fixture";
    EXPECT_FALSE(c->SetPrimaryShape(nullptr));
    EXPECT_EQ(c->m_primaryShape.Get(), first);
    ASSERT_TRUE(c->SetPrimaryShape(second));
    EXPECT_EQ(c->m_primaryShape.Get(), second);
    EXPECT_FLOAT_EQ(c->m_primaryFriction, 0.3f);
    c->SetFilter(0x2, 0x82c7);  // the filter calls now act on it
    EXPECT_EQ(qzFixtureGetFilter(second).m_categoryBits, 0x2u);
    EXPECT_EQ(qzFixtureGetFilter(first).m_categoryBits, 0x1u);
    // Switching back writes no filter: the first fixture still has the 0x1 from Dynamic, since the
    // SetFilter above went to the second.
    ASSERT_TRUE(c->SetPrimaryShape(first));
    EXPECT_EQ(c->GetCategoryBits(), 0x1u);
}

TEST_F(ComponentScene, APolygonRebuildKeepsTheFilterRecordAndThePrimaryRole) {
    std::unique_ptr<qzPhysicsComponent> column(qzPhysicsUtils::CreateBox(
        &world, qzVec3(0.4f, 0.5f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f), nullptr, 1.0f, 1, true));
    // Cut to 16 bits, 0x10004 would read 0x4, so a rebuild that copied just Box2D's own filter
    // data would fail below.
    column->SetFilter(0x10004, 0x1);  // beyond Box2D's 16 bits
    b2Fixture* side = nullptr;
    column->AddBoxAt(qzVec3(3.0f, 0.0f, 0.0f), qzVec3(0.2f, 0.2f, 0.0f), &side, 0.1f, 1.0f, 0x2, 0x2);
    // Friction is written straight to the fixture, past the component, so the rebuild has to take
    // the 0.7 from the fixture it replaces.
    column->m_primaryShape.Get()->SetFriction(0.7f);
    const qzVec3 tall[4] = {qzVec3(-0.4f, -2.0f, 0.0f), qzVec3(0.4f, -2.0f, 0.0f), qzVec3(0.4f, 2.0f, 0.0f),
                            qzVec3(-0.4f, 2.0f, 0.0f)};
    ASSERT_TRUE(column->RebuildPrimaryPolygon(tall, 4));
    b2Fixture* rebuilt = column->m_primaryShape.Get();
    EXPECT_EQ(qzFixtureGetFilter(rebuilt).m_categoryBits, 0x10004u);
    EXPECT_EQ(qzFixtureGetFilter(rebuilt).m_maskBits, 0x1u);
    EXPECT_FLOAT_EQ(rebuilt->GetFriction(), 0.7f);
    EXPECT_NEAR(column->GetHalfExtents().y, 2.002f, 1e-5f);
    EXPECT_EQ(qzFixtureGetFilter(side).m_categoryBits, 0x2u) << "the other fixture is untouched";
    int fixtures = 0;
    for (b2Fixture* f = column->m_pPhysicsBody->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
    EXPECT_EQ(fixtures, 2) << "the old fixture is gone";
    column->SetFilter(0x20000, 0);
    EXPECT_EQ(qzFixtureGetFilter(rebuilt).m_categoryBits, 0x20000u) << "the filter calls act on the new fixture";

    // A crate dropped on the rebuilt column rests on its new top.
    column->SetFilter(1, 0xFFFFFFFF);
    auto crate = Dynamic(qzVec3(0.0f, 3.0f, 0.0f));
    // Two seconds are ample: the crate's underside starts 0.5 above the new top at y 2, and its
    // centre rests at 2 + 0.5 = 2.5. On the old outline it would rest at 1.0.
    for (int i = 0; i < 120; ++i) world.Update(kDt);
    EXPECT_NEAR(crate->GetPosition().y, 2.5f, 0.05f);

    // A flat or too-short outline is refused and leaves the fixture as it was.
    const qzVec3 flat[4] = {qzVec3(-0.4f, 0.0f, 0.0f), qzVec3(0.4f, 0.0f, 0.0f), qzVec3(0.4f, 0.0f, 0.0f),
                            qzVec3(-0.4f, 0.0f, 0.0f)};
    EXPECT_FALSE(column->RebuildPrimaryPolygon(flat, 4));
    EXPECT_FALSE(column->RebuildPrimaryPolygon(tall, 2));
    EXPECT_EQ(column->m_primaryShape.Get(), rebuilt);
}

TEST_F(ComponentScene, FixtureFunctionsActOnAnyFixture) {
    auto c = Dynamic(qzVec3());
    b2Fixture* f = c->m_primaryShape.Get();
    qzFixtureSetFilter(f, 0x70000, 0xF0000);
    qzFixtureRemoveCategoryBits(f, 0x10000);
    qzFixtureRemoveMaskBits(f, 0x80000);
    EXPECT_EQ(qzFixtureGetFilter(f).m_categoryBits, 0x60000u);
    EXPECT_EQ(qzFixtureGetFilter(f).m_maskBits, 0x70000u);
    EXPECT_NEAR(qzFixtureHalfExtents(f).y, 0.502f, 1e-6f);
}

// Box2D asks the contact filter when a pair first meets or when a fixture has been marked for
// refiltering. A settled contact asks nothing, so the count shows whether a setter marked the
// fixture.
TEST_F(ComponentScene, FilterSettersRefilterOnlyOnChange) {
    std::unique_ptr<qzPhysicsComponent> ground(qzPhysicsUtils::CreateBox(
        &world, qzVec3(5.0f, 0.5f, 0.0f), qzVec3(0.0f, -0.5f, 0.0f), nullptr, 1.0f, 1, true));
    ground->SetFilter(1, 0xFFFFFFFF);
    auto box = Dynamic(qzVec3(0.0f, 0.5f, 0.0f));
    CountingFilter counting;
    world.GetBox2DWorld()->SetContactFilter(&counting);
    for (int i = 0; i < 10; ++i) world.Update(kDt);
    // The calls made when the pair first met are thrown away; the next step gives the baseline of
    // a settled contact.
    counting.calls = 0;
    world.Update(kDt);
    EXPECT_EQ(counting.calls, 0);
    box->SetFilter(1, 0xFFFFFFFF);
    box->SetGroupIndex(0);
    world.Update(kDt);
    EXPECT_EQ(counting.calls, 0);
    box->SetFilter(1, 0xFFFFFFFE);
    world.Update(kDt);
    EXPECT_GT(counting.calls, 0);
    // Box2D keeps the raw pointer and the world outlives this local filter, so it is taken out
    // before the test returns.
    world.GetBox2DWorld()->SetContactFilter(nullptr);
}

// The normal points towards the component being told, so +y means something below it. A component
// of 0.5 is not enough for a side: (0.5, 0.5) sets nothing, while (0.6, 0.6) sets both down and
// left.
TEST_F(ComponentScene, ContactNormalsSetSideFlags) {
    struct Case {
        qzVec3 normal;
        uint8_t flags;
    };
    const Case cases[] = {
        {qzVec3(0.0f, 1.0f, 0.0f), kTouching_Down},   {qzVec3(0.0f, -1.0f, 0.0f), kTouching_Up},
        {qzVec3(1.0f, 0.0f, 0.0f), kTouching_Left},   {qzVec3(-1.0f, 0.0f, 0.0f), kTouching_Right},
        {qzVec3(0.5f, 0.5f, 0.0f), 0},                {qzVec3(0.6f, 0.6f, 0.0f), kTouching_Down | kTouching_Left},
        {qzVec3(-0.5f, -0.5f, 0.0f), 0},
    };
    auto c = Dynamic(qzVec3());
    auto other = Dynamic(qzVec3(5.0f, 0.0f, 0.0f));
    // Mask 0 shows that touched categories are recorded without asking the other fixture's mask.
    // They are also recorded for the diagonal normals that set no side.
    other->SetFilter(0x24, 0);
    for (const Case& k : cases) {
        c->m_touchingFlags = 0;
        c->m_touchedCategories = 0;
        c->UpdateContactSides(k.normal, other.get(), other->m_primaryShape.Get(), c->m_primaryShape.Get(), 0);
        EXPECT_EQ(c->m_touchingFlags, k.flags) << k.normal.x << "," << k.normal.y;
        EXPECT_EQ(c->m_touchedCategories, 0x24u);
    }
    // A fixture other than the primary shape only reaches the listener.
    b2Fixture* second = nullptr;
    c->AddBoxAt(qzVec3(2.0f, 0.0f, 0.0f), qzVec3(0.25f, 0.25f, 0.0f), &second, 0.2f, 1.0f, 1, 1);
    c->m_touchingFlags = 0;
    c->UpdateContactSides(qzVec3(0.0f, 1.0f, 0.0f), other.get(), other->m_primaryShape.Get(), second, 0);
    EXPECT_EQ(c->m_touchingFlags, 0);
    EXPECT_TRUE(c->IsTouchingY(-1.0f) == false && c->IsTouchingX(0.0f) == false);
}

// The crate's speed comes from the platform's last move: 0.1 * 60 = 6 along x and -0.05 * 60 = -3
// along y. The rising case also expects -3, because the crate takes no upward speed and keeps what
// the first case gave it; the cases depend on their order.
TEST_F(ComponentScene, ACrateOnAMovingPlatformTakesItsSpeed) {
    auto crate = Dynamic(qzVec3(0.0f, 2.0f, 0.0f));
    std::unique_ptr<qzPhysicsCharacter> platform(qzPhysicsUtils::CreateCharacter(
        &world, qzVec3(), qzVec3(2.0f, 0.25f, 0.0f), nullptr, 0.0f, 0, true));
    platform->SetFilter(0x1000 | 0x1, 0);
    // Nothing steps the world here, so the carrier mark, the step time and later the move are set
    // by hand.
    platform->m_carrier = 1;
    platform->m_stepTime = kDt;
    // A character box below counts as ground category only while it rises.
    struct Case {
        float moveY, velocityY;
        uint32_t downCategories;
    };
    for (const Case& k : {Case{-0.05f, -3.0f, 0x1}, Case{0.05f, -3.0f, 0x1001}}) {
        crate->m_touchedCategoriesDown = 0;
        platform->m_move = qzVec3(0.1f, k.moveY, 0.0f);
        crate->UpdateContactSides(qzVec3(0.0f, 1.0f, 0.0f), platform.get(), platform->m_primaryShape.Get(),
                                  crate->m_primaryShape.Get(), 0);
        EXPECT_NEAR(crate->GetLinearVelocity().x, 6.0f, 1e-4f);
        EXPECT_NEAR(crate->GetLinearVelocity().y, k.velocityY, 1e-4f);
        EXPECT_EQ(crate->m_touchedCategoriesDown, k.downCategories);
    }
}

// With no touch below, Update sets the primary friction to 0; with one it brings back 1.0. It then
// moves the flags to the previous set and clears the current ones, so contacts have to be reported
// anew before the next call.
TEST_F(ComponentScene, FrictionIsSuspendedOffTheGround) {
    auto box = Dynamic(qzVec3(0.0f, 5.0f, 0.0f));
    box->Update(kDt);
    EXPECT_EQ(box->m_primaryShape.Get()->GetFriction(), 0.0f);
    box->m_touchingFlags = kTouching_Down;
    box->Update(kDt);
    EXPECT_EQ(box->m_primaryShape.Get()->GetFriction(), 1.0f);
    EXPECT_EQ(box->m_prevTouchingFlags, kTouching_Down);
    EXPECT_EQ(box->m_touchingFlags, 0);
}

TEST_F(ComponentScene, UtilitiesBuildTheirBodies) {
    std::unique_ptr<qzPhysicsComponent> sensor(
        qzPhysicsUtils::CreateSensorBox(&world, qzVec3(1.0f, 2.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), nullptr));
    EXPECT_TRUE(sensor->m_primaryShape.Get()->IsSensor());
    EXPECT_EQ(sensor->m_behaviourFlags, uint32_t(kPhysicsFlag_Trigger));
    EXPECT_EQ(sensor->m_shapeMode, 1u);
    std::unique_ptr<qzPhysicsComponent> bullet(
        qzPhysicsUtils::CreateBulletBox(&world, qzVec3(), qzVec3(0.1f, 0.1f, 0.0f), nullptr));
    EXPECT_TRUE(bullet->m_pPhysicsBody->IsBullet());
    EXPECT_EQ(bullet->m_pPhysicsBody->GetGravityScale(), 0.0f);
    std::unique_ptr<qzPhysicsCharacter> hero(qzPhysicsUtils::CreateCharacter(
        &world, qzVec3(1.0f, 2.0f, 0.0f), qzVec3(0.4f, 0.8f, 0.0f), nullptr, 0.5f, 3, true));
    EXPECT_EQ(hero->m_pPhysicsBody->GetType(), b2_kinematicBody);
    // CreateCharacter takes the position of the feet: 2.0 + half height 0.8 + a gap of 0.001 =
    // 2.801. World gravity -32 scaled by 0.5 gives the -16 below, and the 3 chooses the character
    // list.
    EXPECT_FLOAT_EQ(hero->GetPosition().y, 2.801f);
    EXPECT_EQ(hero->m_gravity, qzVec3(0.0f, -16.0f, 0.0f));
    EXPECT_EQ(world.GetCharacterManager().GetList(3).GetFirst(), hero.get());
    // A component that has a body may not create another. The assertion fires in gtest's child
    // process, so hero stays usable here.
    EXPECT_DEATH(hero->CreateBody(qzBodyDef()), "!m_pPhysicsBody");
    EXPECT_FLOAT_EQ(bullet->m_pPhysicsBody->GetMass(), 0.1f * 0.2f * 0.2f);
    std::unique_ptr<qzPhysicsComponent> crate(
        qzPhysicsUtils::CreateDynamicBox(&world, qzVec3(0.5f, 1.0f, 0.0f), qzVec3(4.0f, 6.0f, 0.0f), nullptr));
    EXPECT_EQ(crate->m_pPhysicsBody->GetType(), b2_dynamicBody);
    EXPECT_EQ(crate->GetPosition(), qzVec3(4.0f, 6.0f, 0.0f));
    EXPECT_EQ(crate->m_primaryShape.Get()->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(crate->m_pPhysicsBody->GetMass(), 0.1f * 1.0f * 2.0f);
    EXPECT_EQ(qzFixtureGetFilter(crate->m_primaryShape.Get()).m_categoryBits, 0u);
    EXPECT_EQ(qzFixtureGetFilter(crate->m_primaryShape.Get()).m_maskBits, 0u);
    // Two unit boxes side by side: mass 2, centre half way; a new mass keeps that centre.
    auto pair = Dynamic(qzVec3(3.0f, 0.0f, 0.0f));
    // A null output pointer is accepted when the fixture is not needed. This box is centred at x
    // 1, so the joint centre of mass is (0 + 1) / 2 = 0.5.
    pair->AddBoxAt(qzVec3(1.0f, 0.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.0f), nullptr, 0.2f, 1.0f, 1, 0);
    ASSERT_FLOAT_EQ(pair->m_pPhysicsBody->GetMass(), 2.0f);
    pair->SetMass(7.0f);
    EXPECT_FLOAT_EQ(pair->m_pPhysicsBody->GetMass(), 7.0f);
    EXPECT_FLOAT_EQ(pair->m_pPhysicsBody->GetLocalCenter().x, 0.5f);
    EXPECT_FLOAT_EQ(pair->m_pPhysicsBody->GetLocalCenter().y, 0.0f);
}

// An extent in tenths gives the half size: 10 and -20 become 1 and 2, with the sign dropped. The
// quarter turn swaps them to (2, 1) and turns the offset (0.5, 0) into (0, 0.5), which is taken
// off the animation's (1, 1) to leave (1, 0.5).
TEST_F(ComponentScene, AnimationRectangleSizesATurnedCharacter) {
    qzAnimRectBox rect;
    rect.m_offsetX = 5.0f;
    rect.m_extentX = 10.0f;
    rect.m_extentY = -20.0f;
    qzVec3 animOffset(1.0f, 1.0f, 0.0f);
    qzVec3 half;
    std::unique_ptr<qzPhysicsCharacter> c(qzPhysicsUtils::CreateFromAnimRect(
        rect, float(M_PI / 2.0), &animOffset, nullptr, qzVec3(), &world, &half, 1.0f, 0));
    EXPECT_NEAR(half.x, 2.0f, 1e-5f);
    EXPECT_NEAR(half.y, 1.0f, 1e-5f);
    EXPECT_EQ(half.z, 0.5f);
    EXPECT_NEAR(animOffset.x, 1.0f, 1e-5f);
    EXPECT_NEAR(animOffset.y, 0.5f, 1e-5f);
    EXPECT_NEAR(c->GetHalfExtents().x, 2.002f, 1e-5f);
}

TEST(qzPhysicsUtils, LaunchVelocitiesReachTheTarget) {
    const qzVec3 from(0.0f, 0.0f, 0.0f), to(10.0f, 5.0f, 0.0f);
    // With 0 as the fourth argument the rise just reaches the target's height: sqrt(2 * 32 * 5) =
    // sqrt(320).
    const qzVec3 apex = qzPhysicsUtils::ComputeLaunchVelocity(from, to, -32.0f, 0.0f, false);
    EXPECT_NEAR(apex.y, std::sqrt(320.0f), 1e-4f);
    // The expected times fit an upward speed of sqrt(320) + 2, about 19.89. That passes height 5
    // twice, after 0.35 s going up and 0.893 s coming down, and the last argument chooses between
    // them.
    for (bool later : {false, true}) {
        const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(from, to, -32.0f, 4.0f, later);
        const float t = 10.0f / v.x;
        const qzVec3 at = qzPhysicsUtils::BallisticOffset(v, qzVec3(0.0f, -32.0f, 0.0f), t);
        EXPECT_NEAR(at.x, 10.0f, 1e-4f);
        EXPECT_NEAR(at.y, 5.0f, 1e-3f);
        EXPECT_NEAR(t, later ? 0.8931f : 0.3499f, 1e-3f) << later;
    }
    // Falling to a point below with no upward speed: the one positive root.
    const qzVec3 down = qzPhysicsUtils::ComputeLaunchVelocity(to, from, -32.0f, 0.0f, false);
    // A drop of 5 under gravity 32 lasts sqrt(2 * 5 / 32), about 0.56 s, in which x has to change
    // by -10.
    EXPECT_NEAR(down.x, -10.0f / std::sqrt(10.0f / 32.0f), 1e-3f);
    // The expected speed satisfies v * v = 2 * 8 * 10 = 160: it is used up exactly over the 10
    // units along x by an acceleration of 8 against the motion.
    EXPECT_EQ(qzPhysicsUtils::ComputeLaunchToTarget(from, to, -8.0f).x, std::sqrt(160.0f));
    EXPECT_EQ(qzPhysicsUtils::ComputeLaunchToTarget(to, from, 8.0f).x, -std::sqrt(160.0f));
}
}  // namespace

namespace {
using qzAnimRectTest = qzRenderTestEnv;
}

TEST_F(qzAnimRectTest, CharacterSizedByTheNamedRectangleOfTheCurrentFrame) {
    CreateDevice();
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff)};
    recipe.sequences = {{"stand", {{0, 0.1f, {{"body", fixture::kAnbProperty_Rect, {5, 0, 10, 20, 0}}}}}, {}}};
    m_folder->Write("hero.anb", fixture::WriteAnb(recipe));
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb", nullptr, true);
    anim.Play("stand");
    anim.StoreOffset(qzVec3(1.0f, 1.0f, 0.0f));
    qzEntity owner(nullptr, nullptr);
    // Turning the owner mirrors the rectangle's offset of 0.5 to -0.5, so the stored 1.0 becomes
    // 1.0 - (-0.5) = 1.5 and not 0.5.
    owner.FlipFacing();
    qzPhysicsWorld world(qzVec3(0.0f, -32.0f, 0.0f));

    qzVec3 half;
    std::unique_ptr<qzPhysicsCharacter> c(
        qzPhysicsUtils::CreateFromAnimRect(&anim, &owner, "body", qzVec3(2.0f, 0.0f, 0.0f), &world, &half, 1.0f, 2));
    EXPECT_EQ(half, qzVec3(1.0f, 2.0f, 0.5f)) << "width and height are the extents, in tenths";
    EXPECT_NEAR(anim.m_localOffset.x, 1.5f, 1e-6f) << "the offset, mirrored with the owner, comes off the animation's";
    EXPECT_EQ(anim.m_localOffset.y, 1.0f);
    EXPECT_NEAR(c->GetPosition().y, 2.001f, 1e-5f);
    EXPECT_EQ(world.GetCharacterManager().GetList(2).GetFirst(), c.get());
    // A name that the current frame does not hold is a hard failure, not a null result.
    EXPECT_DEATH(qzPhysicsUtils::CreateFromAnimRect(&anim, &owner, "missing", qzVec3(), &world, nullptr, 1.0f, 0),
                 "kNodePropertyRect");
}

}  // namespace qz_physics_component_test
