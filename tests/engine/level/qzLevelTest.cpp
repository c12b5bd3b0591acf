/*
 * Writes small generated level files to a temporary folder and checks what a level holds once
 * Setup has read them: nodes, content types, collision slots and bodies, camera rooms and paths.
 * Many tests start from SmallLevel, alter or damage one part, and load it through LevelRig, which
 * sets the campaign and camera before calling Setup. Damage is judged by its reach: a broken table
 * refuses the whole level, while a bad position or a bad path costs only that item, and the
 * captured log must name the level. The last tests compare loading with a physics world, where
 * rectangles become bodies, and without one.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture/qzLevelWriter.h"
#include "support/qzFileBuffer.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "support/qzLogCapture.h"
#include "qzSplineFormat.h"
#include "support/qzTempFolder.h"

namespace {

// Node and rectangle coordinates are in pixels with y pointing down; the loaded level has ten
// pixels to a unit and y pointing up. Loaded nodes are numbered with the spawn nodes first, so
// knight is 0, deep is 1 and the named point marker_a is 2.
fixture::LevelDesc SmallLevel() {
    fixture::LevelDesc desc;
    desc.content = {{7, 0x2}, {8, 0x4}, {9, 0x10}, {10, 0x0}};
    fixture::LevelNodeDesc knight;
    knight.name = "knight";
    knight.x = 100;
    knight.y = 50;
    knight.objectType = 12;
    knight.spawnKind = 2;
    knight.properties = {{"spawnExtentX", "2"}, {"PATH", "rail"}};
    fixture::LevelNodeDesc depth;
    depth.name = "deep";
    depth.x = 20;
    depth.y = 100;
    depth.flags = 0x1 | 0x8;  // y is depth; campaign 2 only
    depth.link = 1;
    fixture::LevelNodeDesc marker;
    marker.name = "marker_a";
    marker.x = 300;
    marker.y = -40;
    marker.properties = {{"ORDER", "3"}};
    desc.spawnNodes = {knight, depth};
    desc.namedPoints = {marker};
    // The third value of a layer holds its flags: 0x2 makes it a collision layer, 0x4 a layer of
    // camera rooms. The last number of a room rectangle is the room's id.
    desc.layers = {
        {"collision_hard1", 0x1, 0x2, {{0, 0, 16, 16}, {32, 0, 16, 8}}},
        {"collision_soft", 0x2, 0x2 | 0x20, {{0, 64, 32, 32}}},  // campaign 2 only
        {"collision_empty", 0x1, 0x2, {}},
        {"rooms", 0, 0x4, {{0, 0, 396, 248, 0, 5}, {400, 0, 380, 240, 0, 6}}},
        {"rooms_off", 0, 0x4 | 0x8, {{800, 0, 400, 240, 0, 7}}},
    };
    desc.paths = {fixture::StraightSpline("rail", {{0, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 1.0f),
                  fixture::StraightSpline("lift", {{0, 0, 0}, {0, 5, 0}}, 1.0f)};
    return desc;
}

// The file is written on construction, so a test must finish changing its bytes before it makes
// the rig. Campaign and camera are set before the level's Setup because loading depends on both:
// the campaign picks records and the camera receives the rooms.
struct LevelRig {
    explicit LevelRig(const fixture::Bytes& bytes) { folder.Write("stage.lvb", bytes); }
    bool Setup(uint8_t campaign, qzPhysicsWorld* world = nullptr) {
        level.m_campaign = campaign;
        level.m_pCamera = &camera;
        return level.Setup("stage.lvb", world);
    }
    // The level is declared last and so destroyed first, while the camera it points to still
    // exists.
    qzTempFolder folder;
    qzGameCamera camera;
    qzLevel level;
};

}  // namespace

TEST(qzLevelTest, NodesAreCopiedInWorldUnitsWithTheirProperties) {
    LevelRig rig(fixture::WriteLevel(SmallLevel()));
    ASSERT_TRUE(rig.Setup(1));
    ASSERT_EQ(rig.level.GetSpawnNodeCount(), 2u);
    ASSERT_EQ(rig.level.GetNamedPointCount(), 1u);
    const qzLevelNode* knight = rig.level.GetNode(0);
    // 100 pixels become 10 units, and 50 pixels down become -5.
    EXPECT_FLOAT_EQ(knight->m_x, 10.0f);
    EXPECT_FLOAT_EQ(knight->m_y, -5.0f);
    EXPECT_EQ(knight->m_objectType, 12);
    ASSERT_EQ(knight->m_propertyCount, 2u);
    EXPECT_STREQ(knight->m_properties[1].m_value, "rail");
    const qzLevelNode* deep = rig.level.GetNode(1);
    EXPECT_EQ(deep->GetPosition(), qzVec3(2.0f, 0.0f, -10.0f)) << "a depth node puts its y in z";
    EXPECT_TRUE(deep->IsExcludedFrom(1));
    EXPECT_FALSE(deep->IsExcludedFrom(2));
    EXPECT_TRUE(deep->IsExcludedFrom(0)) << "campaign 0 leaves out every record with a campaign bit";
    EXPECT_STREQ(rig.level.GetNode(2)->m_properties[0].m_value, "3");
    // Two properties come from knight and one from marker_a; deep has none.
    EXPECT_EQ(rig.level.GetPropertyCount(), 3u);
}

TEST(qzLevelTest, ANodeWhosePositionIsNoNumberOrTooFarStandsAtTheOriginNamingTheLevel) {
    using Desc = fixture::LevelNodeDesc;
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    // The value 1.0e30 is finite, so a test for NaN and infinity alone would let it through; the
    // range has to be bounded as well.
    const struct {
        const char* fault;
        float Desc::*written;
        float value;
    } cases[] = {
        {"x not a number", &Desc::x, nan},
        {"y infinite", &Desc::y, -inf},
        {"x far away", &Desc::x, 1.0e30f},
    };
    for (const auto& c : cases) {
        fixture::LevelDesc desc = SmallLevel();
        // The member pointer puts the bad value in one coordinate of knight and later selects the
        // same coordinate for the check.
        desc.spawnNodes[0].*c.written = c.value;
        LevelRig rig(fixture::WriteLevel(desc));
        qzLogCapture::Start();
        // Setup still succeeds, since one bad position does not refuse the level.
        ASSERT_TRUE(rig.Setup(1)) << c.fault;
        const std::string log = qzLogCapture::Stop();
        const qzLevelNode* knight = rig.level.GetNode(0);
        EXPECT_TRUE(std::isfinite(knight->m_x) && std::isfinite(knight->m_y)) << c.fault;
        // Only the damaged coordinate must be 0; the other need only be finite.
        EXPECT_EQ(c.written == &Desc::x ? knight->m_x : knight->m_y, 0.0f) << c.fault;
        EXPECT_EQ(knight->m_objectType, 12) << c.fault << ": the node keeps its place and the rest of its record";
        EXPECT_NE(log.find("Level \"stage.lvb\": node 0 has a position out of range"), std::string::npos)
            << c.fault << ": " << log;
        EXPECT_FLOAT_EQ(rig.level.GetNode(2)->m_x, 30.0f) << c.fault << ": other nodes are untouched";
    }
}

TEST(qzLevelTest, ContentListFollowsTheCampaign) {
    // Type 7, with flag 0x2, is listed for each campaign here. Type 8 (0x4) appears only for
    // campaign 1, type 9 (0x10) only for campaign 3, and type 10, with no flag, for none of them.
    const struct {
        uint8_t campaign;
        std::vector<uint32_t> types;
    } cases[] = {{0, {7}}, {1, {7, 8}}, {3, {7, 9}}, {4, {7}}};
    for (const auto& c : cases) {
        LevelRig rig(fixture::WriteLevel(SmallLevel()));
        ASSERT_TRUE(rig.Setup(c.campaign));
        std::vector<uint32_t> types(rig.level.GetContent(), rig.level.GetContent() + rig.level.GetContentCount());
        EXPECT_EQ(types, c.types) << "campaign " << int(c.campaign);
    }
}

TEST(qzLevelTest, CollisionSlotsAndCameraRooms) {
    LevelRig rig(fixture::WriteLevel(SmallLevel()));
    ASSERT_TRUE(rig.Setup(1));
    EXPECT_EQ(rig.level.m_collisionLayerCount, 2u) << "an empty layer takes no slot";
    EXPECT_EQ(rig.level.FindCollisionLayer("collision_hard1"), 0);
    const int32_t soft = rig.level.FindCollisionLayer("collision_soft");
    EXPECT_EQ(soft, 1) << "a layer of another campaign still takes a slot";
    EXPECT_EQ(rig.level.m_collisionBodyCount[soft], 0);
    EXPECT_EQ(rig.level.FindCollisionLayer("collision_empty"), -1);

    ASSERT_EQ(rig.camera.GetRoomCount(), 3u);
    // Unadjusted, 396 by 248 pixels would give half extents of 19.8 and 12.4. The size is brought
    // to 20 and 12, while the centre still comes from the rectangle as written, at 19.8 and -12.4.
    const qzBox first = rig.camera.GetRoom(0);
    EXPECT_EQ(first.m_halfExtents.x, 20.0f) << "396 pixels is one screen";
    EXPECT_EQ(first.m_halfExtents.y, 12.0f) << "248 pixels is one screen";
    EXPECT_NEAR(first.m_centre.x, 19.8f, 1e-5f);
    EXPECT_NEAR(first.m_centre.y, -12.4f, 1e-5f);
    // 380 by 240 pixels is simply converted, to half extents of 19 and 12.
    EXPECT_FLOAT_EQ(rig.camera.GetRoom(1).m_halfExtents.x, 19.0f);
    EXPECT_FLOAT_EQ(rig.camera.GetRoom(1).m_halfExtents.y, 12.0f);
    for (uint32_t room = 0; room < 3; ++room) EXPECT_EQ(rig.camera.GetRoomId(room), room + 5) << room;
    // The layer with flag 0x8 adds its rooms switched off: a point inside falls in no room until toggled.
    const qzVec3 inOff(100.0f, -12.0f, 0.0f), inFirst(10.0f, -5.0f, 0.0f);
    // The room starts at pixel 800 and is 400 wide, so its centre is at pixel 1000, or 100 units.
    EXPECT_NEAR(rig.camera.GetRoom(2).m_centre.x, 100.0f, 1e-4f);
    EXPECT_EQ(rig.camera.FindRoomAt(inOff), nullptr);
    ASSERT_NE(rig.camera.FindRoomAt(inFirst), nullptr);
    // The toggle works both ways: it switches the waiting room on and the active ones off, which
    // is why inFirst then finds no room.
    rig.camera.ToggleRooms();
    ASSERT_NE(rig.camera.FindRoomAt(inOff), nullptr);
    EXPECT_NEAR(rig.camera.FindRoomAt(inOff)->m_centre.x, 100.0f, 1e-4f);
    EXPECT_EQ(rig.camera.FindRoomAt(inFirst), nullptr);
}

TEST(qzLevelTest, PathsAreCopiedAndFoundByExactName) {
    LevelRig rig(fixture::WriteLevel(SmallLevel()));
    ASSERT_TRUE(rig.Setup(1));
    EXPECT_EQ(rig.level.GetPathCount(), 2u);
    const qzSplineFormat* lift = rig.level.FindSpline("lift");
    ASSERT_NE(lift, nullptr);
    // Path points are not scaled or flipped like node positions: the lift runs up to y 5, and
    // halfway along it y is 2.5.
    EXPECT_NEAR(lift->Evaluate(0.5f).y, 2.5f, 1e-5f);
    EXPECT_EQ(rig.level.FindSpline("Lift"), nullptr);
    // The parameter is a share of the path's length. The rail has segments of 3 and 1 units, so
    // 0.75 falls on the joint at x 3; equal shares per segment would give 3.5.
    EXPECT_NEAR(rig.level.FindSpline("rail")->Evaluate(0.75f).x, 3.0f, 1e-5f);

    fixture::LevelDesc single = SmallLevel();
    single.paths.clear();
    LevelRig none(fixture::WriteLevel(single));
    ASSERT_TRUE(none.Setup(1));
    EXPECT_EQ(none.level.GetPathCount(), 0u);
}

TEST(qzLevelTest, PointsAndPathsCarryTheirMilestoneKeys) {
    fixture::LevelDesc desc = SmallLevel();
    desc.namedPoints[0].milestone = "milestone_5";
    fixture::LevelNodeDesc raw;
    raw.name = "ignored";
    // A raw key is stored as the node's name hash as it stands, so the name "ignored" plays no
    // part. This second named point becomes node 3.
    raw.rawKey = 0xA3B5C35Du;
    desc.namedPoints.push_back(raw);
    desc.paths[1].milestone = "milestone_6";
    LevelRig rig(fixture::WriteLevel(desc));
    ASSERT_TRUE(rig.Setup(1));
    // A node or path without a milestone has key 0.
    EXPECT_EQ(rig.level.GetNode(0)->m_milestoneKey, 0u);
    EXPECT_EQ(rig.level.GetNode(2)->m_milestoneKey, qzHashString("milestone_5"));
    EXPECT_EQ(rig.level.GetNode(3)->m_nameHash, 0xA3B5C35Du);
    EXPECT_EQ(rig.level.FindSpline("rail")->m_milestoneKey, 0u);
    EXPECT_EQ(rig.level.FindSpline("lift")->m_milestoneKey, qzHashString("milestone_6"));
}

TEST(qzLevelTest, SetupAgainStartsFromAnEmptyLevel) {
    LevelRig rig(fixture::WriteLevel(SmallLevel()));
    ASSERT_TRUE(rig.Setup(1));
    // The second Setup uses another campaign on the same object. If the first load were not
    // cleared, there would be four nodes and four slots.
    ASSERT_TRUE(rig.Setup(2));
    EXPECT_EQ(rig.level.GetSpawnNodeCount(), 2u);
    EXPECT_EQ(rig.level.m_collisionLayerCount, 2u);
    EXPECT_EQ(rig.level.FindCollisionLayer("collision_soft"), 1);
}

TEST(qzLevelTest, DamagedLevelsAreRefusedByName) {
    const fixture::Bytes good = fixture::WriteLevel(SmallLevel());
    using namespace fixture::level;
    // Offsets are read from the written header, so the pokes still hit their targets if the writer
    // moves a table.
    const size_t firstNode = GetU64(good, kNodesOffset);
    const size_t firstLayer = GetU64(good, kLayersOffset);
    // Each poke gives a label, a byte offset, the new value and its width in bytes. Some values
    // are only just wrong: link 3 exceeds the two spawn nodes, and a property start of 2 with
    // knight's two properties ends at 4 in a table of three. The node offset of 1 << 40 would
    // become 0 if cut to 32 bits, so it has to be checked at full width.
    const qzBytePoke pokes[] = {
        {"node count past the file", kSpawnCount, 100000, 4},
        {"node records outside the file", kNodesOffset, uint64_t(1) << 40, 8},
        {"node link past the spawn nodes", firstNode + kNodeSize + 0x20, 3, 4},
        {"node properties past the table", firstNode + 0x28, 2, 4},
        {"property value past the strings", GetU64(good, kPropertiesOffset) + 4, 5000, 4},
        {"string block outside the file", kStringSize, 1u << 30, 4},
        {"rectangles outside the file", firstLayer + 16, 1000, 4},
        {"path table outside the file", kPathCount, 1u << 28, 4},
        {"path documents out of order", GetU64(good, kPathsOffset) + 8, 8, 8},
        {"bad fixed-up word", 0, 7, 4},
    };
    for (const qzBytePoke& poke : pokes) {
        // Each poke is applied to the good bytes, so one fault cannot hide another.
        LevelRig rig(Poked(good, poke));
        qzLogCapture::Start();
        EXPECT_FALSE(rig.Setup(1)) << poke.fault;
        const std::string log = qzLogCapture::Stop();
        EXPECT_NE(log.find("Damaged level \"stage.lvb\""), std::string::npos) << poke.fault << ": " << log;
        // A refused level must be left empty, not filled up to the point where the damage was
        // found.
        EXPECT_EQ(rig.level.GetSpawnNodeCount(), 0u) << poke.fault;
    }
    LevelRig truncated(fixture::Bytes(good.begin(), good.begin() + 100));
    EXPECT_FALSE(truncated.Setup(1));
}

TEST(qzLevelTest, APathWhoseLookupTableLiesOverItsHeaderIsLeftOutNamingTheLevel) {
    const fixture::Bytes good = fixture::WriteLevel(SmallLevel());
    // Two steps lead to the first path: the header gives the offset of the path table, and the
    // table's first entry gives the offset of the document.
    const size_t document = GetU64(good, GetU64(good, fixture::level::kPathsOffset));
    // Its one entry is the segments slot's high word: 0 as checked, a pointer's high word once fixed up.
    const fixture::Bytes damaged = Poked(Poked(good, {"lookup over the header", document + 0x48, 0x3c, 8}),
                                         {"one lookup entry", document + 0x44, 1, 4});
    LevelRig rig(damaged);
    qzLogCapture::Start();
    ASSERT_TRUE(rig.Setup(1));
    const std::string log = qzLogCapture::Stop();
    // Only rail is dropped; lift remains, and Setup reports success.
    EXPECT_EQ(rig.level.GetPathCount(), 1u);
    EXPECT_EQ(rig.level.FindSpline("rail"), nullptr);
    EXPECT_NE(log.find("Level \"stage.lvb\": path 0 is damaged"), std::string::npos) << log;
}

TEST(qzLevelTest, MoreCollisionLayersThanSlotsIsRefused) {
    fixture::LevelDesc desc;
    // Only the last of the 65 layers has flag 0x40, which keeps it out of campaign 1.
    for (int i = 0; i < 65; ++i)
        desc.layers.push_back({"layer" + std::to_string(i), 1, static_cast<uint32_t>(0x2 | (i == 64 ? 0x40 : 0)), {{0, 0, 8, 8}}});
    LevelRig rig(fixture::WriteLevel(desc));
    EXPECT_FALSE(rig.Setup(1)) << "the 65th layer needs a slot even when its campaign leaves it out";
    // Without the last layer there are 64, which exactly fills the slots.
    desc.layers.pop_back();
    LevelRig fits(fixture::WriteLevel(desc));
    EXPECT_TRUE(fits.Setup(1));
    EXPECT_EQ(fits.level.m_collisionLayerCount, 64u);
}

TEST(qzLevelBodies, CollisionLayersBecomeBodiesInThePhysicsWorld) {
    fixture::LevelDesc desc;
    desc.layers = {
        {"collision_hard1", 0x1, 0x2, {{0, 0, 16, 16, 0x2 | 0x10}, {32, 0, 16, 8}}},
        {"platforms", 0x8, 0x2 | 0x1, {{0, 100, 64, 8}}},           // character boxes
        {"plain", 0x8, 0x2 | 0x1 | 0x8, {{0, 200, 64, 8}}},         // flag 0x8: plain boxes of category 0
        {"other_campaign", 0x1, 0x2 | 0x40, {{0, 300, 8, 8}}},
    };
    // The world is declared outside the inner block so that it outlives the level, whose bodies
    // live in it, and can be counted afterwards.
    qzPhysicsWorld world(qzVec3(0.0f, -32.0f, 0.0f));
    {
        qzTempFolder folder;
        folder.Write("stage.lvb", fixture::WriteLevel(desc));
        qzLevel level;
        level.m_campaign = 1;
        ASSERT_TRUE(level.Setup("stage.lvb", &world));
        // Two bodies come from collision_hard1 and one each from platforms and plain;
        // other_campaign adds none.
        EXPECT_EQ(world.GetBox2DWorld()->GetBodyCount(), 4);
        const int32_t hard = level.FindCollisionLayer("collision_hard1");
        ASSERT_EQ(level.m_collisionBodyCount[hard], 2);
        qzPhysicsComponent* first = level.m_pCollisionBodies[hard][0];
        EXPECT_EQ(first->GetPosition(), qzVec3(0.8f, -0.8f, 0.0f)) << "16 pixels at the origin";
        // Rectangle flags 0x2 and 0x10 reappear ten bits higher, as 0x800 and 0x4000.
        EXPECT_EQ(first->m_behaviourFlags & 0x7800u, 0x800u | 0x4000u) << "surface bits from the rectangle flags";
        uint32_t category, mask;
        first->GetFilter(category, mask);
        EXPECT_EQ(category, 0x1u);
        EXPECT_EQ(mask, 0u);

        qzPhysicsComponent* platform = level.m_pCollisionBodies[level.FindCollisionLayer("platforms")][0];
        qzPhysicsCharacter* character = platform->AsCharacter();
        ASSERT_NE(character, nullptr);
        EXPECT_FALSE(character->IsManaged()) << "level boxes never move by themselves";
        platform->GetFilter(category, mask);
        // The character box keeps its layer's 0x8 and gains 0x1000.
        EXPECT_EQ(category, 0x1008u);
        qzPhysicsComponent* plain = level.m_pCollisionBodies[level.FindCollisionLayer("plain")][0];
        EXPECT_EQ(plain->AsCharacter(), nullptr);
        plain->GetFilter(category, mask);
        EXPECT_EQ(category, 0u);
        EXPECT_EQ(level.m_collisionBodyCount[level.FindCollisionLayer("other_campaign")], 0);

        qzBox box;
        box.m_centre = qzVec3(5.0f, 5.0f, 0.0f);
        box.m_halfExtents = qzVec3(1.0f, 2.0f, 0.0f);
        b2Fixture* fixture = nullptr;
        // The fixture comes back through the second argument. A category of 0 is replaced here,
        // unlike the plain layer's box, whose filter really stays 0.
        qzPhysicsComponent* added = level.AddBoxBody(0, &fixture, box);
        EXPECT_NE(fixture, nullptr);
        added->GetFilter(category, mask);
        EXPECT_EQ(category, 0x10001u) << "category 0 means 0x10001";
        EXPECT_EQ(world.GetBox2DWorld()->GetBodyCount(), 5);
    }
    // This includes the box from AddBoxBody, so the caller must not delete it or use it after the
    // level is gone.
    EXPECT_EQ(world.GetBox2DWorld()->GetBodyCount(), 0) << "the level's bodies go with it";
}

TEST(qzLevelBodies, WithoutAPhysicsWorldTheLevelKeepsAllButTheBodies) {
    LevelRig rig(fixture::WriteLevel(SmallLevel()));
    ASSERT_TRUE(rig.Setup(1, nullptr));
    EXPECT_EQ(rig.level.m_collisionLayerCount, 2u);
    // The first layer has two rectangles and no campaign flag, so its count is 0 purely because
    // there is no world. The slots are still assigned, and layer lookups work the same either way.
    EXPECT_EQ(rig.level.m_collisionBodyCount[0], 0);
    EXPECT_EQ(rig.level.GetSpawnNodeCount(), 2u);
    EXPECT_EQ(rig.camera.GetRoomCount(), 3u);
}
