/*
 * Drives a statue and its separate head through hits, bounces and rewards. Both entities carry the
 * same object type, so the helpers tell them apart by class name. Build lays out a one-statue
 * level with a floor and steps once; after that Head finds the head, and Hit sends a blow through
 * its combat component. The tests then step the stage and read the head's state, which goes from
 * on the statue to spinning to lying. Head and Heads read the live stage, so Build has to come
 * first.
 */
#include "objects/StatueIronOstrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixture/qzPropBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/StatueIronOstrelHead.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace statue_iron_ostrel_test {

class StatueIronOstrelTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kStatueBank, fixture::WriteAnb(fixture::StatueRecipe()));
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // the knocks spark
    }
    // A statue whose node is at (x, 0) units on a floor at y = 0; roomHalf: the camera room's half width around 0.
    StatueIronOstrel* Build(float x = 0.0f, float width = 1.0f, float roomHalf = 80.0f) {
        fixture::LevelDesc level;
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_STATUE_IRON_OSTREL, x * 10.0f, 0.0f);
        // The sign of the width carries the mirroring: -1 gives a statue that faces left.
        node.scaleX = width;
        level.spawnNodes = {node};
        fixture::LevelLayerDesc rooms;
        rooms.name = "cameraRooms";
        rooms.flags = 0x4;
        // Rooms are in pixels, so a roomHalf of 12 gives a rectangle from -120 that is 240 wide.
        // As this layer has the 0x4 flag, BuildStage does not add its own default room.
        const int32_t half = int32_t(roomHalf * 10.0f);
        rooms.rects = {{-half, -800, 2 * half, 1600, 0, 1}};
        level.layers.push_back(rooms);
        BuildStage(level);
        // The box is centred at -1 with a half height of 1, which puts its top at y = 0. It needs
        // the physics world, so it can only come after BuildStage.
        AddStaticBox(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(80.0f, 1.0f, 1.0f));
        Step();
        for (LevelObject* object : Objects<LevelObject>(OBJECTTYPE_STATUE_IRON_OSTREL)) {
            // The head matches the type filter as well, so the name must be checked before the
            // cast.
            if (std::strcmp(object->GetClassName(), "StatueIronOstrel") == 0) return static_cast<StatueIronOstrel*>(object);
        }
        return nullptr;
    }
    std::vector<StatueIronOstrelHead*> Heads() const {
        std::vector<StatueIronOstrelHead*> heads;
        for (LevelObject* object : Objects<LevelObject>(OBJECTTYPE_STATUE_IRON_OSTREL)) {
            if (std::strcmp(object->GetClassName(), "StatueIronOstrelHead") == 0) {
                heads.push_back(static_cast<StatueIronOstrelHead*>(object));
            }
        }
        return heads;
    }
    // Null when there is no head and also when there are several, so a null check in a test covers
    // both.
    StatueIronOstrelHead* Head() const {
        const std::vector<StatueIronOstrelHead*> heads = Heads();
        return heads.size() == 1 ? heads[0] : nullptr;
    }
    static uint32_t Hit(StatueIronOstrelHead* head, int32_t kind, float dirX = 1.0f, qzEntity* source = nullptr) {
        // The counter is static and goes up with each call, so no two hits from this helper share
        // an attack id, even across tests.
        static uint32_t id = 0;
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(dirX, 0.0f, 0.0f);
        hit.attackId = ++id;
        hit.desc.source = source;
        return head->m_combat.ReceiveHit(0, hit);
    }
    int GemCount() const {
        int count = 0;
        for (int n : GemsByKind()) count += n;
        return count;
    }
};

// Asks GetHitResponse for the answer without delivering the hit, so one head serves all the rows,
// even kind 7, which destroys it in a later test. The state is written straight into the state
// machine, with no need to knock the head down first.
TEST_F(StatueIronOstrelTest, TheHeadAnswersHitsByAttackKindSourceAndWhetherItIsOnTheStatue) {
    const struct {
        int32_t kind;
        bool lying;
        bool fromDirt;
        // The same kind can answer differently: kind 5 gives 0x121 without a source but 0 from
        // dirt, and kind 4 gives 0 on the statue but 0x41 when lying.
        uint32_t response;
    } rows[] = {
        {27, false, true, 0x40001}, {5, false, true, 0},  {5, false, false, 0x121}, {26, false, false, 0x121},
        {34, false, false, 0x121},  {7, false, false, 1}, {19, false, false, 1},    {20, false, false, 1},
        {31, false, false, 1},      {4, false, false, 0}, {28, false, false, 0},    {4, true, false, 0x41},
        {28, true, false, 0x41},    {1, true, false, 0},
    };
    Build();
    StatueIronOstrelHead* head = Head();
    ASSERT_NE(head, nullptr);
    // Never added to the root; it lives on the stack and the hits only point at it.
    LevelObject dirt("Dirt", m_env.get(), nullptr, qzVec3());
    dirt.m_objectType = OBJECTTYPE_SECRET_PF_DIRT;
    for (const auto& row : rows) {
        head->m_stateMachine.m_state = row.lying ? StatueIronOstrelHead::kState_Lying : StatueIronOstrelHead::kState_OnStatue;
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.source = row.fromDirt ? &dirt : nullptr;
        EXPECT_EQ(head->GetHitResponse(hit), row.response)
            << "kind " << row.kind << (row.lying ? ", lying" : ", on the statue") << (row.fromDirt ? ", from dirt" : "");
    }
}

TEST_F(StatueIronOstrelTest, AKindFiveKnockSendsTheHeadSpinningThenItRebouncesAtAThirdAndStopsWithSound94) {
    StatueIronOstrel* statue = Build();
    ASSERT_NE(statue, nullptr);
    StatueIronOstrelHead* head = Head();
    ASSERT_NE(head, nullptr);
    // The position is the body's centre, so taking off the half height gives the bottom edge,
    // which rests on the helmet point.
    EXPECT_NEAR(head->GetPosition().y - head->GetBody()->GetHalfExtents().y, fixture::kStatueHelmetY, 0.01f)
        << "on the helmet point";
    Step(10);
    EXPECT_EQ(head->GetState(), StatueIronOstrelHead::kState_OnStatue) << "it hangs there";
    Hit(head, 5, -1.0f);
    // Read before any step, while gravity has not yet changed the launch speed. The direction of
    // -1 gives the -8.
    EXPECT_EQ(head->GetBody()->GetVelocity(), qzVec3(-8.0f, 24.0f, 0.0f));
    EXPECT_TRUE(head->GetAnim()->IsSequence("headSpinBack"));
    Step();
    ASSERT_EQ(head->GetState(), StatueIronOstrelHead::kState_Spinning);
    EXPECT_EQ(Plays(StatueIronOstrelHead::kSoundKnock), 1);
    // Hit carries a damage of 1, so a knock that counted would have taken this health to 0.
    EXPECT_FLOAT_EQ(head->m_combat.m_health, 1.0f) << "a knock does no damage";

    int frames = 0;
    // The limit of 300 frames, 5 s, lets a head that never lands fail at the assertion below
    // instead of looping forever.
    while (head->m_bounces == 0 && frames < 300) {
        // Taken before every step, so that when the bounce comes this is the speed going into it.
        // A fall at -24 would come back as 8, and -8 sideways becomes about -2.67.
        const qzVec3 before = head->m_lastVel;
        Step(), ++frames;
        if (head->m_bounces == 1) {
            EXPECT_NEAR(head->m_lastVel.y, -before.y / 3.0f, 0.001f) << "rebounds at a third";
            EXPECT_NEAR(head->m_lastVel.x, -8.0f / 3.0f, 0.001f);
        }
    }
    ASSERT_EQ(head->m_bounces, 1);
    while (head->GetState() == StatueIronOstrelHead::kState_Spinning && frames < 600) Step(), ++frames;
    ASSERT_EQ(head->GetState(), StatueIronOstrelHead::kState_Lying);
    // The first landing rebounds and the second one ends the spin. The frame count runs on from
    // the first loop, so both share the limit of 600.
    EXPECT_EQ(head->m_bounces, 2);
    EXPECT_EQ(Plays(StatueIronOstrelHead::kSoundStop), 1);
    Step(10);
    EXPECT_NEAR(head->GetBody()->GetVelocity().x, 0.0f, 0.001f);
    EXPECT_TRUE(head->GetBody()->IsGrounded());
}

// Sends kinds 4 and 28 at a hanging head, which stays put, then uses a kind 5 knock to bring it
// down and shows that kind 28 sets the lying head spinning again.
TEST_F(StatueIronOstrelTest, KindsFourAnd28OnlyKnockAHeadThatLies) {
    Build();
    StatueIronOstrelHead* head = Head();
    ASSERT_NE(head, nullptr);
    Hit(head, 4);
    Hit(head, 28);
    Step(5);
    EXPECT_EQ(head->GetState(), StatueIronOstrelHead::kState_OnStatue);
    Hit(head, 5);
    int frames = 0;
    while (head->GetState() != StatueIronOstrelHead::kState_Lying && frames < 600) Step(), ++frames;
    ASSERT_EQ(head->GetState(), StatueIronOstrelHead::kState_Lying);
    Hit(head, 28);
    Step();
    EXPECT_EQ(head->GetState(), StatueIronOstrelHead::kState_Spinning);
}

TEST_F(StatueIronOstrelTest, ADestroyedHeadPaysGemsOnceAndTheStatueBuiltAgainHasNoHead) {
    StatueIronOstrel* statue = Build();
    ASSERT_NE(statue, nullptr);
    // Read now, because the statue is killed further down while the point is still needed for its
    // successor.
    qzSpawnPoint* point = statue->m_spawnPoint;
    ASSERT_NE(point, nullptr);
    StatueIronOstrelHead* head = Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(GemCount(), 0);
    Hit(head, 7);
    Step();
    EXPECT_FALSE(IsListed(head)) << "destroyed";
    EXPECT_GT(GemCount(), 0) << "the statue's money";
    EXPECT_EQ(point->m_gameFlag, 0u);
    EXPECT_EQ(point->m_record.m_state, uint32_t(kSpawnState_Spawned)) << "the statue's point is still its own";

    // The step after the kill clears the old statue away before another is built on its point.
    statue->Kill();
    Step();
    // Built by hand on the same spawn point, so the new statue can meet what was remembered when
    // the first head paid out.
    auto* again = new StatueIronOstrel(m_env.get(), point, qzVec3(), LevelObject::kUnitScale);
    qzEntity::AddChild(m_env->GetRootEntity(), again);
    Step();
    EXPECT_TRUE(Heads().empty()) << "the reward is taken";
}

TEST_F(StatueIronOstrelTest, AMirroredStatueStands4Point8RightOfItsNodeFacingLeft) {
    StatueIronOstrel* statue = Build(2.0f, -1.0f);
    ASSERT_NE(statue, nullptr);
    // The node is at 2, and 2 + 4.8 = 6.8; the head shares the statue's shifted place and its
    // facing.
    EXPECT_NEAR(statue->GetPosition().x, 6.8f, 0.001f);
    EXPECT_TRUE(statue->IsFacingLeft());
    ASSERT_NE(Head(), nullptr);
    EXPECT_TRUE(Head()->IsFacingLeft());
    EXPECT_NEAR(Head()->GetPosition().x, 6.8f, 0.001f);
}

TEST_F(StatueIronOstrelTest, AHeadSpinningTowardTheRoomsEdgeTurnsBackBeforeLeavingIt) {
    // The room ends at x = 12 and the node is at 10, so a head knocked to the right has little
    // space before the edge.
    const float roomHalf = 12.0f;
    Build(10.0f, 1.0f, roomHalf);
    StatueIronOstrelHead* head = Head();
    ASSERT_NE(head, nullptr);
    PlaceCamera(qzVec3(0.0f, 0.0f, 0.0f));
    Hit(head, 5, 1.0f);
    float furthest = head->GetPosition().x;
    // Stops as soon as the head lies, or after 120 frames, 2 s.
    for (int frame = 0; frame < 120 && head->GetState() != StatueIronOstrelHead::kState_Lying; ++frame) {
        Step();
        furthest = std::fmax(furthest, head->GetPosition().x);
    }
    // The furthest centre plus the half width is the furthest right edge; it may pass the room's
    // edge by less than 0.2.
    EXPECT_LT(furthest + head->GetBody()->GetHalfExtents().x, roomHalf + 0.2f);
    // The small margin also accepts a head that has already stopped at 0.
    EXPECT_LT(head->m_lastVel.x, 0.0f + 0.001f) << "heading back";
}

}  // namespace statue_iron_ostrel_test
