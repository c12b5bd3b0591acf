/*
 * Plays out a defeat on three clocks that Update advances together: waves of food and money,
 * scattered explosions with their crackle, and one final delay that releases the prize. The clocks
 * do not wait for each other, so a short final delay can pay out before the waves are over. They
 * share m_money, which each wave reduces and the final drop empties. The entities created here are
 * attached to the environment's root, not to the owner.
 */
#include "combat/DeathDrop.h"

#include "combat/AnimEffect.h"
#include "combat/Bomb.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "heroes/LeechOrb.h"
#include "objects/OxyBubble.h"
#include "objects/Fish.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRandom.h"

namespace {
// Null while no save manager exists; callers then assume neither the reaper nor a finished game.
const SaveSlotRecord* ActiveSlot() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? &saves->GetActiveRecord() : nullptr;
}

// Unchecked downcast: the environment given to the constructor must really be a tqEnv.
tqEnv* Stage(qzEnv* env) { return static_cast<tqEnv*>(env); }
}  // namespace

// The count is truncated to a byte, so 12.7 gives 12 explosions, and it must lie within 0 to 255.
// The position is copied: the drop stays there even if the owner moves.
DeathDrop::DeathDrop(int32_t dropKind, qzEnv* env, const qzVec3& position, float finalDelay, uint16_t money,
                     const qzVec3& areaOffset, float spreadX, float spreadY, float ownerValue, int32_t ownerKind,
                     float explosionCount, float explosionInterval)
    : m_explosionInterval(explosionInterval),
      m_explosionsLeft(static_cast<uint8_t>(explosionCount)),
      m_areaOffset(areaOffset),
      m_spread{spreadX, spreadY},
      m_dropKind(dropKind),
      m_money(money),
      m_finalDelay(finalDelay),
      m_env(env),
      m_position(position),
      m_ownerValue(ownerValue),
      m_ownerKind(ownerKind) {}

void DeathDrop::Attach(qzEntity* entity) { qzEntity::AddChild(m_env->GetRootEntity(), entity); }

void DeathDrop::Update(float dt) {
    UpdateWaves(dt);
    UpdateExplosions(dt);
    m_sound.Update(dt);
    // The guard makes the final drop happen once, since the delay is then zero or below. A delay
    // that starts there never releases it.
    if (m_finalDelay > 0.0f) {
        m_finalDelay -= dt;
        if (m_finalDelay <= 0.0f) DropFinal();
    }
}

void DeathDrop::UpdateWaves(float dt) {
    if (m_wavesLeft == 0) return;
    m_waveTimer -= dt;
    if (m_waveTimer > 0.0f) return;
    // Three expiries, two drops: waves fall after about 0.5 s and 0.75 s, and the third expiry, at
    // about 1 s, just ends the count.
    --m_wavesLeft;
    if (m_wavesLeft == 0) return;
    m_waveTimer = kWaveInterval;
    DropWave();
}

void DeathDrop::DropWave() {
    const uint32_t r = qzRandomInt() % 10u;
    const SaveSlotRecord* slot = ActiveSlot();
    if (slot && slot->uPlayerType == kPlayerTypeReaper) {
        const float dx = qzRandomRange(-0.5f, 0.5f);
        const float dy = qzRandomRange(-1.0f, 1.0f);
        Attach(new LeechOrb(Stage(m_env), m_position + qzVec3(dx, 0.5f + dy, 0.0f)));
    } else if (!SessionManager::IsNameCodeOn(kNameCodeNoFood) && r <= 5) {
        auto* food = new ItemPickup(Stage(m_env), nullptr, m_position, r == 0 ? kBigFoodItem : kFoodItem);
        // Eight sideways speeds in steps of 1.875: step 0 gives -7.5, step 4 gives 0 and step 7
        // gives 5.625.
        const float step = float(qzRandomInt() % 8u);
        food->m_launchVelocity = qzVec3(step * 15.0f / 8.0f - 7.5f, kFoodLaunchY, 0.0f);
        Attach(food);
    }
    if (m_money > 0) {
        // A fifth of what is left, not of the start: 100 pays 20, then 16, and 64 remain for the
        // final drop. Below 5 the part is 0.
        const uint16_t part = m_money / 5;
        SpawnGemsForValue(part, 0, m_env, m_position, 0.0f, qzVec3());
        m_money -= part;
    }
}

void DeathDrop::UpdateExplosions(float dt) {
    if (m_explosionsLeft == 0) return;
    m_explosionTimer -= dt;
    if (m_explosionTimer <= 0.0f) {
        --m_explosionsLeft;
        // The interval is quartered: 0.4 means one explosion every 0.1 s. The timer starts at
        // zero, so the first comes in the first update.
        m_explosionTimer = m_explosionInterval * 0.25f;
        const float dx = qzRandomRange(-m_spread[0], m_spread[0]);
        const float dy = qzRandomRange(-m_spread[1], m_spread[1]);
        auto* explosion = new Explosion(m_env, m_position + m_areaOffset + qzVec3(dx, dy, 0.0f), 0, false, 0.0f, false, -1);
        explosion->m_pAnim->m_sprite.m_depthBias = qzRandomRange(-1.5f, -0.5f);
        Attach(explosion);
    }
    // Tested again because the count may just have reached zero: the crackle stops with the last
    // explosion.
    if (m_explosionsLeft == 0) return;
    m_soundTimer -= dt;
    if (m_soundTimer <= 0.0f) {
        m_soundTimer = qzRandomRange(0.2f, 0.3f);
        PlayCombatSound(&m_sound, kSoundCrackle);
    }
}

void DeathDrop::DropFish(const qzVec3& centre, const int32_t* kinds, int count, float spread) {
    for (int i = 0; i < count; ++i) {
        const float dx = qzRandomRange(-spread, spread);
        const float dy = qzRandomRange(-spread, spread);
        auto* fish = new Fish(Stage(m_env), kinds[i], centre + qzVec3(dx, -2.0f + dy, 0.0f));
        if (qzRandomInt() & 1u) fish->FaceLeft();
        fish->StartRise(kFishRiseSpeed, centre.y + 3.0f);
        Attach(fish);
    }
}

void DeathDrop::DropBubbles(const qzVec3& centre) {
    // A 12 by 12 square around the centre, cut into 36 cells of side 2; one bubble at a random
    // spot in each keeps the cover even.
    const qzVec3 corner = centre - qzVec3(6.0f, 6.0f, 0.0f);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const float dx = qzRandomRange(0.0f, 2.0f);
            const float dy = qzRandomRange(0.0f, 2.0f);
            auto* bubble = new OxyBubble(m_env, corner + qzVec3(2.0f * float(column) + dx, 2.0f * float(row) + dy, 0.0f), 0);
            const float bias = 4.0f - 6.0f * qzRandomFloat(1.0f);
            bubble->SetDrawBias(bias);
            if (bias > 0.0f) bubble->SetDepth(2.5f);
            Attach(bubble);
        }
    }
}

void DeathDrop::DropJackpot(const qzVec3& centre) {
    if (SessionManager::IsNameCodeOn(kNameCodeNoFood)) {
        for (int i = 0; i < 2; ++i) SpawnGemsForValue(50, 0, m_env, centre, 0.0f, qzVec3());
        return;
    }
    // One case in ten pays 200, four pay 100 and five pay 60, an average of 90 against the fixed
    // 100 above.
    const uint32_t r = qzRandomInt() % 10u;
    if (r == 0) {
        SpawnGemsForValue(200, 0, m_env, centre, 0.0f, qzVec3());
    } else if (r <= 4) {
        for (int i = 0; i < 2; ++i) SpawnGemsForValue(50, 0, m_env, centre, 0.0f, qzVec3());
    } else {
        for (int i = 0; i < 3; ++i) SpawnGemsForValue(20, 0, m_env, centre, 0.0f, qzVec3());
    }
}

void DeathDrop::DropFinal() {
    const qzVec3 c = m_position + m_areaOffset;
    if (m_underwater) {
        if (m_dropKind == kDropEightFish) {
            static const int32_t kEight[] = {1, 1, 2, 2, 0, 0, 0, 0};
            DropFish(c, kEight, 8, 6.0f);
        }
        DropBubbles(c);
    }
    if (m_dropKind == kDropNone) return;
    if (m_dropKind == kDropFourFish) {
        static const int32_t kFour[] = {0, 0, 1, 1};
        DropFish(c, kFour, 4, 2.0f);
    } else if (m_dropKind == kDropEightFish && !m_underwater) {
        // Eight fish belong under water; out of it they come as the four-fish drop, never as an item of kind -3.
        static const int32_t kFour[] = {0, 0, 1, 1};
        DropFish(c, kFour, 4, 2.0f);
    } else {
        // Under water the eight fish came first; the bomb or the item follows as for any other kind.
        const SaveSlotRecord* slot = ActiveSlot();
        // A finished game or the bomb flag replaces the item, and with it the jackpot gems, which
        // belong to the item branch.
        if ((slot && slot->uGameCompleteCount > 0) || m_bombDrop) {
            auto* bomb = new Bomb(Stage(m_env), nullptr, c, false, -1);
            bomb->SetLaunchVelocity(0.0f, kBombLaunchY, 0.0f);
            Attach(bomb);
        } else {
            auto* item = new ItemPickup(Stage(m_env), nullptr, c, m_dropKind);
            item->m_launchVelocity = qzVec3(0.0f, kItemLaunchY, 0.0f);
            Attach(item);
            if (m_jackpot) DropJackpot(c);
        }
    }
    SpawnGemsForValue(m_money, 0, m_env, m_position, 0.0f, qzVec3());
    // A wave that is still due must find nothing left to pay.
    m_money = 0;
    qzEntity* closing = nullptr;
    if (m_jackpot) {
        AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, c, kJackpotEffect);
        effect->m_pAnim->m_sprite.m_depthBias = kClosingBias;
        closing = effect;
    } else {
        auto* explosion = new Explosion(m_env, c, 0, false, 0.0f, false, -1);
        explosion->m_pAnim->m_sprite.m_depthBias = kClosingBias;
        closing = explosion;
    }
    Attach(closing);
}
