// Crushing layers and moving rooms on a kit-written stage: the layers they carry, the boxes they drive, and the
// level-data faults that stop the game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/BattleManager.h"
#include "cards/GoalMarker.h"
#include "cards/GoalMarkerSwitch.h"
#include "fixture/qzDemoEventWriter.h"
#include "objects/CrushState.h"
#include "objects/CrushingLayer.h"
#include "objects/EntityTreeActive.h"
#include "objects/MovingRoom.h"
#include "objects/MovingRoomRider.h"
#include "objects/PathMotionComponent.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzHashString.h"
#include "save/SessionManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSplineComponent.h"

namespace driven_layers_test {

// Flags for the third field of a layer description in Build. The floor gets kBodies alone, while
// the slab layer gets both, because its boxes have to come back from Slab() as characters that a
// crusher or a room can drive.
constexpr uint32_t kBodies = 0x2, kCharacterBoxes = 0x1;
// Level data holds ten units for each world unit, so Rect and At multiply by this on the way in,
// while the tests read positions back in world units.
constexpr float kPixels = 10.0f;

// A box from (x0, y0) to (x1, y1), world units.
fixture::LevelRectDesc Rect(float x0, float y0, float x1, float y1) {
    // Level data counts y downwards, so the box's upper edge y1 becomes the negated top. Rect(-2,
    // 3, 2, 4) gives left -20, top -40, width 40 and height 10. The casts drop fractions, so
    // corners should be multiples of 0.1.
    return {static_cast<int32_t>(x0 * kPixels), static_cast<int32_t>(-y1 * kPixels),
            static_cast<int32_t>((x1 - x0) * kPixels), static_cast<int32_t>((y1 - y0) * kPixels), 0, 0};
}

// A hero-like character box standing with its feet at feet.
struct Stander : LevelObject {
    // The crush state starts with a null character because the body doesn't exist until the
    // constructor runs; it is pointed at the body further down, which has to happen before a test
    // asks IsCrushed about this hero.
    Stander(tqEnv* env, const qzVec3& feet) : LevelObject("Stander", env, nullptr, feet), crush(nullptr) {
        m_objectType = OBJECTTYPE_PLAYER;
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(0.4f, 0.8f, 0.0f), this, 1.0f, 0, false);
        body->SetFilter(0x8, 0x8ae7);
        body->m_carriable = 1;
        // Gravity is what brings a stander created above a deck down onto it. The test of the
        // waiting room relies on this fall to start the room.
        body->SetAcceleration(qzVec3(0.0f, -30.0f, 0.0f));
        AttachPhysics(body);
        crush.m_character = body;
    }
    qzPhysicsCharacter* body;
    CrushState crush;
};

// Shared stage for both kinds of driven layer. Build makes the level, loads the art layers and
// runs one frame; the tests then find the spawned object with Only, the driven box with Slab and
// the drawn position with LayerAt. Frame counts in the tests come on top of the frame Build has
// already run.
class DrivenLayersTest : public StageObjectFixture {
protected:
    // A floor from x -10 to 10 with its top at y 0, the character boxes of "slab" and the nodes; the art layers
    // "sky", "hills" and "ground".
    void Build(std::vector<fixture::LevelNodeDesc> nodes, std::vector<fixture::LevelRectDesc> slab,
               std::vector<fixture::SplineDesc> paths = {}, std::vector<fixture::LevelNodeDesc> named = {}) {
        fixture::LevelDesc level;
        // The order matters: slab is second, so it has collision index 1, which Slab() and the
        // check of m_collisionLayerIndex both use as a plain number.
        level.layers = {{"floor", 0x1, kBodies, {Rect(-10, -1, 10, 0)}},
                        {"slab", 0x1, kBodies | kCharacterBoxes, std::move(slab)}};
        level.spawnNodes = std::move(nodes);
        level.namedPoints = std::move(named);
        level.paths = std::move(paths);
        BuildStage(level);
        m_env->m_culling = 0;
        // The art layers must be loaded before the step below, since tests compare the layer
        // indices held by the spawned objects as soon as Build returns.
        LoadLayers(fixture::OutdoorLayers(2, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; }));
        Step();
    }
    static fixture::LevelNodeDesc At(uint16_t type, float x, float y, std::vector<fixture::LevelPropertyDesc> keys) {
        // Scales and flips y the same way as Rect, so nodes and boxes share one world space:
        // At(type, 1, 3, keys) lands at (10, -30) in level data.
        return Node(type, x * kPixels, -y * kPixels, std::move(keys));
    }
    static fixture::LevelNodeDesc Named(const char* name, float x, float y) {
        fixture::LevelNodeDesc node = At(0, x, y, {});
        node.name = name;
        return node;
    }
    // The 1 is slab's place in Build's layer list, and i picks a box within that layer, in the
    // order the test passed them.
    qzPhysicsCharacter* Slab(int32_t i = 0) const { return m_env->GetLevel()->m_pCollisionBodies[1][i]->AsCharacter(); }
    qzVec3 LayerAt(const char* name) const { return m_layers->GetLayerPosition(m_layers->FindLayer(name)); }
    template <typename T>
    T* Only(uint32_t type) const {
        const std::vector<T*> found = Objects<T>(type);
        // Null for no object and also for more than one, so a test's null check proves that
        // exactly one was spawned.
        return found.size() == 1 ? found[0] : nullptr;
    }
    Stander* AddStander(const qzVec3& feet) {
        auto* stander = new Stander(m_env.get(), feet);
        qzEntity::AddChild(m_env->GetRootEntity(), stander);
        return stander;
    }
};

// ---- Crushing layers ----

TEST_F(DrivenLayersTest, ACrushingLayerDrivesItsBoxesAlongThePathMarkedOnlyWhileMovingAndPutsThemBack) {
    // The slab's underside starts at y 3 and goes down 3 units in 1 s, or 0.05 a frame. The hero
    // is 1.6 high, so the two should meet after about 1.4 units, near frame 28, well inside the 40
    // frames watched.
    Build({At(OBJECTTYPE_CRUSHINGLAYER, 0, 0,
              {{"LAYER", "ground"}, {"LAYER1", "hills"}, {"CRUSH", "slab"}, {"PATH", "down"}, {"TIME", "1"}, {"TYPE", "STOP"}})},
          {Rect(-2, 3, 2, 4)}, {fixture::StraightSpline("down", {{0, 0, 0}, {0, -3, 0}}, 0.5f)});
    CrushingLayer* crusher = Only<CrushingLayer>(OBJECTTYPE_CRUSHINGLAYER);
    ASSERT_NE(crusher, nullptr);
    qzPhysicsCharacter* slab = Slab();
    const float slabY = 3.5f;
    EXPECT_EQ(crusher->m_layers.m_iLayerIndex[1], m_layers->FindLayer("hills"));
    EXPECT_EQ(slab->m_pOwnerEntity, crusher);
    EXPECT_TRUE(slab->IsManaged()) << "adopted: the character manager sweeps it";
    Stander* hero = AddStander(qzVec3(0, 0, 0));

    bool crushed = false;
    float slabGapWhenCrushed = 0.0f;
    // Together with Build's frame this makes 41 of the run's 60 frames, so the layer is still
    // moving on each pass, as the check of the crushing category requires.
    for (int frame = 0; frame < 40; ++frame) {
        Step();
        // The tolerance is one frame's travel, 3 / 60 = 0.05, because the box may trail the
        // layer's offset by one physics step.
        EXPECT_NEAR(slab->GetPosition().y - slabY, crusher->m_offset.y, 3.0f / 60.0f + 1e-3f) << frame;
        EXPECT_NEAR(LayerAt("ground").y, crusher->m_prevOffset.y, 1e-5f) << "drawn one update behind " << frame;
        EXPECT_NEAR(LayerAt("hills").y, crusher->m_prevOffset.y, 1e-5f) << frame;
        EXPECT_TRUE(slab->GetCategoryBits() & CrushingLayer::kCrushingCategory) << "moving " << frame;
        // Only the first crushed frame is recorded; later frames would bring the slab lower and
        // spoil the gap measured here.
        if (!crushed && CrushingLayer::IsCrushed(&hero->crush)) {
            crushed = true;
            // The position is the centre of a box one unit high, so half a unit less is its
            // underside, measured from the floor at y 0.
            slabGapWhenCrushed = slab->GetPosition().y - 0.5f;
        }
    }
    EXPECT_TRUE(crushed) << "the hero is crushed between the floor and the lowering slab";
    EXPECT_NEAR(slabGapWhenCrushed, 1.6f, 0.2f) << "once the slab's underside meets the hero's head";

    Step(40);  // the path stopped at its end
    EXPECT_NEAR(crusher->m_offset.y, -3.0f, 1e-3f);
    EXPECT_FALSE(slab->GetCategoryBits() & CrushingLayer::kCrushingCategory) << "still: no longer crushing";
    // The crusher must not be touched after this. The slab pointer stays usable because the box
    // belongs to the level, and the checks below run without another step, so the box has to be
    // put back during the removal itself.
    crusher->DetachAndDelete();
    EXPECT_NEAR(slab->GetPosition().y, slabY, 1e-3f) << "back where the level put it";
    EXPECT_FALSE(slab->IsManaged());
    EXPECT_EQ(slab->m_pOwnerEntity, nullptr);
}

TEST_F(DrivenLayersTest, ACrushingLayerStartsAtItsOffsetAndAFrameOfNoTimeTeleportsNothing) {
    Build({At(OBJECTTYPE_CRUSHINGLAYER, 0, 0, {{"LAYER", "ground"}, {"CRUSH", "slab"}, {"PATH", "down"}, {"OFFSET", "0.5"}})},
          {Rect(-2, 3, 2, 4)}, {fixture::StraightSpline("down", {{0, 0, 0}, {0, -2, 0}}, 0.5f)});
    CrushingLayer* crusher = Only<CrushingLayer>(OBJECTTYPE_CRUSHINGLAYER);
    ASSERT_NE(crusher, nullptr);
    // The start of the path is kept apart from the starting offset: OFFSET moves the layer half
    // way along the 2 unit path, 1 unit down, yet m_pathStart stays at the path's first point.
    EXPECT_NEAR(crusher->m_pathStart.y, 0.0f, 1e-4f);
    EXPECT_NEAR(Slab()->GetPosition().y, 3.5f - 1.0f, 0.05f) << "half way down the path from the start";
    crusher->SetPosition(crusher->GetPosition());
    const qzVec3 before = Slab()->GetPosition();
    const qzVec3 offset = crusher->m_offset;
    // No physics step follows this call, so a box that merely received a velocity or a pending
    // move would still be at its old place when it is read below.
    crusher->Update(0.0f);
    EXPECT_NEAR(Slab()->GetPosition().y, before.y + (crusher->m_offset.y - offset.y), 1e-5f)
        << "a paused frame places the boxes by exactly the layer's move";
    // The art is drawn with the offset of the update before, hence the comparison with the offset
    // saved ahead of the call.
    EXPECT_NEAR(LayerAt("ground").y, offset.y, 1e-5f);
}

TEST_F(DrivenLayersTest, SuddenDeathHoldsTheLayersStillOnAVersusStageUntilTheBattleReachesIt) {
    // Has to be set before Build, which creates the stage in this mode; the battle manager is
    // expected to exist right afterwards.
    m_stageMode = kGameStateMode_Battle;
    Build({At(OBJECTTYPE_CRUSHINGLAYER, 0, 0,
              {{"LAYER", "ground"}, {"CRUSH", "slab"}, {"PATH", "down"}, {"TIME", "1"}, {"SUDDEN_DEATH", "1"}})},
          {Rect(-2, 3, 2, 4)}, {fixture::StraightSpline("down", {{0, 0, 0}, {0, -3, 0}}, 0.5f)});
    CrushingLayer* crusher = Only<CrushingLayer>(OBJECTTYPE_CRUSHINGLAYER);
    ASSERT_NE(crusher, nullptr);
    ASSERT_NE(BattleManager::GetIfExists(), nullptr);
    EXPECT_TRUE(crusher->m_flags & kEntityFlag_TreeInactive) << "left out of the screen wrapping";
    // A full second is as long as the whole run, so an offset of exactly zero shows that the layer
    // is held and not just slow.
    Step(60);
    EXPECT_EQ(crusher->m_offset.y, 0.0f);
    EXPECT_NEAR(Slab()->GetPosition().y, 3.5f, 1e-4f);
    BattleManager::Get()->m_suddenDeath = 1;
    // Half of the 1 s run would be about 1.5 units down. The limits below are looser, so they
    // don't depend on the exact frame of the start.
    Step(30);
    EXPECT_LT(crusher->m_offset.y, -0.5f);
    EXPECT_LT(Slab()->GetPosition().y, 3.0f);
}

// ---- Level-data faults ----

TEST_F(DrivenLayersTest, MissingOrSurplusLayerKeysStopTheGameNamingTheNode) {
    const std::vector<fixture::LevelPropertyDesc> six = {{"LAYER", "sky"}, {"LAYER1", "sky"}, {"LAYER2", "sky"},
                                                         {"LAYER3", "sky"}, {"LAYER4", "sky"}, {"LAYER5", "sky"}};
    std::vector<fixture::LevelPropertyDesc> sevenLayers = six, sevenCollisions = {{"LAYER", "sky"}};
    sevenLayers.push_back({"LAYER6", "sky"});
    // A numbered key goes to the slot of its number, and slot 0 belongs to the key without one.
    // COLLISION6 would therefore need a seventh slot, even though only six collision keys are
    // given here.
    for (int i = 1; i <= 6; ++i) sevenCollisions.push_back({"COLLISION" + std::to_string(i), "slab"});
    const struct {
        uint16_t type;
        std::vector<fixture::LevelPropertyDesc> keys;
        // Used as a regular expression, which is why the brackets, parentheses and plus signs of
        // the assertion text are escaped.
        const char* message;
    } rows[] = {
        {OBJECTTYPE_CRUSHINGLAYER, {{"CRUSH", "slab"}}, "pProp"},
        {OBJECTTYPE_CRUSHINGLAYER, {{"LAYER", "clouds"}}, "m_iLayerIndex\\[0\\] != \\(\\(u32\\)-1\\)"},
        {OBJECTTYPE_CRUSHINGLAYER, sevenLayers, "i\\+1 < QZ_ARRAY_SIZE\\( m_iLayerIndex \\)"},
        {OBJECTTYPE_CRUSHINGLAYER, sevenCollisions, "i\\+1 < QZ_ARRAY_SIZE\\( m_collisionLayerIndex \\)"},
        {OBJECTTYPE_MOVING_ROOM, {{"COLLISION", "slab"}}, "pProp"},
        {OBJECTTYPE_MOVING_ROOM, sevenLayers, "i\\+1 < QZ_ARRAY_SIZE\\( m_iLayerIndex \\)"},
    };
    char nodeName[16];
    // The fault message names the node by the hash of its name, so the expected text is built from
    // the same hash as eight hex digits.
    std::snprintf(nodeName, sizeof nodeName, "%08x", qzHashStringConst("faulty"));
    for (const auto& row : rows) {
        fixture::LevelNodeDesc node = At(row.type, 0, 0, row.keys);
        node.name = "faulty";
        // The death test runs Build in a child process, so the stopped stage leaves nothing behind
        // here and the next row, and the valid level after the loop, start afresh.
        EXPECT_DEATH(Build({node}, {Rect(-2, 3, 2, 4)}), std::string(row.message) + ".*level node " + nodeName)
            << row.message;
    }
    // Six of each is the most there is; a moving room whose first layer the stage lacks goes on without it.
    std::vector<fixture::LevelPropertyDesc> sixOfEach = six;
    for (int i = 1; i <= 5; ++i) sixOfEach.push_back({"COLLISION" + std::to_string(i), "slab"});
    sixOfEach.push_back({"CRUSH", "slab"});
    Build({At(OBJECTTYPE_CRUSHINGLAYER, 0, 0, sixOfEach), At(OBJECTTYPE_MOVING_ROOM, 2, 0, {{"LAYER", "clouds"}})}, {Rect(-2, 3, 2, 4)});
    CrushingLayer* crusher = Only<CrushingLayer>(OBJECTTYPE_CRUSHINGLAYER);
    ASSERT_NE(crusher, nullptr);
    EXPECT_EQ(crusher->m_layers.m_iLayerIndex[5], m_layers->FindLayer("sky"));
    EXPECT_EQ(crusher->m_layers.m_collisionLayerIndex[5], 1);
    Step(2);
    EXPECT_EQ(Slab()->m_pOwnerEntity, crusher) << "a collision layer named six times is adopted once";
    MovingRoom* room = Only<MovingRoom>(OBJECTTYPE_MOVING_ROOM);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_layers.m_iLayerIndex[0], -1);
}

}  // namespace driven_layers_test

namespace driven_layers_test {

// ---- Moving rooms ----

class MovingRoomTest : public DrivenLayersTest {
protected:
    // The check comes before the base class takes the stage down, so a test that ends with a
    // current room has to remove it itself, as the two settle tests do. It is an EXPECT so that
    // the base teardown still runs when it fails.
    void TearDown() override {
        EXPECT_EQ(MovingRoom::GetCurrent(), nullptr) << "the current room goes with its stage";
        DrivenLayersTest::TearDown();
    }
    // A room of the "slab" deck from x -2 to 2, top at y 2, with its path "track" from (0, 0) to path end.
    MovingRoom* BuildRoom(std::vector<fixture::LevelPropertyDesc> keys, const qzVec3& pathEnd,
                          std::vector<fixture::LevelNodeDesc> more = {}, std::vector<fixture::LevelNodeDesc> named = {}) {
        keys.insert(keys.end(), {{"LAYER", "ground"}, {"COLLISION", "slab"}, {"PATH", "track"}});
        std::vector<fixture::LevelNodeDesc> nodes = {At(OBJECTTYPE_MOVING_ROOM, 0, 0, keys)};
        nodes.insert(nodes.end(), more.begin(), more.end());
        Build(nodes, {Rect(-2, 1, 2, 2)},
              {fixture::StraightSpline("track", {{0, 0, 0}, {pathEnd.x, pathEnd.y, 0}}, 0.5f)}, std::move(named));
        return Only<MovingRoom>(OBJECTTYPE_MOVING_ROOM);
    }
    // A room on its 2 s run 20 to the right with a node of the type at (1, 3) inside it, which spawns nothing by
    // itself; after 59 frames of the run, that node's point (null without one).
    qzSpawnPoint* RoomWithARiderNode(uint16_t type, MovingRoom*& room) {
        fixture::LevelNodeDesc riderNode = At(type, 1, 3, {});
        riderNode.link = 1;
        riderNode.spawnKind = 9;  // spawned by hand
        room = BuildRoom({{"TIME", "2"}, {"TYPE", "STOP"}}, qzVec3(20, 0, 0), {riderNode});
        if (!room) return nullptr;
        // With Build's own frame this is 60 frames, 1 s of the 2 s run, which puts the room about
        // 10 units along its path of 20.
        Step(59);
        qzSpawnPoint* point = nullptr;
        // Picks the point by its link instead of by its index: the rider's node is the one that
        // was given a link, so the room's own point is passed over.
        for (qzSpawnPoint* p : Points()) point = p->m_linkedPoint ? p : point;
        return point;
    }
};

TEST_F(MovingRoomTest, WaitingForAHeroItStaysPutThenSettlesWithAShakeBeforeItMoves) {
    MovingRoom* room = BuildRoom({{"WAIT_FOR_PLAYER", "1"}, {"TIME", "2"}}, qzVec3(6, 0, 0));
    ASSERT_NE(room, nullptr);
    const qzVec3 deck = Slab()->GetPosition();
    Step(60);
    EXPECT_EQ(room->m_offset.x, 0.0f);
    EXPECT_EQ(Slab()->GetPosition().x, deck.x);
    EXPECT_EQ(Plays(146), 0);

    // The feet start 0.6 above the deck's top at y 2. At 30 units per second squared the fall
    // takes about 0.2 s, some 12 frames, so the limit of 60 only matters if the landing goes
    // unnoticed.
    AddStander(qzVec3(0, 2.6f, 0));
    int frames = 0;
    while (!room->m_started && frames < 60) Step(), ++frames;
    ASSERT_TRUE(room->m_started) << "the hero landed on the deck";
    EXPECT_EQ(Plays(146), 1);
    EXPECT_EQ(Plays(346), 1);
    // A zero-length update takes nothing off the shake's remaining time, which is compared with
    // the full 0.8 s below.
    m_camera->Update(0.0f);  // the stage's camera is not updated by the fixture
    const qzCameraShake* shake = m_camera->GetStrongestShake();
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->GetIntensity(), 3.0f);
    EXPECT_NEAR(shake->GetTimeLeft(), 0.8f, 1e-4f);
    EXPECT_EQ(MovingRoom::GetCurrent(), nullptr) << "not before the settle ends";

    int still = 0;
    float reach = 0.0f;
    while (room->m_offset.x == 0.0f && still < 120) {
        Step(), ++still;
        const qzVec3 drawn = LayerAt("ground");
        // Keeps the largest displacement seen. The upper limits alone would also pass for layers
        // that never shook.
        reach = std::fmax(reach, std::fmax(std::fabs(drawn.x), std::fabs(drawn.y)));
        EXPECT_LE(std::fabs(drawn.x), 0.08f + 1e-6f) << still;
        EXPECT_LE(std::fabs(drawn.y), 0.08f + 1e-6f) << still;
    }
    EXPECT_GT(reach, 0.02f) << "the layers shook";
    // 0.6 s of settling, counted in whole frames, then the path's first step.
    EXPECT_GE(still, 36);
    EXPECT_LE(still, 38);
    EXPECT_EQ(MovingRoom::GetCurrent(), room);
    Step(30);
    EXPECT_GT(room->m_offset.x, 1.0f);
    EXPECT_NEAR(Slab()->GetPosition().x - deck.x, room->m_offset.x, 3.0f / 60.0f + 1e-3f) << "the deck rides along";
    EXPECT_NEAR(room->m_velocity.x, 3.0f, 0.05f) << "6 units in 2 s";
    room->DetachAndDelete();
}

TEST_F(MovingRoomTest, ACountdownStartsTheSameSettle) {
    // The wait is 120 frames. After 101, counting Build's, nothing has started; after 131 the
    // settle is running; it lasts about 36 frames, so by 181 the room is on its path.
    MovingRoom* room = BuildRoom({{"WAIT_TIME", "2"}}, qzVec3(6, 0, 0));
    ASSERT_NE(room, nullptr);
    Step(100);
    EXPECT_EQ(Plays(146), 0);
    EXPECT_EQ(room->m_offset.x, 0.0f);
    Step(30);
    EXPECT_EQ(Plays(146), 1);
    EXPECT_EQ(room->m_waitTime, 0.0f);
    EXPECT_FALSE(room->m_started) << "no hero started it";
    Step(50);
    EXPECT_GT(room->m_offset.x, 0.0f);
    EXPECT_EQ(MovingRoom::GetCurrent(), room);
    room->DetachAndDelete();
}

TEST_F(MovingRoomTest, ARiseSpeedLiftsTheRoomStraightUpDrawnHigherOffThePath) {
    MovingRoom* room = BuildRoom({{"VEL_Y", "1.5"}, {"HACK_OFFSET", "0.8"}}, qzVec3(6, 0, 0));
    ASSERT_NE(room, nullptr);
    const qzVec3 at = room->GetPosition();
    const float deckY = Slab()->GetPosition().y;
    // With the follower still attached, the sideways path would go on setting the position and
    // undo the rise.
    EXPECT_EQ(room->m_pathMotion->m_follower->m_owner, nullptr) << "the path no longer moves it";
    Step(60);
    EXPECT_NEAR(room->GetPosition().y - at.y, 1.5f, 1e-4f) << "1.5 units in a second";
    EXPECT_EQ(room->GetPosition().x, at.x) << "the path runs sideways";
    EXPECT_NEAR(room->GetPosition().y - room->m_basePosition.y, 0.8f, 1e-5f);
    // The offset counts from before Build's frame, unlike the position saved above: 61 frames of
    // rise give 1.525, and the extra 0.8 brings it to 2.325.
    EXPECT_NEAR(room->m_offset.y, 1.5f + 0.8f + 1.5f / 60.0f, 1e-4f) << "the first rise, drawn higher, and a second";
    EXPECT_NEAR(Slab()->GetPosition().y - deckY, room->m_offset.y, 1.5f / 60.0f + 1e-3f) << "the deck rides the rise";
}

TEST_F(MovingRoomTest, SplineResetHidesTheFirstLayerAndRemovesTheRoomTwoUpdatesAfterTheRunEnds) {
    MovingRoom* room = BuildRoom({{"SPLINE_RESET", "1"}, {"TIME", "0.5"}, {"TYPE", "STOP"}}, qzVec3(2, 0, 0));
    ASSERT_NE(room, nullptr);
    const int32_t ground = m_layers->FindLayer("ground");
    int frames = 0;
    while (!room->m_ended && frames < 60) Step(), ++frames;
    ASSERT_TRUE(room->m_ended);
    Step();
    EXPECT_TRUE(IsListed(room));
    EXPECT_TRUE(m_layers->IsLayerVisible(ground));
    Step();
    // The room may be gone by now, so the test only looks its pointer up and reads no member
    // through it.
    EXPECT_FALSE(IsListed(room)) << "removed on the second update after the end";
    EXPECT_FALSE(m_layers->IsLayerVisible(ground));
}

TEST_F(MovingRoomTest, ARiderStartsAsFarAlongAsItsRoomHasMovedAndThenMovesWithIt) {
    MovingRoom* room = nullptr;
    qzSpawnPoint* point = RoomWithARiderNode(OBJECTTYPE_BURNER, room);
    ASSERT_NE(point, nullptr);
    // Created by hand at the node's original place, with the linked point passed in, since the
    // point is how the rider finds its room. The room has already moved about 10 units by then,
    // and that is the distance the rider must catch up in its first step.
    auto* rider = new LevelObject("Rider", m_env.get(), point, qzVec3(1, 3, 0));
    rider->AddComponent(new MovingRoomRider(rider), true);
    qzEntity::AddChild(m_env->GetRootEntity(), rider);
    Step();
    const float moved = room->m_offset.x;
    EXPECT_NEAR(moved, 10.0f, 0.2f);
    EXPECT_NEAR(rider->GetPosition().x, 1.0f + moved, 1e-4f) << "placed by the room's move so far";
    const float next = rider->GetPosition().x;
    Step();
    EXPECT_NEAR(rider->GetPosition().x - next, room->m_velocity.x / 60.0f, 1e-4f) << "then carried by its velocity";
    EXPECT_GT(room->m_velocity.x, 5.0f);

    // Without its room a rider stays put.
    auto* loose = new LevelObject("Loose", m_env.get(), nullptr, qzVec3(1, 3, 0));
    loose->AddComponent(new MovingRoomRider(loose), true);
    qzEntity::AddChild(m_env->GetRootEntity(), loose);
    Step(2);
    EXPECT_EQ(loose->GetPosition().x, 1.0f);
}

// The two-player goal's buttons stand off its brazier, placed by it rather than by nodes of their own: they ride the
// room its node lies in.
TEST_F(MovingRoomTest, TheGoalsButtonsRideTheRoomItsNodeLiesIn) {
    WriteBank(GoalMarker::kCoopBank, fixture::GoalBankRecipe({"base", "fireIdle", "fireIgnite"}, 0xffffffffu));
    WriteBank(GoalMarkerSwitch::kBank, fixture::GoalBankRecipe({"up", "down"}, 0xffffffffu));
    MovingRoom* room = nullptr;
    qzSpawnPoint* point = RoomWithARiderNode(OBJECTTYPE_GOAL_MARKER, room);
    ASSERT_NE(point, nullptr);
    if (!m_env->m_pSwitchManager) m_env->AttachComponents();  // the switch manager, as the world adds it
    // The flag is up only while the goal is constructed, which is when the buttons are made. The
    // session manager is shared, so it is reset at once to keep the rest of the run in
    // single-player mode.
    SessionManager::Get()->m_multiplayer = 1;
    auto* goal = new GoalMarker(m_env.get(), point, qzVec3(1, 3, 0));
    SessionManager::Get()->m_multiplayer = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), goal);
    GoalMarkerSwitch* button = goal->GetSwitch(1);
    ASSERT_NE(button, nullptr);
    const qzVec3 placed = button->GetPosition();
    Step();
    EXPECT_NEAR(button->GetPosition().x, placed.x + room->m_offset.x, 1e-3f) << "placed by the room's move so far";
    const float next = button->GetPosition().x, offset = room->m_offset.x;
    Step(4);
    // Its body takes each move at the next physics step: it keeps one frame's travel behind the room.
    ASSERT_GT(room->m_velocity.x, 5.0f);
    // The first step left the button level with the room. Over the next four the room covers four
    // frames of travel and the button three, about 0.5 against 0.67 units at 10 units a second.
    EXPECT_NEAR(button->GetPosition().x - next, room->m_offset.x - offset - room->m_velocity.x / 60.0f, 1e-3f)
        << "then carried by its velocity";
}

TEST_F(MovingRoomTest, TheSafeRespawnPositionIsTheMarkerNearestAViewAboveThePoint) {
    MovingRoom* room = BuildRoom({{"SAFEMARKER1", "low"}, {"SAFEMARKER2", "high"}, {"SAFEMARKER3", "nowhere"},
                                  {"SAFEMARKER4", "low"}},
                                 qzVec3(6, 0, 0), {}, {Named("low", 0, 10), Named("high", 5, 20)});
    ASSERT_NE(room, nullptr);
    // The third name matches no point and ends the reading, so the fourth is not taken although
    // its marker exists.
    EXPECT_EQ(room->m_safeMarkerCount, 2) << "read until the name that names no point";
    // The view is 24 high: the target is 21.6 above the point asked for.
    const struct {
        // For (0, 0, 0) the target is y 21.6: high is about 5.2 away and low 11.6, so high wins.
        // Asked 10 lower, the target is 11.6 and low is only 1.6 away. The result is the marker's
        // position raised by 1.40075.
        qzVec3 asked, expected;
    } rows[] = {
        {{0, 0, 0}, {5, 20 + 1.40075f, 0}},
        {{0, -10, 0}, {0, 10 + 1.40075f, 0}},
    };
    for (const auto& row : rows) {
        const qzVec3 p = room->SafeRespawnPosition(row.asked.x, row.asked.y, row.asked.z);
        EXPECT_NEAR(p.x, row.expected.x, 1e-4f);
        EXPECT_NEAR(p.y, row.expected.y, 1e-3f);
    }
    // With no markers to choose from, the asked point must come back unchanged, without the raise.
    room->m_safeMarkerCount = 0;
    const qzVec3 p = room->SafeRespawnPosition(1, 2, 3);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
}

}  // namespace driven_layers_test
