/*
 * Covers how qzObject holds components and how component classes get their type ids. AddComponent
 * lists a component, sets its owner and records whether the container deletes it; lookups and
 * DeleteComponent then go by type id, while RemoveComponent unlinks one given object. Destructor
 * runs are counted in s_deleted, which the tests share, so a test that reads it must reset it
 * first.
 */
#include "qzObject.h"

#include <gtest/gtest.h>
#include "support/qzOwnProcess.h"

namespace {
int s_deleted = 0;

class Counted : public qzComponent {
public:
    ~Counted() override { ++s_deleted; }
    void Update(float) override {}
};

// Shares the base type-id operation, so it has no type.
class Untyped : public Counted {};

class Alpha : public Counted {
public:
    // Each class needs its own override: one that merely inherits GetTypeId gives its parent's
    // answer, as Untyped does with 0.
    uint32_t GetTypeId() const override { return QZ_COMPONENT_TYPE_ID(); }
};

class Beta : public Counted {
public:
    uint32_t GetTypeId() const override { return QZ_COMPONENT_TYPE_ID(); }
};

// Counts into an int supplied by the test, so several components can share one total.
class Ticking : public qzComponent {
public:
    explicit Ticking(int* updates) : m_updates(updates) {}
    void Update(float) override { ++*m_updates; }
    int* m_updates;
};
}  // namespace

TEST(qzObject, TypeIdsAreDrawnInOrderOfFirstUse) {
    QZ_OWN_PROCESS();  // ids come from one counter in the order classes are first asked
    Beta beta;
    Alpha alpha;
    qzTransformComponent transform;
    EXPECT_EQ(beta.GetTypeId(), 1u);
    EXPECT_EQ(alpha.GetTypeId(), 2u);
    EXPECT_EQ(transform.GetTypeId(), 3u);
    // The static and the virtual call must agree on one id, and asking again, even through a new
    // Alpha, must not draw another.
    EXPECT_EQ(qzTransformComponent::StaticTypeId(), 3u);
    EXPECT_EQ(beta.GetTypeId(), 1u);
    EXPECT_EQ(Alpha().GetTypeId(), 2u);
}

TEST(qzObject, IdZeroMatchesNothing) {
    s_deleted = 0;
    Untyped untyped;
    Alpha alpha;
    EXPECT_EQ(untyped.GetTypeId(), 0u);
    EXPECT_FALSE(untyped.IsType(0));
    EXPECT_FALSE(alpha.IsType(0));
    EXPECT_TRUE(alpha.IsType(alpha.GetTypeId()));

    qzObject container;
    container.AddComponent(&untyped, false);
    EXPECT_EQ(container.FindComponent(0), nullptr);
    // The listed component does answer 0, so if 0 could match, this would delete an object on the
    // stack.
    container.DeleteComponent(0);
    EXPECT_EQ(s_deleted, 0);
    container.RemoveComponent(&untyped);
}

TEST(qzObject, TransformStartsAtTheIdentity) {
    qzTransformComponent transform;
    EXPECT_EQ(transform.GetOwner(), nullptr);
    EXPECT_FALSE(transform.IsOwned());
    EXPECT_EQ(transform.m_position.x, 0.0f);
    EXPECT_EQ(transform.m_scale.x, 1.0f);
    EXPECT_EQ(transform.m_scale.y, 1.0f);
    EXPECT_EQ(transform.m_scale.z, 1.0f);
    EXPECT_EQ(transform.m_rotation, 0.0f);
}

TEST(qzObject, FindAnswersTheFirstAddedOfAType) {
    s_deleted = 0;
    qzObject container;
    Alpha* first = new Alpha;
    Beta* beta = new Beta;
    Alpha* second = new Alpha;
    EXPECT_EQ(container.AddComponent(first, true), first);
    container.AddComponent(beta, true);
    container.AddComponent(second, true);
    EXPECT_EQ(first->GetOwner(), &container);
    EXPECT_TRUE(first->IsOwned());

    EXPECT_EQ(container.FindComponent(first->GetTypeId()), first);
    EXPECT_EQ(container.FindComponent(beta->GetTypeId()), beta);
    // Deletes just the first match, so second becomes the answer for the same id.
    container.DeleteComponent(first->GetTypeId());
    EXPECT_EQ(s_deleted, 1);
    EXPECT_EQ(container.FindComponent(second->GetTypeId()), second);
    EXPECT_EQ(container.GetComponents().GetSize(), 2u);
}

TEST(qzObject, DeleteComponentDeletesEvenWhenNotOwned) {
    s_deleted = 0;
    qzObject container;
    Alpha* alpha = new Alpha;
    // False only keeps the container's destructor from deleting it. DeleteComponent ignores the
    // flag, so the component has to come from new.
    container.AddComponent(alpha, false);
    container.DeleteComponent(alpha->GetTypeId());
    EXPECT_EQ(s_deleted, 1);
    EXPECT_TRUE(container.GetComponents().IsEmpty());
}

TEST(qzObject, RemovedComponentLosesItsOwnerAndIsNotUpdated) {
    int updates = 0;
    qzObject container;
    Ticking kept(&updates), removed(&updates);
    container.AddComponent(&kept, false);
    container.AddComponent(&removed, false);
    // Taken out before the update, so one call yields one tick, not two.
    container.RemoveComponent(&removed);
    EXPECT_EQ(removed.GetOwner(), nullptr);
    EXPECT_EQ(container.GetComponents().GetSize(), 1u);
    container.UpdateComponents(0.1f);
    EXPECT_EQ(updates, 1);
    container.RemoveComponent(&kept);
}

TEST(qzObject, DestroyingAContainerDeletesOnlyOwnedComponents) {
    s_deleted = 0;
    // Declared outside the block so that it outlives the container.
    Alpha notOwned;
    {
        qzObject container;
        container.AddComponent(new Alpha, true);
        container.AddComponent(&notOwned, false);
        container.AddComponent(new Beta, true);
    }
    EXPECT_EQ(s_deleted, 2);
    EXPECT_FALSE(notOwned.IsOwned());
}

TEST(qzObject, DeletingAListedComponentUnlinksItFromItsContainer) {
    qzObject container;
    Alpha* alpha = new Alpha;
    container.AddComponent(alpha, false);
    // The component has to unlink itself as it dies, or the container would be left with a
    // dangling pointer.
    delete alpha;
    EXPECT_TRUE(container.GetComponents().IsEmpty());
    EXPECT_EQ(container.GetComponents().GetSize(), 0u);
}
