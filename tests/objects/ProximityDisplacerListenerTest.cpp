/*
 * Checks how overlapping characters are pushed apart sideways through their extra velocity. Add
 * creates a body and a listener that points at it, and the static ResolveAll then gives the
 * listeners their turns and settles each overlapping pair once. The tests read the speeds, side
 * flags and pushed counts this leaves behind. Listeners are found through a shared list, so those
 * still listed from an earlier round would join in, and g_random decides the sides when two stand
 * at the same x.
 */
#include "objects/ProximityDisplacerListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace proximity_displacer_test {

// Characters of half width 0.5 with listeners of the default box (half 1.6), placed by their centres.
class ProximityDisplacerListenerTest : public testing::Test {
protected:
    ProximityDisplacerListenerTest() : m_env(kGameStateMode_Stage) {}
    void SetUp() override {
        // The generator is global, so its state is saved here and put back in TearDown; the fixed
        // seed makes the draws repeatable.
        m_savedRandom = g_random;
        g_random.Seed(7);
    }
    void TearDown() override { g_random = m_savedRandom; }

    ProximityDisplacerListener* Add(float x, float y) {
        // Bodies and listeners are added in step, so an index passed to Body or Extra is the order
        // of the Add calls, counted from 0.
        m_bodies.emplace_back(qzPhysicsUtils::CreateCharacter(m_env.m_physicsWorld, qzVec3(), qzVec3(0.5f, 0.5f, 0.5f),
                                                              nullptr, 2.0f, 0, true));
        m_bodies.back()->SetPosition(qzVec3(x, y, 0.0f));
        m_listeners.emplace_back(new ProximityDisplacerListener());
        m_listeners.back()->m_pPhysics = m_bodies.back().get();
        return m_listeners.back().get();
    }
    qzPhysicsCharacter* Body(size_t i) const { return m_bodies[i].get(); }
    float Extra(size_t i) const { return m_bodies[i]->m_extraVelocity.x; }

    // The declaration order matters for destruction, which runs backwards: the listeners go before
    // the bodies they point at, and the bodies before the environment whose physics world they
    // were created in.
    tqEnv m_env;
    std::vector<std::unique_ptr<qzPhysicsCharacter>> m_bodies;
    std::vector<std::unique_ptr<ProximityDisplacerListener>> m_listeners;
    qzRandom m_savedRandom{1};
};

TEST_F(ProximityDisplacerListenerTest, TwoAtOneXAreSplitAtFullSpeedInOneFrame) {
    ProximityDisplacerListener* first = Add(5.0f, 0.0f);
    ProximityDisplacerListener* second = Add(5.0f, 0.0f);
    ProximityDisplacerListener::ResolveAll();
    EXPECT_FLOAT_EQ(std::fabs(Extra(0)), 18.0f);
    EXPECT_FLOAT_EQ(Extra(0), -Extra(1)) << "apart, one each way";
    EXPECT_EQ(second->m_pushedCount, 1) << "the first settled the pair; the second's turn skips it";
    // The two bits tell on which side the partner ends up: 0x4 if the second was sent right, 0x8
    // if it was sent left.
    EXPECT_EQ(first->m_flags & 0xc, Extra(1) > 0.0f ? 0x4u : 0x8u);

    // Against a wall on its right, the right one (which pushes first here) goes left whatever the draw.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        // The speeds are not cleared between seeds and still come out at 18, so a push at the same
        // x does not build up from one round to the next.
        g_random.Seed(seed);
        Body(0)->m_touchingFlags = kTouching_Right;
        ProximityDisplacerListener::ResolveAll();
        EXPECT_FLOAT_EQ(Extra(0), -18.0f) << seed;
        EXPECT_FLOAT_EQ(Extra(1), 18.0f) << seed;
    }
}

TEST_F(ProximityDisplacerListenerTest, ThePushFadesWithDistanceToNothingEdgeToEdge) {
    // Two boxes of half width 1.6 touch at a distance of 3.2, and the push is 18 * (1 - dx / 3.2):
    // at 0.8 that is 18 * 0.75 = 13.5, at 1.6 it is 9, and at 3.2 it is 0.
    const struct {
        float dx, push;
    } cases[] = {{1.6f, 9.0f}, {0.8f, 13.5f}, {3.2f, 0.0f}};
    for (const auto& c : cases) {
        m_bodies.clear();
        m_listeners.clear();
        ProximityDisplacerListener* left = Add(0.0f, 0.0f);
        ProximityDisplacerListener* right = Add(c.dx, 0.0f);
        ProximityDisplacerListener::ResolveAll();
        EXPECT_NEAR(Extra(0), -c.push, 1e-4f) << c.dx;
        EXPECT_NEAR(Extra(1), c.push, 1e-4f) << c.dx;
        EXPECT_EQ(left->m_flags, ProximityDisplacerListener::kFlagSideRight) << c.dx << ": side bits even at 0";
        EXPECT_EQ(right->m_flags, ProximityDisplacerListener::kFlagSideLeft) << c.dx;
    }
    // Moving into the other is damped.
    m_bodies.clear();
    m_listeners.clear();
    Add(0.0f, 0.0f);
    Add(1.6f, 0.0f);
    // The first body moves right, into its partner. Its 4 is cut to three quarters, 3, before the
    // push of 9 to the left is added, which leaves -6.
    Body(0)->m_extraVelocity.x = 4.0f;
    ProximityDisplacerListener::ResolveAll();
    EXPECT_NEAR(Extra(0), 4.0f * 0.75f - 9.0f, 1e-4f);
}

TEST_F(ProximityDisplacerListenerTest, DetectionModeReportsAboveAndBelowAndWritesNoVelocity) {
    ProximityDisplacerListener* lower = Add(0.0f, 0.0f);
    // The mode belongs to one listener, not to the pair: the lower one just reports, while the
    // upper one, still in its default mode, moves itself away.
    lower->m_mode = ProximityDisplacerListener::kMode_Detect;
    ProximityDisplacerListener* upper = Add(0.3f, 2.0f);
    ProximityDisplacerListener::ResolveAll();
    EXPECT_EQ(lower->m_flags, ProximityDisplacerListener::kFlagAbove);
    EXPECT_FLOAT_EQ(Extra(0), 0.0f);
    EXPECT_EQ(upper->m_flags & ProximityDisplacerListener::kFlagSideLeft, ProximityDisplacerListener::kFlagSideLeft);
    EXPECT_GT(Extra(1), 0.0f) << "the pushing one still moves off";
}

TEST_F(ProximityDisplacerListenerTest, IgnoreUntilClearHoldsBothStillUntilTheBoxesPart) {
    ProximityDisplacerListener* a = Add(0.0f, 0.0f);
    Add(1.0f, 0.0f);
    // Set on one of the two, the flag keeps both still. They are 1 apart and the boxes overlap up
    // to 3.2; moving the other to x 5 parts them, and the next ResolveAll clears the flag.
    a->m_bIgnoreUntilClear = true;
    ProximityDisplacerListener::ResolveAll();
    EXPECT_FLOAT_EQ(Extra(0), 0.0f);
    EXPECT_FLOAT_EQ(Extra(1), 0.0f);
    EXPECT_TRUE(a->m_bIgnoreUntilClear);
    Body(1)->SetPosition(qzVec3(5.0f, 0.0f, 0.0f));
    ProximityDisplacerListener::ResolveAll();
    EXPECT_FALSE(a->m_bIgnoreUntilClear);
}

TEST_F(ProximityDisplacerListenerTest, OnlyCharactersArePushedAndAnUnlistedOneTakesNoPart) {
    ProximityDisplacerListener* a = Add(0.0f, 0.0f);
    // A plain body stacked on it: its turn does nothing and it takes no extra velocity.
    std::unique_ptr<qzPhysicsComponent> box(
        qzPhysicsUtils::CreateBox(m_env.m_physicsWorld, qzVec3(0.5f, 0.5f, 0.5f), qzVec3(), nullptr, 0.0f, 0, true));
    box->SetPosition(qzVec3(0.0f, 0.0f, 0.0f));
    // Declared after box so that it is destroyed first and does not outlive the body it points at.
    ProximityDisplacerListener plain;
    plain.m_pPhysics = box.get();
    ProximityDisplacerListener::ResolveAll();
    EXPECT_FLOAT_EQ(std::fabs(Extra(0)), 18.0f);
    EXPECT_FLOAT_EQ(box->m_extraVelocity.x, 0.0f);
    plain.SetListed(false);
    // The first pass left a push and side bits on the character; they are wiped so that the zero
    // checked below comes from the second pass alone.
    a->m_flags = 0;
    Body(0)->m_extraVelocity = qzVec3();
    ProximityDisplacerListener::ResolveAll();
    EXPECT_FLOAT_EQ(Extra(0), 0.0f) << "alone: no pass";
}

TEST_F(ProximityDisplacerListenerTest, NineStackedPartnersDoNotWritePastTheRecord) {
    ProximityDisplacerListener* bottom = Add(0.0f, 0.0f);
    // Eleven listeners on one spot give each of them ten partners, more than the eight places in a
    // record.
    for (int i = 0; i < 10; ++i) Add(0.0f, 0.0f);
    // Every later listener settles its pair with the first before its own turn reaches the others.
    ProximityDisplacerListener::ResolveAll();
    EXPECT_EQ(bottom->m_pushedCount, 0) << "it pushed first";
    for (size_t i = 1; i < m_listeners.size(); ++i) EXPECT_LE(m_listeners[i]->m_pushedCount, 8) << i;
    // All ten others come before the last one and could be noted in its record, so the count has
    // to stop at 8.
    EXPECT_EQ(m_listeners.back()->m_pushedCount, 8);
}

}  // namespace proximity_displacer_test
