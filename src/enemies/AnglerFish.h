#pragma once
// Built by the object factory for ANGLER_FISH (107): a large body-less fish hidden below its spawn point with a
// chest on its lure. When the chest named by "CHEST" is sprung it rises, drives the stage's auto-scroller,
// follows the scrolling view spitting small anglers, and once the scroll stops hovers, flicks its tongue and
// charges. A landed bite slows the scroll for a moment. Beaten, it throws the real chest to "chesterFun" and
// marks its spawn point, so a later visit only puts the chest back.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class CamAutoScroller;
struct qzBox;

class AnglerFish : public Enemy {
public:
    enum : int32_t {
        kStateHidden = 15,
        kStateRising = 16,
        kStateFollowing = 18,
        kStateSpawnFlick = 19,
        kStateTongueFlick = 20,
        kStateWindUp = 21,
        kStateDash = 22,
        kStateReturn = 23,
        kStateBeaten = 24,
    };
    static constexpr const char* kBank = "enemies/anglerFish.anb";
    static constexpr const char* kPoofBank = "effects/revealPoof.anb";
    static constexpr uint16_t kPaletteIndex = 51;
    static constexpr float kHealth = 12.0f;
    static constexpr float kBiteTime = 2.0f, kBiteTimeLate = 3.0f;  // player types 0-1, 2-3
    static constexpr uint32_t kResponseTurned = 0x41;

    AnglerFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~AnglerFish() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    void UpdateBob();
    void UpdateBiteSlowdown();

    qzAnimComponent* m_pRevealPoof = nullptr;
    qzAnimComponent* m_pChestAnim = nullptr;
    float m_biteTimer = 0.0f;
    qzVec3 m_dashAccel;
    qzVec3 m_scrollVelocity;
    qzEntityRef m_chestEntity;  // the lure's chest: the stage may remove it first
    const char* m_chestName = nullptr;
    CamAutoScroller* m_pScroller = nullptr;
    bool m_roomExtended = false;
    bool m_guarded = true;
    qzTween m_moveTween;
    qzTween m_bobTweenX;
    qzTween m_bobTweenY;
    qzVec3 m_velocity;
    qzVec3 m_homePos;
    qzVec3 m_tweenFrom;
    qzVec3 m_tweenTo;
    qzVec3 m_anchor;
    qzVec3 m_bobOffset;
    float m_bobRangeX = 0.0f;
    float m_bobRangeY = 0.0f;
    qzCameraShake m_riseShake;
    uint8_t m_flickCount = 0;
    qzVec3 m_cameraOffset;
    qzVec3 m_savedRoomMax{1.0f, 1.0f, 1.0f};
    qzBox* m_pRoom = nullptr;
    bool m_dropsChest = true;
    bool m_dormant = false;

private:
    bool IsLateHero() const;
    void Place();
    void Follow();
    void SpawnCheck(bool bothSounds);
    void ShowIdle(bool chestOpen);
    void UpdateDormant();
    void UpdateRising();
    void EnterDying();
    void FinishDying();
    qzVec3 CameraCentre() const;
    void SetOverride(const qzBox& box);
};
