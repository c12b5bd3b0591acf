#pragma once
// A breakable lantern that makes the respawn point: walking into it or hitting it lights it, breaking it pays
// out gems and hands the respawn point back to the highest lit checkpoint still whole, or to the stage start.
// Its lit, damaged and broken state lives on its spawn point (value A the health after the last damage, -1.0
// when broken; value B 1.0 when lit), so a checkpoint rebuilt after a death looks the same. The spawn point's
// game flag is its reward: cleared by the payout, so a stage visit pays once.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

struct RespawnRecord;

class Checkpoint : public LevelObject, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 25;  // the key its spawn point gives it
    static constexpr int32_t kSoundStrike = 450;
    static constexpr int32_t kSoundDamaged = 149;
    static constexpr int32_t kSoundLit = 150;
    static constexpr int32_t kSoundBroken = 151;
    static constexpr int32_t kSoundUnbreakableHit = 373;
    static constexpr uint32_t kMaxCheckpoints = 10;  // a stage's respawn search and the tally table
    static constexpr float kRespawnOffsetX = -0.6f;
    static constexpr float kStartOffsetX = -1.4f;  // the stage start stands left of its PLAYER node
    // Challenge modifiers, as name codes: every checkpoint unbreakable; the first one unbreakable.
    static constexpr uint32_t kCodeAllUnbreakable = 0;
    static constexpr uint32_t kCodeFirstUnbreakable = 9;

    // The tally record of one CHECKPOINT node, as the session keeps it (12 bytes).
    struct NodeInfo {
        uint8_t gemKind;
        int32_t order;
        uint8_t broken;
        uint8_t unbreakable;
        uint8_t lit;
    };

    Checkpoint(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Checkpoint() override;

    void Update(float dt) override;
    virtual void Activate();
    // A default hit of damage 1.0 with sound 450 (the armoured hero's light wave).
    void TakeDirectHit();
    bool IsAlive() const { return !m_combat.GetStateFlag(); }
    uint32_t GetCrackFrame() const;

    // Recomputes the respawn record after a checkpoint broke: the highest-ordered lit, whole checkpoint among
    // the first ten, else the first PLAYER node, else no valid record.
    static void UpdateRespawnPoint(Checkpoint* checkpoint);
    // Writes the tally record of a CHECKPOINT spawn point into out (SessionManager::kCheckpointRecordSize).
    static void RecordNodeInfo(const qzSpawnPoint& point, uint8_t* out);
    static NodeInfo ReadNodeInfo(const uint8_t* record);
    static const char* GetSequenceName(bool lit, bool broken, bool unbreakable, int32_t gemKind);
    // Whether a challenge makes this checkpoint unbreakable (every one, or the first with order 1).
    static bool IsChallengeUnbreakable(int32_t order);

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    bool m_activated = false;
    bool m_unbreakable = false;
    bool m_broken = false;
    int32_t m_order = 0;
    float m_hitCooldown = 0.0f;  // seconds in which hits with hit flag bit 25 are ignored
    qzVec3 m_activationOffset;
    // The light wave's marks.
    uint8_t m_alreadyMarked = 0;
    float m_markValue = 0.0f;

protected:
    void PlaySound(int32_t eventId);
    // The respawn record written by a lit checkpoint; the last-built order is kept.
    void SetRespawnHere();
};
