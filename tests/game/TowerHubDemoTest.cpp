// The reaper's tower hub on the demo data, the whole program in process: one boot for the suite
// (qzTowerHubSuite, a qzDemoGameSuite playing the demo save's reaper file), each test entering the hub anew.
#include <gtest/gtest.h>

#include "fixture/qzSaveWriter.h"
#include "save/SaveManager.h"
#include "support/qzTowerHubSuite.h"

namespace tower_hub_demo_test {

class TowerHubDemo : public qzTowerHubSuite {};

TEST_F(TowerHubDemo, TheReapersFileBuildsTheReaperWithItsFirstDarknessAndItsCurio) {
    const VorozerOstrel* reaper = Reaper();
    EXPECT_EQ(reaper->m_maxMagic, 40) << "no darkness upgrade";
    EXPECT_EQ(reaper->m_subWeapon, int32_t(fixture::kDemoReaperCurio));
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uProgressFlags & 1u, 0u) << "its introduction not seen";
}

}  // namespace tower_hub_demo_test
