/*
 * Steps a component that plays two transitions in turn, and checks when it hands over, when it
 * deletes each one and how an owning object finds and disposes of it. Update checks the first
 * transition's time before advancing it, so the handover comes one call after the limit is passed.
 */
#include "enemies/TwoStepTransition.h"

#include <gtest/gtest.h>

#include "qzTransitionEffect.h"

namespace two_step_transition_test {

TEST(TwoStepTransitionTest, TheSecondStepStartsTheFrameAfterTwoSecondsAndAdvancesAtOnce) {
    TwoStepTransition component;
    EXPECT_EQ(component.m_transitions[0]->GetType(), TwoStepTransition::kFirstType);
    EXPECT_FLOAT_EQ(component.m_transitions[0]->GetHold(), 1.0f);
    EXPECT_FLOAT_EQ(component.m_transitions[1]->GetHold(), 0.0f);
    // A quarter is exact in binary, so eight steps add up to exactly 2.0 and the strict comparison
    // is not blurred by rounding.
    const float dt = 0.25f;
    // Eight updates bring the first to 2.0 s, not beyond it; the ninth passes 2.0 s.
    for (int i = 0; i < 9; ++i) component.Update(dt);
    EXPECT_EQ(component.m_step, 0);
    ASSERT_NE(component.m_transitions[0], nullptr);
    EXPECT_GT(component.m_transitions[0]->GetTime(), 2.0f);
    component.Update(dt);
    EXPECT_EQ(component.m_step, 1);
    EXPECT_EQ(component.m_transitions[0], nullptr);
    ASSERT_NE(component.m_transitions[1], nullptr);
    EXPECT_FLOAT_EQ(component.m_transitions[1]->GetTime(), dt) << "the same frame advances the second";
    // The second runs out, is deleted, and the component idles from then on.
    for (int i = 0; i < 6; ++i) component.Update(dt);
    EXPECT_EQ(component.m_transitions[1], nullptr);
    // With both pointers null, further updates must neither touch a transition nor move the step
    // on.
    for (int i = 0; i < 4; ++i) component.Update(dt);
    EXPECT_EQ(component.m_step, 1);
}

TEST(TwoStepTransitionTest, AnOwnerFindsItByItsTypeAndDeletesIt) {
    qzObject owner;
    auto* component = new TwoStepTransition();
    // The test never deletes the component itself; the owner disposes of it, so the pointer is not
    // used after DestroyComponents.
    owner.AddComponent(component, true);
    EXPECT_EQ(owner.FindComponent(TwoStepTransition::StaticTypeId()), component);
    EXPECT_NE(TwoStepTransition::StaticTypeId(), 0u);
    owner.DestroyComponents();
    EXPECT_EQ(owner.FindComponent(TwoStepTransition::StaticTypeId()), nullptr);
}

}  // namespace two_step_transition_test
