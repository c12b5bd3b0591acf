/*
 * Runs a thrown chest as a state machine: it lands, opens, pulls heroes in, then closes and kills
 * itself. Combat callbacks supply the branches: an attack that lands on a hero stores him in
 * m_trappedPlayer and moves on to kStatePrisoner, and the one kind of hit that can damage the
 * chest leads to kStateVanish. Entering kStateVanish frees a prisoner, so a stay can be ended by
 * requesting that state.
 */
#include "bosses/VortexChest.h"

#include <algorithm>

#include "combat/AnimEffect.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "player/PlayerSave.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"

const HitDesc VortexChest::kChestHit = HitRow(0.0f, 30.0f, 0.5f, 0.5f, 0, 15, 0.0f, 1.0f, 0x20);
const HitDesc VortexChest::kChestReleaseHit = HitRow(0.0f, 30.0f, 0.5f, 0.5f, 0, 1, 0.0f, 1.0f, 0x1000);

namespace {
// The dead wait, and the two states in which something else carries the hero.
bool IsNotPulled(int32_t playerState) { return playerState == 24 || playerState == 33 || playerState == 34; }
}  // namespace

VortexChest::VortexChest(qzEnv* env, const qzVec3& position, float facing) : TreasureProp(env) {
    if (facing > 0.0f) FaceRight();
    else FaceLeft();
    const qzVec3 lookOffset(0.0f, -kHalfExtent, 3.0f);
    AddLook(kBank, lookOffset, "VortexChest");
    m_pVortexAnim = AddLook(kBank, lookOffset, "VortexChest");
    m_pVortexAnim->SetVisible(false);
    MakeBody(position, kMask, 0, kHalfExtent);
    Arm(kChestHit, 1);
    m_bossDead = 0;
    m_stateMachine.RequestState(kStateThrown);
}

void VortexChest::Play(qzAnimComponent* anim, const char* sequence, int32_t loops) {
    if (anim->GetBank()) anim->Play(sequence, loops, 1.0f, true);
}

// A chest without its bank plays nothing: every one-shot counts as done.
bool VortexChest::IsDone(const qzAnimComponent* anim) const { return !anim->IsPlaying(); }

// The cast holds because OnAttackLanded stores only an owner whose type is OBJECTTYPE_PLAYER.
Player* VortexChest::GetTrappedPlayer() const { return static_cast<Player*>(m_trappedPlayer.Get()); }

uint32_t VortexChest::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == 1 && (hit.desc.flags & 0x1000) ? (kHitDamage | kHitStruckEnemy) : 0u;
}

void VortexChest::OnKilled(HitInfo&) {
    m_soundEmitter.Play(0, kSoundSmash);
    RequestState(kStateVanish);
}

// Takes one hero at a time: while m_trappedPlayer is set, or once m_bossDead is set, further
// contacts change nothing. The victim's m_pHitSource gives the entity behind the combat core,
// which must be a living player.
void VortexChest::OnAttackLanded(CombatCore* victim, uint32_t) {
    if (m_bossDead || !victim || GetTrappedPlayer()) return;
    qzEntity* owner = victim->m_pHitSource;
    if (!owner || owner->IsDead() || owner->m_objectType != OBJECTTYPE_PLAYER) return;
    auto* player = static_cast<Player*>(owner);
    qzEntityRef::Set(&m_trappedPlayer, player);
    m_soundEmitter.Play(0, kSoundTrap);
    // The mask keeps bits 7 to 9 and 12 to 30 of the hero's flags and clears the others before he
    // is held.
    player->m_stateFlags &= kPrisonerStateFlags;
    player->RequestState(kPlayerStateHeld);
    player->SetPosition(GetPosition() + qzVec3(0.0f, kPrisonerRise, 0.0f));
    RequestState(kStatePrisoner);
}

void VortexChest::CloseLid() {
    Play(m_pAnim, "close", 1);
    // With the attack left on, a chest in kStateClosing could still catch a hero.
    m_combatCore.SetAttackActive(false);
    m_pVortexAnim->SetVisible(false);
    m_soundEmitter.Play(0, kSoundClose);
    m_soundEmitter.StopByKey(kSoundWhirl, true);
}

void VortexChest::OnStateEnter() {
    switch (GetState()) {
        case kStateThrown:
            m_pBody->SetVelocity(IsFacingLeft() ? -kThrowX : kThrowX, kThrowY, 0.0f);
            Play(m_pAnim, "closedIdle", -1);
            break;
        case kStateOpening: {
            const qzVec3 v = m_pBody->GetVelocity();
            m_pBody->SetVelocity(0.0f, v.y, v.z);
            Play(m_pAnim, "open", 1);
            m_soundEmitter.Play(0, kSoundOpen);
            break;
        }
        case kStateWhirl:
            Play(m_pAnim, "openIdle", -1);
            Play(m_pVortexAnim, "vortex", -1);
            m_pVortexAnim->SetVisible(true);
            m_soundEmitter.Play(0, kSoundWhirl);
            break;
        case kStateClosing:
        case kStatePrisoner: CloseLid(); break;
        case kStateVanish:
            // The 15 s timeout and the anchor's smash end a stay too: the prisoner goes free first.
            ReleasePrisoner();
            m_soundEmitter.Play(0, kSoundVanishA);
            m_soundEmitter.StopByKey(kSoundWhirl, true);
            m_soundEmitter.Play(0, kSoundVanishB);
            m_combatCore.SetAttackMask(0);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            // The effect hangs on the root entity, so it does not depend on the chest, which kills
            // itself in its next update.
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
            break;
        default: break;
    }
}

void VortexChest::OnStateUpdate() {
    const float time = GetStateTime();
    switch (GetState()) {
        case kStateThrown:
            // The delay ignores ground contact during the first 0.1 s, so a chest thrown from the
            // floor does not open before it has left it.
            if (m_pBody->IsGrounded() && time > kLandDelay) RequestState(kStateOpening);
            break;
        case kStateOpening:
            if (IsDone(m_pAnim)) RequestState(kStateWhirl);
            break;
        case kStateWhirl:
            PullPlayers();
            if (time > kWhirlTime) RequestState(kStateClosing);
            break;
        case kStateClosing:
            if (IsDone(m_pAnim)) RequestState(kStateVanish);
            break;
        case kStatePrisoner:
            if (m_stateMachine.HasStateTimeCrossed(kRobTime)) {
                // A hero with 320 loses 320, one with 1200 loses 500, so the amount asked for
                // never exceeds what he has.
                if (Player* prisoner = GetTrappedPlayer()) prisoner->RemoveMoney(std::min(prisoner->GetMoney(), kMaxTheft), true);
            }
            // The sequence test makes this switch happen once; closedIdle then loops.
            if (m_pAnim->IsSequence("close") && IsDone(m_pAnim)) Play(m_pAnim, "closedIdle", -1);
            if (m_bossDead || time > kPrisonTime) RequestState(kStateVanish);
            break;
        case kStateVanish: Kill(); break;
        default: break;
    }
}

void VortexChest::PullPlayers() {
    // One strength serves all heroes: it follows the active save slot's type, not each hero's own.
    const float strength = PlayerSave::ActiveSlot().uPlayerType == uint32_t(PLAYERTYPE_VOROZER) ? kReaperPull : kPull;
    const qzVec3 at = GetPosition();
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        const int32_t state = player->GetState();
        if (IsNotPulled(state)) continue;
        if (!player->FindComponent<qzPhysicsCharacter>()) continue;
        // The direction has length 1, so distance does not change the pull. With the chest at (10,
        // 0) and a hero at (6, 3), d is (0.8, -0.6) and at 8.25 the move is (6.6, -4.95).
        const qzVec3 d = qzVec3Normalize(at - player->GetPosition());
        player->Move(qzVec3(d.x * strength, d.y * strength, 0.0f));
    }
}

void VortexChest::ReleasePrisoner() {
    Player* prisoner = GetTrappedPlayer();
    // Cleared before the hit goes out, so a second call finds no prisoner. ReleaseOrClose depends
    // on that: it releases here and then requests kStateVanish, whose entry calls this again.
    qzEntityRef::Set(&m_trappedPlayer, nullptr);
    if (!prisoner || prisoner->IsDead()) return;
    HitInfo hit;
    hit.desc = kChestReleaseHit;
    hit.attackId = HitInfo::NextAttackId();
    hit.rehitTime = 1.0f;
    hit.origin = qzVec3();
    hit.playerIndex = -1;
    static_cast<CombatListener*>(prisoner)->OnDamaged(hit);
}

void VortexChest::ReleaseOrClose() {
    if (GetState() == kStatePrisoner) {
        ReleasePrisoner();
        RequestState(kStateVanish);
    } else if (GetState() != kStateClosing) {
        RequestState(kStateClosing);
    }
}
