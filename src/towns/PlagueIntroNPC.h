#pragma once
// The alchemist's first-stage opening: two minions appear, talk, and show the thrown bomb and the bomb jump;
// then they go and the stage caption starts. The scene itself is invisible; it drives its own state machine
// and builds the minions as plain town characters. Coming back from the death tally, or with the first story
// stage cleared, it builds nothing.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "stage/LevelObject.h"

class NPC;
class PaletteAnimComponent;

class PlagueIntroNPC : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_Wait = 0, kState_Talk = 1, kState_MinionA = 2, kState_MinionB = 3, kState_Both = 4, kState_Done = 5 };
    static constexpr const char* kBank = "NPCs/plagueMinion.anb";
    static constexpr const char* kLine = "tutorialMinion_01";
    static constexpr int32_t kPalette = 46;

    // One minion's place in its show.
    struct Minion {
        NPC* npc = nullptr;
        PaletteAnimComponent* palette = nullptr;
        uint8_t step = 0;
        float timer = 0.0f;
        float vy = 0.0f;
    };

    PlagueIntroNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~PlagueIntroNPC() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // One frame of a minion's show.
    void RunMinionScript(Minion& minion);

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    Minion m_minions[2];
    float m_dt = 0.0f;  // of the update in progress

private:
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }
    NPC* MakeMinion(const qzVec3& at, int32_t creationWord);
    bool StartPressed() const;
    bool MinionBDone() const { return m_minions[1].step >= 6 && m_minions[1].timer > 0.5f; }
};
