#pragma once
// The blob the pond king spits: it flies on a ballistic arc through its target beside him and, on arrival, hands
// the carried item to the first hero (its states 41 and 40). Its colour tells the item; a decoy gives nothing.
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzParticleEffectComponent;

class IchorDrop : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Flying = 0, kState_Received = 1 };
    static constexpr const char* kBank = "NPCs/ichorDrop.anb";
    static constexpr float kGravity = -64.0f;
    static constexpr float kApexHeight = 40.0f;
    static constexpr float kCatchRadiusSq = 0.5f;
    static constexpr float kStraightBelowSpeed = 1.0f;
    static constexpr int32_t kSoundLand = 440;
    static constexpr int32_t kPandemoniumItem = 28;
    struct PaletteRow {
        int32_t item;
        const char* path;
    };
    static constexpr PaletteRow kPalettes[] = {
        {23, "palettes/ichorDropPlagueBasic.png"},     {24, "palettes/ichorDropPlagueMomentum.png"},
        {25, "palettes/ichorDropPlagueFinalGuard.png"}, {26, "palettes/ichorDropPlagueSlime.png"},
        {27, "palettes/ichorDropPlagueOrnate.png"},     {28, "palettes/playerPlagueDefault.png"},
        {48, "palettes/ichorDropBoldness.png"},        {49, "palettes/ichorDropMoneySuck.png"}};
    static constexpr const char* kDefaultPalette = "palettes/ichorDropHealth.png";
    static const char* PaletteFor(int32_t item);

    IchorDrop(qzEnv* env, const qzVec3& from, const qzVec3& target, int32_t item, int32_t index, float extraHeight);
    ~IchorDrop() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    uint8_t m_decoy = 0;
    qzParticleEffectComponent* m_received = nullptr;  // owned once made
    int32_t m_index = 0;
    qzVec3 m_target;
    qzAnimComponent* m_anim = nullptr;
    qzVec3 m_velocity, m_acceleration;
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    int32_t m_item = 0;
};
