/*
 * Checks a floor patch that goes through hidden, appearing, lying and vanishing, driven by its own
 * timers, by requested states and by landings. The fixture creates one floor and steps it once, so
 * each test starts with it hidden. Lay brings it to the lying state and FramesInState measures how
 * long it then stays in a state. Two landings close together toggle the patch, and the first
 * toggle sets m_stepped, which also shortens later vanishing.
 */
#include "objects/SlimeFloor.h"

#include <gtest/gtest.h>

#include "fixture/qzSnowLavaBanks.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"

namespace slime_floor_test {

class SlimeFloorTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kSlimeFloorBank, fixture::WriteAnb(fixture::SlimeFloorRecipe()));
        BuildStage(fixture::LevelDesc{});
        m_floor = new SlimeFloor(m_env.get(), qzVec3(0.0f, -4.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), m_floor);
        Step();
    }
    void Lay() {
        // A request is taken up by the next update, so the step has to come before the state is
        // relied on.
        m_floor->RequestState(SlimeFloor::kState_Lying);
        Step();
    }
    // Frames until the floor leaves its state, or -1.
    int FramesInState(int max = 120) {
        // The state at the call is the one being timed. On a timeout the -1 becomes a small
        // negative time in the callers, which fails their checks as well.
        const int32_t state = m_floor->GetState();
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (m_floor->GetState() != state) return frame;
        }
        return -1;
    }
    SlimeFloor* m_floor = nullptr;
};

TEST_F(SlimeFloorTest, ItIsSizedByItsCollisionRectangleAndStartsHidden) {
    EXPECT_EQ(m_floor->m_objectType, uint32_t(OBJECTTYPE_GOO_FLOOR));
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Hidden);
    EXPECT_NEAR(m_floor->GetBody()->GetHalfExtents().x, 1.6f, 0.005f) << "Box2D's skin aside";
    EXPECT_NEAR(m_floor->GetBody()->GetHalfExtents().y, 0.31f, 0.005f);
    EXPECT_EQ(m_floor->GetBody()->GetCategoryBits(), 0u);
    EXPECT_FALSE(m_floor->GetAnim()->m_visible);
}

TEST_F(SlimeFloorTest, OnlyASecondLandingWithinAFifthOfASecondTogglesIt) {
    Lay();
    m_floor->OnStep();
    // 13 frames are 0.217 s, just past the 0.2 s window.
    Step(13);  // 0.22 s: the first landing's window has closed
    m_floor->OnStep();
    Step();
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Lying) << "two landings 0.22 s apart: the second only arms";
    EXPECT_FALSE(m_floor->m_stepped);
    // Closes the window that the second landing opened, so the next landing arms again and does
    // not toggle.
    Step(13);
    m_floor->OnStep();
    Step(5);
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Lying);
    m_floor->OnStep();
    Step();
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Vanishing) << "0.1 s apart";
    EXPECT_TRUE(m_floor->m_stepped);
    Step(3);
    // A single landing is enough here, because the landing that toggled the floor four frames
    // earlier still counts as the first of a pair.
    m_floor->OnStep();
    Step();
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Appearing) << "the toggle re-arms the window";
}

TEST_F(SlimeFloorTest, AfterTheFirstToggleVanishingTakesATenthNotHalfASecond) {
    Lay();
    m_floor->RequestState(SlimeFloor::kState_Vanishing);
    Step();
    EXPECT_NEAR(FramesInState() / 60.0f, 0.5f, 0.03f) << "untouched";
    Lay();
    // No frame passes between the two landings, so they are well inside the window.
    m_floor->OnStep();
    m_floor->OnStep();
    Step();
    ASSERT_EQ(m_floor->GetState(), SlimeFloor::kState_Vanishing);
    EXPECT_NEAR(FramesInState() / 60.0f, 0.1f, 0.03f);
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Hidden);
    Lay();
    // This time nobody lands on it. The short time still applies, so the effect of the earlier
    // toggle lasts through hiding and lying down again.
    m_floor->RequestState(SlimeFloor::kState_Vanishing);
    Step();
    EXPECT_NEAR(FramesInState() / 60.0f, 0.1f, 0.03f) << "every later vanish";
}

TEST_F(SlimeFloorTest, AppearingBlinksUnsolidAndVanishingBlinksSolid) {
    const struct {
        int32_t state;
        uint32_t category;
    } rows[] = {{SlimeFloor::kState_Appearing, 0u}, {SlimeFloor::kState_Vanishing, SlimeFloor::kGooCategory}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        m_floor->RequestState(row.state);
        int shown = 0, hidden = 0;
        // 25 frames are 0.42 s, short of the half second an untouched floor takes to vanish, so
        // the state holds throughout.
        for (int frame = 0; frame < 25; ++frame) {
            Step();
            ASSERT_EQ(m_floor->GetState(), row.state);
            EXPECT_EQ(m_floor->GetBody()->GetCategoryBits(), row.category);
            (m_floor->m_shown ? shown : hidden) += 1;
        }
        EXPECT_GT(shown, 8);
        EXPECT_GT(hidden, 8);
    }
}

TEST_F(SlimeFloorTest, AnUntouchedPatchLiesForItsDrawnLifetimeThenBlinksHalfASecond) {
    Lay();
    const float life = m_floor->m_lifetime;
    EXPECT_GE(life, SlimeFloor::kMinLife);
    EXPECT_LE(life, SlimeFloor::kMaxLife);
    EXPECT_EQ(m_floor->GetBody()->GetCategoryBits(), SlimeFloor::kGooCategory);
    EXPECT_TRUE(m_floor->m_shown);
    // The limit of 1800 frames, 30 s, has to stay above the longest lifetime that can be drawn.
    EXPECT_NEAR(FramesInState(60 * 30) / 60.0f, life, 0.03f);
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Vanishing);
    EXPECT_NEAR(FramesInState() / 60.0f, 0.5f, 0.03f);
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Hidden);
}

TEST_F(SlimeFloorTest, AHeroLandingTwiceOnItTogglesItAndASideContactDoesNot) {
    Lay();
    // The hero stands far from the floor, so the contacts made by hand below are what reaches it.
    player_test::TestPlayer* hero = AddHero(qzVec3(-20.0f, 10.0f, 0.0f));
    qzContactInfo contact;
    contact.m_pOther = m_floor->GetBody();
    contact.m_pOtherFixture = m_floor->GetBody()->m_primaryShape.Get();
    contact.m_pThis = hero->GetBody();
    contact.m_normal = qzVec3(1.0f, 0.0f, 0.0f);
    hero->OnContactBegin(contact);
    hero->OnContactBegin(contact);
    Step();
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Lying) << "from the side";
    // An upward normal means the hero came down on top. Only the normal differs from the side
    // contacts above.
    contact.m_normal = qzVec3(0.0f, 1.0f, 0.0f);
    hero->OnContactBegin(contact);
    hero->OnContactBegin(contact);
    Step();
    EXPECT_EQ(m_floor->GetState(), SlimeFloor::kState_Vanishing);
}

}  // namespace slime_floor_test
