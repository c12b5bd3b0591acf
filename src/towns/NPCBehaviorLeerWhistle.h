#pragma once
// A loiterer ("leerWhistle"): one in nine leers at a player who turns his back within reach and whistles after
// him; every one of them whistles back at a whistling player.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;

class NPCBehaviorLeerWhistle : public qzComponent {
public:
    static constexpr int32_t kArmedOdds = 9;
    static constexpr float kNear = 1.6f, kFar = 17.6f, kKeepTracking = 9.6f;
    static constexpr float kLeerStep = 0.2f, kCooldown = 4.0f, kNoteSpacing = 1.0f / 6.0f;
    static constexpr float kLookedAt = 1.0f, kLeerGiveUp = 10.0f;
    static constexpr int32_t kSoundWhistle = 456;

    NPCBehaviorLeerWhistle(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim, const qzVec3& spawn);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_anim;
    qzVec3 m_spawn;
    float m_leerTimer = 0.0f;
    float m_cooldown = 0.0f;
    qzSoundEmitter m_sound;
    float m_noteTimer = 0.0f;
    uint8_t m_armed = 0;
    int32_t m_tracked = -1;

private:
    void Play(const char* name, int32_t loops);
    bool Is(const char* name) const;
    bool Ended() const;
};
