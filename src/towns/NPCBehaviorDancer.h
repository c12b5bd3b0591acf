#pragma once
// The town dancer ("dancer"): asked with the "Dance" keyword it performs a scripted routine to its own music,
// spinning the players back and leaping across the room, and bows while the named townsfolk cheer. The first
// full performance drops its song scroll. The ending's form ("dancerCredits") dances at once and never pays.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;

class NPCBehaviorDancer : public qzComponent {
public:
    static constexpr int32_t kMusicDance = 68;
    static constexpr int32_t kSongScrollItem = 29;
    static constexpr uint32_t kSeenBit = 0x20000u;
    static constexpr uint32_t kLichYardBit = 1u << 7;
    static constexpr float kFloorRise = 3.2f;
    static constexpr int32_t kLastStep = 16;
    enum Mode : uint8_t { kMode_Waiting = 0, kMode_Dancing = 1, kMode_Done = 2 };
    enum Cue : int32_t { kCue_Rest = 0, kCue_Cheer = 1, kCue_Bow = 2 };

    NPCBehaviorDancer(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, bool credits);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void FinishDance();
    void CueSpectators(int32_t cue, bool skipSome);

    uint8_t m_playersWalked = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzAnimComponent* m_anim;
    float m_danceTime = 0.0f;
    float m_vy = 0.0f;
    uint8_t m_mode = kMode_Waiting;
    uint8_t m_step = 0;
    uint8_t m_stepEntered = 1;
    uint8_t m_songGiven = 0;
    float m_stepTimer = 0.0f;
    qzVec3 m_home;
    float m_targetDepth = 0.0f;
    float m_startDepth = 0.0f;
    uint8_t m_credits = 0;

private:
    void Next();
    void RunStep(float dt, bool entry);
    void Play(const char* name, int32_t loops, float speed = 1.0f, bool restart = false);
    bool Is(const char* name) const;
    bool Ended() const;
    bool Motion() const;
    void SetInput(bool on);
    // A leap's fall: stops on the floor and closes a held landing pose with this end sequence.
    void Land(float floorY, float& vx, const char* held, const char* end);
    void LeapStep(float dt, bool entry, float up, float gravity, float fall, float vx);
    float m_vx = 0.0f;
};
