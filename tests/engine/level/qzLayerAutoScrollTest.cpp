#include "qzLayerAutoScroll.h"

#include <gtest/gtest.h>

#include "qzHashString.h"
#include "qzSpawnPoint.h"

TEST(qzLayerAutoScroll, TakesItsSizeAndSpeedsFromTheSpawnPoint) {
    const qzLevelProperty properties[] = {{qzHashString("XSPEED"), "0"},
                                          {qzHashString("YSPEED"), "-2.5"},
                                          {qzHashString("NOWRAP_X"), ""}};
    qzSpawnPoint point;
    point.m_properties = properties;
    point.m_propertyCount = 3;
    qzLayerAutoScroll scroll(nullptr, &point, qzVec3(4.0f, 2.0f, 0.0f), qzVec3(400.0f, 240.0f, 1.0f));
    EXPECT_EQ(scroll.GetPosition(), qzVec3(4.0f, 2.0f, 0.0f));
    EXPECT_EQ(scroll.m_wrapSize, qzVec3(40.0f, 24.0f, 2.0f)) << "pixels to units, depth 2";
    EXPECT_EQ(scroll.m_scrollX, 0) << "a speed of 0 leaves the axis still";
    EXPECT_EQ(scroll.m_scrollY, 1);
    EXPECT_FLOAT_EQ(scroll.m_speed.y, -2.5f);
    EXPECT_EQ(scroll.m_noWrapX, 1);
    EXPECT_EQ(scroll.m_noWrapY, 0);
}
