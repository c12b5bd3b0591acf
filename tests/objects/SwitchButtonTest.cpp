/*
 * Tests buttons that hold a numbered switch channel while something presses them. Some tests call
 * SetPressed directly; others put a physics body of the player's category against the button and
 * let the steps find it. A button adds to or takes from its channel's hold, and the committed
 * count, which IsOn and the sounds depend on, follows with a step. A change can freeze the stage
 * for a moment, so the tests use StepThrough to get past it before they read the channel.
 */
#include "objects/SwitchButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "objects/MovingPlatform.h"
#include "objects/SwitchStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace switch_button_test {

constexpr float kHalfPi = 1.5707964f;

class SwitchButtonTest : public SwitchStageFixture {
protected:
    // Buttons of channel 1 at x 4, 10, 16..., turned by their rotations.
    std::vector<SwitchButton*> BuildButtons(std::vector<float> rotations) {
        std::vector<fixture::LevelNodeDesc> nodes;
        for (size_t i = 0; i < rotations.size(); ++i) {
            fixture::LevelNodeDesc node = WorldNode(OBJECTTYPE_SWITCH_BUTTON, 4.0f + 6.0f * float(i), 10.0f, {{"ID", "1"}});
            // The node's extra value carries the rotation, in radians.
            node.extra = rotations[i];
            nodes.push_back(node);
        }
        BuildSwitchStage(nodes);
        return Objects<SwitchButton>(OBJECTTYPE_SWITCH_BUTTON);
    }
    // A player's box resting on the button's pressing side (floor or ceiling), pushed against it by its gravity.
    qzPhysicsCharacter* Presser(SwitchButton* button) {
        const bool ceiling = button->m_direction == SwitchButton::kCeiling;
        const qzVec3 body = button->m_pPhysics->GetPosition();
        const qzVec3 half = button->m_pPhysics->GetHalfExtents();
        // The place given is the character's bottom. On a floor button that is the button's top.
        // Under a ceiling button it is 0.85 below the underside: the character is 0.8 tall, so its
        // head starts 0.05 short and the upward pull closes the gap.
        const qzVec3 bottom = body + qzVec3(0.0f, ceiling ? -half.y - 0.85f : half.y, 0.0f);
        qzPhysicsCharacter* presser = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, bottom,
                                                                      qzVec3(0.4f, 0.4f, 0.5f), nullptr, 0.0f, 0, true);
        // The mask holds just the button's category, so nothing else in the level can stop or
        // carry the presser.
        presser->SetFilter(SwitchButton::kPlayerCategory, SwitchButton::kCategory);
        // Gravity is turned round for a ceiling button, or the presser would fall away from it.
        presser->SetAcceleration(qzVec3(0.0f, ceiling ? 32.0f : -32.0f, 0.0f));
        // The character has no owning entity, so the test keeps it alive and frees it.
        m_pressers.emplace_back(presser);
        return presser;
    }
    // An empty mask ends the contact while the body stays where it is, so the button sees the
    // presser vanish at a known step.
    static void StepOff(qzPhysicsCharacter* presser) { presser->SetFilter(SwitchButton::kPlayerCategory, 0); }
    void TearDown() override {
        // The characters were made in the environment's physics world, so they go before the base
        // TearDown takes the environment down.
        m_pressers.clear();
        SwitchStageFixture::TearDown();
    }
    float FreezeTime() const { return m_env->m_freezeTime; }
    // Steps past any freeze the step starts.
    void StepThrough() {
        // Always steps once, since the freeze may start in that very step; the loop then runs
        // until the freeze time is used up.
        Step();
        while (m_env->m_freezeTime > 0.0f) Step();
    }

    std::vector<std::unique_ptr<qzPhysicsCharacter>> m_pressers;
};

// Tries the four sides and one angle that fits none of them: 0.7 ends up as a ceiling button, just
// as a half turn does.
TEST_F(SwitchButtonTest, RotationGivesTheSideThatPressesIt) {
    const auto buttons = BuildButtons({0.0f, kHalfPi, -kHalfPi, 3.1415927f, 0.7f});
    ASSERT_EQ(buttons.size(), 5u);
    const int32_t expected[] = {SwitchButton::kFloor, SwitchButton::kWallFromLeft, SwitchButton::kWallFromRight,
                                SwitchButton::kCeiling, SwitchButton::kCeiling};
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->m_direction, expected[i]) << "button " << i;
}

// Follows the hold count through 0, 2, 1 and 0. The change sound belongs to the presses that find
// the channel at 0 and to the release that lets go of the last hold; a release in between only
// clicks.
TEST_F(SwitchButtonTest, TwoButtonsPressedTogetherBothSoundAndHoldTheChannelUntilBothLetGo) {
    const auto buttons = BuildButtons({0.0f, 0.0f});
    ASSERT_EQ(buttons.size(), 2u);
    m_sounds->Clear();
    buttons[0]->SetPressed(true);
    buttons[1]->SetPressed(true);
    // No step lies between the two presses, so the second still finds the committed count at 0 and
    // sounds as well.
    EXPECT_EQ(Plays(SwitchButton::kSoundChange), 2) << "both read the counter of the frame before";
    EXPECT_FLOAT_EQ(FreezeTime(), SwitchButton::kFreezeTime);
    StepThrough();
    EXPECT_EQ(Switches().GetCommittedHold(1), 2);
    EXPECT_TRUE(Switches().IsOn(1));

    m_sounds->Clear();
    buttons[0]->SetPressed(false);
    // This step matters: it commits the count of 1, by which the next release knows that it is the
    // last.
    StepThrough();
    EXPECT_TRUE(Switches().IsOn(1)) << "the other button still holds it";
    EXPECT_EQ(Plays(SwitchButton::kSoundChange), 0);
    EXPECT_EQ(Plays(SwitchButton::kSoundClick), 1);
    buttons[1]->SetPressed(false);
    // The sounds were not cleared after the first release, so a count of 1 belongs to this release
    // alone.
    EXPECT_EQ(Plays(SwitchButton::kSoundChange), 1) << "the last release sounds";
    StepThrough();
    EXPECT_FALSE(Switches().IsOn(1));
}

TEST_F(SwitchButtonTest, AFloorButtonRisesAtTheFirstUpdateWithoutContactACeilingOneAfterNine) {
    struct Case {
        float rotation;
        int updatesHeld;  // updates without contact that it stays down
    };
    // With 8 held updates the ceiling button is still down after the eighth step and up after the
    // ninth; the floor button has 0 and is up after the first.
    for (const Case& c : {Case{0.0f, 0}, Case{3.1415927f, 8}}) {
        const auto buttons = BuildButtons({c.rotation});
        ASSERT_EQ(buttons.size(), 1u);
        SwitchButton* button = buttons[0];
        qzPhysicsCharacter* presser = Presser(button);
        // Gives the presser time to settle against the button before StepThrough passes the freeze
        // that its press starts.
        Step(10);
        StepThrough();
        ASSERT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateDown) << "rotation " << c.rotation;
        // Five more steps show that lasting contact keeps the button down, so the rise below comes
        // from StepOff alone.
        Step(5);
        ASSERT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateDown) << "a resting player keeps it down";
        StepOff(presser);
        for (int i = 0; i < c.updatesHeld; ++i) {
            Step();
            EXPECT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateDown) << "gap update " << i + 1;
        }
        Step();
        EXPECT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateUp) << "rotation " << c.rotation;
        StepThrough();
        EXPECT_FALSE(Switches().IsOn(1));
    }
}

// A wall button looks for players with an overlap query on its press box, so a body that merely
// stands inside the box presses it, with no contact and no push.
TEST_F(SwitchButtonTest, AWallButtonIsPressedByAPlayerLeaningOnItWithoutContact) {
    const auto buttons = BuildButtons({kHalfPi});
    ASSERT_EQ(buttons.size(), 1u);
    SwitchButton* button = buttons[0];
    const qzBox press = button->GetPressBox();
    // A player's box overlapping the press box: the query sees category 8 only.
    qzPhysicsComponent* player = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.3f, 0.3f, 1.0f),
                                                           press.m_centre - qzVec3(0.0f, 0.3f, 0.0f), nullptr, 0.0f,
                                                           SwitchButton::kPlayerCategory, true);
    StepThrough();
    EXPECT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateDown);
    EXPECT_TRUE(Switches().IsOn(1));
    // The box stays in place and only its category changes to 1, so the button rises because of
    // what the box is, not where it is.
    player->SetFilter(0x1, 0);
    Step(2);
    EXPECT_EQ(button->m_stateMachine.GetState(), SwitchButton::kStateUp) << "ground is not a player";
    // The box was made without an owning entity, so the test deletes it itself while the stage
    // still stands.
    delete player;
}

// The channel must not stay on when its only holder goes. The release then differs from the last
// release by SetPressed, which plays the change sound.
TEST_F(SwitchButtonTest, AButtonDestroyedWhileDownReleasesItsChannelSilently) {
    const auto buttons = BuildButtons({0.0f});
    ASSERT_EQ(buttons.size(), 1u);
    Presser(buttons[0]);
    Step(3);
    StepThrough();
    ASSERT_TRUE(Switches().IsOn(1));
    // Drops the sounds of the press, so that the count below covers the destruction alone.
    m_sounds->Clear();
    buttons[0]->Kill();
    Step(2);
    EXPECT_FALSE(Switches().IsOn(1));
    EXPECT_EQ(Plays(SwitchButton::kSoundChange), 0);
}

TEST_F(SwitchButtonTest, AButtonRidesTheEntityItsPlatformKeyNames) {
    fixture::LevelNodeDesc button = WorldNode(OBJECTTYPE_SWITCH_BUTTON, 4.0f, 10.0f, {{"PLATFORM", "lift"}});
    BuildSwitchStage({button});
    const auto buttons = Objects<SwitchButton>(OBJECTTYPE_SWITCH_BUTTON);
    ASSERT_EQ(buttons.size(), 1u);
    const qzVec3 start = buttons[0]->GetPosition();
    Step(2);
    // Compared exactly: a button whose platform name finds nothing must not move at all.
    EXPECT_EQ(buttons[0]->GetPosition().x, start.x) << "no platform yet: it stays";
    // The platform comes later: any entity of that spawn name.
    fixture::LevelNodeDesc lift = WorldNode(OBJECTTYPE_VALVE, 20.0f, 10.0f);
    // The button's PLATFORM key looks for this spawn name. The entity is a valve, which shows that
    // its type does not matter.
    lift.name = "lift";
    BuildSwitchStage({lift, button});
    const auto later = Objects<SwitchButton>(OBJECTTYPE_SWITCH_BUTTON);
    const auto lifts = Objects<qzEntity>(OBJECTTYPE_VALVE);
    ASSERT_EQ(later.size(), 1u);
    ASSERT_EQ(lifts.size(), 1u);
    // Lets the button find its platform and settle before the offset is measured.
    Step();
    const qzVec3 offset = later[0]->GetPosition() - lifts[0]->GetPosition();
    // Moves the carrier by hand; after one step the button must have moved by the same (3, 1),
    // which leaves the offset unchanged.
    lifts[0]->SetPosition(lifts[0]->GetPosition() + qzVec3(3.0f, 1.0f, 0.0f));
    Step();
    const qzVec3 now = later[0]->GetPosition() - lifts[0]->GetPosition();
    EXPECT_NEAR(now.x, offset.x, 1e-4f);
    EXPECT_NEAR(now.y, offset.y, 1e-4f);
}

// A platform that starts on its path away from its node still carries the button where the level put it: the
// place is measured from the platform's spawn point, as for a free button from its own.
TEST_F(SwitchButtonTest, OnAPlatformAwayFromItsNodeTheButtonKeepsTheLevelsPlacement) {
    fixture::AnbRecipe platformBank;
    platformBank.images = {fixture::SolidAnbImage(32, 8, 0xff808080u)};
    platformBank.sequences = {{"Default", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 16, 4, 0}}}}}, {}}};
    WriteBank(MovingPlatform::kBank, platformBank);
    // The node is at x = 10 but the track begins at x = 20, so the platform starts about ten units
    // from where the level put it.
    fixture::LevelNodeDesc platformNode = WorldNode(OBJECTTYPE_MOVING_PLATFORM, 10.0f, 6.0f, {{"PATH", "track"}, {"TIME", "20"}});
    platformNode.name = "lift";
    platformNode.scaleX = 32.0f;
    platformNode.scaleY = 8.0f;
    // The two buttons share one place and differ only in the PLATFORM key, so the free one shows
    // where the level wants a button.
    const fixture::LevelNodeDesc free = WorldNode(OBJECTTYPE_SWITCH_BUTTON, 13.0f, 10.0f);
    fixture::LevelNodeDesc riding = WorldNode(OBJECTTYPE_SWITCH_BUTTON, 13.0f, 10.0f, {{"PLATFORM", "lift"}});
    fixture::LevelDesc level;
    level.spawnNodes = {platformNode, free, riding};
    level.paths = {fixture::StraightSpline("track", {{20, 5, 0}, {32, 5, 0}}, 1.0f)};
    // This level needs a path, so the test calls BuildStage itself. The switch banks must be
    // written before that, as objects can be built during the call.
    for (const auto& bank : fixture::SwitchBanks()) WriteBank(bank.first.c_str(), bank.second);
    BuildStage(level, qzVec3(16.0f, 5.0f, 0.0f));
    m_env->AttachComponents();
    m_env->m_culling = 0;
    Step(2);
    const auto platforms = Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM);
    const auto buttons = Objects<SwitchButton>(OBJECTTYPE_SWITCH_BUTTON);
    ASSERT_EQ(platforms.size(), 1u);
    ASSERT_EQ(buttons.size(), 2u);
    const MovingPlatform* platform = platforms[0];
    // The order of the two in the list is not relied on: the free button is the one without a
    // platform name.
    const SwitchButton* alone = buttons[0]->m_platformName ? buttons[1] : buttons[0];
    const SwitchButton* rider = buttons[0]->m_platformName ? buttons[0] : buttons[1];
    ASSERT_EQ(rider->m_pPlatform.Get(), platform);
    const qzVec3 platformSpawn = platform->m_spawnPoint->GetSpawnPosition();
    ASSERT_GT(std::fabs(platform->GetPosition().x - platformSpawn.x), 5.0f) << "the platform starts on its path";
    // Going by the nodes this is about (13 - 10, 10 - 6) = (3, 4). The rider must keep that gap
    // from the moving platform, so with the platform near x = 20 it sits near x = 23, not 13.
    const qzVec3 expected = alone->GetPosition() - platformSpawn;
    const qzVec3 gap = rider->GetPosition() - platform->GetPosition();
    EXPECT_NEAR(gap.x, expected.x, 0.1f);
    EXPECT_NEAR(gap.y, expected.y, 0.1f);
    // Brought back into view, a rider joins the back of the update order, after the platform it follows.
    EXPECT_EQ(rider->m_spawnPoint->m_inFront, 0);
    EXPECT_EQ(alone->m_spawnPoint->m_inFront, 1);
}

}  // namespace switch_button_test
