#pragma once
// The burning drop a breakable slash lantern lets fall when it breaks: thrown up, it falls, splashes into a
// flame on the ground and burns out. The fire statue ("fireOstrel") catches a flame that lands within its reach,
// and the lantern is then rebuilt broken for the rest of the visit; otherwise the statue says its miss.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class LanternFireDrop : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "objects/infiniteSlashLanternCracked.anb";
    static constexpr const char* kCatcherName = "fireOstrel";
    static constexpr const char* kMissedLine = "fireOstrel_missed_01";
    static constexpr uint32_t kMaxCatchers = 15;
    static constexpr float kCatchReach = 2.24f;
    static constexpr float kHalfSize = 0.8f;
    static constexpr float kMass = 10000.0f;
    static constexpr float kLaunchSpeed = 24.0f, kGravity = -96.0f;
    static constexpr float kBatSpeedKind5 = 34.0f, kBatSpeedKind26 = 38.0f;
    static constexpr int32_t kImpactLoops = 4;
    static constexpr int32_t kCreateSound = 197, kImpactSound = 455;
    // Palettes by the highest of story bits 20 to 17 that is set; none: 567.
    static constexpr int32_t kPalettes[] = {569, 568, 565, 566};
    static constexpr int32_t kPaletteNone = 567;

    // lanternPoint: the lantern's spawn point (may be null), where a caught flame is remembered.
    LanternFireDrop(tqEnv* env, qzSpawnPoint* lanternPoint, const qzVec3& position);
    ~LanternFireDrop() override;

    void Update(float dt) override;

    // CombatListener: no hit gets through the hit test; heroes bat it and lethal hits land it directly.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // Splashes down: only while still falling.
    void Impact();

    qzAnimComponent* GetAnim() const { return m_anim; }
    qzPhysicsCharacter* GetBody() const { return m_body; }
    CombatCore& GetCombat() { return m_combat; }

    bool m_caught = false;
    int32_t m_palette = kPaletteNone;
    qzSpawnPoint* m_lanternPoint;

private:
    void LookForCatcher();

    qzAnimComponent* m_anim = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_body = nullptr;
};
