/*
 * Checks how a render component copies its parent's transform: an update or a direct sync takes
 * over the parts named by the sync flags and adds the local offset to the position. The flags and
 * offset are stored, so later updates go on following the parent.
 */
#include "qzRenderComponent.h"

#include <gtest/gtest.h>

TEST(qzRenderComponent, UpdateFollowsTheParentByItsSyncFlags) {
    qzTransformComponent parent;
    parent.m_position = qzVec3(1.0f, 2.0f, 3.0f);
    parent.m_scale = qzVec3(2.0f, 2.0f, 2.0f);
    parent.m_rotation = 0.5f;

    qzRenderComponent component;
    component.Update(0.0f);
    EXPECT_FLOAT_EQ(component.m_position.x, 0.0f) << "no parent, no change";

    component.m_parent = &parent;
    component.m_localOffset = qzVec3(0.0f, -1.0f, 0.0f);
    component.m_syncFlags = qzRenderComponent::kSync_Position;
    component.Update(0.0f);
    // The parent's y of 2 plus the offset of -1 gives 1.
    EXPECT_FLOAT_EQ(component.m_position.y, 1.0f) << "parent position plus the local offset";
    EXPECT_FLOAT_EQ(component.m_scale.x, 1.0f) << "scale is not synced without its flag";
    EXPECT_FLOAT_EQ(component.m_rotation, 0.0f);

    // The flags passed here decide what is copied, whatever m_syncFlags holds.
    component.SyncTransform(&parent, qzRenderComponent::kSync_Rotation | qzRenderComponent::kSync_Scale);
    EXPECT_FLOAT_EQ(component.m_scale.z, 2.0f);
    EXPECT_FLOAT_EQ(component.m_rotation, 0.5f);
}

TEST(qzRenderComponent, SetParentSyncsAtOnceAndKeepsFollowing) {
    qzTransformComponent parent;
    parent.m_position = qzVec3(4.0f, 0.0f, 0.0f);
    qzRenderComponent component;
    component.StoreOffset(qzVec3(1.0f, 0.0f, 0.0f));
    // The offset has to be stored before this call, because the sync inside it already uses it: 4
    // + 1 = 5.
    component.SetParent(&parent, qzRenderComponent::kSync_Position);
    EXPECT_FLOAT_EQ(component.m_position.x, 5.0f) << "synced when the parent is set";

    parent.m_position.x = 10.0f;
    component.Update(0.0f);
    EXPECT_FLOAT_EQ(component.m_position.x, 11.0f) << "follows with the stored flags";
    qzVec3 offset;
    component.LoadOffset(offset);
    EXPECT_FLOAT_EQ(offset.x, 1.0f);
}
