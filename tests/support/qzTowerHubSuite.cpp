#include "support/qzTowerHubSuite.h"

#include "fixture/qzSaveWriter.h"
#include "qzFileSettings.h"
#include "qzMain.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"

void qzTowerHubSuite::SetUpTestSuite() {
    if (!BootSuite({}, false)) return;
    // The boot reads no save: the reaper's file is read from the demo's save document as a load reads a slot.
    const fixture::Bytes bytes = fixture::WriteSettings(fixture::DemoSaveEntries());
    qzFileSettings document;
    document.Parse(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
    SaveSlotRecord& stored = SaveData::GetFileData().slots[fixture::kDemoReaperSlot];
    s_storedRecord = stored;
    SaveData::ReadSlot(stored, document, fixture::kDemoReaperSlot + 1);
    SaveData::ValidateSlot(stored);
    s_reaperRecord = stored;
}

void qzTowerHubSuite::TearDownTestSuite() {
    if (SaveManager* saves = SaveManager::GetIfExists()) {
        SaveData::GetFileData().slots[fixture::kDemoReaperSlot] = s_storedRecord;
        saves->SetActiveSlot(0);
    }
    qzDemoGameSuite::TearDownTestSuite();
}

void qzTowerHubSuite::SetUp() {
    // The base puts back the first slot's record as the boot left it; the reaper's file then becomes the active one.
    SaveManager::Get()->SetActiveSlot(0);
    qzDemoGameSuite::SetUp();
    if (HasFatalFailure()) return;
    SaveManager* saves = SaveManager::Get();
    saves->SetActiveSlot(fixture::kDemoReaperSlot);
    saves->GetActiveRecord() = s_reaperRecord;
    SessionManager::Get()->SetPlayerTypeAll();
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_HUB));
    ASSERT_NE(Reaper(), nullptr) << "player 0 of the reaper's file is the reaper";
    // Home from elsewhere the reaper sits on its locket: a press gets it up and it drops to the floor.
    VorozerOstrel* reaper = Reaper();
    for (int i = 0; i < 10 && reaper->GetState() != VorozerOstrel::kStateLocketSeat; ++i) RunFrames(1);
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeat);
    Hold(Player::kForcedButtonA, true);
    RunFrames(1);
    Hold(Player::kForcedButtonA, false);
    for (int i = 0; i < 120 && !(reaper->GetState() == Player::kStateIdle && reaper->IsGrounded()); ++i) RunFrames(1);
    ASSERT_EQ(reaper->GetState(), Player::kStateIdle);
}

tqEnv* qzTowerHubSuite::Env() {
    tqWorld* world = tqWorld::TryGet();
    return world ? world->m_pEnv : nullptr;
}

VorozerOstrel* qzTowerHubSuite::Reaper() {
    tqEnv* env = Env();
    return env ? dynamic_cast<VorozerOstrel*>(env->m_pPlayer[0]) : nullptr;
}

void qzTowerHubSuite::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) m_game.m_app.RunFrame();
}

void qzTowerHubSuite::Hold(uint32_t entry, bool on) {
    if (tqEnv* env = Env(); env && env->m_pPlayer[0]) env->m_pPlayer[0]->m_forcedInput[entry] = on ? 1 : 0;
}
