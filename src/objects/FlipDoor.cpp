/*
 * Turns heroes through a wall panel, using the sequence on the shown sprite as its state: "flip",
 * "flipExit", or anything else as idle. Update finishes a running turn, while UpdateIdle looks for
 * the next hero to serve and starts one. Starting a turn means Bind first, which picks that hero's
 * sprite and palette, then PlayDoor, which acts on whichever sprite is shown. The hero stays bound
 * after the exit until the cooldown has run out.
 */
#include "objects/FlipDoor.h"

#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kAlchemist = 1;

// Gives 0 when there is no save manager, which selects the ordinary bank row and not the
// alchemist's.
uint32_t CampaignHero() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? saves->GetActiveRecord().uPlayerType : 0u;
}
}  // namespace

// Both the entity and m_position take the shifted place: a node at x 10 puts the door at 7.65.
FlipDoor::FlipDoor(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("FlipDoor", env, spawnPoint, position - qzVec3(kOffsetX, 0.0f, 0.0f)),
      m_position(position - qzVec3(kOffsetX, 0.0f, 0.0f)) {
    m_cullMode = 1;
    AddComponent(&m_sound, false);
    const uint32_t row = CampaignHero() == kAlchemist ? kBankRowAlchemist : kBankRow;
    const int32_t players = PlayerUtil::GetPlayerCount();
    // One sprite per player, at most four, stored under the player's index because ShowHero looks
    // them up by it. All start hidden; only the first is shown afterwards.
    for (int32_t slot = 0; slot < players && slot < kMaxHeroAnims; ++slot) {
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(BodySwap::GetAnimBankPath(uint32_t(slot), row));
        anim->Play("idle", -1, 1.0f);
        anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
        anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        anim->SetVisible(false);
        AddComponent(anim, true);
        m_heroAnims[slot] = anim;
    }
    m_shownAnim = m_heroAnims[0];
    if (m_shownAnim) m_shownAnim->SetVisible(true);
    const char* out = spawnPoint ? spawnPoint->GetProperty("out") : nullptr;
    if (out && env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(out, m_exitPoint);
}

// The emitter is a member, so it is silenced and taken off the component list before it is
// destroyed.
FlipDoor::~FlipDoor() {
    PaletteManager::ReleaseTexture(m_palette);
    m_sound.StopAll();
    RemoveComponent(&m_sound);
}

Player* FlipDoor::GetPlayer() const { return static_cast<Player*>(m_player.Get()); }

bool FlipDoor::IsPlaying(const char* sequence) const { return m_shownAnim && m_shownAnim->IsSequence(sequence); }

void FlipDoor::PlayDoor(const char* sequence, int32_t loops) {
    if (m_shownAnim) m_shownAnim->Play(sequence, loops, 1.0f, true);
}

void FlipDoor::Update(float dt) {
    Player* hero = GetPlayer();
    if (IsPlaying("flip")) {
        if (!m_shownAnim->IsPlaying()) {
            m_sound.Play(0, kSoundDone);
            PlayDoor("idle", -1);
        }
    } else if (IsPlaying("flipExit")) {
        // A hero in the hidden state ends the exit early: no closing sound and no EndDoorWalk,
        // only idle and the cooldown.
        if (hero && hero->GetState() == kHeroHidden) {
            m_cooldown = kCooldown;
            PlayDoor("idle", -1);
        } else if (!m_shownAnim->IsPlaying()) {
            m_sound.Play(0, kSoundDone);
            if (hero) hero->EndDoorWalk();
            PlayDoor("idle", -1);
            m_cooldown = kCooldown;
        }
    } else {
        UpdateIdle(dt);
    }
    qzEntity::Update(dt);
}

// The cases are tried in order: a passing hero, a waiting one, a partner. Each of the first two
// returns even when its time has not come, so the cooldown counts down only while neither is
// found.
void FlipDoor::UpdateIdle(float dt) {
    // A hero that has passed through comes out after a moment.
    if (Player* passing = PlayerUtil::FindPlayerInState(kHeroPassing)) {
        m_exitTimer += dt;
        // With steps of 0.1 the timer reads 0.1, 0.2, 0.3 and the exit starts on the third. It is
        // then set to -1, so a hero still passing when the door is idle again would need 1.25
        // seconds more.
        if (m_exitTimer >= kPassDelay) {
            Bind(passing);
            m_sound.Play(0, kSoundTurn);
            PlayDoor("flipExit", 1);
            m_exitTimer = -1.0f;
        }
        return;
    }
    // A hero that has faced the door long enough is turned through it.
    if (Player* waiting = PlayerUtil::FindPlayerWaitingAtDoor(this, GetPlayer())) {
        if (waiting->m_doorWaitTime >= kWaitTime) {
            Bind(waiting);
            waiting->StartWalkToPoint(m_exitPoint);
            m_exitTimer = 0.0f;
            PlayDoor("flip", 1);
            m_sound.Play(0, kSoundTurn);
        }
        return;
    }
    // A partner following a hero through another door comes out of this one when it is headed here alone.
    if (Player* partner = PlayerUtil::FindPlayerInState(kHeroPartner)) {
        const qzVec3 d = partner->m_walkTarget - m_position;
        const qzVec3 apart = PlayerUtil::GetNearestOtherPlayerDistanceSq(partner);
        // The walk target must lie less than about 3.16 units from the door: an offset of (3, 0,
        // 0) gives 9 and passes, (3, 1, 0) gives 10 and does not. All three components of apart
        // must exceed 4.4; one smaller value is enough to refuse.
        if (d.x * d.x + d.y * d.y + d.z * d.z < kPartnerReachSq && kPartnerApartSq < apart.x &&
            kPartnerApartSq < apart.y && kPartnerApartSq < apart.z) {
            Bind(partner);
            m_sound.Play(0, kSoundTurn);
            PlayDoor("flipExit", 1);
            m_exitTimer = -1.0f;
            return;
        }
    }
    // The hero is let go on the first idle update that finds the cooldown already at 0, not on the
    // one that brings it there.
    if (m_cooldown <= 0.0f) {
        m_exitTimer = 0.0f;
        qzEntityRef::Set(&m_player, nullptr);
    } else {
        m_cooldown = m_cooldown - dt > 0.0f ? m_cooldown - dt : 0.0f;
    }
}

// Must come before PlayDoor: it may change m_shownAnim, and a sequence started earlier would run
// on the sprite that is then hidden.
void FlipDoor::Bind(Player* hero) {
    qzEntityRef::Set(&m_player, hero);
    ShowHero(hero);
}

void FlipDoor::ShowHero(const Player* hero) {
    const int32_t slot = hero->m_playerIndex;
    // A hero without a sprite of its own leaves the current sprite and palette in place. Past this
    // test m_shownAnim cannot be null, which MakeHeroPalette relies on.
    if (slot < 0 || slot >= kMaxHeroAnims || !m_heroAnims[slot]) return;
    if (m_shownAnim) m_shownAnim->SetVisible(false);
    m_shownAnim = m_heroAnims[slot];
    m_shownAnim->SetVisible(true);
    MakeHeroPalette(hero);
}

void FlipDoor::MakeHeroPalette(const Player* hero) {
    // The door holds one joined palette at a time, so the previous one is released before the next
    // is made; the destructor releases the last.
    PaletteManager::ReleaseTexture(m_palette);
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    const qzTexture* own = hero->m_pAnim ? hero->m_pAnim->m_sprite.m_palette : nullptr;
    // Chosen by this hero's own type, whereas the sprite banks were chosen by the active save's.
    const int32_t row = hero->m_playerType == int32_t(kAlchemist) ? kPaletteAlchemist : kPalette;
    m_palette = PaletteManager::JoinPalettes(own, palettes->GetPalette(row, true), 0.0f, 0.0f);
    m_shownAnim->m_sprite.m_palette = m_palette;
}
