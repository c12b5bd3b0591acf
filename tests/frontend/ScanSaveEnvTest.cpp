// The figure-save screen: one black frame, then on to the world map, leaving a pending switch alone.
#include "frontend/ScanSaveEnv.h"

#include <gtest/gtest.h>

#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "support/qzRenderTestEnv.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace scan_save_env_test {

class ScanSaveEnvTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
    }
    void TearDown() override {
        for (qzTransitionEffect*& effect : qzWorldManager::s_effects) {
            delete effect;
            effect = nullptr;
        }
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        qzRenderTestEnv::TearDown();
    }
};

TEST_F(ScanSaveEnvTest, OneBlackFrameThenTheWorldMap) {
    ScanSaveEnv screen;
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "nothing before its first frame";
    screen.Update(1.0f / 60.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, ScanSaveEnv::kMapState);
}

TEST_F(ScanSaveEnvTest, APendingSwitchIsLeftAlone) {
    qzWorldManager::s_pendingState = 11;
    ScanSaveEnv screen;
    for (int i = 0; i < 5; ++i) screen.Update(1.0f / 60.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, 11);
    EXPECT_EQ(qzWorldManager::s_effects[0], nullptr);
}

}  // namespace scan_save_env_test
