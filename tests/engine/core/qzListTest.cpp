/*
 * Exercises an intrusive doubly linked list, whose nodes sit inside the listed objects and point
 * back to them through owner. The tests push at either end, remove by node and read the links and
 * m_size directly. Remove takes no list because the node records the one it is in, and a node in
 * none is ignored. The death tests falsify m_size by hand to show that pushing and removing check
 * it against the links.
 */
#include "qzList.h"

#include <gtest/gtest.h>

namespace qz_list_test {
struct Item {
    explicit Item(int v) : value(v), node(this) {}
    int value;
    qzListNode<Item> node;
};

TEST(qzList, RemovingTheOnlyNodeEmptiesTheList) {
    qzList<Item> list;
    Item a(1);
    list.PushBack(&a.node);
    qzList<Item>::Remove(&a.node);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.m_size, 0u);
    // The owner outlives removal, so the node can be listed again as it is.
    EXPECT_EQ(a.node.owner, &a);
    EXPECT_EQ(list.GetFirst(), nullptr);
}

TEST(qzList, RemovingTheHeadPromotesTheSecond) {
    qzList<Item> list;
    Item a(1), b(2), c(3);
    list.PushBack(&a.node);
    list.PushBack(&b.node);
    list.PushBack(&c.node);
    qzList<Item>::Remove(&a.node);
    EXPECT_EQ(list.GetFirst(), &b);
    EXPECT_EQ(b.node.prev, nullptr);
    EXPECT_EQ(list.m_size, 2u);
    qzList<Item>::Remove(&a.node);  // not listed: nothing happens
    EXPECT_EQ(list.m_size, 2u);
}

TEST(qzList, PushFrontAndDeletingWhileWalking) {
    qzList<Item> list;
    Item* items[4];
    for (int i = 0; i < 4; ++i) {
        items[i] = new Item(i);
        list.PushFront(&items[i]->node);
    }
    // Pushing 0 to 3 at the front leaves 3 first, so the walk counts down.
    int expected = 3;
    // ForEach must fetch the next node before the callback, since the item and its embedded node
    // are gone when it returns.
    list.ForEach([&](Item* item) {
        EXPECT_EQ(item->value, expected--);
        qzList<Item>::Remove(&item->node);
        delete item;
    });
    EXPECT_TRUE(list.IsEmpty());
}

TEST(qzList, PushBackKeepsOrderAndLinksBothWays) {
    qzList<Item> list;
    EXPECT_EQ(list.GetFirst(), nullptr);
    Item a(1), b(2), c(3);
    list.PushBack(&a.node);
    list.PushBack(&b.node);
    list.PushBack(&c.node);
    EXPECT_EQ(a.node.prev, nullptr);
    EXPECT_EQ(a.node.next, &b.node);
    EXPECT_EQ(b.node.prev, &a.node);
    EXPECT_EQ(c.node.next, nullptr);
    EXPECT_EQ(list.tail, &c.node);
    EXPECT_EQ(b.node.list, &list);

    qzList<Item>::Remove(&b.node);  // from the middle
    EXPECT_EQ(a.node.next, &c.node);
    EXPECT_EQ(c.node.prev, &a.node);
    EXPECT_EQ(b.node.list, nullptr);
    EXPECT_EQ(b.node.prev, nullptr);
    EXPECT_EQ(b.node.next, nullptr);
    qzList<Item>::Remove(&c.node);  // the tail
    EXPECT_EQ(list.tail, &a.node);
    EXPECT_EQ(a.node.next, nullptr);
    EXPECT_EQ(list.m_size, 1u);
}

TEST(qzList, NodeMovesBetweenListsKeepingItsOwner) {
    qzList<Item> first, second;
    Item a(1);
    first.PushBack(&a.node);
    qzList<Item>::Remove(&a.node);
    second.PushFront(&a.node);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(second.GetFirst(), &a);
    EXPECT_EQ(a.node.list, &second);
}

TEST(qzListDeathTest, PushingOntoAnEmptyHeadWithACountFails) {
    qzList<Item> list;
    Item a(1);
    list.m_size = 1;  // head empty while the count is not
    // The statement runs in a child process, so the list is unchanged here and PushFront meets the
    // same state.
    EXPECT_DEATH(list.PushBack(&a.node), "if\\(!\\(m_size == 0\\)\\)");
    EXPECT_DEATH(list.PushFront(&a.node), "if\\(!\\(m_size == 0\\)\\)");
}

TEST(qzListDeathTest, RemovingFromAListWithNoCountFails) {
    qzList<Item> list;
    Item a(1);
    list.PushBack(&a.node);
    list.m_size = 0;
    EXPECT_DEATH(qzList<Item>::Remove(&a.node), "if\\(!\\(m_size > 0\\)\\)");
}

TEST(qzListDeathTest, RemovingTheLastNodeWithACountLeftFails) {
    qzList<Item> list;
    Item a(1);
    list.PushBack(&a.node);
    list.m_size = 2;  // one node, but the count says two
    // Taking out the only node lowers the count from 2 to 1, where an emptied list requires 0.
    EXPECT_DEATH(qzList<Item>::Remove(&a.node), "if\\(!\\(m_size == 0\\)\\)");
}

}  // namespace qz_list_test
