/*
 * Checks a shop sign that swings when struck or tapped and drops jars, five at most. Build makes a
 * stage with one sign and a floor; Strike sends a hit through the sign's combat, and TapAt sets
 * the controller's pointer to a world point. The swing starts on the following Step, and SwingOut
 * then runs frames until the sign is idle, which it must be before another strike counts.
 */
#include "objects/ShopSign.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzPropBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "qzController.h"

namespace shop_sign_test {

class ShopSignTest : public HeroStageFixture {
protected:
    static constexpr int kPointerButton = 29;  // pointer 0 of the touch set

    void SetUp() override {
        HeroStageFixture::SetUp();
        // Both banks are written, since the game state at build time decides which one the sign
        // uses.
        m_folder->Write(fixture::kShopSignBank, fixture::WriteAnb(fixture::ShopSignRecipe(false)));
        m_folder->Write(fixture::kShopSignFancyBank, fixture::WriteAnb(fixture::ShopSignRecipe(true)));
    }
    void TearDown() override {
        // Done before the base tears the stage down, so that a press does not outlast a test that
        // stopped early.
        ReleasePointer();
        HeroStageFixture::TearDown();
    }
    // A sign whose node is at (x, y) units.
    ShopSign* Build(float x = 0.0f, float y = 0.0f) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_SHOP_SIGN, x * 10.0f, -y * 10.0f)};
        BuildStage(level);
        AddStaticBox(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(40.0f, 1.0f, 1.0f));  // the jars land on it
        Step();
        const std::vector<ShopSign*> signs = Objects<ShopSign>(OBJECTTYPE_SHOP_SIGN);
        // Anything but exactly one sign gives null, which the tests assert on.
        return signs.size() == 1 ? signs[0] : nullptr;
    }
    static void Strike(ShopSign* sign, int32_t kind = 1, uint32_t id = 1) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
        // Tests that strike a sign more than once give each strike its own id, so that a later one
        // cannot pass for the same attack.
        hit.attackId = id;
        sign->m_combat.ReceiveHit(0, hit);
    }
    void SwingOut(ShopSign* sign) {
        int frames = 0;
        while (sign->GetState() != ShopSign::kState_Idle && frames < 120) Step(), ++frames;
        // The 120-frame limit keeps a sign that never settles from hanging the test. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(sign->GetState(), ShopSign::kState_Idle);
    }
    std::vector<int32_t> JarKinds() const {
        std::vector<int32_t> kinds;
        for (ItemPickup* jar : Objects<ItemPickup>(OBJECTTYPE_PICKUP)) kinds.push_back(jar->m_itemType);
        return kinds;
    }
    // Presses the pointer at a world point, through the camera's view as the sign reads it.
    void TapAt(const qzVec3& at, bool button = true) {
        qzController* controller = m_input->GetController(0);
        const qzBox view = m_camera->GetViewRect();
        // Turns a world point into view coordinates, with 0 at the centre and 1 at the right or
        // top edge. With a centre at x 5 and a half width of 10, a point at x 10 gives 0.5.
        controller->m_pointers[1][0] = qzVec3((at.x - view.m_centre.x) / view.m_halfExtents.x,
                                              (at.y - view.m_centre.y) / view.m_halfExtents.y, 0.0f);
        controller->m_fButtonDown[kPointerButton] = button ? 1.0f : 0.0f;
    }
    void ReleasePointer() {
        if (m_input) m_input->GetController(0)->m_fButtonDown[kPointerButton] = 0.0f;
    }
};

TEST_F(ShopSignTest, FiveStrikesGiveFourSmallJarsThenALargeOneThenNothing) {
    ShopSign* sign = Build();
    ASSERT_NE(sign, nullptr);
    // Jars stay in the stage, so each entry lists all those dropped so far: 4 is a small jar and 5
    // the large one. The sixth entry equals the fifth, because that strike swings the sign but
    // drops nothing.
    const std::vector<std::vector<int32_t>> expected = {{4}, {4, 4}, {4, 4, 4}, {4, 4, 4, 4}, {4, 4, 4, 4, 5},
                                                        {4, 4, 4, 4, 5}};
    for (uint32_t strike = 0; strike < expected.size(); ++strike) {
        Strike(sign, 1, strike + 1);
        Step();
        ASSERT_EQ(sign->GetState(), ShopSign::kState_Struck) << "strike " << strike + 1 << " swings it";
        EXPECT_EQ(Plays(ShopSign::kSoundSwing), int(strike + 1));
        EXPECT_EQ(JarKinds(), expected[strike]) << "after strike " << strike + 1;
        SwingOut(sign);
    }
    // Six hits of damage 1 against a health of 1 have taken nothing off.
    EXPECT_FLOAT_EQ(sign->m_combat.m_health, 1.0f) << "never damaged";
}

TEST_F(ShopSignTest, AStrikeWhileItSwingsNeitherRestartsTheSwingNorDropsAJar) {
    ShopSign* sign = Build();
    ASSERT_NE(sign, nullptr);
    Strike(sign, 1, 1);
    Step(3);
    // A restart would put the sequence time back to the beginning, so a later reading above this
    // one shows that the swing simply went on.
    const float swung = sign->GetAnim()->GetSequenceTime();
    Strike(sign, 1, 2);
    Step();
    EXPECT_GT(sign->GetAnim()->GetSequenceTime(), swung);
    EXPECT_EQ(JarKinds().size(), 1u);
    EXPECT_EQ(Plays(ShopSign::kSoundSwing), 1);
    // Five at first, less the one jar of the first strike.
    EXPECT_EQ(sign->m_dropsLeft, 4u);
}

TEST_F(ShopSignTest, ItHangsOffItsNodeAndTheArmourersFancySignHangsFurtherLeft) {
    ShopSign* plain = Build(10.0f, 2.0f);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->m_fancy);
    EXPECT_TRUE(plain->GetAnim()->IsAnb(ShopSign::kBank));
    // The node is at (10, 2), so the plain sign hangs 0.4 to the left and 1.6 up. The fancy one
    // further down sits at 8.8, 1.2 to the left.
    EXPECT_NEAR(plain->GetPosition().x, 9.6f, 0.001f);
    EXPECT_NEAR(plain->GetPosition().y, 3.6f, 0.001f);

    // Must be set before Build, as the sign takes its look and its offset from the state when it
    // is made.
    qzWorldManager::s_currentState = GAMESTATE_ARMORER;
    ShopSign* fancy = Build(10.0f, 2.0f);
    ASSERT_NE(fancy, nullptr);
    EXPECT_TRUE(fancy->m_fancy);
    EXPECT_TRUE(fancy->GetAnim()->IsAnb(ShopSign::kFancyBank));
    EXPECT_TRUE(fancy->GetAnim()->IsSequence("idleFancy"));
    EXPECT_NEAR(fancy->GetPosition().x, 8.8f, 0.001f);
    Strike(fancy);
    Step();
    EXPECT_TRUE(fancy->GetAnim()->IsSequence("hitFancy"));
}

TEST_F(ShopSignTest, OnlyAPressedTapWithin3Point2OfTheSignSwingsIt) {
    ShopSign* sign = Build();
    ASSERT_NE(sign, nullptr);
    const qzVec3 at = sign->GetPosition();
    // The reach is measured on each axis apart, not as a circle: (3.1, -3.1) is about 4.4 away and
    // still swings the sign, while 3.3 along one axis does not. The first row shows that a pointer
    // over the sign does nothing without the button.
    const struct {
        qzVec3 offset;
        bool button;
        bool swings;
    } rows[] = {{{0.0f, 0.0f, 0.0f}, false, false}, {{3.3f, 0.0f, 0.0f}, true, false},
                {{0.0f, -3.3f, 0.0f}, true, false},  {{3.1f, -3.1f, 0.0f}, true, true}};
    for (const auto& row : rows) {
        TapAt(at + row.offset, row.button);
        Step();
        // Let go before SwingOut, so that the press does not carry on into the frames it runs or
        // into the next row.
        ReleasePointer();
        EXPECT_EQ(sign->GetState() == ShopSign::kState_Struck, row.swings)
            << "tap at (" << row.offset.x << ", " << row.offset.y << "), button " << row.button;
        SwingOut(sign);
    }
}

}  // namespace shop_sign_test
