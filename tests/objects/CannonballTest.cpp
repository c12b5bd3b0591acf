/*
 * Fires cannonballs, directly or from a spawner node, and checks their flight, their contacts and
 * their end. Fire puts a ball on the current stage, while BuildWithNode replaces the stage with
 * one holding a single node and runs its first update. Level nodes are placed in pixels, ten to a
 * unit with y pointing down, whereas balls are placed in units with y up. A ball that breaks or
 * leaves the view drops off the entity list during an update, so tests step before asking
 * IsListed.
 */
#include "objects/Cannonball.h"

#include <gtest/gtest.h>

#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzHazardBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/SecretPfDirt.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"

namespace cannonball_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class CannonballTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kCannonballBank, fixture::WriteAnb(fixture::CannonballRecipe()));
        m_folder->Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, -5.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // The facing is passed as the x scale, and the last argument picks the small ball with 1 or
    // the big one with 0. The ball stays on the stage until it ends itself or the test kills it.
    Cannonball* Fire(bool small, float facing = 1.0f, float rotation = 0.0f) {
        auto* ball = new Cannonball(m_env.get(), nullptr, kCannon, qzVec3(facing, 1.0f, 1.0f), rotation, small ? 1 : 0);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    // The stage again with one node made at once, x in level pixels; the view stays on (10, -5).
    void BuildWithNode(uint16_t type, float x, Keys keys, float y = 60.0f) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(type, x, y, std::move(keys), 3)};
        BuildStage(level, qzVec3(10.0f, -5.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
    }
    static constexpr qzVec3 kCannon{4.0f, -6.0f, 0.0f};
};

TEST_F(CannonballTest, ASideBallStartsAtTheCannonsMouthAndFliesStraightAtEightUnitsASecond) {
    const struct {
        bool small;
        // Added to the cannon at (4, -6), the big ball starts at (6.2, -4.41) and the small one at
        // (4, -5.225).
        qzVec3 offset;
    } rows[] = {{false, {2.2f, 1.59f, 0.0f}}, {true, {0.0f, 0.775f, 0.0f}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.small ? "small" : "big");
        Cannonball* ball = Fire(row.small);
        EXPECT_NEAR(ball->GetPosition().x, kCannon.x + row.offset.x, 0.001f);
        EXPECT_NEAR(ball->GetPosition().y, kCannon.y + row.offset.y, 0.001f);
        EXPECT_EQ(ball->m_objectType, uint32_t(row.small ? OBJECTTYPE_CANNONBALL_SMALL : OBJECTTYPE_CANNONBALL));
        const qzVec3 start = ball->GetPosition();
        Step(30);
        // Half a second at 8 units a second is 4 units. The tolerance of 0.15 leaves room for one
        // update more or less, which is 8 / 60 = 0.133.
        EXPECT_NEAR(ball->GetPosition().x - start.x, 4.0f, 0.15f);
        EXPECT_NEAR(ball->GetPosition().y, start.y, 0.001f);
        // Clears the stage so that the next row's ball flies alone.
        ball->Kill();
        Step();
    }
}

TEST_F(CannonballTest, ItTurnsSolidAfterAFifthOfASecondAndEndsOutsideTheView) {
    Cannonball* ball = Fire(false);
    // A fifth of a second is 12 updates. The mask is read at 9 and again at 15, on either side of
    // that moment.
    Step(9);
    EXPECT_EQ(Plays(Cannonball::kFireSound), 1) << "fired in view";
    EXPECT_EQ(ball->GetBody()->GetMaskBits(), 0u) << "0.15 s: not yet";
    Step(6);
    EXPECT_EQ(ball->GetBody()->GetMaskBits(), Cannonball::kDefaultBodyMask) << "0.25 s: solid";
    // The view ends at x = 26; the ball goes once a box of half size 3 around it is out.
    for (int i = 0; i < 300 && IsListed(ball); ++i) Step();
    // From x = 6.2 the ball must pass x = 29, where its box of half size 3 leaves the view. That
    // is 22.8 units or about 171 updates, well inside the loop's limit of 300.
    EXPECT_FALSE(IsListed(ball));
}

TEST_F(CannonballTest, OnlyAHeadOnContactBreaksItAndFallingBlocksAreIgnored) {
    // A falling block to touch.
    auto* block = new LevelObject("FallingBlock", m_env.get(), nullptr, qzVec3(30.0f, -6.0f, 0.0f));
    // The object type is what marks this plain object as a falling block. It stands at x = 30, far
    // from the balls, so the only contacts are those the test hands over.
    block->m_objectType = OBJECTTYPE_FALLING_BLOCK;
    qzPhysicsComponent* blockBody =
        qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.8f, 0.8f, 0.0f), block->GetPosition(), block, 0.0f, 4, true);
    block->AttachPhysics(blockBody);
    qzEntity::AddChild(m_env->GetRootEntity(), block);
    // The ball flies right, so a normal pointing left is head-on. An x of -0.6 breaks it, while 0
    // and 0.5 do not, and even -1 is ignored when the other body is the falling block.
    const struct {
        qzVec3 normal;
        bool fromBlock;
        bool breaks;
    } rows[] = {{{0.5f, 0.866f, 0.0f}, false, false},
                {{-0.6f, 0.8f, 0.0f}, false, true},
                {{-1.0f, 0.0f, 0.0f}, true, false},
                {{0.0f, 1.0f, 0.0f}, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.normal.x << ", " << row.normal.y);
        Cannonball* ball = Fire(false);
        Step();
        qzContactInfo contact;
        contact.m_normal = row.normal;
        // Null means the contact names no other body. The second row must still break the ball, so
        // the block check has to cope with a null pointer.
        contact.m_pOther = row.fromBlock ? blockBody : nullptr;
        ball->OnContactBegin(contact);
        Step();
        EXPECT_EQ(!IsListed(ball), row.breaks);
        if (IsListed(ball)) ball->Kill();
        Step();
    }
}

TEST_F(CannonballTest, ASecretBlockThatOnlyCannonballsOpenLetsTheBallThrough) {
    for (const bool cannonKey : {false, true}) {
        SCOPED_TRACE(cannonKey ? "CANNON" : "plain");
        // The block's solid box centred on the ball's flight line.
        const float nodeY = -(kCannon.y + 1.59f) * 10.0f;
        // The node lies at x = 14 units. Its y of 44.1 pixels turns into -4.41 units, the height
        // at which the big ball flies.
        BuildWithNode(OBJECTTYPE_SECRET_PF_DIRT, 140.0f, cannonKey ? Keys{{"CANNON", "1"}} : Keys{}, nodeY);
        std::vector<SecretPfDirt*> blocks = Objects<SecretPfDirt>(OBJECTTYPE_SECRET_PF_DIRT);
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_NE(blocks[0]->GetBody(), nullptr);
        Cannonball* ball = Fire(false);
        // A second and a half carries the ball 12 units, from 6.2 to about 18.2, which is past the
        // block and past the 16 checked below.
        Step(90);
        EXPECT_EQ(IsListed(ball), cannonKey);
        if (IsListed(ball)) {
            EXPECT_GT(ball->GetPosition().x, 16.0f) << "flown through";
        }
    }
}

TEST_F(CannonballTest, ASlashCutsABigBallAlongItsDiagonalAndBreaksASmallOne) {
    // The signs of x and y pick the cut. Equal signs, as in (1, 1) and (-1, -0.5), give cut01,
    // opposite signs give cut03 and a flat slash gives cut02. A small ball has no halves and just
    // breaks.
    const struct {
        bool small;
        qzVec3 direction;
        int32_t state;
        const char* sequence;
    } rows[] = {{false, {1.0f, 1.0f, 0.0f}, Cannonball::kState_Cut, "cut01"},
                {false, {-1.0f, -0.5f, 0.0f}, Cannonball::kState_Cut, "cut01"},
                {false, {1.0f, -1.0f, 0.0f}, Cannonball::kState_Cut, "cut03"},
                {false, {1.0f, 0.0f, 0.0f}, Cannonball::kState_Cut, "cut02"},
                {true, {1.0f, 1.0f, 0.0f}, Cannonball::kState_Breaking, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.direction.x << ", " << row.direction.y);
        Cannonball* ball = Fire(row.small);
        Step();
        HitInfo slash;
        slash.desc.attackKind = 26;
        slash.desc.direction = row.direction;
        // Asking for the response is itself what starts the cut or the break. No hit is delivered
        // by other means, and the next update carries it out.
        EXPECT_EQ(ball->GetHitResponse(slash), 0x40001u);
        Step();
        if (!row.sequence) {
            EXPECT_FALSE(IsListed(ball)) << "broken at once";
            continue;
        }
        ASSERT_EQ(ball->GetState(), row.state);
        EXPECT_TRUE(ball->GetAnim()->IsSequence(row.sequence));
        ASSERT_NE(ball->GetCutHalf(), nullptr);
        EXPECT_TRUE(ball->GetCutHalf()->IsSequence(row.sequence));
        // The count keeps growing across rows, so the row's index plus one is expected. This works
        // because the loop variable refers into the array and the small ball, which skips this
        // check, comes last.
        EXPECT_EQ(Plays(672), int(&row - rows) + 1);
        // 70 updates are 1.17 seconds, just past the second for which the halves stay.
        Step(70);
        EXPECT_FALSE(IsListed(ball)) << "gone after a second";
    }
}

TEST_F(CannonballTest, ACannonWithSpawnSfxIsHeardFiringFarOutsideTheView) {
    // The view ends at x = 30; the cannon stands 50 from its centre.
    for (const bool sfx : {false, true}) {
        SCOPED_TRACE(sfx ? "SPAWNSFX" : "plain");
        BuildWithNode(OBJECTTYPE_CANNONBALL_SPAWNER, 600.0f, sfx ? Keys{{"SPAWNSFX", "1"}} : Keys{});
        // Sounds from the first pass are still counted in the second, so only the difference is
        // compared.
        const int before = Plays(Cannonball::kFireSound);
        // A little over two seconds holds exactly one shot of this spawner.
        Step(125);
        EXPECT_EQ(Plays(Cannonball::kFireSound) - before, sfx ? 1 : 0);
    }
}

}  // namespace cannonball_test
