/*
 * Checks the order in which exception handlers are asked, when the search stops, and how adding
 * and removing behave at the limits of the table. The handlers write a letter to g_order, and each
 * test removes what it added so that the next one finds the table free.
 */
#include "qzExceptionHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string g_order;
long Passes(const qzExceptionInfo*) {
    g_order += "p";
    return kExceptionContinueSearch;
}
long Handles(const qzExceptionInfo* info) {
    g_order += "h";
    return info->m_code == 7 ? kExceptionContinueExecution : kExceptionContinueSearch;
}
}  // namespace

TEST(qzExceptionHandler, FirstHandlerIsAskedFirstAndCanStopTheSearch) {
    g_order.clear();
    void* passes = qzExceptionAddHandler(false, Passes);
    // Added second but with true, which puts it ahead of Passes.
    void* handles = qzExceptionAddHandler(true, Handles);
    ASSERT_NE(passes, nullptr);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(qzExceptionRaise(7), kExceptionContinueExecution);
    EXPECT_EQ(g_order, "h");
    g_order.clear();
    // Handles accepts code 7 alone, so 8 goes on to Passes.
    EXPECT_EQ(qzExceptionRaise(8), kExceptionContinueSearch);
    EXPECT_EQ(g_order, "hp");

    EXPECT_TRUE(qzExceptionRemoveHandler(handles));
    EXPECT_FALSE(qzExceptionRemoveHandler(handles));
    g_order.clear();
    EXPECT_EQ(qzExceptionRaise(7), kExceptionContinueSearch);
    EXPECT_EQ(g_order, "p");
    EXPECT_TRUE(qzExceptionRemoveHandler(passes));
}

TEST(qzExceptionHandler, FullTableRefusesAnotherHandler) {
    std::vector<void*> handles;
    for (void* h = qzExceptionAddHandler(false, Passes); h; h = qzExceptionAddHandler(false, Passes)) {
        handles.push_back(h);
        // Ends the test if the table does not fill up, which would keep the loop running.
        ASSERT_LT(handles.size(), 1000u);
    }
    EXPECT_FALSE(handles.empty());
    for (void* h : handles) EXPECT_TRUE(qzExceptionRemoveHandler(h));
    void* again = qzExceptionAddHandler(false, Passes);
    EXPECT_NE(again, nullptr) << "a removed slot is not reused";
    EXPECT_TRUE(qzExceptionRemoveHandler(again));
}
