// The single-sprite cursors: the blinking arrow beside an item and the blinking looped sprite.
#include <gtest/gtest.h>

#include "fixture/qzAnbWriter.h"
#include "hud/ArrowIndicator.h"
#include "hud/ArrowWidget.h"
#include "hud/InterfaceRig.h"
#include "qzAnimComponent.h"
#include "qzMenuItem.h"

namespace arrow_widgets_test {
// Drives the two single-sprite cursors without a running menu. The blink tests write m_blinkTime
// directly and call Update with a zero step, so visibility depends on the chosen moment alone. The
// placement tests attach a target through SetTarget and then compare the sprite's offset with the
// target's position or its collision box. The last test goes through the listener calls and checks
// that the cursor drops its parent when its item is removed.
class ArrowWidgetsTest : public InterfaceRig {};

TEST_F(ArrowWidgetsTest, WidgetShowsTheFirstHalfOfEveryPeriod) {
    ArrowWidget widget(InterfaceTables::kStoreBank, "cursorLarge");
    struct Case {
        float frame;  // blink time in frames (half frames keep clear of rounding)
        bool visible;
    };
    for (const Case& c : {Case{0.5f, true}, Case{29.5f, true}, Case{30.5f, false}, Case{59.5f, false}, Case{60.5f, true},
                          Case{89.5f, true}, Case{90.5f, false}}) {
        // Blink time is kept in seconds, so a frame count is divided by 60. With a period of 60
        // frames, 29.5 is still in the shown half, 30.5 is hidden, and 60.5 has wrapped into the
        // shown half again.
        widget.m_blinkTime = c.frame / 60.0f;
        widget.Update(0.0f);
        EXPECT_EQ(widget.GetSprite()->m_visible != 0, c.visible) << c.frame;
    }
    // A move restarts the blink: shown at once. Without the restart it holds until the next on-phase.
    widget.m_blinkTime = 40.5f / 60.0f;
    widget.SetTarget(nullptr, true);
    widget.Update(0.0f);
    EXPECT_TRUE(widget.GetSprite()->m_visible);
    widget.m_restartOnMove = false;
    widget.m_blinkTime = 40.5f / 60.0f;
    widget.SetTarget(nullptr, true);
    widget.Update(0.0f);
    EXPECT_TRUE(widget.GetSprite()->m_visible) << "held";
    // Frame 60.5 lies in the next shown half, which ends the hold. Going back to 40.5, the moment
    // that was still visible a few lines up, now hides the sprite.
    widget.m_blinkTime = 60.5f / 60.0f;
    widget.Update(0.0f);
    widget.m_blinkTime = 40.5f / 60.0f;
    widget.Update(0.0f);
    EXPECT_FALSE(widget.GetSprite()->m_visible) << "the hold ends with the on-phase";
}

TEST_F(ArrowWidgetsTest, IndicatorSitsLeftOfABareTargetAndBlinksFortyFrames) {
    qzMenuItem item;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(5.0f, -2.0f, 0.0f);
    item.AddComponent(transform, true);
    ArrowIndicator arrow;
    arrow.m_moveSound = 72;
    arrow.SetTarget(&item, true);
    qzVec3 offset;
    arrow.GetSprite()->LoadOffset(offset);
    EXPECT_FLOAT_EQ(offset.x, -1.6f);
    EXPECT_FLOAT_EQ(offset.y, -0.1f);
    // The offset is added to the target's position: 5 - 1.6 = 3.4 across and -2 - 0.1 = -2.1 down.
    EXPECT_NEAR(arrow.GetSprite()->m_position.x, 3.4f, 1e-5f);
    EXPECT_NEAR(arrow.GetSprite()->m_position.y, -2.1f, 1e-5f);
    EXPECT_TRUE(m_sounds->Plays().empty());
    arrow.m_blinkTime = 39.5f / 60.0f;
    arrow.Update(0.0f);
    EXPECT_TRUE(arrow.GetSprite()->m_visible);
    arrow.m_blinkTime = 40.5f / 60.0f;
    arrow.Update(0.0f);
    EXPECT_FALSE(arrow.GetSprite()->m_visible);
    // Passing false makes this an ordinary move, which plays m_moveSound once. The earlier call
    // passed true and had to stay silent.
    arrow.SetTarget(&item, false);
    EXPECT_TRUE(arrow.GetSprite()->m_visible) << "a move restarts the blink";
    EXPECT_EQ(m_sounds->Count(72), 1);
}
TEST_F(ArrowWidgetsTest, IndicatorSitsLeftOfAnAnimsCollisionBox) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(8, 8, 0xffffffffu)};
    recipe.sequences = {{"idle", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {10, -20, 6, 8, 0}}}}}, {}}};
    m_folder->Write("objects/boxed.anb", fixture::WriteAnb(recipe));
    qzMenuItem item;
    item.AddComponent(new qzTransformComponent(), true);
    qzAnimComponent* anim = new qzAnimComponent(nullptr);
    anim->SetAnb("objects/boxed.anb");
    anim->Play("idle");
    item.AddComponent(anim, true);
    const qzVec3 size = anim->GetPropertyRectSize("world_collision");
    ArrowIndicator arrow;
    arrow.SetTarget(&item, true);
    EXPECT_FLOAT_EQ(arrow.m_halfExtents.x, size.x);
    qzVec3 offset;
    arrow.GetSprite()->LoadOffset(offset);
    // The arrow clears the full width of the box plus a gap of 0.6, while its height follows half
    // the box height less 0.6.
    EXPECT_FLOAT_EQ(offset.x, -size.x - 0.6f);
    EXPECT_FLOAT_EQ(offset.y, 0.5f * size.y - 0.6f);
    arrow.m_autoFit = false;
    arrow.m_halfExtents = qzVec3(1.0f, 1.0f, 1.0f);
    arrow.SetTarget(&item, true);
    EXPECT_FLOAT_EQ(arrow.m_halfExtents.x, 1.0f) << "without auto-fit the target does not place it";
}

TEST_F(ArrowWidgetsTest, IndicatorLetsGoOfTheItemItsMenuDeletes) {
    qzMenuItem item, other;
    qzTransformComponent* transform = new qzTransformComponent();
    item.AddComponent(transform, true);
    ArrowIndicator arrow;
    qzMenuListener& listener = arrow;
    listener.OnSelect(&item, true);
    ASSERT_EQ(arrow.m_parent, transform);
    listener.OnRemove(&other);
    EXPECT_EQ(arrow.m_parent, transform) << "another item went";
    // Removal is matched by item. The parent pointer refers to that item's transform, so it must
    // be cleared here or it would dangle once the item is gone.
    listener.OnRemove(&item);
    EXPECT_EQ(arrow.m_parent, nullptr);
}
}  // namespace arrow_widgets_test
