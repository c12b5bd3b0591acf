// The player's side of the hit pipeline: which attacks strike, how much they hurt, how the body reacts, the
// recoil after its own hits, stun freezes and the bookkeeping of a death.
#include <cmath>

#include "battle/BattleManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"

bool IsNameCodeOn(uint32_t code);

namespace {
constexpr uint32_t kFlagMirrorByOrigin = 0x2;
constexpr uint32_t kFlagStun = 0x8;
constexpr uint32_t kFlagFling = 0x40;
constexpr uint32_t kFlagHitStanding = 0x1000;
constexpr uint32_t kFlagLaunchUp = 0x200000;
constexpr uint32_t kFlagPlayerDamage = 0x2000000;
constexpr uint32_t kFlagNoPlayerHit = 0x4000000;
// The m_stateFlags bits a stun freeze takes away: OnStunStart saves and clears them, OnStunEnd ORs
// them back.
constexpr uint32_t kStunFlags = 0x80018c7fu;
// Same bit value as kFlagHitStanding, but this one is tested against the player's m_stateFlags and
// kFlagHitStanding against hit.desc.flags. Mixing up the two words would compile and pick the
// wrong rule.
constexpr uint32_t kFlagInvulnerable = 1u << 12;
constexpr uint32_t kFlagBounceOnHit = 1u << 23;
constexpr int32_t kSoundRecoil = 0x137;
constexpr int32_t kSoundFatalFall = 0x133;
constexpr int32_t kStateStand = 44;
constexpr int32_t kStateHooked = 67;

bool FromPlayer(const HitInfo& hit) { return hit.playerIndex >= 0; }

tqEnv* EnvOf(const Player& player) { return player.GetGameEnv(); }

int32_t ModeOf(const Player& player) {
    const tqEnv* env = EnvOf(player);
    return env ? env->m_mode : kGameStateMode_Stage;
}

bool SuppressDeathCheck(const Player& player) {
    const tqEnv* env = EnvOf(player);
    return env && env->m_bSuppressDeathCheck;
}
}  // namespace

// Bit 0 is set in each result, so the answer is never the 0 that means a miss. Kind 4 adds 0x40
// for a player's hit and 0x20 for one from another source.
uint32_t Player::GetHitTypeFor(const HitInfo& hit) {
    if (hit.desc.attackKind != 4) return 1;
    return FromPlayer(hit) ? 0x41 : 0x21;
}

// Returns 0 when the hit must not strike. The first check that matches decides, so moving one
// changes which rule wins: m_ignoreNextHit beats even m_forceHits, while m_hitsDisabled gives way
// to it.
uint32_t Player::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    const uint32_t flags = hit.desc.flags;
    if (m_ignoreNextHit || (m_hitsDisabled && !m_forceHits)) return 0;
    // In states 17, 18 and 21 a forced hit gets no shortcut and must pass the ordinary checks
    // below.
    if (m_forceHits && state != 17 && state != 18 && state != 21) return 1;
    if (!m_inputEnabled) return 0;
    // Stun is settled before the timers and the invulnerable flag, so it lands through both, but
    // only on a grounded player. A player already in a death state falls through to the later
    // checks.
    if ((flags & kFlagStun) && !IsDeathState(state)) return (m_pPhysics && m_pPhysics->IsGrounded()) ? 1 : 0;
    if (SuppressDeathCheck(*this) || (state == kStateStand && !(flags & kFlagHitStanding))) return 0;
    // No crush probe yet reports a vertical squeeze, so a near crushing hit never strikes.
    if (kind == 9 && std::fabs(GetPosition().y - hit.origin.y) < 0.75f) return 0;
    // While either timer runs, only kind 15 goes on to the remaining checks. A player's kind 4
    // gets kHitStruckEnemy instead of a plain miss.
    if (m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f) {
        if (kind == 4 && FromPlayer(hit)) return kHitStruckEnemy;
        if (kind != 15) return 0;
    }
    if (m_stateFlags & kFlagInvulnerable) return 0;
    if (kind == 17 && (state == kStateHooked || IsOnLadder())) return 0;
    if (FromPlayer(hit) && ModeOf(*this) != kGameStateMode_Battleground) {
        if (flags & kFlagNoPlayerHit) return 0;
        // Two players on the same ladder can't strike each other outside the arena.
        if (IsOnLadder() && hit.playerIndex < PlayerUtil::GetPlayerCount()) {
            const Player* attacker = PlayerUtil::GetPlayer(hit.playerIndex);
            if (attacker && attacker->IsOnLadder() && attacker->m_pLadder == m_pLadder) return 0;
        }
    }
    return GetHitTypeFor(hit);
}

// Rewrites hit.desc.damage in place. The order matters: the zeroing rules come first, code 74
// overrides them, and scaling comes last.
void Player::AdjustDamage(HitInfo& hit) {
    float& damage = hit.desc.damage;
    const int32_t mode = ModeOf(*this);
    if (FromPlayer(hit) && mode != kGameStateMode_Battle && mode != kGameStateMode_Battleground &&
        !(hit.desc.attackKind == 7 && !(hit.desc.flags & kFlagPlayerDamage))) {
        damage = 0.0f;
    }
    if (IsNameCodeOn(72) && !m_forceHits) damage = 0.0f;
    // The damage becomes exactly the current health and the return skips scaling, so this wins
    // even when a rule above has just set zero.
    if (IsNameCodeOn(74)) {
        damage = m_combat.m_health;
        return;
    }
    if (!m_damageScaleOn) return;
    // Above a scale of 10, type 2 uses fixed steps in place of the scale: damage 1 becomes 20, 2
    // becomes 30 and 3 becomes 45.
    if (m_playerType == 2 && m_damageScale > 10.0f) {
        if (damage == 1.0f) damage = 20.0f;
        else if (damage >= 2.0f) damage *= 15.0f;
    } else {
        damage *= m_damageScale;
    }
}

// Sets a default knock velocity first, then lets the branch that picks the next state replace it
// where the hit needs another.
void Player::OnDamaged(HitInfo& hit) {
    // While this timer runs the hit causes no knockback and no state change, just a fresh hurt
    // timer of 118 or 120 sixtieths of a second.
    if (m_chaliceTimer > 0.0f) {
        m_hurtTimer = m_hurtShort ? 1.9666667f : 2.0f;
        return;
    }
    const HitDesc& desc = hit.desc;
    const int32_t kind = desc.attackKind;
    const qzVec3 here = GetPosition();
    const bool originLeft = hit.origin.x < here.x;
    // m_hurtVelocity is stored for a player facing right. Kinds 22 to 24 mirror it by the hit's
    // side or direction, the others by the player's facing.
    qzVec3 v = m_hurtVelocity;
    if (kind >= 22 && kind <= 24) {
        if (desc.flags & kFlagMirrorByOrigin ? originLeft : desc.direction.x > 0.0f) v.x = -v.x;
        if (kind == 22) {
            const float half = m_reducedKnockback ? 0.5f : 1.0f;
            // Full knockback multiplies x by 3.125 and y by 2.0625; with m_reducedKnockback the
            // factors are 1.5625 and 1.03125.
            v = qzVec3(v.x * 2.5f * 1.25f * half, v.y * 1.65f * 1.25f * half, v.z * 1.25f * half);
        } else if (kind == 23) {
            v.x *= 2.5f;
            v.y *= 1.65f;
        } else {
            v.x *= 3.5f;
            v.y *= desc.direction.y > 1.5f ? desc.direction.y : 1.25f;
        }
    } else if (IsFacingLeft()) {
        v.x = -v.x;
    }
    SetVelocity(v);
    m_stateFlags &= kKeptStateFlags;

    const int32_t mode = ModeOf(*this);
    int32_t next;
    if (kind == 21) {
        // The launch arcs to where the hit sends the player: along its direction, as far as its force.
        m_launchTarget = here + desc.direction * desc.force;
        next = 11;
    } else if (kind == 22) {
        next = 10;
    } else if (kind == 25) {
        m_invincibleTimer = 1.0f;
        next = 15;
    } else if (desc.flags & kFlagFling) {
        // The fling goes to positive x unless the direction is not positive and the origin is not
        // on the left. Force 10 with direction.x -0.5 gives -5 for an origin on the right and 5
        // for one on the left.
        float x = std::fabs(desc.force * desc.direction.x);
        if (desc.direction.x <= 0.0f && !originLeft) x = -x;
        SetVelocity(qzVec3(x, desc.force * desc.direction.y, desc.force * desc.direction.z));
        next = 12;
    } else if (desc.flags & kFlagStun) {
        next = 14;
    } else if (!FromPlayer(hit) || mode == kGameStateMode_Battleground ||
               (kind == 7 && !(desc.flags & kFlagPlayerDamage))) {
        m_hurtTimer = 1.0f / 60.0f;
        next = 8;
    } else {
        // Another player's hit outside the arena: no damage, only a push.
        m_pushDuration = -1.0f;
        float x = desc.direction.x;
        if (desc.flags & kFlagMirrorByOrigin) {
            x = std::fabs(desc.direction.x);
            if (hit.origin.x > here.x) x = -x;
        }
        next = kStatePushed;
        auto sideways = [&] {
            m_knockback.Start(desc.direction.x * 15.0f, 1.0f / 6.0f, 200.0f);
            SetVelocity(qzVec3(x * 7.0f, 0.0f, 0.0f));
            m_pushDuration = 0.13333334f;
        };
        // A fishing line's kind 17 hooks the player; kind 17 from anything else pushes up.
        const bool hooked = kind == 17 && desc.source && desc.source->m_objectType == OBJECTTYPE_FISHING_LINE;
        // These tests come before the force and direction ones, so kFlagPlayerDamage pushes up
        // even where those would choose another push.
        if (kind == 2 || kind == 10 || (kind == 17 && !hooked) || (desc.flags & kFlagPlayerDamage) ||
            (kind == 1 && (desc.flags & kFlagLaunchUp))) {
            SetVelocity(qzVec3(0.0f, 15.0f, 0.0f));
            m_pushDuration = 0.36666667f;
        } else if (hooked) {
            qzEntityRef::Set(&m_hookLine, desc.source);
            next = kStateHooked;
        } else if (kind == 19 || kind == 20) {
            sideways();
        } else if (desc.direction.y < -0.5f) {
            m_jumpHeld = 1;  // re-arms the variable jump height
            m_airJumpHoldTime = 0.0f;
            SetVelocity(qzVec3(0.0f, -10.0f, 0.0f));
            m_pushDuration = 0.2f;
        } else if (desc.force == 35.0f) {
            // Forces of 35 and of 40 or more keep the vertical speed and leave m_pushDuration at
            // -1. A force between them, such as 37, takes the sideways push below.
            SetVelocity(qzVec3(x * 7.0f, GetVelocity().y, GetVelocity().z));
        } else if (desc.force >= 40.0f) {
            SetVelocity(qzVec3(x * 14.0f, GetVelocity().y, GetVelocity().z));
        } else {
            sideways();
        }
    }
    m_stateMachine.RequestState(next);
    m_knockVelocity = GetVelocity();
}

void Player::OnKilled(HitInfo&) {
    SetVelocity(qzVec3(ApplyFacing(kLethalKnockX), kLethalKnockY, 0.0f));
    m_stateFlags &= kKeptStateFlags;
    m_stateMachine.RequestState(kStateDeathHit);
    // Left running, the timer would make a later OnDamaged return before any reaction.
    m_chaliceTimer = 0.0f;
}

// Recoil needs kFlagBounceOnHit and runs against the facing, hence the negative speeds. The
// surface bit outranks the response bits, and of those 0x8 outranks 0x4.
void Player::OnAttackLanded(CombatCore*, uint32_t responseFlags) {
    if (!(m_stateFlags & kFlagBounceOnHit) || responseFlags == 0) return;
    const float facing = ApplyFacing(1.0f);
    if (m_surfaceFlags & 0x4) {
        m_runSpeed = 0.0f;
        m_knockback.Start(-20.0f * facing, 1.0f / 6.0f, 0.0f);
    } else if (responseFlags & 0x8) {
        PlaySound(kSoundRecoil);
        m_knockback.Start(-30.0f * facing, 1.0f / 6.0f, -200.0f * facing);
    } else if (responseFlags & 0x4) {
        m_knockback.Start(-20.0f * facing, 1.0f / 6.0f, -120.0f * facing);
    }
}

// A second start during a freeze must do nothing, or the saved velocity and gravity would be
// overwritten with zeros. Calls are also ignored once three freezes have been counted.
void Player::OnStunStart() {
    if (m_stunFrozen || m_stunFreezeCount >= 3) return;
    m_stunFrozen = 1;
    ++m_stunFreezeCount;
    m_stunSavedGravity = m_pPhysics ? m_pPhysics->m_gravity.y : 0.0f;
    m_stunSavedVelocity = GetVelocity();
    m_stunSavedFlags = m_stateFlags & kStunFlags;
    m_stateFlags &= ~kStunFlags;
    if (m_pPhysics) m_pPhysics->m_gravity = qzVec3();
    SetVelocity(qzVec3());
}

void Player::OnStunEnd() {
    if (!m_stunFrozen) return;
    m_stunFrozen = 0;
    if (m_pPhysics) m_pPhysics->m_gravity.y = m_stunSavedGravity;
    SetVelocity(m_stunSavedVelocity);
    // ORed in, so flags gained during the freeze survive.
    m_stateFlags |= m_stunSavedFlags;
}

// One death can pass through several states, so the previous state decides which steps run: the
// main bookkeeping is skipped when the player was already in a death state.
void Player::OnDeath(bool alongBody) {
    const int32_t state = GetState();
    const int32_t prev = m_stateMachine.m_prevState;
    const bool suppress = SuppressDeathCheck(*this);
    // Moving between states 18 to 24 keeps the position recorded earlier.
    if (prev < 18 || prev > 24) m_deathPos = GetPosition();
    if (IsFatalFallState(state) && !IsFatalFallState(prev) && !suppress) PlaySound(kSoundFatalFall);
    if (!IsDeathState(prev)) {
        m_combat.m_health = 0.0f;
        m_deadTime = 0.0f;
        // Goes up with each death, and is the figure nDeaths receives.
        ++m_battleLives;
        const tqEnv* env = EnvOf(*this);
        if (BattleManager* battle = env && IsModeBattle() ? env->m_pBattleManager : nullptr) {
            if (m_playerIndex >= 0 && m_playerIndex < BattleDefines::kPlayerMax) {
                BattleManager::s_session.nDeaths[m_playerIndex] = m_battleLives;
            }
            if (!BattleManager::s_session.IsGemBattle()) battle->OnScoreChanged(this, true);
        }
        // Battle mode never counts as alone when there is an environment, so there the player is
        // deactivated even as the last one active.
        const bool alone = !env || (env->m_activePlayerCount < 2 && env->m_mode != kGameStateMode_Battle);
        if (!alone) {
            Deactivate();
        } else if (tqWorld* world = tqWorld::TryGet()) {
            // The last player down: the stage music ends (the arena and the dream keep theirs).
            const bool keepMusic = (env && env->m_mode == kGameStateMode_Battleground) ||
                                   qzWorldManager::s_currentState == GAMESTATE_DREAM_SEQUENCE;
            if (!keepMusic) world->StopMusic();
            world->m_bPlayerReady = 0;
        }
        if (!suppress) {
            // In battle, a death without alongBody puts the money off until a later call finds the
            // player in kStateDeathPit.
            if (IsModeBattle() && !alongBody) m_pendingMoneyDrop = 1;
            else DropMoneyOnDeath(alongBody);
            ArmDeathLight();
        }
    } else if (IsModeBattle() && m_pendingMoneyDrop && state == kStateDeathPit && !suppress) {
        DropMoneyOnDeath(alongBody);
    }
}

void Player::SetLastAttacker(qzEntity* entity) {
    qzEntityRef::Set(&m_lastAttackTarget, entity);
    m_lastAttackTime = 0.0f;
}
