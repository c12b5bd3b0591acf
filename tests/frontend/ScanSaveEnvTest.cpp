// The figure-save screen: one black frame, then on to the world map, leaving a pending switch alone.
#include "frontend/ScanSaveEnv.h"

#include <gtest/gtest.h>

#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzStateRequest.h"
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
        DropStateRequest();
        qzRenderTestEnv::TearDown();
    }
};

TEST_F(ScanSaveEnvTest, OneBlackFrameThenTheWorldMap) {
    ScanSaveEnv screen;
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "nothing before its first frame";
    screen.Update(1.0f / 60.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, ScanSaveEnv::kMapState);
}

// The pending switch's own in effect stays: the screen touches neither the effects nor the request.
TEST_F(ScanSaveEnvTest, APendingSwitchIsLeftAlone) {
    qzWorldManager::s_pendingState = 11;
    qzTransitionEffect* pendingIn = new qzTransitionEffect(6, 0.75f, 0.0f);
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = pendingIn;
    ScanSaveEnv screen;
    for (int i = 0; i < 5; ++i) screen.Update(1.0f / 60.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, 11);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In], pendingIn);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
}

}  // namespace scan_save_env_test
