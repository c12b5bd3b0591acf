#pragma once
// One room of a haunted building whose ghosts the heroes must clear. While the camera holds the room's centre
// it counts the room's haunting enemies every 0.2 s; when none is left its tile layers flicker between two
// palettes and settle, the room's bit is set in the save, and later visits show it cleared at once. A partner
// room's layers show the opposite palette. In the alchemist campaign the count takes the museum's guards, the
// room the camera is in becomes the current room, and clearing the last room plays a finale that reloads the
// stage. Built by the object factory for GHOST_HUNT_ROOM (174).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class GhostHuntRoom : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_Hunting = 0, kState_Cleared = 1, kState_Settled = 2 };
    static constexpr int32_t kMaxLayers = 12;
    static constexpr int32_t kMaxNumberedLayers = 5;   // "LAYER1" to "LAYER5"
    static constexpr int32_t kArmouredHeroRooms = 4;   // rooms 0 to 3 exist in the armoured hero's campaign
    static constexpr int32_t kMaxIndex = 31;           // a bit of the save word
    static constexpr float kFirstCheck = 0.1f;         // seconds
    static constexpr float kCheckInterval = 0.2f;
    static constexpr float kFlickerTime = 1.0f;
    static constexpr float kAlchemistFlickerTime = 0.5f;
    static constexpr float kFlickerStart = 0.06f;      // seconds between palette steps, quickening by kFlickerGain
    static constexpr float kFlickerGain = 0.025f;
    static constexpr int32_t kSoundCleared = 386;
    static constexpr int32_t kSoundSettled = 250;
    static constexpr int32_t kSoundFinaleA = 588;
    static constexpr int32_t kSoundFinaleB = 326;
    static constexpr uint32_t kLitLight = 0xff05b9dcu;
    static constexpr uint32_t kDarkLight = 0xff643c2du;
    static constexpr uint32_t kHuntCompleteBit = 1u << 22;

    GhostHuntRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GhostHuntRoom() override;

    void Update(float dt) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Appends the node's "LAYER" and "LAYER1".."LAYER5" layers.
    void AddLayers(const qzSpawnPoint* node);
    void SetLit(bool lit);
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The layer at a position of m_iLayerIndex, -1 past the used entries.
    int32_t GetLayer(int32_t position) const;
    // The alchemist campaign's current room, or null; cleared when that room goes.
    static GhostHuntRoom* GetCurrent() { return s_current; }

    int32_t m_iLayerIndex[kMaxLayers];
    bool m_fanfarePlayed = false;
    bool m_dialogueStarted = false;
    int32_t m_index = 0;
    bool m_lit = false;
    float m_flickerTimer = 0.0f;
    float m_checkTimer = kFirstCheck;
    qzStateMachine m_stateMachine;
    qzBox m_roomBox;
    qzSoundEmitter m_sound;
    int32_t m_layerCount = 0;

private:
    bool IsAlchemistCampaign() const;
    // The room's bit of the cleared-rooms word is set (never for an index past the word).
    bool HasBit() const;
    bool CameraHoldsRoom() const;
    int32_t CountHaunters() const;
    void UpdateFinale();

    static GhostHuntRoom* s_current;
};
