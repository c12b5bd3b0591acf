/*
 * Drives qzSpawnManager over small levels written on the spot. Load sets up the level and gives it
 * to a new manager, whose updates decide from camera, room, kind and state which points become
 * ready and which create an object. CreatePlain is installed as the static creation hook; it logs
 * the attempt and returns a bare entity. Tests move the camera or write a point's state, call
 * Update and read the state back. The points live in a static pool that must be empty when a
 * manager is constructed, so the previous manager has to be gone by then.
 */
#include "qzSpawnManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzLayerWriter.h"
#include "fixture/qzLevelWriter.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

namespace {

// Both variables are static because the creation hook is a plain function pointer without a
// context argument. They outlive a test, so the rigs reset them at the start.
std::vector<qzSpawnPoint*> s_created;
bool s_refuse = false;

// Logs the point before it may refuse, so the list counts attempts and not entities. It sets
// neither the parent nor the point's m_entity; both are left to the manager.
qzEntity* CreatePlain(qzEnv* env, qzSpawnPoint* point, uint32_t, const qzVec3& position, const qzVec3&, float, int32_t,
                      int32_t) {
    s_created.push_back(point);
    if (s_refuse) return nullptr;
    qzEntity* entity = new qzEntity(env, point);
    entity->m_transform.m_position = position;
    return entity;
}

// Positions are in level pixels, ten to a world unit, with y pointing down: a node at (100, -50)
// ends up at (10, 5).
fixture::LevelNodeDesc Node(const char* name, float xPixels, float yPixels, uint16_t kind, uint16_t type = 5) {
    fixture::LevelNodeDesc node;
    node.name = name;
    node.x = xPixels;
    node.y = yPixels;
    node.spawnKind = kind;
    node.objectType = type;
    return node;
}

// A stage of one big room around the origin; the camera starts at the origin (a 40 x 24 unit view).
struct SpawnRig : ::testing::Test {
    SpawnRig() {
        s_created.clear();
        s_refuse = false;
        qzSpawnManager::s_createObject = &CreatePlain;
        env->m_camera = &camera;
        qzBox room;
        // The half extent is in world units, so the room reaches from -500 to 500 in both
        // directions. Kinds that depend on the room count everything up to there as inside.
        room.m_halfExtents = qzVec3(500.0f, 500.0f, 0.0f);
        camera.AddRoom(room, 0, false);
    }
    ~SpawnRig() override {
        // The manager was built on the environment and goes first, in the reverse order of
        // creation.
        delete manager;
        delete env;
    }
    // Nodes are filtered by campaign during setup, so the number has to be in place on the level
    // and on the manager before their Setup calls.
    void Load(const fixture::LevelDesc& desc, uint8_t campaign = 1) {
        folder.Write("stage.lvb", fixture::WriteLevel(desc));
        env->GetLevel()->m_campaign = campaign;
        ASSERT_TRUE(env->GetLevel()->Setup("stage.lvb", nullptr));
        manager = new qzSpawnManager(env);
        manager->m_campaign = campaign;
        manager->Setup(env->GetLevel());
    }
    // Takes world units, unlike Node. The next manager update already works from the new target.
    void LookAt(float x, float y) { camera.SetTarget(qzVec3(x, y, 0.0f)); }
    qzSpawnPoint* Point(const char* name) { return manager->FindSpawnPoint(name); }

    qzTempFolder folder;
    qzEnv* env = new qzEnv();
    qzGameCamera camera;
    qzSpawnManager* manager = nullptr;
};

}  // namespace

TEST_F(SpawnRig, PointsComeFromTheNodesOfTheCampaign) {
    fixture::LevelDesc desc;
    fixture::LevelNodeDesc wide = Node("wide", 100, -50, 0);
    // An extent property turns the point into a rectangle; 'plain' has the same position without
    // one and stays a point. The three flags show that a true value has to be spelled exactly
    // TRUE, without lower case or a trailing space.
    wide.properties = {{"spawnExtentX", "2"}, {"ODD", "true"}, {"EVEN", "TRUE"}, {"SPACE", "TRUE "}};
    fixture::LevelNodeDesc plain = Node("plain", 100, -50, 0);
    fixture::LevelNodeDesc other = Node("other", 0, 0, 0);
    other.flags = 0x8;  // campaign 2 only
    fixture::LevelNodeDesc linked = Node("linked", 0, 0, 9);
    // Links count nodes from 1 in file order, so this one refers to 'wide'. The target is told
    // about it too, through m_linkTarget.
    linked.link = 1;
    desc.spawnNodes = {wide, plain, other, linked};
    fixture::LevelNodeDesc marker = Node("marker_a", 30, -20, 0);
    marker.flags = 0x1 | 0x8;  // depth, and a campaign bit named points ignore
    desc.namedPoints = {marker};
    Load(desc);

    EXPECT_EQ(qzSpawnManager::GetSpawnPointCount(), 3u);
    EXPECT_EQ(Point("other"), nullptr);
    qzSpawnPoint* w = Point("wide");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsRectCheck());
    EXPECT_FLOAT_EQ(w->m_record.m_halfX, 3.2f) << "an extent of 2 is 32 pixels";
    EXPECT_EQ(w->GetSpawnPosition(), qzVec3(10.0f, 5.0f, 0.0f));
    EXPECT_FALSE(w->GetPropertyBool("ODD"));
    EXPECT_TRUE(w->GetPropertyBool("EVEN"));
    EXPECT_FALSE(w->GetPropertyBool("SPACE"));
    qzSpawnPoint* p = Point("plain");
    EXPECT_FALSE(p->IsRectCheck());
    EXPECT_FLOAT_EQ(p->m_record.m_y, 5.8f) << "a point is tested 0.8 above its node";
    EXPECT_FLOAT_EQ(p->GetSpawnPosition().y, 5.0f) << "and spawns at its node";
    EXPECT_EQ(Point("linked")->m_linkedPoint, w);
    EXPECT_EQ(w->m_linkTarget, 1);

    // The odd starting value proves that the first lookup writes the result. The second one fails,
    // yet it still overwrites the position, with zeros.
    qzVec3 position(9, 9, 9);
    EXPECT_TRUE(manager->GetNamedPointPosition("marker_a", position));
    // The depth flag sends the node's y to z: -20 pixels become z = 2 while y stays 0.
    EXPECT_EQ(position, qzVec3(3.0f, 0.0f, 2.0f));
    EXPECT_FALSE(manager->GetNamedPointPosition("marker_b", position));
    EXPECT_EQ(position, qzVec3());
}

TEST_F(SpawnRig, KindsDecideWhenAPointSpawnsAgain) {
    fixture::LevelDesc desc;
    desc.spawnNodes = {Node("again", 0, 0, 0), Node("once", 0, 0, 2), Node("far_now", 5000, 0, 3),
                       Node("never", 0, 0, 13)};
    Load(desc);
    manager->Update(0.0f);
    EXPECT_EQ(s_created.size(), 3u) << "kind 3 spawns wherever it is; kind 13 never";
    EXPECT_EQ(Point("never")->m_record.m_state, kSpawnState_Ready);

    // 'never' has no entity to kill, and 'far_now' is left alive so that it adds no further
    // creation to the count.
    for (const char* name : {"again", "once"}) Point(name)->m_entity->Kill();
    manager->Update(0.0f);
    EXPECT_EQ(Point("again")->m_record.m_state, kSpawnState_Killed) << "still inside the keep box";
    // The keep box is 27 wide to either side, so with the camera at 100 it starts at 73 and the
    // points at 0 are outside. They are outside the spawn box as well, so 'again' becomes ready
    // here and spawns when the camera returns.
    LookAt(100.0f, 0.0f);
    manager->Update(0.0f);
    EXPECT_EQ(Point("again")->m_record.m_state, kSpawnState_Ready) << "out of the keep box";
    EXPECT_EQ(Point("once")->m_record.m_state, kSpawnState_Killed) << "kind 2 stays killed";
    LookAt(0.0f, 0.0f);
    manager->Update(0.0f);
    EXPECT_EQ(Point("again")->m_record.m_state, kSpawnState_Spawned);
    EXPECT_EQ(s_created.size(), 4u);
}

TEST_F(SpawnRig, EachKindComesBackAfterItsObjectWasKilledOrIsGoneAsItsRowSays) {
    // Per kind 0 to 14: 'n' ready at once, 'o' ready once out of the keep box (or the room), 's' stays.
    const char* const afterKilled = "oossnnonosnonss";
    const char* const afterGone = "osssnnsossnsoss";
    fixture::LevelDesc desc;
    for (uint16_t kind = 0; kind <= 14; ++kind) {
        desc.spawnNodes.push_back(Node(("k" + std::to_string(kind)).c_str(), 0, 0, kind));
    }
    Load(desc);
    // Inside the keep box and the room; out of the keep box; in the keep box but out of the room (the camera's
    // only room then lies left of the points, from x = -15 to -5).
    enum Where { kInside, kOutOfKeep, kOutOfRoom };
    for (const auto& [state, column] : {std::pair{kSpawnState_Killed, afterKilled}, std::pair{kSpawnState_Gone, afterGone}}) {
        for (const Where where : {kInside, kOutOfKeep, kOutOfRoom}) {
            // Rooms add up, so the one from the previous round has to go before the next is added.
            camera.Clear();
            qzBox room;
            room.m_centre = where == kOutOfRoom ? qzVec3(-10.0f, 0.0f, 0.0f) : qzVec3();
            room.m_halfExtents = where == kOutOfRoom ? qzVec3(5.0f, 5.0f, 0.0f) : qzVec3(500.0f, 500.0f, 0.0f);
            camera.AddRoom(room, 0, false);
            LookAt(where == kOutOfKeep ? 100.0f : 0.0f, 0.0f);
            // States are written directly, so a round does not depend on what the one before left
            // behind. One pass makes a point ready without spawning it as well; otherwise a killed
            // kind 4 inside the room would read as spawned below.
            for (uint16_t kind = 0; kind <= 14; ++kind) Point(("k" + std::to_string(kind)).c_str())->m_record.m_state = state;
            manager->Update(0.0f);
            for (uint16_t kind = 0; kind <= 14; ++kind) {
                const char rule = column[kind];
                const bool ready = rule == 'n' || (rule == 'o' && where != kInside);
                EXPECT_EQ(Point(("k" + std::to_string(kind)).c_str())->m_record.m_state == kSpawnState_Ready, ready)
                    << "kind " << kind << (state == kSpawnState_Killed ? " killed" : " gone") << ", case " << where;
            }
        }
    }
}

TEST_F(SpawnRig, ThePassLeavesAPointAfterAForcedSpawnAloneWhereverTheView) {
    fixture::LevelDesc desc;
    desc.spawnNodes = {Node("forced", 0, 0, 0), Node("plain", 0, 0, 0)};
    Load(desc);
    Point("forced")->m_record.m_state = kSpawnState_AfterForcedSpawn;
    // The camera leaves and comes back, which would make an ordinary killed point of kind 0 ready
    // again. The forced state survives all three passes, and the one creation belongs to the plain
    // point of the first pass.
    for (float x : {0.0f, 100.0f, 0.0f}) {
        LookAt(x, 0.0f);
        manager->Update(0.0f);
        EXPECT_EQ(Point("forced")->m_record.m_state, uint32_t(kSpawnState_AfterForcedSpawn)) << "camera at " << x;
    }
    ASSERT_EQ(s_created.size(), 1u);
    EXPECT_EQ(s_created[0], Point("plain"));
}

TEST_F(SpawnRig, RoomKindsSpawnAnywhereInTheRoomAndTheOthersNearTheView) {
    fixture::LevelDesc desc;
    // 100 units right: far outside the spawn box, inside the 500-unit room.
    for (uint16_t kind : {0, 4, 5, 11, 12}) desc.spawnNodes.push_back(Node(("k" + std::to_string(kind)).c_str(), 1000, 0, kind));
    Load(desc);
    manager->Update(0.0f);
    for (uint16_t kind : {0, 4, 5, 11, 12}) {
        // With a spawn box half width of 22, a distance of 100 units rules out the kinds that go
        // by the view and leaves 4, 11 and 12.
        const bool roomKind = kind == 4 || kind == 11 || kind == 12;
        EXPECT_EQ(Point(("k" + std::to_string(kind)).c_str())->m_record.m_state == kSpawnState_Spawned, roomKind) << kind;
    }
}

TEST_F(SpawnRig, ContentsSpawnWhenTheirContainerIsGoneAndChildrenWithTheirParent) {
    fixture::LevelDesc desc;
    // Containers 1 to 4 (kind 13: only the test changes them), contents 5 to 8 linked to them.
    for (int i = 1; i <= 4; ++i) desc.spawnNodes.push_back(Node(("box" + std::to_string(i)).c_str(), 0, 0, 13));
    // Entry i belongs to container i + 1. The null entry leaves the property out, to test the
    // default.
    const char* contentsKinds[] = {nullptr, "INFINITE", "SINGLE", "SINGLE"};
    for (int i = 1; i <= 4; ++i) {
        fixture::LevelNodeDesc contents = Node(("in" + std::to_string(i)).c_str(), 0, 0, 9);
        contents.link = uint16_t(i);
        if (contentsKinds[i - 1]) contents.properties = {{"CONTENTSSPAWNTYPE", contentsKinds[i - 1]}};
        desc.spawnNodes.push_back(contents);
    }
    // A parent that spawns at once and a child linked to it.
    desc.spawnNodes.push_back(Node("parent", 0, 0, 3));
    fixture::LevelNodeDesc child = Node("child", 0, 0, 10);
    // Nine nodes come before this one: four containers, four contents and the parent. Link 9 is
    // therefore the parent.
    child.link = 9;
    desc.spawnNodes.push_back(child);
    Load(desc);
    for (int i = 1; i <= 3; ++i) {
        Point(("box" + std::to_string(i)).c_str())->m_record.m_state = kSpawnState_Gone;
        Point(("box" + std::to_string(i)).c_str())->m_contentsReleased = 1;
    }
    Point("box4")->m_record.m_state = kSpawnState_Gone;  // gone without releasing its contents
    manager->Update(0.0f);
    // Released contents take on a kind of their own: 1 without the property, 0 for INFINITE and 2
    // for SINGLE. They also lose their link. The fourth container released nothing, so its
    // contents spawn but keep kind 9 and the link.
    const uint32_t kindsAfter[] = {1, 0, 2, 9};
    for (int i = 1; i <= 4; ++i) {
        qzSpawnPoint* contents = Point(("in" + std::to_string(i)).c_str());
        EXPECT_EQ(contents->m_record.m_state, kSpawnState_Spawned) << i;
        EXPECT_EQ(contents->m_record.m_kind, kindsAfter[i - 1]) << i;
        EXPECT_EQ(contents->m_linkedPoint == nullptr, i != 4) << i;
    }
    qzSpawnPoint* parent = Point("parent");
    qzSpawnPoint* linked = Point("child");
    ASSERT_NE(parent->m_entity, nullptr);
    ASSERT_NE(linked->m_entity, nullptr);
    // The linked child hangs under the parent's entity and not under the root, although both were
    // created in the same pass.
    EXPECT_EQ(linked->m_entity->GetParent(), parent->m_entity);
    EXPECT_EQ(parent->m_entity->GetParent(), env->GetRootEntity());
}

TEST_F(SpawnRig, SpawnAndKeepBoxesFollowTheRenderSize) {
    fixture::LevelDesc desc;
    // Spawn box half width 22: a point 21.9 units right of the view centre spawns, one at 22.1 does not.
    desc.spawnNodes = {Node("inside", 219, 0, 0), Node("outside", 221, 0, 0)};
    Load(desc);
    // Half of the 40 x 24 view is 20 x 12. The spawn box adds 2 and 4 to it, the keep box 7 and 8.
    // Because the keep box is larger, a point that has just spawned at the edge is not at once out
    // of range.
    EXPECT_EQ(manager->m_spawnHalfExtents, qzVec3(22.0f, 16.0f, 0.0f));
    EXPECT_EQ(manager->m_keepHalfExtents, qzVec3(27.0f, 20.0f, 0.0f));
    manager->Update(0.0f);
    EXPECT_EQ(Point("inside")->m_record.m_state, kSpawnState_Spawned);
    EXPECT_EQ(Point("outside")->m_record.m_state, kSpawnState_Ready);
}

// Layer offsets need a set-up layer manager, and its textures a render device.
struct SpawnLayerRig : qzRenderTestEnv {
    // Repeats the resets of the other rig, because this one derives from the device fixture and
    // shares no code with it. Level, environment and manager are left to the test.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        s_created.clear();
        s_refuse = false;
        qzSpawnManager::s_createObject = &CreatePlain;
    }
};

TEST_F(SpawnLayerRig, PointsOnAMovingLayerUseItsOffset) {
    fixture::LevelDesc desc;
    fixture::LevelNodeDesc node = Node("rider", 400, 0, 0);  // 40 units right: out of view
    node.layer = 3;
    desc.spawnNodes = {node};
    m_folder->Write("stage.lvb", fixture::WriteLevel(desc));
    fixture::LayerFileDesc file;
    // Four layers, so that index 3, the layer of the node, exists.
    file.layers.resize(4);
    m_folder->Write("stage.ltb", fixture::WriteLayerFile(file));

    qzEnv* env = new qzEnv();
    qzGameCamera camera;
    qzBox room;
    room.m_halfExtents = qzVec3(500.0f, 500.0f, 0.0f);
    camera.AddRoom(room, 0, false);
    env->m_camera = &camera;
    qzLayerManager layers;
    ASSERT_TRUE(layers.Setup("stage.ltb"));
    layers.SetCamera(&camera);
    // Shifts the layer by -35 units, which brings the node from 40 to 5 and into the spawn box.
    // The layers have to be updated before the manager so that the offset is in effect.
    layers.SetLayerPosition(3, -35.0f, 0.0f, 0.0f);
    layers.Update(0.0f);
    env->m_layerManager = &layers;
    env->GetLevel()->m_campaign = 1;
    ASSERT_TRUE(env->GetLevel()->Setup("stage.lvb", nullptr));
    qzSpawnManager* manager = new qzSpawnManager(env);
    manager->m_campaign = 1;
    manager->Setup(env->GetLevel());
    manager->Update(0.0f);
    qzSpawnPoint* rider = manager->FindSpawnPoint("rider");
    EXPECT_EQ(rider->m_record.m_state, kSpawnState_Spawned);
    EXPECT_FLOAT_EQ(rider->m_record.m_rectX, 5.0f);
    delete manager;
    // The layer manager is a local of the test, so the environment lets go of it before being
    // deleted. Its textures are released while the render device still exists.
    env->m_layerManager = nullptr;
    delete env;
    layers.Release();
}

TEST_F(SpawnRig, ARefusedTypeIsNeverTriedAgain) {
    fixture::LevelDesc desc;
    desc.spawnNodes = {Node("refused", 0, 0, 0)};
    Load(desc);
    s_refuse = true;
    manager->Update(0.0f);
    // A refused point counts as spawned although it has no entity, which is what keeps the second
    // pass from asking again. Code that sees the spawned state must therefore still check
    // m_entity.
    manager->Update(0.0f);
    EXPECT_EQ(s_created.size(), 1u);
    EXPECT_EQ(Point("refused")->m_record.m_state, kSpawnState_Spawned);
    EXPECT_EQ(Point("refused")->m_entity, nullptr);
}

TEST_F(SpawnRig, TriggerBoxesSpawnTheirKinds) {
    fixture::LevelDesc desc;
    desc.spawnNodes = {Node("five", 2000, 0, 5), Node("seven", 3000, 0, 7), Node("zero", 2000, 0, 0)};
    Load(desc);
    qzBox a, b;
    // The centre sits at 0.8 because points are tested that far above their nodes. At ten pixels
    // to a unit, box a covers 'five' and 'zero' and box b covers 'seven'.
    a.m_centre = qzVec3(200.0f, 0.8f, 0.0f);
    a.m_halfExtents = qzVec3(1.0f, 1.0f, 0.0f);
    b.m_centre = qzVec3(300.0f, 0.8f, 0.0f);
    b.m_halfExtents = qzVec3(1.0f, 1.0f, 0.0f);
    // Spawns directly, without an update and far outside the view. Kind 0 lies in the first box
    // too but does not respond to triggers.
    manager->TriggerInRects(a, b);
    EXPECT_EQ(Point("five")->m_record.m_state, kSpawnState_Spawned);
    EXPECT_EQ(Point("seven")->m_record.m_state, kSpawnState_Spawned);
    EXPECT_EQ(Point("zero")->m_record.m_state, kSpawnState_Ready);
}

TEST_F(SpawnRig, QueriesOverPointsAndNamedPoints) {
    fixture::LevelDesc desc;
    desc.spawnNodes = {Node("a", 10, 0, 13, 7), Node("b", 50, 0, 13, 7), Node("c", 90, 0, 13, 8)};
    desc.namedPoints = {Node("m1", -100, 0, 0), Node("m2", 40, 0, 0), Node("m3", 60, 0, 0)};
    Load(desc);
    qzSpawnPoint* out[4];
    EXPECT_EQ(manager->CollectPointsOfType(7, 4, out), 2);
    qzBox box;
    // Covers x from 0 to 6 and y from -1.8 to 0.2. That takes in points 'a' at 1 and 'b' at 5 at
    // the height of their nodes, while 'c' at 9 is out of reach and has another type.
    box.m_centre = qzVec3(3.0f, -0.8f, 0.0f);
    box.m_halfExtents = qzVec3(3.0f, 1.0f, 0.0f);
    EXPECT_EQ(manager->CountPointsInBox(7, box, nullptr), 2u);
    // A point whose object is gone no longer counts, although it stays in the list of points.
    Point("b")->m_record.m_state = kSpawnState_Gone;
    EXPECT_EQ(manager->CountPointsInBox(7, box, nullptr), 1u);
    qzVec3 nearest;
    // The sign of the last argument picks the side to search. From x = 5 the nearest marker is 6
    // to the right and 4 to the left; from 7 there is none to the right, and the result is the
    // zero vector.
    EXPECT_EQ(manager->FindNearestNamedPoint(nearest, qzVec3(5.0f, 0, 0), 1.0f).x, 6.0f);
    EXPECT_EQ(manager->FindNearestNamedPoint(nearest, qzVec3(5.0f, 0, 0), -1.0f).x, 4.0f);
    EXPECT_EQ(manager->FindNearestNamedPoint(nearest, qzVec3(7.0f, 0, 0), 1.0f), qzVec3());
}

TEST(qzSpawnPool, FreedPointsAreReusedLowestFirstAndTheLimitHolds) {
    // The pool is static, but its limit and its empty start are enforced by the manager. These
    // points are allocated without a level or an environment.
    qzSpawnManager manager(nullptr);
    auto alloc = [] {
        return qzSpawnManager::AllocSpawnPoint(nullptr, qzVec3(), qzVec3(1, 1, 1), 0, 1, 0, 0, nullptr, 0, 0);
    };
    std::vector<qzSpawnPoint*> points;
    for (int i = 0; i < 80; ++i) points.push_back(alloc());
    qzSpawnManager::FreeSpawnPoint(points[70]);
    qzSpawnManager::FreeSpawnPoint(points[3]);
    // Index 70 was freed first and 3 second, so the order of reuse follows the index and not the
    // time of freeing. Both calls return pointers already in the vector, so its size still equals
    // the number of points in use.
    EXPECT_EQ(alloc(), points[3]) << "the lowest free index first";
    EXPECT_EQ(alloc(), points[70]) << "bit 6 of the second mask word";
    while (points.size() < qzSpawnManager::kMaxSpawnPoints) points.push_back(alloc());
    // A death test runs its statement in a child process, so the failed allocation and the second
    // manager leave the pool of this process unchanged.
    EXPECT_DEATH(alloc(), "s_numSpawnPoints < kMaxSpawnPoints");
    EXPECT_DEATH(qzSpawnManager second(nullptr), "s_numSpawnPoints == 0");
    // None of them is in the manager's list: give them back before it checks the pool.
    for (qzSpawnPoint* point : points) qzSpawnManager::FreeSpawnPoint(point);
}
