/*
 * Flies a diagonally moving enemy through small test levels and checks how it turns, answers hits,
 * sits out a stun and lets go of a mace. Place loads a level holding one bouncer and runs the
 * frame that builds it. The tests then step the stage with Frames and compare the bouncer's
 * direction signs, body velocity, position and state. Hits are made by BouncerHit and handed
 * straight to the bouncer, so no player is needed. State requests and hits show their effect on
 * the state in the frame after them, which is why a Frames call follows them before the state is
 * read.
 */
#include "enemies/AngleBouncer.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzLanternBanks.h"
#include "objects/ChainMace.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace angle_bouncer_test {

// Fills in damage, kind and a push to the right; the other hit fields keep their defaults.
HitInfo BouncerHit(float damage, int32_t kind) {
    HitInfo hit;
    hit.desc.damage = damage;
    hit.desc.attackKind = kind;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    return hit;
}

class AngleBouncerTest : public EnemyFixture {
protected:
    // The base set-up runs first because m_folder is used straight after it. The banks are written
    // here so that they are in the folder before Place builds a bouncer.
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoAngleBouncerBank, fixture::WriteAnb(fixture::DemoAngleBouncerBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A bouncer built in its first frame at (x, y); scaleX -1 faces it right (a positive x faces it left).
    AngleBouncer* Place(float x, float y, float scaleX, std::vector<fixture::LevelPropertyDesc> keys = {},
                        std::vector<fixture::LevelRectDesc> solids = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_ANGLE_BOUNCER, x, y, std::move(keys));
        node.spawnKind = 3;
        node.scaleX = scaleX;
        LoadLevel({node}, solids);
        // The node becomes an enemy during this frame, not while the level loads. If nothing was
        // built, at(0) below throws instead of handing out a bad pointer.
        Frames(1);
        return Objects<AngleBouncer>(OBJECTTYPE_ANGLE_BOUNCER).at(0);
    }
    // Reads the speed from the physics body. m_direction holds the heading as signs, so a
    // direction of -1 goes with a velocity of -9 here.
    static qzVec3 Velocity(AngleBouncer* bouncer) { return bouncer->m_pBody->AsCharacter()->m_velocity; }
};

TEST_F(AngleBouncerTest, OutOfViewOnlyTerrainTurnsItOnceSeenTheViewEdgesDo) {
    // The view spans x -20..20 and y -12..12. The bouncer starts left of it flying left and down, toward a wall.
    AngleBouncer* bouncer = Place(-25.0f, 10.8f, 1.0f, {{"DOWN", "1"}}, {enemy_fixture::Solid(-34, -30, -30, 30)});
    EXPECT_TRUE(bouncer->IsFacingLeft());
    // At 9 units a second a frame covers 0.15, so 20 frames take it about 3 units, from x -25 to
    // about -28. That is past the view edge all the while but still short of the wall face at x
    // -30.
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        ASSERT_FALSE(bouncer->m_seen);
        ASSERT_EQ(bouncer->m_direction.x, -1.0f) << "the view's left edge does not turn an unseen bouncer, frame " << i;
    }
    EXPECT_FLOAT_EQ(Velocity(bouncer).x, -9.0f);
    EXPECT_FLOAT_EQ(Velocity(bouncer).y, -9.0f);
    // One counter is shared by the three loops below, so their limits of 120, 400 and 900 are
    // totals from here on. A loop that runs out just ends, and the checks after it then fail.
    int frames = 0;
    while (bouncer->m_direction.x < 0.0f && frames++ < 120) Frames(1);
    EXPECT_LT(bouncer->GetPosition().x, -28.5f) << "turned by the wall";
    EXPECT_FALSE(bouncer->IsFacingLeft());
    while (!bouncer->m_seen && frames++ < 400) Frames(1);
    EXPECT_GT(bouncer->GetPosition().x, -20.5f);
    EXPECT_LT(bouncer->GetPosition().x, -19.5f);
    bool bottomBounce = false;
    // Crossing from x -20 to the turning line at 19 is 39 units, about 260 frames. The loop ends
    // with the turn at the right edge, and the bounce off the bottom has to come before that.
    while (bouncer->m_direction.x > 0.0f && frames++ < 900) {
        Frames(1);
        // The flag makes the height check run once, in the frame where the upward heading first
        // shows. Later frames are higher up and would miss the range.
        if (!bottomBounce && bouncer->m_direction.y > 0.0f) {
            bottomBounce = true;
            // A step of 0.15 can carry it slightly past the line at y -11 before it turns, hence a
            // range that reaches further below the line than above it.
            EXPECT_LT(bouncer->GetPosition().y, -10.9f);
            EXPECT_GT(bouncer->GetPosition().y, -11.3f) << "turned 1.0 inside the bottom edge";
        }
    }
    EXPECT_TRUE(bottomBounce);
    EXPECT_GT(bouncer->GetPosition().x, 19.0f);
    EXPECT_LT(bouncer->GetPosition().x, 19.3f) << "turned 1.0 inside the right edge";
    EXPECT_TRUE(bouncer->IsFacingLeft());
}

TEST_F(AngleBouncerTest, ACornerTurnsBothComponentsInOneFrame) {
    // Equally far from the top and the right turning lines (y 11, x 19), flying up and right.
    AngleBouncer* bouncer = Place(15.0f, 7.0f, -1.0f);
    ASSERT_TRUE(bouncer->m_seen);
    // Place has already run a frame and moved the bouncer, so it is put back. Both lines are then
    // exactly 4 units away (19 - 15 and 11 - 7), which takes about 27 frames.
    bouncer->SetPosition(qzVec3(15.0f, 7.0f, 0.0f));
    // The loop stops as soon as either component flips. Both checks below can then hold only if
    // the two flipped in the same frame.
    for (int i = 0; i < 60 && bouncer->m_direction.x > 0.0f && bouncer->m_direction.y > 0.0f; ++i) Frames(1);
    EXPECT_EQ(bouncer->m_direction.x, -1.0f);
    EXPECT_EQ(bouncer->m_direction.y, -1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(Velocity(bouncer).x, -9.0f);
    EXPECT_FLOAT_EQ(Velocity(bouncer).y, -9.0f);
}

TEST_F(AngleBouncerTest, RedTakesTwoHundredOneAnyHitAndOneWins) {
    struct Row {
        std::vector<fixture::LevelPropertyDesc> keys;
        float health;
        uint16_t palette;
    };
    // The last row sets both keys and expects the health and palette of ONE, so RED must not
    // override it.
    const Row rows[] = {{{}, 4.0f, 31}, {{{"RED", "1"}}, 200.0f, 89}, {{{"ONE", "1"}}, 1.0f, 88},
                        {{{"RED", "1"}, {"ONE", "1"}}, 1.0f, 88}};
    for (const Row& row : rows) {
        AngleBouncer* bouncer = Place(0.0f, 0.0f, -1.0f, row.keys);
        EXPECT_FLOAT_EQ(bouncer->m_combat.m_health, row.health) << row.keys.size();
        EXPECT_FLOAT_EQ(bouncer->m_combat.m_maxHealth, row.health);
        EXPECT_EQ(bouncer->m_palette, row.palette);
        // An accepted hit answers 0x21; a killing one too; attack kind 27 adds 0x40000.
        EXPECT_EQ(bouncer->GetHitResponse(BouncerHit(0.5f, 1)), 0x21u);
        // Damage equal to the full health would kill, yet the answer has to be the same as for the
        // half point hit above.
        EXPECT_EQ(bouncer->GetHitResponse(BouncerHit(row.health, 1)), 0x21u);
        EXPECT_EQ(bouncer->GetHitResponse(BouncerHit(0.5f, 27)), 0x40021u);
    }
}

TEST_F(AngleBouncerTest, AStunHoldsItForTheFlashThenItFliesOnTheSameWay) {
    struct Row {
        int32_t kind;
        float flash;
    };
    // At 60 frames a second the two flashes last 20 and 28 frames, so the hit kind decides how
    // long it is held.
    for (const Row row : {Row{1, 1.0f / 3.0f}, Row{4, 0.46667f}}) {
        AngleBouncer* bouncer = Place(0.0f, 0.0f, -1.0f, {{"DOWN", "1"}});
        Frames(10);
        HitInfo hit = BouncerHit(1.0f, row.kind);
        // The count is taken before the hit because the second row would otherwise also see the
        // sound of the first.
        const int sounds = Plays(AngleBouncer::kHitSound);
        bouncer->OnDamaged(hit);
        EXPECT_EQ(Plays(AngleBouncer::kHitSound), sounds + 1);
        Frames(1);
        ASSERT_EQ(bouncer->GetState(), AngleBouncer::kStateStunnedFlash);
        EXPECT_FLOAT_EQ(Velocity(bouncer).x, 0.0f);
        EXPECT_FLOAT_EQ(Velocity(bouncer).y, 0.0f);
        // Starts at 1 because the frame that entered the flash has already been run. The limit of
        // 60 below ends the loop if the state is not left.
        int held = 1;
        const qzVec3 at = bouncer->GetPosition();
        while (bouncer->GetState() == AngleBouncer::kStateStunnedFlash && held < 60) {
            Frames(1);
            ++held;
        }
        // The margin of one and a half frames accepts 19 to 21 frames for the first row.
        EXPECT_NEAR(held / 60.0f, row.flash, 1.5f / 60.0f) << "kind " << row.kind;
        EXPECT_NEAR(bouncer->GetPosition().x, at.x, 0.01f) << "it kept still";
        EXPECT_FLOAT_EQ(Velocity(bouncer).x, 9.0f) << "on the way it had";
        // The DOWN key sent it downward and the scale of -1 to the right, so flying on the same
        // way means 9 across and -9 up.
        EXPECT_FLOAT_EQ(Velocity(bouncer).y, -9.0f);
    }
}

TEST_F(AngleBouncerTest, AMacesBallTellsTheMaceOnceOnDying) {
    AngleBouncer* bouncer = Place(0.0f, 0.0f, -1.0f);
    // The mace's bank is not part of SetUp, so it is written here, before the mace is constructed.
    m_folder->Write(fixture::kIronMaceBank, fixture::WriteAnb(fixture::MaceRecipe()));
    auto* mace = new ChainMace(m_env.get(), nullptr, qzVec3(-4.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    // The link has two ends, the mace's bird and the bouncer's m_pMace. Both are set by hand,
    // since no mace catches the bouncer in this test.
    mace->SetBird(bouncer);
    bouncer->m_pMace = mace;
    bouncer->RequestState(AngleBouncer::kStateCarried);
    Frames(1);
    bouncer->FollowMace(qzVec3(-1.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_TRUE(bouncer->IsFacingRight()) << "facing away from the mace";
    EXPECT_EQ(mace->GetBird(), bouncer);
    bouncer->RequestState(Enemy::kStateDying);
    Frames(1);
    EXPECT_EQ(mace->GetBird(), nullptr);
    EXPECT_EQ(Plays(AngleBouncer::kDeathSound), 1);
    // Puts the bird back after the death has cleared it. If the dying state cleared the link on
    // each update, the three frames below would empty it again.
    mace->SetBird(bouncer);
    Frames(3);
    EXPECT_EQ(mace->GetBird(), bouncer) << "told once, on entering state 4";
}

}  // namespace angle_bouncer_test
