#pragma once
// A revolving wall panel. A hero who stands facing it long enough is turned through it: the door plays the hero's
// own "flip" and sends the hero to the exit point named by "out"; once the hero has passed, the door plays
// "flipExit" and hands the hero back. While it turns, the door draws the hero itself, in a palette joined for
// that hero. Built by the object factory for FLIP_DOOR (92).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class Player;
class qzAnimComponent;
class qzTexture;

class FlipDoor : public LevelObject {
public:
    static constexpr int32_t kMaxHeroAnims = 4;
    static constexpr float kOffsetX = 2.35f;  // the door stands this far left of its node
    static constexpr float kWaitTime = 1.333334f;
    static constexpr float kPassDelay = 0.25f;  // a passing hero's wait before "flipExit"
    static constexpr float kCooldown = 0.2f;
    static constexpr float kPartnerReachSq = 10.0f, kPartnerApartSq = 4.4f;
    static constexpr int32_t kSoundTurn = 202, kSoundDone = 203;
    static constexpr int32_t kHeroPassing = 46, kHeroPartner = 48, kHeroHidden = 69;
    static constexpr uint32_t kBankRow = 8, kBankRowAlchemist = 26;
    static constexpr int32_t kPalette = 341, kPaletteAlchemist = 342;
    static constexpr float kSpriteDepth = 3.5f;

    FlipDoor(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FlipDoor() override;

    void Update(float dt) override;

    Player* GetPlayer() const;

    qzEntityRef m_player;  // the hero the door is turning
    qzAnimComponent* m_heroAnims[kMaxHeroAnims] = {};
    qzAnimComponent* m_shownAnim = nullptr;
    float m_exitTimer = 0.0f;  // since a hero entered the passing state; -1 once the exit has begun
    qzVec3 m_position;
    qzVec3 m_exitPoint;
    qzTexture* m_palette = nullptr;
    qzSoundEmitter m_sound;
    float m_cooldown = 0.0f;

private:
    void UpdateIdle(float dt);
    void Bind(Player* hero);
    void ShowHero(const Player* hero);
    void MakeHeroPalette(const Player* hero);
    void PlayDoor(const char* sequence, int32_t loops);
    bool IsPlaying(const char* sequence) const;
};
