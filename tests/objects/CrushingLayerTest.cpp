#include "objects/CrushingLayer.h"

#include <gtest/gtest.h>

#include "objects/CrushState.h"
#include "qzPhysicsComponent.h"

namespace crushing_layer_test {

struct Case {
    const char* what;
    uint8_t touching;
    uint32_t left, right, up, down;
    bool enabled;
    bool crushed;
};

TEST(CrushingLayer, ABodyIsCrushedBetweenOppositeSidesOnlyWhileAMovingCrusherTouchesIt) {
    const uint32_t crusher = CrushingLayer::kCrushingCategory, soft = CrushingLayer::kSoftCategory;
    const uint8_t leftRight = kTouching_Left | kTouching_Right, upDown = kTouching_Up | kTouching_Down;
    const Case cases[] = {
        {"walls on both sides, one crushing", leftRight, crusher, 1, 0, 0, true, true},
        {"floor and crushing ceiling", upDown, 0, 0, crusher, 1, true, true},
        {"both walls, none crushing", leftRight, 1, 1, 0, 0, true, false},
        {"crushing wall on one side only", kTouching_Left, crusher, 0, 0, 0, true, false},
        {"crushing ceiling over a soft floor", upDown, 0, 0, crusher, soft | 1, true, false},
        {"disabled record", leftRight, crusher, 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        qzPhysicsComponent body;
        body.m_touchingFlags = c.touching;
        body.m_touchedCategoriesLeft = c.left;
        body.m_touchedCategoriesRight = c.right;
        body.m_touchedCategoriesUp = c.up;
        body.m_touchedCategoriesDown = c.down;
        CrushState state(&body);
        state.m_enabled = c.enabled;
        EXPECT_EQ(CrushingLayer::IsCrushed(&state), c.crushed) << c.what;
    }
    EXPECT_FALSE(CrushingLayer::IsCrushed(nullptr));
}

}  // namespace crushing_layer_test
