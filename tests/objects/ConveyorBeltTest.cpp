/*
 * Builds a level with one conveyor belt and checks its row of sprites, the push it gives to what
 * touches it, and the valve that reverses it. Some tests let physics carry a body along the belt
 * and measure the drift; others hand the belt a made-up contact, so that one normal or one kind of
 * owner is tried alone. Characters are pushed through m_extraVelocity, while a plain body has its
 * own velocity changed. Level sizes are in pixels and positions in world units, at ten pixels to
 * the unit.
 */
#include "objects/ConveyorBelt.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bosses/PotionMasterBottle.h"
#include "fixture/qzRainbowBanks.h"
#include "combat/SplitBit.h"
#include "enemies/RollingDeath.h"
#include "fixture/qzRollingDeathBanks.h"
#include "fixture/qzTrapBanks.h"
#include "objects/SwitchStageFixture.h"
#include "objects/Valve.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzWorldManager.h"
#include "support/qzLogCapture.h"

namespace conveyor_belt_test {

constexpr float kBeltX = 10.0f, kBeltY = 5.0f;  // centre, world units
// 16 px are 1.6 units, so the top lies half of that, 0.8, above the centre.
constexpr float kBeltTop = kBeltY + 0.8f;       // of a belt 16 px high

// A character of the heroes' filter that gravity pulls onto what is under it; no hero hooks.
struct Rider : LevelObject {
    // The character's half height is 0.8, so when the rider stands on the belt its position is 0.8
    // above the belt's top. Tests subtract this to check that it has not sunk in or been lifted
    // off.
    Rider(tqEnv* env, const qzVec3& feet) : LevelObject("Rider", env, nullptr, feet) {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(0.4f, 0.8f, 0.0f), this, 1.0f, 0, false);
        body->SetFilter(0x8, 0x8ae7);
        AttachPhysics(body);
    }
    qzPhysicsCharacter* body;
};

class ConveyorBeltTest : public SwitchStageFixture {
protected:
    // Writes the belt's bank first, since the stage builds the belt from its node and needs the
    // sprites by then. Other nodes, such as a valve, come in through the last argument. Returns
    // null unless the stage holds exactly one belt, which is how a refused belt shows up in the
    // tests.
    ConveyorBelt* BuildBelt(float widthPx, std::vector<fixture::LevelPropertyDesc> keys = {},
                            std::vector<fixture::LevelNodeDesc> more = {}) {
        WriteBank(fixture::kConveyorBeltBank, fixture::ConveyorBeltRecipe());
        fixture::LevelNodeDesc belt = WorldNode(OBJECTTYPE_CONVEYOR_BELT, kBeltX, kBeltY, std::move(keys));
        belt.scaleX = widthPx;
        belt.scaleY = 16.0f;
        more.push_back(belt);
        BuildSwitchStage(std::move(more));
        const auto belts = Objects<ConveyorBelt>(OBJECTTYPE_CONVEYOR_BELT);
        return belts.size() == 1 ? belts[0] : nullptr;
    }
    // Keeps the order of the belt's component list, which the tests read as left to right along
    // the belt. Components of other types are passed over.
    static std::vector<qzAnimComponent*> Pieces(const ConveyorBelt* belt) {
        std::vector<qzAnimComponent*> pieces;
        belt->GetComponents().ForEach([&](qzComponent* c) {
            if (c->GetTypeId() == qzAnimComponent::StaticTypeId()) pieces.push_back(static_cast<qzAnimComponent*>(c));
        });
        return pieces;
    }
    // Joins the names of the sequences being played, in piece order. A piece that plays none of
    // the names in kPieces adds nothing, so a wrong sequence makes the text shorter rather than
    // raising an error.
    static std::string Sequences(const ConveyorBelt* belt) {
        std::string names;
        for (const qzAnimComponent* piece : Pieces(belt)) {
            for (const auto& set : ConveyorBelt::kPieces) {
                for (const char* name : set) {
                    if (piece->IsSequence(name)) names += std::string(names.empty() ? "" : " ") + name;
                }
            }
        }
        return names;
    }
    // The feet start 0.01 above the top, so the rider settles onto the belt by a real contact
    // instead of starting inside it.
    Rider* AddRider(float x) {
        auto* rider = new Rider(m_env.get(), qzVec3(x, kBeltTop + 0.01f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), rider);
        return rider;
    }
    // How far the entity goes in one second once it has settled.
    float DriftPerSecond(const qzEntity* entity) {
        // Ten steps let the entity land and pick up its speed before the measurement starts; the
        // next sixty are one second.
        Step(10);
        const float from = entity->GetPosition().x;
        Step(60);
        return entity->GetPosition().x - from;
    }
};

// A piece is 16 px wide and the count is rounded up. 64 px give four pieces with both ends; 72 px
// give 4.5, so five, and the last stays a middle piece. A belt of a single piece shows the left
// end, even though its width fits exactly.
TEST_F(ConveyorBeltTest, ThePieceRowFollowsTheWidthAndEndsOnlyWhereItFitsExactly) {
    const struct {
        float width;
        const char* sequences;
    } rows[] = {{64.0f, "rightLeft rightMid rightMid rightRight"},
                {72.0f, "rightLeft rightMid rightMid rightMid rightMid"},
                {16.0f, "rightLeft"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        ConveyorBelt* belt = BuildBelt(row.width);
        ASSERT_NE(belt, nullptr);
        EXPECT_EQ(Sequences(belt), row.sequences);
    }
    ConveyorBelt* belt = BuildBelt(64.0f);
    const std::vector<qzAnimComponent*> pieces = Pieces(belt);
    ASSERT_EQ(pieces.size(), 4u);
    // The row starts at minus half the width, -3.2, and goes on in steps of 1.6, so an offset
    // marks the left end of its piece and the last piece reaches 3.2. The y offset of -0.8 is the
    // belt's underside.
    const float xs[] = {-3.2f, -1.6f, 0.0f, 1.6f};
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i]->m_localOffset.x, xs[i], 1e-5f) << "piece " << i;
        EXPECT_NEAR(pieces[i]->m_localOffset.y, 0.8f - 1.6f, 1e-5f) << "piece " << i;
    }
    ConveyorBelt* left = BuildBelt(64.0f, {{"direction", "left"}});
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(Sequences(left), "leftLeft leftMid leftMid leftRight");
}

// The speed key multiplies the base speed of 1.72, so 2 gives 3.44, and the direction turns the
// sign. The belt is 160 px wide, so the rider, starting at the centre with 8 units on either side,
// does not run off during the measurement.
TEST_F(ConveyorBeltTest, ARiderOnTheTopDriftsAtTheBeltSpeed) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float perSecond;
    } rows[] = {{{}, 1.72f}, {{{"direction", "left"}}, -1.72f}, {{{"speed", "2"}}, 3.44f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.perSecond);
        ConveyorBelt* belt = BuildBelt(160.0f, row.keys);
        ASSERT_NE(belt, nullptr);
        Rider* rider = AddRider(kBeltX);
        EXPECT_NEAR(DriftPerSecond(rider), row.perSecond, 0.03f);
        EXPECT_NEAR(rider->GetPosition().y - 0.8f, kBeltTop, 0.05f) << "standing on it";
    }
}

// The normal points toward the belt, so (0, -1) means that the belt is below. The last row points
// down as well, but more sideways than down, and must not count as standing on top.
TEST_F(ConveyorBeltTest, ContactsOnTheSidesAndUndersidePushNothing) {
    ConveyorBelt* belt = BuildBelt(64.0f);
    ASSERT_NE(belt, nullptr);
    Rider* rider = AddRider(30.0f);  // far off the belt
    const struct {
        qzVec3 normal;  // from the rider toward the belt
        float push;
    } rows[] = {{qzVec3(0.0f, -1.0f, 0.0f), 1.72f},
                {qzVec3(1.0f, 0.0f, 0.0f), 0.0f},
                {qzVec3(-1.0f, 0.0f, 0.0f), 0.0f},
                {qzVec3(0.0f, 1.0f, 0.0f), 0.0f},
                {qzVec3(0.7f, -0.4f, 0.0f), 0.0f}};
    for (const auto& row : rows) {
        // Without this reset the push from the first row would still be there and the zero rows
        // would fail.
        rider->body->m_extraVelocity = qzVec3();
        qzContactInfo contact;
        contact.m_pOther = rider->body;
        contact.m_normal = row.normal;
        belt->OnContactBegin(contact);
        EXPECT_NEAR(rider->body->m_extraVelocity.x, row.push, 1e-6f) << row.normal.x << ", " << row.normal.y;
    }
}

// A crate is no character, so the belt writes the body's own velocity. Only x may change: a fall
// of -5 has to survive the contact, or the crate would stop in the air as it touched the belt.
TEST_F(ConveyorBeltTest, ACrateTakesTheBeltSpeedAndKeepsItsFall) {
    ConveyorBelt* belt = BuildBelt(160.0f);
    ASSERT_NE(belt, nullptr);
    auto* crate = new LevelObject("Crate", m_env.get(), nullptr, qzVec3(kBeltX, kBeltTop + 2.0f, 0.0f));
    qzPhysicsComponent* body = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.5f, 0.5f, 0.5f),
                                                         qzVec3(kBeltX, kBeltTop + 2.0f, 0.0f), crate, 1.0f, 0, false);
    body->SetFilter(0, 0x82c7);
    crate->AttachPhysics(body);
    qzEntity::AddChild(m_env->GetRootEntity(), crate);
    // Told of a contact on the top while it still falls: it keeps that fall.
    body->SetVelocity(qzVec3(0.0f, -5.0f, 0.0f));
    qzContactInfo contact;
    contact.m_pOther = body;
    contact.m_normal = qzVec3(0.0f, -1.0f, 0.0f);
    belt->OnContactBegin(contact);
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.72f, 1e-5f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -5.0f, 1e-5f);
    // Landed, it rides along: the belt gives it its speed after every step's contact.
    body->SetVelocity(qzVec3());
    // The crate starts 1.5 units above the belt and may spend part of the measured second falling,
    // so the drift has only a lower bound. The exact speed is checked on the body afterwards.
    EXPECT_GT(DriftPerSecond(crate), 1.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.72f, 1e-4f);
    EXPECT_NEAR(crate->GetPosition().y - 0.5f, kBeltTop, 0.05f) << "resting on the top";
}

// The VALVE key holds the name of another level node. The test steps once before it reads m_valve,
// so that the belt has had an update in which to find the valve.
TEST_F(ConveyorBeltTest, AValveRunsItBackwardsWhileItTurnsAndThePiecesSwitchOncePerChange) {
    ConveyorBelt* belt = BuildBelt(64.0f, {{"VALVE", "belt_valve"}},
                                   {[] {
                                       fixture::LevelNodeDesc valve = WorldNode(OBJECTTYPE_VALVE, 20.0f, 5.0f);
                                       valve.name = "belt_valve";
                                       return valve;
                                   }()});
    ASSERT_NE(belt, nullptr);
    Step();
    ASSERT_NE(belt->m_valve.Get(), nullptr);
    auto* valve = static_cast<Valve*>(belt->m_valve.Get());
    EXPECT_EQ(valve->m_cullMode, 2) << "never culled";
    EXPECT_FALSE(belt->m_left);
    EXPECT_EQ(Sequences(belt), "rightLeft rightMid rightMid rightRight");

    // Sets the valve turning by hand: some turn remains, and with a decrease of 0 it does not run
    // out during the steps below. The belt has to notice this in its next update.
    valve->m_rate = 1.0f;
    valve->m_remaining = valve->m_peak = 10.0f;
    valve->m_decrease = 0.0f;
    Step();
    EXPECT_TRUE(belt->m_left) << "turning";
    EXPECT_EQ(Sequences(belt), "leftLeft leftMid leftMid leftRight");
    EXPECT_NEAR(belt->GetPushSpeed(), -1.72f, 1e-6f);
    // The sequence time must keep growing over the five steps. If the belt set its sequences in
    // every update instead of on a change, the pieces would keep returning to their first frame.
    qzAnimComponent* first = Pieces(belt)[0];
    const float switchedAt = first->GetSequenceTime();
    Step(5);
    EXPECT_GT(first->GetSequenceTime(), switchedAt) << "not restarted while the valve keeps turning";

    valve->m_remaining = 0.0f;
    Step();
    EXPECT_FALSE(belt->m_left) << "at rest again";
    EXPECT_EQ(Sequences(belt), "rightLeft rightMid rightMid rightRight");
}

TEST_F(ConveyorBeltTest, EveryPieceOfALongBeltSwitches) {
    // 130 pieces: more than a fixed gather of 128 would reach.
    ConveyorBelt* belt = BuildBelt(130.0f * 16.0f, {{"direction", "left"}});
    ASSERT_NE(belt, nullptr);
    const std::vector<qzAnimComponent*> pieces = Pieces(belt);
    ASSERT_EQ(pieces.size(), 130u);
    EXPECT_TRUE(pieces.front()->IsSequence("leftLeft"));
    for (size_t i = 1; i + 1 < pieces.size(); ++i) EXPECT_TRUE(pieces[i]->IsSequence("leftMid")) << "piece " << i;
    EXPECT_TRUE(pieces.back()->IsSequence("leftRight"));
}

// 16384 px make 1024 pieces, which is the bound, and 16400 px make 1025. NaN needs its own row
// because any ordered comparison with it is false, so a plain test for "too large" would let it
// through.
TEST_F(ConveyorBeltTest, ABeltOfMorePiecesThanTheBoundIsRefusedNamingItsNode) {
    const struct {
        float width;  // pixels
        bool built;
    } rows[] = {{16384.0f, true}, {16400.0f, false}, {1e8f, false}, {std::nanf(""), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        // The capture covers only the building of the belt, so a message found in the log comes
        // from this row.
        qzLogCapture::Start();
        ConveyorBelt* belt = BuildBelt(row.width);
        const std::string log = qzLogCapture::Stop();
        // Stops at the first wrong row: a wider belt than the bound would build millions of pieces.
        ASSERT_EQ(belt != nullptr, row.built);
        if (belt) {
            EXPECT_EQ(Pieces(belt).size(), size_t{ConveyorBelt::kMaxPieces});
        }
        EXPECT_EQ(log.find("Level node") != std::string::npos && log.find("conveyor belt of") != std::string::npos,
                  !row.built)
            << log;
    }
}

// The belt looks at the entity that owns the touching body. A rider's body is therefore given a
// roller as its owner, and the two rows differ only in the roller's node, with and without the
// key.
TEST_F(ConveyorBeltTest, AnObjectWhoseNodeRefusesBeltsIsNotCarried) {
    ConveyorBelt* belt = BuildBelt(64.0f);
    ASSERT_NE(belt, nullptr);
    WriteBank(fixture::kRollingDeathWheelBank, fixture::RollingDeathWheelBank());
    qzSpawnPoint plain;
    qzSpawnPoint point;
    const qzLevelProperty keys[] = {{qzHashString("NOCONVEYER"), "1"}};
    // The spawn point keeps a bare pointer to the array, so the keys have to outlive it and the
    // rollers built from it.
    point.m_properties = keys;
    point.m_propertyCount = 1;
    const struct {
        qzSpawnPoint* node;
        float push;
    } rows[] = {{&plain, 1.72f}, {&point, 0.0f}};
    for (const auto& row : rows) {
        // Declared before the rider, so it is destroyed after it, and the owner pointer in the
        // rider's body stays valid for as long as the body exists.
        RollingDeath roller(m_env.get(), row.node, qzVec3(30.0f, 5.0f, 0.0f));
        roller.m_objectType = OBJECTTYPE_ROLLING_DEATH;
        Rider rider(m_env.get(), qzVec3(40.0f, 5.0f, 0.0f));
        rider.body->m_pOwnerEntity = &roller;
        qzContactInfo contact;
        contact.m_pOther = rider.body;
        contact.m_normal = qzVec3(0.0f, -1.0f, 0.0f);
        belt->OnContactBegin(contact);
        EXPECT_NEAR(rider.body->m_extraVelocity.x, row.push, 1e-6f) << (row.node == &point ? "NOCONVEYER" : "plain");
    }
}

// The game state is set before the belt is built, and m_labStage then shows that the belt has
// taken it in. The bottle dies of the contact, while the split bit is only told about it and gets
// no push.
TEST_F(ConveyorBeltTest, InTheAlchemyLabItsFloatingObjectsAnswerTheBelt) {
    qzWorldManager::s_currentState = GAMESTATE_ALCHEMY_LAB;
    ConveyorBelt* belt = BuildBelt(64.0f, {{"WATER", "1"}, {"WATER_STOP", "1"}});
    ASSERT_NE(belt, nullptr);
    EXPECT_TRUE(belt->m_labStage);
    EXPECT_EQ(belt->m_waterStop, 1);
    qzContactInfo contact;
    contact.m_normal = qzVec3(0.0f, -1.0f, 0.0f);

    for (const auto& bank : fixture::PotionMasterBanks()) WriteBank(bank.first.c_str(), bank.second);
    PotionMasterBottle bottle(m_env.get(), qzVec3(30.0f, 5.0f, 0.0f), 0);
    Rider carrier(m_env.get(), qzVec3(30.0f, 5.0f, 0.0f));
    // The contact reports the bottle as its owner although the body is the rider's, so no real
    // collision with a bottle is needed.
    carrier.body->m_pOwnerEntity = &bottle;
    contact.m_pOther = carrier.body;
    belt->OnContactBegin(contact);
    EXPECT_TRUE(bottle.IsDead()) << "burst";

    // Unlike the bottle, the bit is made on the heap and handed to the root entity. Its own body
    // is used for the contact, and the normal set above still applies.
    auto* bit = new SplitBit(m_env.get(), qzVec3(40.0f, 5.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), bit);
    contact.m_pOther = bit->GetBody();
    belt->OnContactBegin(contact);
    EXPECT_TRUE(bit->m_bDieInAir) << "told of the edge its way";
    EXPECT_EQ(bit->GetBody()->m_extraVelocity.x, 0.0f) << "never pushed";
}

}  // namespace conveyor_belt_test
