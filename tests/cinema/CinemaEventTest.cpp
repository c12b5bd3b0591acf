// The vignette base: its clock test, its type and its state machine in the controller's list.
#include <gtest/gtest.h>

#include "cinema/CinemaEvent.h"
#include "cinema/SceneFixture.h"
#include "objects/PathMotionComponent.h"

namespace cinema_event_test {
struct Clocked : CinemaEvent {
    Clocked() : CinemaEvent(nullptr, nullptr) {}
    void Update(float) override {}
};
}  // namespace cinema_event_test

using namespace cinema_event_test;

TEST(CinemaEventTest, TheClockCrossesATimeOnceAndNoIdNamesAVignette) {
    Clocked vignette;
    vignette.m_prevTime = 1.0f;
    vignette.m_time = 1.5f;
    // The frame covers the times after m_prevTime up to and including m_time. With 1.0 and 1.5, a
    // cue at 1.5 fires now and no longer in the next frame, where 1.5 has become the previous
    // clock.
    EXPECT_FALSE(vignette.HasTimeCrossed(1.0f)) << "the previous clock";
    EXPECT_TRUE(vignette.HasTimeCrossed(1.5f)) << "the current clock";
    EXPECT_TRUE(vignette.HasTimeCrossed(1.2f));
    EXPECT_FALSE(vignette.HasTimeCrossed(1.6f));
    // Even the vignette's own GetTypeId() is refused, so callers can't find a vignette through
    // IsType; the scene test below uses dynamic_cast.
    for (uint32_t id : {0u, 1u, vignette.GetTypeId(), qzStateMachine::StaticTypeId()}) EXPECT_FALSE(vignette.IsType(id)) << id;
    EXPECT_EQ(vignette.m_stateMachine.GetOwner(), nullptr) << "no owner, no registration";
}

class CinemaEventSceneTest : public SceneFixture {};

TEST_F(CinemaEventSceneTest, TheReapersState40GetsAnEmptyVignetteAfterItsStateMachine) {
    CameraController* controller = BuildScene(GAMESTATE_SEPIA_POST, PLAYERTYPE_VOROZER, {{"PATH", "pan"}});
    std::vector<const qzComponent*> order;
    for (const qzListNode<qzComponent>* node = controller->GetComponents().head; node; node = node->next) {
        order.push_back(node->owner);
    }
    // Three entries keep the front, the second to last and the last apart, and make the size() - 2
    // index below valid.
    ASSERT_GE(order.size(), 3u);
    const auto* vignette = dynamic_cast<const CinemaEventStateDriven*>(order.back());
    ASSERT_NE(vignette, nullptr) << "the vignette comes last";
    EXPECT_EQ(order[order.size() - 2], &vignette->m_stateMachine) << "its state machine just before it";
    EXPECT_EQ(order.front(), &controller->GetSkipPrompt()) << "the skip prompt first";
    EXPECT_TRUE(controller->m_pPathMotion->m_paused) << "no pan in 40";
    const qzVec3 start = controller->GetPosition();
    Frames(30);
    EXPECT_EQ(vignette->m_stateMachine.GetState(), -1) << "no state requested";
    EXPECT_EQ(controller->GetPosition().x, start.x);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "40 never ends by itself";
}
