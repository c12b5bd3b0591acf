#pragma once
// The interface rig inside a stage: a fresh active save record and session, a gameplay world of the simple gym
// and a bare player in slot 0 of its environment, all put back afterwards.
#include <memory>

#include "hud/InterfaceRig.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzWorldManager.h"

class StageRigPlayer : public Player {
public:
    explicit StageRigPlayer(tqEnv* env) : Player("StageRigPlayer", env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0) {}
};

class StageInterfaceRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        SessionManager::Get()->Reset();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_world = std::make_unique<tqWorld>(nullptr, 0);
        m_player = std::make_unique<StageRigPlayer>(m_world->m_pEnv);
        m_world->m_pEnv->m_pPlayer[0] = m_player.get();
        m_world->m_pEnv->m_activePlayerCount = 1;
    }
    void TearDown() override {
        m_world->m_pEnv->m_pPlayer[0] = nullptr;
        m_world->m_pEnv->m_activePlayerCount = 0;
        m_player.reset();
        m_world.reset();
        qzWorldManager::s_currentState = 0;
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        InterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

    std::unique_ptr<tqWorld> m_world;
    std::unique_ptr<StageRigPlayer> m_player;
    SaveSlotRecord m_savedRecord;
};
