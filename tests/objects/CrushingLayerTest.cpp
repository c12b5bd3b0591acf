/*
 * Feeds hand-filled contact records to the two static questions of CrushingLayer, IsCrushed and
 * IsSqueezedSideways, and compares both answers for each row of a table. No physics world is
 * stepped: a row's touching flags and category words are written straight into a body, three side
 * sensors are built from bit masks, and a CrushState ties them together. Body, sensors and state
 * are built afresh for each row, so the order of the rows carries no meaning.
 */
#include "objects/CrushingLayer.h"

#include <gtest/gtest.h>

#include "objects/CrushState.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace crushing_layer_test {

// Side sensors: none, pushed or blocked on the left, the right or both.
enum SensorSides : uint8_t { kNone = 0, kL = 1, kR = 2, kLR = 3 };

// One row of the table. The side words hold category bits, the sensor fields hold SensorSides
// values, and the defaulted members stand last so that rows about plain bodies can leave them out.
struct Case {
    const char* what;
    uint8_t touching;
    uint32_t left, right, up, down;
    uint8_t sensor0, sensor1, sensor2;
    bool enabled;
    bool crushed;
    bool sideways;
    bool character = false;  // a character controller rather than a plain body
    float pushSpeed = 0.0f;  // sensor 0's
    float velocityX = 0.0f;  // the character's own
    uint32_t all = 0;        // met on no side in particular: a crusher moving along or away from the body
};

TEST(CrushingLayer, ABodyIsCrushedBetweenOppositeSidesOnlyWhileAMovingCrusherTouchesIt) {
    // A bare 1 in the rows is an ordinary wall or floor: "both walls, none crushing" has 1 on both
    // sides and expects no crushing.
    const uint32_t crusher = CrushingLayer::kCrushingCategory, soft = CrushingLayer::kSoftCategory;
    const uint8_t leftRight = kTouching_Left | kTouching_Right, upDown = kTouching_Up | kTouching_Down;
    // The two answers are independent. A standing character pushed onto a wall is squeezed
    // sideways but not crushed, while a body blocked on the left by sensor 2 is crushed but not
    // squeezed sideways.
    const Case cases[] = {
        {"walls on both sides, one crushing", leftRight, crusher, 1, 0, 0, kNone, kNone, kNone, true, true, true},
        {"floor and crushing ceiling", upDown, 0, 0, crusher, 1, kNone, kNone, kNone, true, true, false},
        {"both walls, none crushing", leftRight, 1, 1, 0, 0, kNone, kNone, kNone, true, false, false},
        {"crushing wall on one side only", kTouching_Left, crusher, 0, 0, 0, kNone, kNone, kNone, true, false, false},
        {"crushing ceiling over a soft floor", upDown, 0, 0, crusher, soft | 1, kNone, kNone, kNone, true, false, false},
        {"soft crushing shape above the floor", upDown, 0, 0, crusher | soft, 1, kNone, kNone, kNone, true, false, false},
        {"disabled record", leftRight, crusher, 1, 0, 0, kNone, kNone, kNone, false, false, false},
        {"wall left, pushed from the right", kTouching_Left, 1, 0, 0, 0, kR, kNone, kNone, true, true, true},
        {"wall right, blocked on the left by sensor 2", kTouching_Right, 0, 1, 0, 0, kNone, kNone, kL, true, true, false},
        {"blocked both sides by sensor 1 alone", 0, 0, 0, 0, 0, kNone, kLR, kNone, true, false, false},
        {"crushing wall left, blocked right by sensor 1", kTouching_Left, crusher, 0, 0, 0, kNone, kR, kNone, true, true,
         true},
        // Pushed by a view edge from a side the character does not touch: crushed only while moving with the push.
        {"edge push from the left onto a wall, moving left", kTouching_Right, 0, 1, 0, 0, kL, kNone, kNone, true, true,
         true, true, -1.0f, -2.0f},
        {"edge push from the left onto a wall, standing", kTouching_Right, 0, 1, 0, 0, kL, kNone, kNone, true, false,
         true, true, -1.0f, 0.0f},
        {"edge push from the right onto a wall, moving right", kTouching_Left, 1, 0, 0, 0, kR, kNone, kNone, true, true,
         true, true, 1.0f, 2.0f},
        {"edge push from the right onto a wall, moving left", kTouching_Left, 1, 0, 0, 0, kR, kNone, kNone, true, false,
         true, true, 1.0f, -1.0f},
        {"push speed against its side: crushed at once", kTouching_Right, 0, 1, 0, 0, kL, kNone, kNone, true, true, true,
         true, 1.0f, 0.0f},
        {"pushed while touching both walls", leftRight, 1, 1, 0, 0, kL, kNone, kNone, true, true, true, true, -1.0f,
         0.0f},
        {"a plain body squeezed by a push", kTouching_Right, 0, 1, 0, 0, kL, kNone, kNone, true, true, true, false, -1.0f,
         0.0f},
        // The sideways squeeze reads what is met on all sides together, a moving crusher included.
        {"both walls, a crusher moving along one", leftRight, 1, 1, 0, 0, kNone, kNone, kNone, true, false, true, false,
         0.0f, 0.0f, crusher},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qzPhysicsCharacter character(nullptr, 0);
        // The velocity goes to the character only; a row with a plain body leaves velocityX
        // without effect.
        character.SetVelocity(c.velocityX, 0.0f, 0.0f);
        qzPhysicsComponent plain;
        // Both operands are lvalues, so the reference binds to the chosen object itself, with no
        // copy and no slicing of the character.
        qzPhysicsComponent& body = c.character ? character : plain;
        body.m_touchingFlags = c.touching;
        body.m_touchedCategoriesLeft = c.left;
        body.m_touchedCategoriesRight = c.right;
        body.m_touchedCategoriesUp = c.up;
        body.m_touchedCategoriesDown = c.down;
        // The union of all sides plus whatever touched on no particular side. In the last row left
        // and right are 1 and c.all is the crusher: the union then holds the crusher though no
        // side word does, which gives squeezed but not crushed.
        body.m_touchedCategories = c.left | c.right | c.up | c.down | c.all;
        // Each mask splits into a left and a right flag, so kLR (3) sets both. The state below
        // keeps pointers into this array, which therefore has to live until both questions are
        // asked.
        const CrushSideSensor sensors[3] = {{(c.sensor0 & kL) != 0, (c.sensor0 & kR) != 0, c.pushSpeed},
                                            {(c.sensor1 & kL) != 0, (c.sensor1 & kR) != 0, 0.0f},
                                            {(c.sensor2 & kL) != 0, (c.sensor2 & kR) != 0, 0.0f}};
        CrushState state(&body);
        state.m_enabled = c.enabled;
        state.m_sensor0 = &sensors[0];
        state.m_sensor1 = &sensors[1];
        state.m_sensor2 = &sensors[2];
        EXPECT_EQ(CrushingLayer::IsCrushed(&state), c.crushed) << c.what;
        EXPECT_EQ(CrushingLayer::IsSqueezedSideways(&state), c.sideways) << c.what;
    }
    // A null state is a valid argument and answers false to both questions.
    EXPECT_FALSE(CrushingLayer::IsCrushed(nullptr));
    EXPECT_FALSE(CrushingLayer::IsSqueezedSideways(nullptr));
}

}  // namespace crushing_layer_test
