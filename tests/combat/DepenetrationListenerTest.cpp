/*
 * Checks how a DepenetrationListener pushes a character out of the blockers in a shared list. An
 * update measures the overlap, gives the character an extra velocity worth at most 0.5 units for
 * that frame, and carries the rest in m_leftoverX or m_leftoverY. The physics world is never
 * stepped, so the character stays in place and the checks read only the velocities, leftovers and
 * flags. Blockers must be linked into the list before an update and unlinked before they are
 * freed.
 */
#include "combat/DepenetrationListener.h"

#include <gtest/gtest.h>

#include <memory>

#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;

class DepenetrationListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = std::make_unique<qzPhysicsWorld>(qzVec3(0.0f, -32.0f, 0.0f));
        // A 1 x 2 character whose right side lies 3 units inside a blocker to its right.
        m_character = qzPhysicsUtils::CreateCharacter(m_world.get(), qzVec3(0.0f, -1.0f, 0.0f),
                                                      qzVec3(0.5f, 1.0f, 0.5f), nullptr, 1.0f, 0, false);
        // A full mask lets the character meet any blocker category; the mismatch test narrows it
        // later.
        m_character->SetFilter(m_character->GetCategoryBits(), 0xffffffffu);
        m_listener.m_pPhysics = m_character;
        m_centre = m_character->GetPosition();
        // Position and half extents are read back from the character, so the tests place blockers
        // by its real size and not by the numbers passed in.
        m_half = m_character->GetHalfExtents();
    }
    void TearDown() override {
        // The blocker list is shared and outlives the test, and its nodes are members of the
        // blockers, so they are unlinked before the blockers are freed. A node that a test has
        // already unlinked passes through here a second time.
        for (auto& blocker : m_blockers) blocker->m_node.Unlink();
        m_blockers.clear();
        // Bodies were created in the world, so they are deleted before it is reset.
        delete m_character;
        for (qzPhysicsComponent* body : m_bodies) delete body;
        m_world.reset();
    }
    // Links a blocker with its own body into the shared list. The fixture keeps both for TearDown,
    // and the unique_ptr keeps the node at a fixed address when the vector grows.
    DepenetrationBlocker* AddBlocker(const qzVec3& centre, const qzVec3& halfExtents, bool vertical = false) {
        qzPhysicsComponent* body =
            qzPhysicsUtils::CreateBox(m_world.get(), halfExtents, centre, nullptr, 0.0f, 1, true);
        m_bodies.push_back(body);
        m_blockers.push_back(std::make_unique<DepenetrationBlocker>());
        DepenetrationBlocker* blocker = m_blockers.back().get();
        blocker->m_pPhysics = body;
        blocker->m_bVertical = vertical ? 1 : 0;
        DepenetrationListener::GetBlockerList().PushBack(&blocker->m_node);
        return blocker;
    }

    std::unique_ptr<qzPhysicsWorld> m_world;
    qzPhysicsCharacter* m_character = nullptr;
    DepenetrationListener m_listener;
    std::vector<qzPhysicsComponent*> m_bodies;
    std::vector<std::unique_ptr<DepenetrationBlocker>> m_blockers;
    qzVec3 m_centre, m_half;
};
}  // namespace

TEST_F(DepenetrationListenerTest, DeepOverlapIsCutToTheFrameLimitAndTheRestCarried) {
    // The character's right edge lies 3 units inside the blocker.
    DepenetrationBlocker* blocker = AddBlocker(m_centre, qzVec3(5.0f, 5.0f, 1.0f));
    // The blocker's left edge. The body is then centred one half extent to the right of it, using
    // the extent it reports.
    const float left = m_centre.x + m_half.x - 3.0f;
    blocker->m_pPhysics->SetPosition(qzVec3(left + blocker->m_pPhysics->GetHalfExtents().x, m_centre.y, 0.0f));
    m_character->m_velocity = qzVec3(4.0f, 0.0f, 0.0f);
    m_listener.Update(kFrame);
    EXPECT_NEAR(m_character->m_extraVelocity.x, -0.5f / kFrame, 1e-3f);
    EXPECT_NEAR(m_listener.m_leftoverX, -3.0f, 1e-5f) << "3.5 needed, 0.5 given";
    EXPECT_EQ(m_listener.m_bPushedLeft, 1);
    EXPECT_EQ(m_character->m_velocity.x, 0.0f) << "a velocity into the blocker is stopped";

    // Without the blocker no new overlap is measured, so only the carried 3.0 is worked off. At
    // 0.5 per frame that takes six more updates, seven with the first.
    blocker->m_node.Unlink();
    int frames = 1;
    while (m_listener.m_leftoverX != 0.0f && frames < 20) {
        m_listener.Update(kFrame);
        ++frames;
    }
    EXPECT_EQ(frames, 7) << "the leftover runs out over seven frames in all";
}

// The need is the overlap of 0.2 plus the same margin of 0.5, so 0.7. The frame limit gives 0.5,
// and 0.2 is left over.
TEST_F(DepenetrationListenerTest, VerticalBlockerPushesUpWithoutFlags) {
    // The blocker's top is 0.2 above the character's bottom.
    const float top = m_centre.y - m_half.y + 0.2f;
    DepenetrationBlocker* blocker = AddBlocker(m_centre, qzVec3(5.0f, 1.0f, 1.0f), true);
    blocker->m_pPhysics->SetPosition(qzVec3(m_centre.x, top - blocker->m_pPhysics->GetHalfExtents().y, 0.0f));
    m_listener.Update(kFrame);
    EXPECT_NEAR(m_character->m_extraVelocity.y, 0.5f / kFrame, 1e-3f);
    EXPECT_NEAR(m_listener.m_leftoverY, 0.2f, 1e-5f);
    EXPECT_EQ(m_listener.m_bPushedLeft + m_listener.m_bPushedRight, 0);
}

TEST_F(DepenetrationListenerTest, CategoryMismatchNeverPushes) {
    AddBlocker(m_centre + qzVec3(0.5f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    // A first update with matching masks proves that the geometry does push, so the zero result
    // later can only come from the filter.
    m_listener.Update(kFrame);
    ASSERT_NE(m_character->m_extraVelocity.x, 0.0f) << "the overlap pushes while the masks meet";
    m_character->m_extraVelocity = qzVec3();
    // Both results of the first push are cleared, because a leftover would go on pushing even
    // without a new overlap.
    m_listener.m_leftoverX = 0.0f;
    m_character->SetFilter(m_character->GetCategoryBits(), 0x40);
    m_listener.Update(kFrame);
    EXPECT_EQ(m_character->m_extraVelocity, qzVec3());
    EXPECT_EQ(m_listener.m_leftoverX, 0.0f);
}

// The box reaches 0.5 into the blocker and its mask meets everything, so it would be pushed if it
// were a character. The listener acts only on characters.
TEST_F(DepenetrationListenerTest, PlainBodyIsNeverMoved) {
    AddBlocker(qzVec3(1.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    qzPhysicsComponent* plain = qzPhysicsUtils::CreateBox(m_world.get(), qzVec3(0.5f, 0.5f, 0.5f),
                                                          qzVec3(0.0f, 0.0f, 0.0f), nullptr, 1.0f, 1, false);
    plain->SetFilter(1, 0xffffffffu);
    m_bodies.push_back(plain);
    m_listener.m_pPhysics = plain;
    m_listener.Update(kFrame);
    EXPECT_EQ(plain->m_extraVelocity, qzVec3());
    EXPECT_EQ(m_listener.m_bPushedLeft, 0);
}
