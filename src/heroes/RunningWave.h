#pragma once
// The damaging wave that runs at the alchemist's feet while he holds his attack charged on the ground, and the
// driver record in the alchemist that makes, carries and dismisses it. The wave strikes enemies and hittable
// things, never players.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class Player;
class qzAnimComponent;
class tqEnv;

class RunningWave : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "playerPlague/runningWave.anb";
    static constexpr float kBaseDepth = -1.0f;
    static constexpr uint32_t kAttackMask = 30;  // enemies and bits 2 to 4
    static constexpr int32_t kSoundStart = 455;

    // The caller adds it under the root.
    RunningWave(tqEnv* env, const qzVec3& position, int32_t playerIndex);
    ~RunningWave() override;

    void Update(float dt) override;
    // Ends the wave: it removes itself when "outro" has played.
    void PlayOutro();

    float m_baseDepth = kBaseDepth;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
};

struct RunningWaveDriver {
    static constexpr float kMinCharge = 0.3f;  // the attack button's charge time the wave needs
    static constexpr float kWaveDelay = 0.1f;  // grounded charge before the wave shows

    explicit RunningWaveDriver(Player* player) : m_pPlayer(player) {}
    // While the charge holds on the ground the time grows and the wave follows the hero; otherwise the wave
    // plays its outro and the time starts again from 0.
    void Update(float dt);
    RunningWave* GetWave() const { return static_cast<RunningWave*>(m_wave.Get()); }

    Player* m_pPlayer;
    qzEntityRef m_wave;
    float m_groundedTime = 0.0f;
};
