/*
 * Checks the objects that show and hide tile layers, either as points the camera passes or as
 * rectangles that cover the room. Build makes a stage with three outdoor layers and runs one step,
 * in which the points take their first decision. Passed points are noted in a table in the stage,
 * and UpdateRoomCollision empties it so that the next step decides afresh. Rectangles are compared
 * with the camera's bounds instead. The tests read the outcome from the layer manager.
 */
#include "objects/RoomLayerVisibility.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzLayerManager.h"

namespace room_layer_visibility_test {

// The points stand far from the camera in several tests, so they need a spawn mode that keeps them
// in the stage.
constexpr uint16_t kNeverCulled = 3;
constexpr int32_t kHills = 1;  // of the kit's outdoor layers: sky, hills, ground

class RoomLayerVisibilityTest : public StageObjectFixture {
protected:
    fixture::LevelNodeDesc Point(float x, std::vector<fixture::LevelPropertyDesc> keys) {
        // A point gets the hills as its first layer, and a test adds START_ON where the point
        // should show them instead of hiding them.
        keys.push_back({"LAYER1", "hills"});
        return Node(OBJECTTYPE_ROOM_LAYER_VISIBILITY, x * 10.0f, 0.0f, keys, kNeverCulled);
    }
    void Build(std::vector<fixture::LevelNodeDesc> nodes, float cameraX) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        m_tileLayers = fixture::OutdoorLayers(2, [](uint32_t, uint32_t) { return -1; });
        BuildStage(level, qzVec3(cameraX, 0.0f, 0.0f), &m_tileLayers);
        Step();  // the spawn pass builds the nodes, and the points take their first decision
    }
    bool HillsShown() const { return m_layers->IsLayerVisible(kHills); }
    // As a room change does: the camera in its new place, the passed points forgotten.
    void ChangeRoomWithCameraAt(float x) {
        // The camera moves first, because the step after the table is emptied decides by where the
        // camera is then.
        PlaceCamera(qzVec3(x, 0.0f, 0.0f));
        m_env->UpdateRoomCollision();
        Step();
    }
    fixture::LayerFileDesc m_tileLayers;
};

// The view is 40 wide: a point is passed once the camera is more than 20 right of it.
TEST_F(RoomLayerVisibilityTest, TheRightmostPassedPointDecidesAgainAfterEveryRoomChange) {
    // From 60 the limit is 60 - 20 = 40, so both points are passed. From 40 it is 20, which leaves
    // the point at 30 unpassed.
    Build({Point(10.0f, {{"START_ON", "1"}}), Point(30.0f, {})}, 60.0f);
    ASSERT_EQ(Objects<RoomLayerVisibility>(OBJECTTYPE_ROOM_LAYER_VISIBILITY).size(), 2u);
    EXPECT_FALSE(HillsShown()) << "both passed: the point at 30 decides";
    ChangeRoomWithCameraAt(40.0f);
    EXPECT_TRUE(HillsShown()) << "only the point at 10 passed";
    EXPECT_EQ(m_env->m_passedLayerPointCount, 1u);
    // Without a room change the points keep what they decided.
    PlaceCamera(qzVec3(60.0f, 0.0f, 0.0f));
    // The camera is back where the point at 30 would win, yet the earlier decision stands until
    // the table is emptied.
    Step(3);
    EXPECT_TRUE(HillsShown());
    ChangeRoomWithCameraAt(60.0f);
    EXPECT_FALSE(HillsShown());
}

TEST_F(RoomLayerVisibilityTest, PointsPastTheTableStillDecideAndAreLogged) {
    // The table keeps one point per layer: it is filled by hand with other layers first.
    Build({Point(10.0f, {{"START_ON", "1"}})}, 60.0f);
    // The hills are hidden by hand, so if they show later it was the point's doing.
    m_layers->SetLayerVisible(kHills, false);
    m_env->UpdateRoomCollision();
    for (uint32_t i = 0; i < tqEnv::kMaxPassedLayerPoints; ++i) {
        // The layer numbers start at 100 to be distinct from each other and from the hills, as a
        // repeated layer would not take a new place.
        ASSERT_TRUE(m_env->AddPassedLayerPoint(100 + int32_t(i), qzVec3()));
    }
    EXPECT_FALSE(m_env->AddPassedLayerPoint(200, qzVec3())) << "full";
    Step();
    // The count is unchanged: the point found no room in the table but acted all the same.
    EXPECT_EQ(m_env->m_passedLayerPointCount, tqEnv::kMaxPassedLayerPoints);
    EXPECT_TRUE(HillsShown()) << "the point still set its layer";
}

TEST_F(RoomLayerVisibilityTest, ARectangleAsLargeAsTheRoomCoversIt) {
    const struct {
        float grow;
        bool covers;
    } rows[] = {{0.0f, true}, {0.005f, true}, {0.02f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.grow);
        fixture::LevelNodeDesc rect = Node(OBJECTTYPE_ROOM_LAYER_VISIBILITY, 200.0f, 0.0f,
                                           {{"LAYER1", "hills"}, {"LAYEROFF1", "ground"}, {"COLOR_R", "16"}},
                                           kNeverCulled);
        // 400 by 240 pixels are half extents of 20 by 12 units, the same as the bounds below
        // before they grow.
        rect.scaleX = 400.0f;
        rect.scaleY = 240.0f;
        Build({rect}, 20.0f);
        std::vector<RoomLayerVisibility*> all = Objects<RoomLayerVisibility>(OBJECTTYPE_ROOM_LAYER_VISIBILITY);
        ASSERT_EQ(all.size(), 1u);
        // COLOR_R fills the lowest byte, 16 being 0x10, and the channels without a key stay at
        // 0xff.
        EXPECT_EQ(all[0]->m_colour, 0xffffff10u);
        qzBox room;
        // The bounds are centred on the object itself, so the growth is the sole difference
        // between the rows.
        room.Set(all[0]->GetPosition(), 20.0f + row.grow, 12.0f + row.grow, 0.0f);
        m_camera->SetOverrideBounds(room);
        // Layers and light are set to the opposite of what the object would give, so that a row in
        // which it does nothing is visible too.
        m_layers->SetLayerVisible(kHills, false);
        m_layers->SetLayerVisible(2, true);
        ControllerLight::SetDefault(0xff000000u);
        Step();
        EXPECT_EQ(HillsShown(), row.covers);
        EXPECT_EQ(m_layers->IsLayerVisible(2), !row.covers);
        EXPECT_EQ(ControllerLight::GetDefault(), row.covers ? 0xffffff10u : 0xff000000u);
    }
}

TEST_F(RoomLayerVisibilityTest, ACulledObjectGivesItsLayersTheOppositeWhenItGoesUnlessDone) {
    const struct {
        bool done;
        bool shownAfter;
    } rows[] = {{false, false}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.done);
        std::vector<fixture::LevelPropertyDesc> keys = {{"LAYER1", "hills"}, {"START_ON", "1"}};
        if (row.done) keys.push_back({"DONE", "1"});
        Build({Node(OBJECTTYPE_ROOM_LAYER_VISIBILITY, 0.0f, 0.0f, keys, tqEnv::kSpawnMode_Normal)}, 0.0f);
        std::vector<RoomLayerVisibility*> all = Objects<RoomLayerVisibility>(OBJECTTYPE_ROOM_LAYER_VISIBILITY);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(HillsShown()) << "shown as it was built";
        // The layers are switched back as the object is destroyed, with no step in between. DONE
        // suppresses that.
        delete all[0];  // as the spawn manager culls it
        EXPECT_EQ(HillsShown(), row.shownAfter);
    }
}

TEST_F(RoomLayerVisibilityTest, UnknownLayerNamesAreLeftOut) {
    Build({Node(OBJECTTYPE_ROOM_LAYER_VISIBILITY, 100.0f, 0.0f,
                {{"LAYER1", "nowhere"}, {"LAYER2", "hills"}, {"LAYEROFF1", "nowhere"}}, kNeverCulled)},
          60.0f);
    std::vector<RoomLayerVisibility*> all = Objects<RoomLayerVisibility>(OBJECTTYPE_ROOM_LAYER_VISIBILITY);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->m_onCount, 1u);
    // The lists are packed: the unknown LAYER1 leaves no gap, and the hills from LAYER2 move to
    // the first place.
    EXPECT_EQ(all[0]->m_onLayers[0], kHills);
    EXPECT_EQ(all[0]->m_offCount, 0u);
    Step();
    // The camera at 60 has passed the point at 10, which has no START_ON and so hides the hills.
    EXPECT_FALSE(HillsShown());
}

}  // namespace room_layer_visibility_test
