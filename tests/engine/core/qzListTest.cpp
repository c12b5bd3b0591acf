#include "qzList.h"

#include <gtest/gtest.h>

namespace {
struct Item {
    explicit Item(int v) : value(v), node(this) {}
    int value;
    qzListNode<Item> node;
};
}  // namespace

TEST(qzList, RemovingTheOnlyNodeEmptiesTheList) {
    qzList<Item> list;
    Item a(1);
    list.PushBack(&a.node);
    qzList<Item>::Remove(&a.node);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.m_size, 0u);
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
    int expected = 3;
    list.ForEach([&](Item* item) {
        EXPECT_EQ(item->value, expected--);
        qzList<Item>::Remove(&item->node);
        delete item;
    });
    EXPECT_TRUE(list.IsEmpty());
}
