/*
 * Runs moving platforms and ghost walls in a stepped stage and checks their path motion, their
 * collision boxes, how they carry a rider and how a hidden wall is revealed. SetUp() writes small
 * sprite banks whose rectangles define the collision bodies, Build() loads a level from platform
 * nodes, and Platforms() finds the resulting objects. A Walker plays the part of whatever touches
 * or rides them. Several tests call Build() once per table row, so they fetch the platform again
 * after each call.
 */
#include "objects/MovingPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hud/TiledSpriteBox.h"
#include "objects/PathMotionComponent.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSplineComponent.h"

namespace moving_platform_test {

using fixture::AnbProperty;

// Banks in pixels: the platform's body is 3.2 x 0.8 around the sprite's origin; its spike box 3.2 x 0.4
// from 0.6 below it.
fixture::AnbRecipe PlatformBank(bool halfX) {
    std::vector<AnbProperty> props = {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 16, 4, 0}},
                                      {"spike_collision", fixture::kAnbProperty_Rect, {0, -6, 16, 2, 0}}};
    // The two platform banks differ in this property alone, so any difference in path offset
    // between them comes from it.
    if (halfX) props.push_back({"half_x", fixture::kAnbProperty_Rect, {0, 0, 0, 0, 0}});
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(32, 8, 0xff808080u)};
    recipe.sequences = {{"Default", {{0, 0.1f, props}}, {}}};
    return recipe;
}

// Both sequences have a 16 pixel image and body, which makes one tile 1.6 world units; the tile
// counts and shifts in the ghost box test follow from that.
fixture::AnbRecipe GhostBank() {
    const std::vector<AnbProperty> body = {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 8, 8, 0}}};
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(16, 16, 0xffc0c0ffu)};
    recipe.sequences = {{"ghostWallFront", {{0, 0.1f, body}}, {}}, {"ghostWallSingle", {{0, 0.1f, body}}, {}}};
    return recipe;
}

// Something that stands and walks: a character box of a hero's filter, owned by an entity of a given type.
struct Walker : LevelObject {
    // The object type is a parameter because the wall decides by it who may reveal it. The filter
    // set here is a default which the reveal test replaces row by row.
    Walker(tqEnv* env, const qzVec3& feet, uint32_t type, float gravityScale)
        : LevelObject("Walker", env, nullptr, feet) {
        m_objectType = type;
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(0.4f, 0.8f, 0.0f), this, gravityScale,
                                               0, false);
        body->SetFilter(0x8, 0x8ae7);
        body->m_carriable = 1;
        AttachPhysics(body);
    }
    qzPhysicsCharacter* body;
};

class MovingPlatformTest : public StageObjectFixture {
protected:
    // The banks have to exist before Build() creates a platform, because their rectangles give the
    // body its size.
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(MovingPlatform::kBank, PlatformBank(false));
        WriteBank(MovingPlatform::kSepiaBank, PlatformBank(true));
        WriteBank(MovingPlatform::kGhostBank, GhostBank());
    }
    // A platform node at (x, y) world units; width and height in pixels.
    static fixture::LevelNodeDesc PlatformNode(uint16_t type, float x, float y, float width, float height,
                                               std::vector<fixture::LevelPropertyDesc> keys = {}) {
        // Level nodes are in pixels, ten to a world unit, with y pointing down: world (10, 6)
        // becomes node (100, -60).
        fixture::LevelNodeDesc node = Node(type, x * 10.0f, -y * 10.0f, std::move(keys));
        node.scaleX = width;
        node.scaleY = height;
        return node;
    }
    // Each call sets up the stage anew with the same 12 unit track from x = 10 to x = 22. The
    // closing step gives the platforms their first update, so tests read positions already taken
    // from the path.
    void Build(const std::vector<fixture::LevelNodeDesc>& nodes) {
        fixture::LevelDesc level;
        level.spawnNodes = nodes;
        level.paths = {fixture::StraightSpline("track", {{10, 5, 0}, {22, 5, 0}}, 1.0f)};
        BuildStage(level, qzVec3(16.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
    }
    std::vector<MovingPlatform*> Platforms(uint32_t type = OBJECTTYPE_MOVING_PLATFORM) const {
        return Objects<MovingPlatform>(type);
    }
    // Gravity is off by default, so a walker keeps the height it was given; the riding test turns
    // it on to make the hero land.
    Walker* AddWalker(const qzVec3& feet, uint32_t type = OBJECTTYPE_PLAYER, float gravityScale = 0.0f) {
        auto* walker = new Walker(m_env.get(), feet, type, gravityScale);
        qzEntity::AddChild(m_env->GetRootEntity(), walker);
        return walker;
    }
};

TEST_F(MovingPlatformTest, AnOpenLoopPutsThePlatformAndItsSpikeBoxBackOnTheStartInTheSameFrame) {
    Build({PlatformNode(OBJECTTYPE_MOVING_PLATFORM, 10, 6, 32, 8, {{"PATH", "track"}, {"TIME", "2"}})});
    ASSERT_EQ(Platforms().size(), 1u);
    MovingPlatform* platform = Platforms()[0];
    qzPhysicsCharacter* body = platform->GetBody();
    qzPhysicsCharacter* spike = platform->GetSpikeBox(0);
    ASSERT_NE(spike, nullptr);
    ASSERT_EQ(platform->GetSpikeBox(1), nullptr);
    // The path runs half a tile lower and, without "HALFTILE", half a tile right: from (10.8, 4.2) to (22.8, 4.2).
    const qzVec3 spikeOffset = spike->GetPosition() - body->GetPosition();
    EXPECT_NEAR(spikeOffset.y, -0.6f, 1e-4f);
    int jumps = 0;
    // 12 units in 2 s is 0.1 a step, and 150 steps are 2.5 s, so the platform passes the end of
    // the path exactly once and stops well short of a second time.
    for (int frame = 0; frame < 150; ++frame) {
        const float before = body->GetPosition().x;
        Step();
        const qzVec3 at = body->GetPosition();
        EXPECT_NEAR(at.y, 4.2f, 1e-3f) << frame;
        EXPECT_GE(at.x, 10.8f - 1e-3f) << frame;
        EXPECT_LE(at.x, 22.8f + 1e-3f) << frame;
        // Compared in every frame, the jump included: a spike box updated one frame late would
        // then be about 12 units away from its body.
        const qzVec3 gap = spike->GetPosition() - at;
        EXPECT_NEAR(gap.x, spikeOffset.x, 1e-3f) << "the spike box keeps to the body in frame " << frame;
        EXPECT_NEAR(gap.y, spikeOffset.y, 1e-3f) << frame;
        if (platform->GetPathMotion()->m_follower->m_jumped) {
            ++jumps;
            // The wrap moves the body from near 22.8 to near 10.8, a change of about -12, which
            // ordinary steps of 0.1 cannot be mistaken for. The 0.2 below allows two steps of
            // travel past the start.
            EXPECT_LT(at.x, before - 10.0f) << "back on the start in the jump's own frame " << frame;
            EXPECT_LT(at.x, 10.8f + 0.2f) << frame;
        }
    }
    EXPECT_EQ(jumps, 1) << "one loop in 2.5 s of 2 s legs";
}

// The sign of the width mirrors everything at once: the sprite's scale, the side of the node on
// which the body lies (0.4 to the left or right), the knock direction and the side mask. Within
// 0xf00000 each mask leaves out a single bit, 0x400000 for a positive width and 0x800000 for a
// negative one.
TEST_F(MovingPlatformTest, ASingleGhostWallFacesByTheSignOfItsWidth) {
    const struct {
        float width;
        float scaleX;
        float bodyX;  // the node stands at x = 10
        uint32_t sides;
        float knockX;
    } rows[] = {{1.0f, 1.0f, 9.6f, 0xb00000u, -1.0f}, {-1.0f, -1.0f, 10.4f, 0x700000u, 1.0f}};
    for (const auto& row : rows) {
        Build({PlatformNode(OBJECTTYPE_GHOST_PLATFORM, 10, 6, row.width, 1)});
        ASSERT_EQ(Platforms(OBJECTTYPE_GHOST_PLATFORM).size(), 1u) << row.width;
        MovingPlatform* wall = Platforms(OBJECTTYPE_GHOST_PLATFORM)[0];
        EXPECT_STREQ(wall->GetClassName(), "MovingPlatform") << "the factory's class for both types";
        EXPECT_EQ(wall->m_transform.m_scale.x, row.scaleX) << row.width;
        EXPECT_NEAR(wall->GetBody()->GetPosition().x, row.bodyX, 1e-4f) << row.width;
        EXPECT_EQ(wall->GetBody()->m_behaviourFlags & 0xf00000u, row.sides) << row.width;
        EXPECT_EQ(wall->m_knockDir, qzVec3(row.knockX, 0.0f, 0.0f)) << row.width;
        EXPECT_FALSE(wall->GetSprite()->m_visible) << "hidden until touched";
    }
}

TEST_F(MovingPlatformTest, AHeroTouchingTheHiddenWallRevealsItOnceWithOneSound) {
    // A wall of positive width blocks heroes walking right; the hero walks into it for half a second, so it
    // touches the wall in many frames, the first 0.2 s among them.
    Build({PlatformNode(OBJECTTYPE_GHOST_PLATFORM, 10, 6, 1, 1)});
    MovingPlatform* wall = Platforms(OBJECTTYPE_GHOST_PLATFORM)[0];
    const qzVec3 wallAt = wall->GetBody()->GetPosition();
    // Starts 1.5 units to the left of the wall. At 6 units a second for 30 steps it would cover 3
    // units and end 1.5 past the wall's centre, so finishing left of the centre proves that it was
    // blocked.
    Walker* hero = AddWalker(qzVec3(wallAt.x - 1.5f, wallAt.y - 0.8f, 0.0f));
    int touchedFrames = 0;
    std::vector<bool> shown;
    for (int frame = 0; frame < 30; ++frame) {
        hero->Move(qzVec3(6.0f, 0.0f, 0.0f));
        Step();
        // Counts frames in contact; the single sound expected below only means something if the
        // touch lasted for many of them.
        touchedFrames += (hero->body->m_touchingFlags & kTouching_Right) != 0;
        shown.push_back(wall->GetSprite()->m_visible != 0);
    }
    EXPECT_GT(touchedFrames, 10);
    EXPECT_LT(hero->body->GetPosition().x, wallAt.x) << "the wall stopped the hero";
    EXPECT_EQ(Plays(MovingPlatform::kRevealSound), 1);
    // A finished reveal rests at -1, distinct from the 0 that the next test uses for an untouched
    // wall and from the positive values of a running reveal.
    EXPECT_EQ(wall->m_revealTimer, -1.0f);
    EXPECT_TRUE(shown.back()) << "shown for good";
    EXPECT_NE(std::count(shown.begin(), shown.end(), false), 0) << "blinking while it reveals";
}

TEST_F(MovingPlatformTest, OnlyHeroesAndTheirSummonsRevealAWall) {
    Build({PlatformNode(OBJECTTYPE_GHOST_PLATFORM, 10, 6, 1, 1)});
    MovingPlatform* wall = Platforms(OBJECTTYPE_GHOST_PLATFORM)[0];
    // Type and category must both fit. The player's type is refused with 0x18, which has the bit
    // 0x10 besides 0x8, and a platform's type is refused even with the accepted 0x8.
    const struct {
        uint32_t type;
        uint32_t category;
        bool reveals;
    } rows[] = {{OBJECTTYPE_PLAYER, 0x8, true},          {OBJECTTYPE_BASE, 0x8, true},
                {OBJECTTYPE_THROWING_SCYTHE, 0x8, true}, {OBJECTTYPE_VOROZER_SKELETON_SUMMON, 0x8, true},
                {OBJECTTYPE_PLAYER, 0x18, false},        {OBJECTTYPE_MOVING_PLATFORM, 0x8, false}};
    for (const auto& row : rows) {
        // Clears what the previous row started, so that each row is judged on its own contact.
        wall->m_revealTimer = 0.0f;
        Walker* toucher = AddWalker(qzVec3(0.0f, 0.0f, 0.0f), row.type);
        toucher->body->SetFilter(row.category, 0);
        // The contact is filled in by hand, seen from the wall, and passed straight to the
        // handler. No step runs, so the walker can stand far away at the origin with a mask of 0.
        qzContactInfo contact;
        contact.m_pOther = toucher->body;
        contact.m_pThis = wall->GetBody();
        contact.m_pOtherFixture = toucher->body->m_primaryShape.Get();
        wall->OnContactBegin(contact);
        EXPECT_EQ(wall->m_revealTimer > 0.0f, row.reveals) << "type " << row.type << " category " << row.category;
        toucher->Kill();
    }
}

TEST_F(MovingPlatformTest, AHalfXAnimationShiftsThePathHalfATileLeftAndSepiaStatesUseTheirBank) {
    const struct {
        int32_t state;
        const char* bank;
        float offsetX;
    } rows[] = {{GAMESTATE_PLAINS, MovingPlatform::kBank, 0.8f},
                {GAMESTATE_SEPIA_INTRO, MovingPlatform::kSepiaBank, 0.0f},
                {GAMESTATE_SEPIA_POST, MovingPlatform::kSepiaBank, 0.0f}};
    for (const auto& row : rows) {
        // Set before Build(), since the platform picks its bank when it is created.
        qzWorldManager::s_currentState = row.state;
        Build({PlatformNode(OBJECTTYPE_MOVING_PLATFORM, 10, 6, 32, 8, {{"PATH", "track"}, {"TYPE", "STOP"}})});
        MovingPlatform* platform = Platforms()[0];
        EXPECT_TRUE(platform->GetSprite()->IsAnb(row.bank)) << row.state;
        EXPECT_NEAR(platform->GetPathOffset().x, row.offsetX, 1e-5f) << row.state;
        // The track starts at x = 10, so the body is at 10.8 with the plain bank and at 10.0 with
        // the sepia one. The tolerance covers what it has moved in Build()'s step.
        EXPECT_NEAR(platform->GetBody()->GetPosition().x, 10.0f + row.offsetX, 0.05f) << "the body rides the path";
    }
}

TEST_F(MovingPlatformTest, AHeroStandingOnThePlatformIsCarriedByItsStep) {
    Build({PlatformNode(OBJECTTYPE_MOVING_PLATFORM, 10, 6, 32, 8, {{"PATH", "track"}, {"TYPE", "REVERSE"}, {"TIME", "1"}})});
    MovingPlatform* platform = Platforms()[0];
    // The body is 0.8 high, so its upper face is 0.4 above its centre. The hero starts 0.05 above
    // that and drops onto it.
    const qzVec3 top = platform->GetBody()->GetPosition() + qzVec3(0.0f, 0.4f, 0.0f);
    Walker* hero = AddWalker(top + qzVec3(0.0f, 0.05f, 0.0f), OBJECTTYPE_PLAYER, 1.0f);
    Step(10);  // lands
    // Must hold before the comparison starts: a hero still in the air is not carried, and each
    // frame below would fail for that reason.
    ASSERT_TRUE(hero->body->IsGrounded());
    // Both ways: legs of 1 s.
    for (int frame = 0; frame < 150; ++frame) {
        const float platformBefore = platform->GetBody()->GetPosition().x;
        const float heroBefore = hero->body->GetPosition().x;
        Step();
        const float platformStep = platform->GetBody()->GetPosition().x - platformBefore;
        // Compares steps, not positions, so it does not matter where on the platform the hero
        // landed. A carry that lagged one frame would show at the turns, where the platform's step
        // changes sign.
        EXPECT_NEAR(hero->body->GetPosition().x - heroBefore, platformStep, 1e-4f) << frame;
    }
}

// An unturned tile hangs right and down from its top left corner. Turned a quarter by LEFT it
// would lie above that corner, so the origin drops by one tile, 1.6; RIGHT would put it to the
// left, so the origin moves right by 1.6; DOWN needs both shifts. The box itself keeps its place,
// and only the side mask changes with the facing.
TEST_F(MovingPlatformTest, AGhostBoxIsBuiltOfHiddenTilesTurnedByItsKeys) {
    const struct {
        const char* key;
        float turn;
        float shiftX, shiftY;
        uint32_t sides;
    } rows[] = {{"NONE", 0.0f, 0.0f, 0.0f, 0xb00000u},
                {"LEFT", 1.5707964f, 0.0f, -1.6f, 0xb00000u},
                {"RIGHT", -1.5707964f, 1.6f, 0.0f, 0x700000u},
                {"DOWN", 3.1415927f, 1.6f, -1.6f, 0xd00000u}};
    for (const auto& row : rows) {
        // 64 x 32 pixels: 4 x 2 tiles, half extents 3.2 x 1.6.
        Build({PlatformNode(OBJECTTYPE_GHOST_PLATFORM, 10, 6, 64, 32, {{row.key, ""}})});
        MovingPlatform* wall = Platforms(OBJECTTYPE_GHOST_PLATFORM)[0];
        TiledSpriteBox* box = wall->GetBox();
        // An assertion that ends the test, as the lines below read through this pointer.
        ASSERT_NE(box, nullptr) << row.key;
        EXPECT_EQ(box->GetColumns(), 4u);
        EXPECT_EQ(box->GetRows(), 2u);
        EXPECT_EQ(box->m_turn, row.turn) << row.key;
        EXPECT_NEAR(box->GetOrigin().x, -3.2f + row.shiftX, 1e-5f) << row.key;
        EXPECT_NEAR(box->GetOrigin().y, 1.6f + row.shiftY, 1e-5f) << row.key;
        // The tile already has its pass assigned but is not entered in it, which is how it stays
        // hidden.
        EXPECT_EQ(box->GetTile(0)->m_inPass, 0) << "hidden";
        EXPECT_EQ(box->GetTile(0)->m_pass, qzRenderPass::Get(qzRenderPass::kPass_World)) << "drawn with the stage objects";
        EXPECT_EQ(wall->GetBody()->m_behaviourFlags & 0xf00000u, row.sides) << row.key;
        const qzVec3 half = wall->GetBody()->GetHalfExtents();
        // The box's half extents and 0.0005 more, as the shape reports them with its 0.002 skin.
        EXPECT_NEAR(half.x, 3.2005f + 0.002f, 1e-4f);
        EXPECT_NEAR(half.y, 1.6005f + 0.002f, 1e-4f);
    }
}

}  // namespace moving_platform_test
