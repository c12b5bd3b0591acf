#include "cinema/TransitionScreenComponent.h"

#include <gtest/gtest.h>

#include "qzTransitionEffect.h"

namespace transition_screen_component_test {

constexpr float kFrame = 1.0f / 60.0f;

TEST(TransitionScreenComponent, ClosesThenOpensAndSignalsTheCoverOnce) {
    TransitionScreenComponent component;
    component.Update(kFrame);  // idle: nothing happens
    EXPECT_FALSE(component.m_inFinished);
    component.SetTransitions();
    ASSERT_NE(component.m_rTransitions[0], nullptr);
    EXPECT_EQ(component.m_rTransitions[0]->GetType(), 16);
    EXPECT_FLOAT_EQ(component.m_rTransitions[0]->GetDuration(), 0.8f);
    EXPECT_EQ(component.m_rTransitions[1]->GetType(), 13);
    EXPECT_FLOAT_EQ(component.m_rTransitions[1]->GetDuration(), 0.8f);

    int covered = 0, frames = 0, coveredAt = -1;
    while (component.IsRunning() && frames < 600) {
        component.Update(kFrame);
        ++frames;
        if (component.m_inFinished) {
            ++covered;
            coveredAt = frames;
            EXPECT_EQ(component.m_rTransitions[0], nullptr);
            EXPECT_GT(component.m_rTransitions[1]->GetTime(), 0.0f);  // the Out effect started in that update
        }
    }
    EXPECT_EQ(covered, 1);
    // 0.8 s of In plus the frame that finds it done; the same again for Out.
    EXPECT_EQ(coveredAt, 50);
    EXPECT_EQ(frames, 99);
    EXPECT_EQ(component.m_current, TransitionScreenComponent::kTransition_Out);

    // Over: further updates change nothing, and a new run may start.
    for (int i = 0; i < 10; ++i) component.Update(kFrame);
    EXPECT_FALSE(component.m_inFinished);
    EXPECT_EQ(component.m_rTransitions[0], nullptr);
    EXPECT_EQ(component.m_rTransitions[1], nullptr);
    component.SetTransitions();
    EXPECT_EQ(component.m_current, TransitionScreenComponent::kTransition_In);
    EXPECT_TRUE(component.IsRunning());
}

TEST(TransitionScreenComponentDeathTest, ASecondStartMidRunIsRefused) {
    TransitionScreenComponent component;
    component.SetTransitions();
    EXPECT_DEATH(component.SetTransitions(), "m_rTransitions\\[kTransition_In\\] == NULL");
    for (int i = 0; i < 55; ++i) component.Update(kFrame);  // the In effect is gone, the Out one plays
    ASSERT_EQ(component.m_rTransitions[0], nullptr);
    EXPECT_DEATH(component.SetTransitions(), "m_rTransitions\\[kTransition_Out\\] == NULL");
}

// Counts its deletions, so a test sees the component let go of what it held.
class CountedEffect : public qzTransitionEffect {
public:
    explicit CountedEffect(int* deleted) : qzTransitionEffect(13, 0.8f, 0.0f), m_deleted(deleted) {}
    ~CountedEffect() override { ++*m_deleted; }
    int* m_deleted;
};

TEST(TransitionScreenComponent, DestroyedMidRunDeletesTheEffectsItHolds) {
    int deleted = 0;
    {
        TransitionScreenComponent component;
        component.SetTransitions();
        for (int i = 0; i < 55; ++i) component.Update(kFrame);
        ASSERT_EQ(component.m_current, TransitionScreenComponent::kTransition_Out);
        delete component.m_rTransitions[1];
        component.m_rTransitions[1] = new CountedEffect(&deleted);
    }
    EXPECT_EQ(deleted, 1);
}

}  // namespace transition_screen_component_test
