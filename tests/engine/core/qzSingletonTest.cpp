/*
 * Checks that a qzSingleton object is registered exactly while it lives: Get() returns it, its
 * slot is free again after destruction, and a second instance or an early Get() ends the process.
 */
#include "qzSingleton.h"

#include <gtest/gtest.h>

namespace {
class Service : public qzSingleton<Service> {};
}  // namespace

TEST(qzSingleton, InstanceIsRegisteredUntilDestroyed) {
    EXPECT_FALSE(Service::Exists());
    {
        Service service;
        EXPECT_EQ(Service::Get(), &service);
    }
    EXPECT_EQ(Service::GetIfExists(), nullptr);
    Service again;
    EXPECT_EQ(Service::Get(), &again);
}

TEST(qzSingletonDeathTest, SecondInstanceFails) {
    Service first;
    EXPECT_DEATH(Service second, "s_singleton == NULL");
}

TEST(qzSingletonDeathTest, AskingBeforeAnInstanceExistsFails) {
    EXPECT_DEATH(Service::Get(), "if\\(!\\(s_singleton\\)\\)");
}
