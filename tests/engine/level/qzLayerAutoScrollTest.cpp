/*
 * Tests the object that scrolls a tile layer by a speed given as text in level properties. Make
 * builds a scroller from such properties, a test then places the layer in the manager, calls
 * UpdateScroll with a time step and reads the layer's new position back from the manager. The size
 * of the scroller's box is the distance at which a layer wraps or stops, and a list shared by the
 * scrollers can change their speed together.
 */
#include "qzLayerAutoScroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzLayerWriter.h"
#include "qzEnv.h"
#include "qzHashString.h"
#include "qzLayerManager.h"
#include "qzSpawnPoint.h"
#include "support/qzRenderTestEnv.h"

namespace {
struct Prop {
    const char* name;
    const char* value;
};

// Three layers: "clouds" (parallax 0), "screen" (parallax 1, 1) and "half" (0.5, 0.5).
class qzLayerAutoScrollTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        fixture::LayerFileDesc file;
        file.layers.resize(3);
        file.layers[0].name = "clouds";
        file.layers[1].name = "screen";
        file.layers[1].parallaxX = file.layers[1].parallaxY = 1.0f;
        file.layers[2].name = "half";
        file.layers[2].parallaxX = file.layers[2].parallaxY = 0.5f;
        m_folder->Write("sky.ltb", fixture::WriteLayerFile(file));
        ASSERT_TRUE(layers.Setup("sky.ltb"));
        env = new qzEnv();
        env->m_layerManager = &layers;
    }
    void TearDown() override {
        // The scroller goes first, while the env and layers it was built on still exist. The env
        // only borrows the manager, a member of this fixture, so its pointer is cleared before the
        // env is deleted.
        delete scroller;
        env->m_layerManager = nullptr;
        delete env;
        layers.Release();
        qzRenderTestEnv::TearDown();
    }
    // An auto-scroller 40 units wide (400 pixels) and 20 high.
    qzLayerAutoScroll* Make(const std::vector<Prop>& props) {
        // There is one scroller at a time: each call deletes the last one, so a pointer from an
        // earlier call is dead. The spawn point keeps a raw pointer into the vector, taken after
        // the loop because push_back may move the elements.
        properties.clear();
        for (const Prop& p : props) properties.push_back(qzLevelProperty{qzHashString(p.name), p.value});
        point.m_properties = properties.data();
        point.m_propertyCount = uint32_t(properties.size());
        delete scroller;
        scroller = new qzLayerAutoScroll(env, &point, qzVec3(), qzVec3(400.0f, 200.0f, 1.0f));
        return scroller;
    }

    qzLayerManager layers;
    qzEnv* env = nullptr;
    qzSpawnPoint point;
    std::vector<qzLevelProperty> properties;
    qzLayerAutoScroll* scroller = nullptr;
};
}  // namespace

TEST_F(qzLayerAutoScrollTest, WrapsOrStopsAtTheWrapSize) {
    qzLayerAutoScroll* s = Make({{"LAYER", "clouds"}, {"XSPEED", "10"}});
    EXPECT_EQ(s->m_layerIndex, 0u);
    EXPECT_EQ(s->m_wrapSize, qzVec3(40.0f, 20.0f, 2.0f));
    layers.SetLayerPosition(0, 38.0f, 0.0f, 0.0f);
    // 38 + 10 x 0.5 = 43, which is past 40. The last step holds the plain 5 moved, not the jump
    // back.
    s->UpdateScroll(0.5f);
    EXPECT_FLOAT_EQ(layers.GetLayerPosition(0).x, 3.0f) << "43 wraps to 3";
    EXPECT_FLOAT_EQ(s->m_lastStep.x, 5.0f);

    s = Make({{"LAYER", "clouds"}, {"XSPEED", "10"}, {"NOWRAP_X", ""}});
    layers.SetLayerPosition(0, 38.0f, 0.0f, 0.0f);
    // Without wrapping in x, the same 43 is cut to the size of 40.
    s->UpdateScroll(0.5f);
    EXPECT_FLOAT_EQ(layers.GetLayerPosition(0).x, 40.0f);
    s->UpdateScroll(0.5f);
    EXPECT_FLOAT_EQ(layers.GetLayerPosition(0).x, 40.0f) << "and stays there";

    s = Make({{"LAYER", "clouds"}, {"YSPEED", "-30"}});
    layers.SetLayerPosition(0, 0.0f, -15.0f, 0.0f);
    // -15 - 30 x 0.5 = -30, which is below -20, so one height of 20 is added.
    s->UpdateScroll(0.5f);
    EXPECT_FLOAT_EQ(layers.GetLayerPosition(0).y, -10.0f) << "-30 wraps up by one size";
}

TEST_F(qzLayerAutoScrollTest, HugeOrNonFiniteSpeedsFromDataEndTheFrame) {
    // 1e10 is 250000000 sizes of 40 exactly; a size is below the step's rounding, so subtracting it never ends.
    qzLayerAutoScroll* s = Make({{"LAYER", "clouds"}, {"XSPEED", "1e10"}, {"YSPEED", "-1e10"}});
    layers.SetLayerPosition(0, 0.0f, 0.0f, 0.0f);
    // Near 1e10 neighbouring floats are 1024 apart, so taking off 40 changes nothing. The
    // remainder has to be computed in one go, and it is 0 here.
    s->UpdateScroll(1.0f);
    EXPECT_EQ(layers.GetLayerPosition(0).x, 0.0f);
    EXPECT_EQ(layers.GetLayerPosition(0).y, 0.0f);

    for (const char* speed : {"inf", "-inf", "nan"}) {
        // The capture surrounds Make because the speed is read and refused while the scroller is
        // built. Both axes are then switched off, so UpdateScroll leaves the layer where it was.
        StartLogCapture();
        s = Make({{"LAYER", "clouds"}, {"XSPEED", speed}, {"YSPEED", speed}});
        EXPECT_NE(StopLogCapture().find("not a finite speed"), std::string::npos) << speed;
        EXPECT_EQ(s->m_scrollX, 0) << speed;
        EXPECT_EQ(s->m_scrollY, 0) << speed;
        layers.SetLayerPosition(0, 7.0f, 3.0f, 0.0f);
        s->UpdateScroll(1.0f);
        EXPECT_EQ(layers.GetLayerPosition(0), qzVec3(7.0f, 3.0f, 0.0f)) << speed;
    }
}

TEST_F(qzLayerAutoScrollTest, ParallaxSetsTheShareOfTheSpeed) {
    struct Case {
        const char* layer;
        float expected;
    };
    // The share is 1 - parallax: 10 for "clouds" and 10 x 0.5 = 5 for "half". At parallax 1 the
    // share would be 0, but the layer still moves by 1.
    for (const Case& c : {Case{"screen", 1.0f}, Case{"half", 5.0f}, Case{"clouds", 10.0f}}) {
        qzLayerAutoScroll* s = Make({{"LAYER", c.layer}, {"XSPEED", "10"}});
        layers.SetLayerPosition(int32_t(s->m_layerIndex), 0.0f, 0.0f, 0.0f);
        s->UpdateScroll(1.0f);
        EXPECT_FLOAT_EQ(layers.GetLayerPosition(int32_t(s->m_layerIndex)).x, c.expected) << c.layer;
    }
}

TEST_F(qzLayerAutoScrollTest, NoSpeedNeverMovesAndOffsetMovesTheBase) {
    qzLayerAutoScroll* s = Make({{"LAYER", "clouds"}, {"XSPEED", "0"}});
    layers.SetLayerPosition(0, 7.0f, 0.0f, 0.0f);
    s->UpdateScroll(1.0f);
    EXPECT_EQ(s->m_scrollX, 0);
    EXPECT_FLOAT_EQ(layers.GetLayerPosition(0).x, 7.0f);

    // The base moves by -40 / (1 - 0.5) = -80 in x, and the layer is put there at once, before any
    // UpdateScroll.
    s = Make({{"LAYER", "half"}, {"XSPEED", "-5"}, {"OFFSET", ""}});
    EXPECT_EQ(s->m_basePosition, qzVec3(-80.0f, 0.0f, 0.0f)) << "minus the wrap size, divided by 1 - 0.5";
    EXPECT_EQ(layers.GetLayerPosition(2), qzVec3(-80.0f, 0.0f, 0.0f));
}

TEST_F(qzLayerAutoScrollTest, TheListTracksScrollersAndChangesTheirSpeed) {
    // The list must exist before the scroller is made, as the scroller enters itself while it is
    // built.
    qzLayerAutoScrollList* list = new qzLayerAutoScrollList();
    qzLayerAutoScroll* s = Make({{"LAYER", "clouds"}, {"YSPEED", "3"}});
    EXPECT_EQ(list->m_list.GetSize(), 1u);
    // The new speed replaces the whole vector: the y speed of 3 is dropped and scrolling switches
    // from y to x.
    list->SetSpeedAll(4.0f);
    EXPECT_EQ(s->m_speed, qzVec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->m_scrollX, 1);
    EXPECT_EQ(s->m_scrollY, 0);
    qzLayerAutoScrollList::Release(list);
    EXPECT_FALSE(qzLayerAutoScrollList::Exists());
    EXPECT_FALSE(s->m_listNode.IsListed()) << "the scroller stays, unlinked";
}
