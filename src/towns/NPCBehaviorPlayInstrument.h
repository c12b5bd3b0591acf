#pragma once
// A musician ("playInstrument"): each time a nearby player's horn falls silent he plays one phrase, shaking the
// ground and throwing out a large magic jar.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;

class NPCBehaviorPlayInstrument : public qzComponent {
public:
    static constexpr float kHearing = 16.0f;
    static constexpr float kNoteSpacing = 8.0f / 60.0f;
    static constexpr int32_t kSoundPhrase = 334;
    static constexpr int32_t kJarItem = 5;
    static constexpr float kShake = 8.0f, kShakeTime = 0.6f;

    NPCBehaviorPlayInstrument(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim,
                              const qzVec3& spawn);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_anim;
    qzVec3 m_spawn;
    qzSoundEmitter m_sound;
    float m_noteTimer = 0.0f;
    uint8_t m_hornHeard = 0;

private:
    void ThrowJar();
};
