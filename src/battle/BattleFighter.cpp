/*
 * Runs one fighter of the battle mode on top of Player: it builds the overhead display, turns
 * input into moves, reacts to hits and steps the states that battle changes, passing the remaining
 * states to Player. The hit callbacks launch the body, remember who struck last and request a
 * state; the state methods then carry the fighter through hurt, knock-out, waiting and respawn.
 * Match settings come from the shared BattleManager::s_session, while round state, sudden death
 * and spawn points come from the manager in the environment, which may be absent. PreUpdate counts
 * down the timers that the hit and state code sets, and lays out the display from them.
 */
#include "battle/BattleFighter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "hud/HealthHUD.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "objects/GemSpawn.h"
#include "player/PlayerConstants.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerTrail.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kNameCodeFastWalk = 161;
constexpr uint32_t kNameCodeFastAttacks = 167;
constexpr float kFastWalkFactor = 1.5f;
constexpr uint32_t kHitFlagAwayFromAttacker = 0x2;
constexpr uint32_t kHitFlagGroundOnly = 0x8;
constexpr uint32_t kResponseHit = 5;
constexpr uint32_t kResponseStruck = 0x41;
constexpr int32_t kSoundStunEnd = 0x142;
constexpr int32_t kSoundLeader1 = 0x24c;
constexpr int32_t kSoundLeader2 = 0x146;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHitShake = 1.0f / 30.0f;
// Added to m_tuning[9] when a fighter is hit, which puts m_airJumpHoldTime one frame past that
// tuning value.
constexpr float kJumpHoldEnd = 1.0f / 60.0f;
// UpdateHurt writes this into m_hurtTimer on every update, so the protection is counted from the
// end of the hurt state and not from the hit.
constexpr float kKeepInvulnerable = 1.5f;
// Comes on top of the launch time: a launch of 0.7 s sets m_hurtTimer to about 1.37 s.
constexpr float kInvulnerableAfterHurt = 0.6667f;
constexpr float kRespawnLift = 0.0f;
constexpr float kPoofLift = 1.6f;
constexpr int32_t kPoofKind = 0;
constexpr int32_t kFlyerHeroType = 20;
constexpr float kGemStop = 1.0f / 12.0f;
constexpr float kClashLift = 0.2f;
constexpr float kSweatLift = 0.6f;
constexpr float kMashOffset = 0.075f;
// The overhead stack: heights each display takes and where its pieces stand.
constexpr float kOverheadDepth = -20.0f;
constexpr float kPipsLift = 0.4f, kPipsRow = 1.0f;
constexpr float kCountRow = 0.9f, kIconX = -0.4f, kCountX = 0.1f;
constexpr float kLabelX = -0.72f, kLabelLift = 1.25f, kCrownLift = 1.4f;
constexpr float kLeaderCrownHold = 1.1f;  // x dt: the crown outlives the lead by a frame
constexpr float kPipsX = 4.0f, kPipsY = -0.4f;
// Also the ceiling for the maximum health handed to the pips in LayOutOverhead.
constexpr uint8_t kPipHalfPoints = 20;
constexpr int32_t kPipStyleOfTeam0 = 5;
constexpr uint32_t kContactSensorMask = 0x20;  // pits
const qzVec3 kContactSensorHalf(0.78f, 0.9f, 0.0f);
constexpr const char* kCrownBank = "objects/btWinningCrown.anb";
constexpr const char* kHudBank = "HUD/HUD_battle.anb";

// The existence test comes first, so without a session manager each code reads as off.
bool SessionCode(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

// States whose request a pre-attack flash turns back into the idle state.
int32_t MoveAfterFlash(int32_t saved) {
    // -1 is what GuardMoveRequest saves when no move was pending. A state outside this list passes
    // through unchanged, so the move asked for before the flash starts after it.
    switch (saved) {
        case -1:
        case 22:
        case 23:
        case 24:
        case 33:
        case BattleFighter::kStateRespawnDrop: return 0;
        default: return saved;
    }
}
}  // namespace

// The team index has to be settled before BuildOverhead runs, because the style of the health pips
// is picked from it.
BattleFighter::BattleFighter(const char* className, tqEnv* env, qzSpawnPoint* point, const char* bank,
                             const BattleFighterDesc& desc, int32_t slot, const qzVec3& position, const qzVec3& size,
                             int32_t paletteId)
    : Player(className, env, point, position, qzVec3(1.0f, 1.0f, 1.0f), bank, paletteId,
             [&desc] {
                 // Static because a pointer to it leaves the lambda: a local array would be gone
                 // before Player's constructor could read it. The table is filled again for each
                 // fighter built.
                 static float tuning[kTuningCount];
                 desc.ToTuning(tuning);
                 return tuning;
             }(),
             slot) {
    (void)size;
    m_modeBattle = 1;
    m_money = 0;
    m_objectType = OBJECTTYPE_PLAYER;
    m_cullMode = 0;  // the arena is wider than the view: a fighter out of it still fights
    m_combat.m_maxHealth = float(desc.nHealth);
    m_combat.m_health = float(desc.nHealth);
    m_hitTypeByte = desc.nHitType;
    // The two codes are sampled here, at construction, and change this fighter's own walk speed
    // and attack animation speed.
    if (SessionCode(kNameCodeFastWalk)) m_tuning[0] *= kFastWalkFactor;
    if (SessionCode(kNameCodeFastAttacks)) m_attackAnimSpeed = 2.0f;
    BattleSession& session = BattleManager::s_session;
    const bool teams = session.NormaliseTeams();
    // A slot outside the player range falls back to 0, so the team table is not indexed out of
    // bounds. Without teams the slot is the team: slot 2 fights as team 2.
    const int32_t index = m_playerIndex >= 0 && m_playerIndex < BattleDefines::kPlayerMax ? m_playerIndex : 0;
    m_teamIndex = std::max(0, teams ? session.nPlayerTeam[index] : index);
    UpdateHitMask();
    UpdateDefenseMask();
    // A fighter with no palette of its own keeps the colours of its bank and gets no palette
    // animation, which is why later code tests m_paletteAnim before using it.
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && paletteId >= 0 && paletteId != kNoPalette) {
        if (qzTexture* palette = palettes->GetPalette(paletteId, true)) m_pAnim->m_sprite.m_palette = palette;
        m_paletteAnim = new PaletteAnimComponent(m_pAnim, paletteId, PaletteAnimComponent::kMaxSlots, paletteId);
        AddComponent(m_paletteAnim, true);
    }
    BuildOverhead();
}

// Creates the pieces above the head, the trail and the contact sensor. The icons, texts and pips
// start hidden; LayOutOverhead decides per frame what is seen and where, so a piece added here
// needs a place there too.
void BattleFighter::BuildOverhead() {
    // Passed with false, unlike the allocated components, because it is a member of the fighter;
    // the destructor takes it out by hand.
    AddComponent(&m_delayedImpulse, false);
    qzRenderPass* pass = qzRenderPass::Get(kPlayerLabelPass);
    auto attach = [&](qzRenderComponent* piece) {
        piece->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        AddComponent(piece, true);
    };
    auto icon = [&](const char* bank, const char* sequence) {
        auto* anim = new qzAnimComponent(pass);
        anim->SetAnb(bank);
        anim->Play(sequence, -1, 1.0f, false);
        anim->SetVisible(false);
        attach(anim);
        return anim;
    };
    auto text = [&] {
        auto* label = new qzTextComponent();
        label->Setup(pass, kPlayerLabelFont, "", 0xFFFFFFFFu, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                     qzTextBox());
        label->SetVisible(false);
        attach(label);
        return label;
    };
    // Without the bank m_crown stays unset, and the layout skips a null piece. The HUD bank below
    // is treated the same way.
    if (qzFileReader::IsInData(kCrownBank)) {
        m_crown = icon(kCrownBank, "Default");
        if (PaletteManager::Exists()) {
            m_crownPalette = new PaletteAnimComponent(m_crown, kCrownPalette, PaletteAnimComponent::kMaxSlots, kCrownPalette);
            AddComponent(m_crownPalette, true);
        }
    }
    if (qzFileReader::IsInData(kHudBank)) {
        m_hudAnims = new qzAnimInstanced(kHudBank, kHudInstances, pass);
        m_hudAnims->m_follow = &m_transform;
        m_hudAnims->m_followFlags = qzAnimInstanced::kFollow_Position;
        // The team is held to 0 to 3, which gives pip styles 5 to 8; team 2 gets style 7. The bar
        // receives the address of the health value, so later damage needs no call to pass it on.
        m_healthBar = new HealthHUD(std::clamp(m_teamIndex, 0, 3) + kPipStyleOfTeam0, m_hudAnims, kPipsX, kPipsY,
                                    kOverheadDepth, kPipHalfPoints, &m_combat.m_health, true);
        m_healthBar->SetPipsVisible(false);
        AddComponent(m_healthBar, true);
        AddComponent(m_hudAnims, true);  // after the pips that draw through it
        m_gemIcon = icon(kHudBank, "gemIcon");
        m_heartIcon = icon(kHudBank, "heartIcon");
    }
    m_gemText = text();
    m_livesText = text();
    m_trail = new PlayerTrail(this);
    AddComponent(m_trail, true);
    // The sensor reports to this fighter and is separate from the body, so it does not follow by
    // itself: PreUpdate and TranslateBody have to move it.
    if (m_env && m_env->m_physicsWorld) {
        m_contactSensor = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, GetPosition(), kContactSensorHalf, this);
        m_contactSensor->SetFilter(0, kContactSensorMask);
        m_contactSensor->m_pContactListener = this;
        AddComponent(m_contactSensor, true);
    }
}

BattleFighter::~BattleFighter() {
    // The embedded impulse leaves the list before its storage goes.
    RemoveComponent(&m_delayedImpulse);
    // The manager keeps plain pointers to its fighters. The loop takes each slot by reference so
    // that the slot itself is cleared, otherwise the manager would be left holding a deleted
    // fighter.
    if (BattleManager* manager = BattleManager::GetIfExists()) {
        for (Player*& fighter : manager->m_fighters) {
            if (fighter == this) fighter = nullptr;
        }
    }
}

// Null without an environment or when the environment has no battle manager, so callers have to
// test the result.
BattleManager* BattleFighter::Manager() const {
    const tqEnv* env = GetGameEnv();
    return env ? env->m_pBattleManager : nullptr;
}

// The range is tested before the slot is used as an index; a fighter outside it has no random
// input.
bool BattleFighter::RandomInputOn() const {
    return m_playerIndex >= 0 && m_playerIndex < BattleDefines::kPlayerMax &&
           BattleManager::s_session.bPlayerRandomInput[m_playerIndex] != 0;
}

// ---- Queries and small operations ----

void BattleFighter::TranslateBody(const qzVec3& delta) {
    // Applies the same x and y step to the sensor when the body is shifted, so the two stay
    // together until PreUpdate next copies the position.
    if (!m_contactSensor) return;
    m_contactSensor->SetPosition(m_contactSensor->GetPosition() + qzVec3(delta.x, delta.y, 0.0f));
}

// Two conditions hold for all objects. A treasure pickup also needs the hurt time to have run out
// and the manager to allow collecting; without a manager it is refused. A null object gets the
// general answer.
bool BattleFighter::IsActionReady(const qzEntity* object) const {
    if (!(m_stateFlags & kStateFlagActionReady) || !m_actionReady) return false;
    if (!object || object->m_objectType != OBJECTTYPE_TREASURE_PICKUP) return true;
    const BattleManager* manager = Manager();
    return m_hurtTimer <= 0.0f && manager && manager->CanCollectGems();
}

// The sounds play on the change from follower to leader, so calling this each frame with true
// stays silent after the first time.
void BattleFighter::SetLeader(bool leader) {
    if (leader && !m_isLeader) {
        PlaySound(kSoundLeader1);
        PlaySound(kSoundLeader2);
    }
    m_isLeader = leader ? 1 : 0;
}

// A stock of zero or less means unlimited lives. m_battleLives counts lives used: with a stock of
// 3 a fighter may return at 0, 1 or 2 and is out at 3.
bool BattleFighter::IsRespawnAllowed() const {
    const int32_t stock = BattleManager::s_session.nStockCount;
    return stock <= 0 || m_battleLives < stock;
}

// Clears the charge and the buffered attack, so the press that began this slash cannot start
// another one from the buffer.
void BattleFighter::EnterDigSlash(bool air, const HitDesc& hit) {
    m_chargeTimer = 0.0f;
    m_attackBuffer = 0;
    FaceHeldDirection();
    m_stateFlags = air ? kDigSlashAirFlags : kDigSlashFlags;
    // Keeps the jump-hold flag for a slash that came out of a jump. EndAirMove reads it later to
    // choose between resuming the jump and falling.
    if (air && (m_airJumpHoldTime > 0.0f || m_enterPrevState == kStateJump)) m_stateFlags |= kStateFlagJumpHold;
    SetupAttackShape(hit, false);
    PlayAnim("digSlash", 1, m_attackAnimSpeed, true);
}

// Ground and air are chosen anew on each update, so a slash that leaves a ledge or lands halfway
// takes on the other set of flags and the other ending.
void BattleFighter::UpdateDigSlash(float dt, bool keepRiseOnLanded) {
    constexpr uint32_t kSlashGroundBit = 1u << 25;
    if (m_stateMachine.HasStateTimeCrossed(kDigSlashSoundTime)) PlaySound(kSoundDigSlash);
    const bool armourBit2 = (m_armour & 0x4) != 0;
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (IsGrounded()) {
        // With the armour bit set, an active knockback suspends the slowdown, so the push is not
        // braked while it lasts.
        if (!armourBit2 || !m_knockback.IsActive()) ApplyConveyorSpeed(kDigSlashSlowdown * dt);
        m_stateFlags |= kSlashGroundBit;
        m_stateFlags &= ~kStateFlagAirControl;
        if (ended) {
            m_stateFlags |= kStateFlagRun;
            m_stateMachine.RequestState(kStateIdle);
        }
    } else {
        m_stateFlags &= ~(kSlashGroundBit | kStateFlagJump);
        if (armourBit2) {
            if (!m_knockback.IsActive()) ApplyConveyorSpeed(kDigSlashSlowdown * dt);
            m_stateFlags &= ~kStateFlagAirControl;
        } else {
            // Without the armour bit the player steers in the air, and the run speed is cleared so
            // that it does not add to that steering.
            m_stateFlags |= kStateFlagAirControl;
            m_runSpeed = 0.0f;
        }
        if (ended) EndAirMove();
    }
    // With the armour bit the slash holds its height, since vertical speed is zeroed on each
    // update. The exception lets a landed attack keep the rise it was given, if the caller asks
    // for that.
    if (armourBit2 && !(keepRiseOnLanded && m_combat.m_bAttackLanded)) SetVelocityY(0.0f);
}

// The order of the tests ranks the flags when several are set: repelled beats strong, strong beats
// weak, weak beats medium. True means that a bounce was applied and its sound played; a caller
// that gets false has to handle the strike itself.
bool BattleFighter::BounceOffStrike(uint32_t flags, float strong, float medium, float weak) {
    constexpr uint32_t kRepelled = 0x400, kStrong = 0x40, kPushLeft = 0x800, kPushRight = 0x1000, kWeak = 0x10,
                       kMedium = 0x20 | 0x02;
    constexpr float kPushTime = 1.0f / 3.0f;
    if (flags & kRepelled) return false;
    // Dropped even when no strength bit matches below, so this change remains after a false
    // result.
    m_stateFlags &= ~kStateFlagJumpHold;
    if (flags & kStrong) {
        SetVelocity(qzVec3(0.0f, strong, 0.0f));
        // A sideways push trades some height for drift. With strong at 20 and the left bit set, x
        // starts at -10 for a third of a second and the rise falls from 20 to 18. Left wins if
        // both bits are set.
        if (flags & (kPushLeft | kPushRight)) {
            m_externalVelocity.m_startVelocity.x = (flags & kPushLeft) ? -0.5f * strong : 0.5f * strong;
            m_externalVelocity.m_timeLeft.x = kPushTime;
            m_externalVelocity.m_duration.x = kPushTime;
            SetVelocity(qzVec3(0.0f, 0.9f * strong, 0.0f));
        }
    } else if (flags & kWeak) {
        SetVelocity(qzVec3(0.0f, weak, 0.0f));
    } else if (flags & kMedium) {
        SetVelocity(qzVec3(0.0f, medium, 0.0f));
    } else {
        return false;
    }
    PlaySound(kSoundStrikeBounce);
    return true;
}

void BattleFighter::UpdateChargeGlow(int32_t effect, float chargeTime) {
    if (!m_paletteAnim) return;
    // The effect is compared before starting so that it is not restarted on each frame. The other
    // branch stops this effect alone, leaving a different one that took over the palette running.
    if (m_chargeTimer >= chargeTime && m_combat.GetStateFlag() == 0) {
        if (m_paletteAnim->GetEffectId() != effect) m_paletteAnim->StartEffect(effect, false, -1.0f);
    } else if (m_paletteAnim->GetEffectId() == effect) {
        m_paletteAnim->Stop();
    }
}

// Play starts the new sequence from its beginning, so frame and frame time are read first and put
// back after. The two sequences need matching frames for the change to go unnoticed.
void BattleFighter::SwitchSequenceInPlace(const char* name) {
    if (!m_pAnim || m_pAnim->IsSequence(name)) return;
    const uint32_t frame = m_pAnim->GetFrameIndex();
    const float time = m_pAnim->m_frameTime;
    m_pAnim->Play(name, m_pAnim->GetLoopsLeft(), m_pAnim->m_speed, true);
    m_pAnim->SetFrame(frame);
    m_pAnim->m_frameTime = time;
}

// Three things must agree to resume the jump: A still held, the jump-hold flag kept from the
// take-off, and the armour bit 0x2. Otherwise the fighter falls.
void BattleFighter::EndAirMove() {
    const bool keepJumping = IsButtonAHeld() && (m_stateFlags & kStateFlagJumpHold) && (m_armour & 0x2);
    m_stateMachine.RequestState(keepJumping ? kStateJumpResume : kStateFall);
}

// Zero means that there is no countdown: the fighter is not in states 22 to 24, has no dead time
// yet, has used its stock, or the round is over.
float BattleFighter::GetRespawnTimeLeft() const {
    const int32_t state = GetState();
    if (state < 22 || state > 24 || !(m_deadTime > 0.0f) || !IsRespawnAllowed()) return 0.0f;
    const BattleManager* manager = Manager();
    if (!manager) return kRespawnDelay - m_deadTime;
    if (manager->GetRoundState() >= BattleManager::kStateOver) return 0.0f;
    if (manager->m_suddenDeath) {
        const bool out = m_playerIndex >= 0 && m_playerIndex < BattleDefines::kPlayerMax &&
                         manager->m_outAtSuddenDeath[m_playerIndex];
        return out ? kSuddenDeathRespawnDelay * 2.0f - m_deadTime : 0.0f;
    }
    return kRespawnDelay - m_deadTime;
}

// A pending request counts like the current state, so a fighter about to enter an intro state is
// released too and does not slip into it afterwards.
void BattleFighter::ReleaseFromIntro() {
    const int32_t state = GetState();
    const int32_t requested = m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : state;
    auto intro = [](int32_t s) { return s == kStateSpawn || s == kStateIntroWait || s == kStateIntroPose; };
    if ((intro(state) || intro(requested)) && state != kStateIdle) m_stateMachine.RequestState(kStateIdle);
}

void BattleFighter::SetDrawDepth(float offset) {
    if (!m_pAnim) return;
    const float depth = m_pAnim->m_localOffset.z;
    // A depth outside 0 to 2 is left as it is, and the timer is not started, so PreUpdate will not
    // reset it on this account.
    if (depth < 0.0f || depth > 2.0f) return;
    m_pAnim->m_localOffset.z = m_baseDepth + 1.25f + std::clamp(offset, -0.5f, 0.5f);
    m_depthTimer = 7.0f;
}

// The grey is added to the sprite's colour: 255 gives full white and 0 changes nothing. Alpha is
// 255 in both cases.
void BattleFighter::SetFlashGrey(uint8_t grey) {
    if (!m_pAnim) return;
    uint8_t* added = m_pAnim->m_sprite.m_addColour;
    added[0] = added[1] = added[2] = grey;
    added[3] = 255;
}

// Zero or less selects the default of a third of a second. PreUpdate puts the fighter's own
// palette back once m_flashTimer has run out.
void BattleFighter::HurtFlash(float duration) {
    m_flashTimer = duration > 0.0f ? duration : 1.0f / 3.0f;
    ShowFlashPalette(0.0f);
}

// A slot that is out of range, empty, or held by a player who is not a battle fighter is ignored.
// The credited fighter's lives display is brought up as well.
void BattleFighter::CreditKnockOut(tqEnv* env, int32_t slot) {
    if (!env || slot < 0 || slot >= BattleDefines::kPlayerMax || !env->m_pPlayer[slot]) return;
    if (BattleFighter* credited = env->m_pPlayer[slot]->AsBattleFighter()) {
        ++credited->m_koCount;
        credited->m_livesShowTime = kShowTime;
    }
}

void BattleFighter::OnFallIntoPit() {
    Player::OnFallIntoPit();
    if (m_lastAttacker >= 0) CreditKnockOut(GetGameEnv(), m_lastAttacker);
    // Forgetting the attacker after the credit keeps one blow from being counted for two
    // knock-outs.
    m_lastAttacker = -1;
    m_livesShowTime = kShowTime;
    m_lastAttackerTime = 0.0f;
}

void BattleFighter::UpdatePhysicsContacts(float dt) {
    Player::UpdatePhysicsContacts(dt);
    // m_extraVelocityX is the sideways speed UpdateHurt leaves behind when a launch ends in the
    // air. It is added to the pending move until the body meets a wall on that side or the ground,
    // so the drift does not stop dead.
    if (m_extraVelocityX == 0.0f || !m_pPhysics) return;
    m_pPhysics->m_pendingMove.x += m_extraVelocityX;
    if (m_pPhysics->IsTouchingSide(m_extraVelocityX < 0.0f) || m_pPhysics->IsGrounded()) m_extraVelocityX = 0.0f;
}

void BattleFighter::ResetExternalVelocity() {
    m_extraVelocityX = 0.0f;
    m_knockback.Start(0.0f, 0.0f, 0.0f);
    Player::ResetExternalVelocity();
}

// Pit deaths use Player's rule. Elsewhere the loss is small: 1 to 5 money drops one gem, 6 or more
// drops two, and nothing drops while gems cannot be collected.
void BattleFighter::DropMoneyOnDeath(bool alongBody) {
    if (GetState() == kStateDeathPit) {
        Player::DropMoneyOnDeath(alongBody);
        return;
    }
    if (m_money == 0) return;
    const BattleManager* manager = Manager();
    const uint32_t money = GetMoney();
    const uint32_t count = money > 0 && manager && manager->CanCollectGems() ? (money >= 6 ? 2u : 1u) : 0u;
    const qzVec3 at = GetPosition() + qzVec3(0.0f, 0.8f, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        // The first gem flies the way the fighter faces and the second the opposite way.
        const float side = ApplyFacing(i == 0 ? 1.0f : -1.0f);
        SpawnGemsForValue(uint16_t(kGemValue), 0, m_env, at, side, qzVec3());
    }
    // Takes off as many as were dropped, so with a count of zero the fighter keeps its money
    // through the death.
    RemoveMoney(count, true);
}

// Zeroing the timer is enough to end a hurt flash: the next PreUpdate sees the flash palette still
// on and restores the fighter's own.
void BattleFighter::ClearActiveEffects() {
    m_flashTimer = 0.0f;
    if (m_paletteAnim) m_paletteAnim->Stop();
}

// ---- Per-frame upkeep ----

void BattleFighter::UpdateRandomInput(float dt) {
    // Holding B in the room transit switches random input on or off. The request to fall leaves
    // that state, so one hold does not flip the flag again on the following frames.
    if (GetState() == kStateRoomTransit && IsButtonBHeld() && m_playerIndex >= 0 && m_playerIndex < BattleDefines::kPlayerMax) {
        uint8_t& flag = BattleManager::s_session.bPlayerRandomInput[m_playerIndex];
        flag = flag ? 0 : 1;
        RequestState(kStateFall);
    }
    if (!RandomInputOn()) return;
    // Cleared on each call and set when new input is drawn, so a random A press lasts one frame. B
    // stays down until the next draw.
    m_forcedInput[kForcedButtonA] = 0;
    m_randomInputTimer -= dt;
    if (m_randomInputTimer <= 0.0f) {
        // The masked value runs from 0 to 16383, so the next draw comes after 0.25 to 0.75 s.
        m_randomInputTimer = 0.25f + float(qzRandomInt() & 0x3fffu) * 0.5f / 16383.0f;
        ClearForcedInput();
        // One draw in seven picks a new direction. The remainder by 3 is 0, 1 or 2, for none, left
        // or right, so the two are not pressed together. Bit 4 stands for A and bit 8 for B.
        if (qzRandomInt() % 7u == 0) m_randomInputBits = (m_randomInputBits & ~3u) | ((qzRandomInt() >> 4) % 3u);
        if (qzRandomInt() % 3u == 0) m_randomInputBits |= 4u;
        else m_randomInputBits &= ~4u;
        if (qzRandomInt() % 6u == 0) m_randomInputBits |= 8u;
        else m_randomInputBits &= ~8u;
        if (m_randomInputBits & 4u) m_forcedInput[kForcedButtonA] = 1;
        if (m_randomInputBits & 8u) m_forcedInput[kForcedButtonBHeld] = m_forcedInput[kForcedButtonBPressed] = 1;
    }
    // Written again on each call because ClearForcedInput wipes the directions at a new draw,
    // while m_randomInputBits still remembers them.
    m_forcedInput[kForcedLeft] = (m_randomInputBits & 1u) ? 1 : 0;
    m_forcedInput[kForcedRight] = (m_randomInputBits & 2u) ? 1 : 0;
}

// Draws the random input first, then runs down the timers before LayOutOverhead reads them. The
// layout depends on that order for the extra frame of the crown.
void BattleFighter::PreUpdate(float dt) {
    UpdateRandomInput(dt);
    if (m_lastAttacker >= 0) {
        m_lastAttackerTime -= dt;
        // A fighter back on the ground forgets its attacker early, once the memory drops below the
        // threshold. In the air it lasts until zero, so a long fall into a pit is still credited.
        if ((IsGrounded() && m_lastAttackerTime < kGroundedForgetBelow) || m_lastAttackerTime <= 0.0f) {
            m_lastAttacker = -1;
            m_lastAttackerTime = 0.0f;
        }
    }
    m_gemDisplayTimer = std::max(0.0f, m_gemDisplayTimer - dt);
    m_livesShowTime = std::max(0.0f, m_livesShowTime - dt);
    m_healthShowTime = std::max(0.0f, m_healthShowTime - dt);
    m_crownShowTime = std::max(0.0f, m_crownShowTime - dt);
    // Set before the layout, which can raise the value to the time left on a display but does not
    // lower it.
    if (BattleManager::s_session.NormaliseTeams()) m_coopInvulnTimer = 1.0f;
    LayOutOverhead(dt);
    const int32_t state = GetState();
    // States 22 to 24 are the knocked-out and waiting ones. The depth timer stands still during
    // them, so a fallen fighter keeps the depth its last hit gave it.
    const bool down = (state >= 22 && state <= 24) || IsDead();
    if (!down && m_depthTimer > 0.0f) {
        m_depthTimer -= dt;
        if (m_depthTimer <= 0.0f && m_pAnim) m_pAnim->m_localOffset.z = m_baseDepth + 1.0f;
    }
    UpdateTrail();
    // A hurt flash's palette lasts as long as the flash; the knock-out states keep theirs.
    if (m_flashPaletteOn && !(m_flashTimer > 0.0f) && state != kStateKnockedOut && state != kStateKnockedOutGround) {
        ShowOwnPalette();
    }
    if (m_contactSensor) m_contactSensor->SetPosition(GetPosition());
}

// The trail marks a living leader. It is switched off for a leader who is down and returns by
// itself if the lead is kept.
void BattleFighter::UpdateTrail() {
    if (!m_trail) return;
    const int32_t state = GetState();
    const bool lead = m_isLeader && !((state >= 22 && state <= 24) || IsDead());
    if (lead) m_trail->m_colour = PlayerUtil::GetPlayerColour(m_teamIndex);
    m_trail->m_active = lead ? 1 : 0;
}

// Stacks the pieces from the bottom up: each visible row raises the height for the next, so hidden
// rows leave no gap. With pips and lives shown, the heart stands 1.0 above the starting height and
// the crown 1.0 + 0.9 + 1.4 = 3.3 above it.
void BattleFighter::LayOutOverhead(float dt) {
    const BattleSession& session = BattleManager::s_session;
    const BattleManager* manager = Manager();
    const bool stock = session.nBattleMode == BattleSession::kBattleModeStock;
    // In stock mode the display also stays on while dying, so the changed number of lives can be
    // seen.
    const bool shown = IsActive() || (stock && IsDying());
    const bool sudden = manager && manager->m_suddenDeath;
    float height = m_attachmentHeight - m_spriteOffset.y;
    auto place = [](auto* piece, float x, float y, bool visible) {
        if (!piece) return;
        piece->StoreOffset(qzVec3(x, y, kOverheadDepth));
        piece->SetVisible(visible);
    };
    auto count = [&](qzAnimComponent* icon, qzTextComponent* text, bool visible, int32_t value) {
        // The text is rebuilt while it is visible. Sixteen characters are enough for any 32-bit
        // value with its sign and terminator.
        if (visible && text) {
            char digits[16];
            snprintf(digits, sizeof(digits), "%i", int(value));
            text->SetText(digits);
        }
        place(icon, kIconX, height, visible);
        place(text, kCountX, height, visible);
        if (visible) height += kCountRow;
    };

    const bool pips = m_healthShowTime > 0.0f && shown;
    if (m_healthBar) {
        if (pips) {
            // Clamped before the conversion, because a float outside the range of a byte has no
            // defined result.
            m_healthBar->SetMaxHealth(uint8_t(std::clamp(m_combat.m_maxHealth, 0.0f, float(kPipHalfPoints))));
            m_healthBar->SetPosition(0.0f, height + kPipsLift);
        }
        m_healthBar->SetPipsVisible(pips);
    }
    if (pips) height += kPipsRow;

    const bool gems = m_gemDisplayTimer > 0.0f && shown && session.nBattleMode == BattleSession::kBattleModeGems && !sudden;
    count(m_gemIcon, m_gemText, gems, manager ? manager->TeamGems(m_teamIndex) : 0);
    const bool lives = m_livesShowTime > 0.0f && shown && stock && session.nStockCount >= 1 && !sudden;
    // Shows what is left, not what is used: a stock of 3 with one life gone reads 2.
    count(m_heartIcon, m_livesText, lives, session.nStockCount - m_battleLives);

    // The arrow and the label are moved here but not shown or hidden; they ride above the rows
    // that are visible.
    if (m_pCoopArrow) m_pCoopArrow->StoreOffset(qzVec3(0.0f, height, kOverheadDepth));
    if (m_pLabel) m_pLabel->StoreOffset(qzVec3(kLabelX, height + kLabelLift, kOverheadDepth));

    if (m_crownPalette) {
        // The effect is started when it is not already running, since a restart on each frame
        // would hold it at its beginning.
        if (!m_isLeader) m_crownPalette->Stop();
        else if (m_crownPalette->GetEffectId() != kCrownEffect) m_crownPalette->StartEffect(kCrownEffect, false, -1.0f);
    }
    // The timer has already been lowered in this frame. At 60 frames a second it is set to about
    // 0.0183 s; the first frame without the lead takes off 0.0167 s, and the small rest keeps the
    // crown up once more.
    if (m_isLeader) m_crownShowTime = dt * kLeaderCrownHold;
    const bool crown = (m_isLeader || m_crownShowTime > 0.0f) && shown && m_battleStanding == 0 && !sudden;
    place(m_crown, 0.0f, height + kCrownLift, crown);

    // Keeps this timer at least as long as the longest display still showing.
    if (gems) m_coopInvulnTimer = std::max(m_coopInvulnTimer, m_gemDisplayTimer);
    if (lives) m_coopInvulnTimer = std::max(m_coopInvulnTimer, m_livesShowTime);
    if (crown) m_coopInvulnTimer = std::max(m_coopInvulnTimer, m_crownShowTime);
}

// The phase goes into the palette row, so calling this with a growing phase runs the flash through
// its colours. The flag set at the end records that the fighter's own palette has to be put back.
void BattleFighter::ShowFlashPalette(float phase) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_paletteId == kNoPalette || !palettes || !m_pAnim) return;
    if (qzTexture* flash = palettes->GetPalette(kFlashPalette, true)) m_pAnim->m_sprite.m_palette = flash;
    m_pAnim->m_sprite.m_paletteRow = phase;
    m_flashPaletteOn = 1;
}

void BattleFighter::ShowOwnPalette() {
    // Cleared before the early returns, so a fighter that has no palette to restore is not tried
    // again on each frame.
    m_flashPaletteOn = 0;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_paletteId == kNoPalette || m_paletteId < 0 || !palettes || !m_pAnim) return;
    if (qzTexture* own = palettes->GetPalette(m_paletteId, true)) m_pAnim->m_sprite.m_palette = own;
    m_pAnim->m_sprite.m_paletteRow = 0.0f;
}

// ---- Input ----

void BattleFighter::GuardMoveRequest() {
    // A move started while the hurt time still protects the fighter is delayed by a flash. The
    // request is saved, the flash state takes its place, and UpdatePreAttackFlash asks for the
    // saved move at the end. Call this after the move has made its request, or there is nothing to
    // save.
    if (!(m_hurtTimer > 0.0f)) return;
    m_savedMoveState = m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : -1;
    // Already flashing: the new move replaces the saved one and its request is withdrawn, so the
    // flash is neither cut short nor started over.
    if (GetState() == kStatePreAttackFlash) {
        m_stateMachine.m_requestPending = 0;
        return;
    }
    m_stateMachine.RequestState(kStatePreAttackFlash);
}

// Timers and buffers are updated before a move is chosen, and movement control comes last, after
// the choice has set its flags. The branches are ranked: at most one of them acts in a frame.
void BattleFighter::HandleAttackInput(float dt) {
    // 1.
    m_actRecorder.Update(dt);
    if (!IsButtonAHeld() || !InputOn()) m_jumpHeld = 0;
    // 2.
    if ((m_stateFlags & kStateFlagJumpCut) && !HasForced(kForcedDown) && !(InputOn() && IsDownHeld())) RequestState(kStateFall);
    // 3.
    const bool special = IsRelicPressed();
    // The relic press wins when both arrive in the same frame, so one press does not fill both
    // buffers.
    const bool attack = !special && IsButtonBPressed();
    // Buffers count frames, not seconds. A press fills its buffer, which then falls by one per
    // frame, so a press slightly too early still works once the state allows the move. The jump
    // buffer is refilled by holding A, not just by pressing it.
    m_relicBuffer = special ? kBufferFrames : (m_relicBuffer > 0 ? m_relicBuffer - 1 : 0);
    m_jumpBuffer = (IsButtonAHeld() || HasForced(kForcedButtonA)) ? kBufferFrames : (m_jumpBuffer > 0 ? m_jumpBuffer - 1 : 0);
    m_attackBuffer = attack ? kBufferFrames : (m_attackBuffer > 0 ? m_attackBuffer - 1 : 0);
    // Keeps the charge of the previous frame. On the frame B is released the next line sets
    // m_chargeTimer to zero, and the charge attack below still needs to know how long B was held.
    m_chargeHeld = m_chargeTimer;
    m_chargeTimer = IsButtonBHeld() ? m_chargeTimer + m_chargeRate * dt : 0.0f;
    // 4.
    if (m_inputFreezeTimer > 0.0f) {
        // The freeze blocks moves, jumping and steering. The buffers above have already been
        // updated, so a press made near the end of the freeze can still take effect.
        m_inputFreezeTimer = std::max(0.0f, m_inputFreezeTimer - dt);
        return;
    }
    // 5, 6.
    const uint32_t flags = m_stateFlags;
    // Remembered for the downward move, which may decline to act: a request that was there
    // beforehand must not be taken for its own and sent through the flash.
    const bool wasPending = m_stateMachine.m_requestPending != 0;
    if ((flags & kStateFlagInteract) && m_pInteractTarget) {
        RequestState(kStateOpenChest);
    } else if ((flags & kStateFlagJump) && (IsButtonAPressed() || m_jumpBuffer > 0)) {
        m_jumpBuffer = 0;
        RequestState(kStateJump);
    } else if ((flags & kStateFlagRelic) && (special || m_relicBuffer > 0) && m_isReady) {
        StartSpecialMove(kMoveSpecial);
        GuardMoveRequest();
    } else if ((flags & kStateFlagAttack) && (attack || m_attackBuffer > 0) && m_isReady) {
        StartSpecialMove(kMoveAttack);
        GuardMoveRequest();
    } else if ((flags & kStateFlagDownThrust) && IsDownHeld() && m_isReady) {
        StartSpecialMove(kMoveDown);
        if (m_stateMachine.m_requestPending && !wasPending) GuardMoveRequest();
    } else if ((flags & kStateFlagAttack) && m_isReady && !HasForced(kForcedButtonBHeld) && !IsButtonBHeld() &&
               m_chargeHeld > 0.0f && InputOn() && TryChargeAttack(m_chargeHeld)) {
        if (m_stateMachine.m_requestPending) GuardMoveRequest();
    } else if ((flags & kStateFlagRun) && (IsLeftHeld() || IsRightHeld())) {
        RequestState(kStateRun);
        m_stateFlags |= kStateFlagRunControl;
    }
    // 7 - 10.
    GrabLadderOnInput();
    ApplyVariableJump(dt);
    ApplyHorizontalControl(dt);
}

// ---- Being hit ----

uint32_t BattleFighter::GetHitResponse(const HitInfo& hit) {
    // The order decides the answer. Disabled hits come first unless forced, forced hits skip the
    // protection below, and a fighter in one of the three excluded states falls through to the
    // ordinary tests.
    const int32_t state = GetState();
    if (m_hitsDisabled && !m_forceHits) return 0;
    if (m_forceHits && state != kStateKnockedOut && state != kStateKnockedOutGround && state != kStateDeathCrush) return 1;
    if (!InputOn()) return 0;
    // A ground hit is settled here, before the hurt and invincibility timers, so those do not stop
    // it. In states 17, 18, 20, 21 and 22 it goes through the ordinary tests instead.
    if ((hit.desc.flags & kHitFlagGroundOnly) && !(state >= 17 && state <= 22 && state != 19)) {
        return IsGrounded() ? 1 : 0;
    }
    // This kind misses when the heights are close: a fighter at 2.0 and an origin at 2.5 differ by
    // 0.5, under 0.75, so nothing happens.
    if (hit.desc.attackKind == 9 && std::fabs(GetPosition().y - hit.origin.y) < 0.75f) return 0;
    if (m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f || (m_stateFlags & kStateFlagInvulnerable)) return 0;
    return hit.desc.attackKind == 4 ? kResponseStruck : kResponseHit;
}

void BattleFighter::AdjustDamage(HitInfo& hit) {
    float& damage = hit.desc.damage;
    // Ordinary damage of whatever size costs one fixed amount. Zero stays zero, and values from
    // kFinishingDamage upwards keep their size.
    if (damage > 0.0f && damage < kFinishingDamage) damage = kHeartDamage;
    // Damage from another player is cancelled during protection. A hit with a negative player
    // index is not covered by this line.
    if (hit.playerIndex >= 0 && (m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f)) damage = 0.0f;
    Player::AdjustDamage(hit);
}

// Turns a hit into a velocity, a hurt duration and, unless the caller keeps it, a new protection
// time. OnKilled keeps the timer; OnDamaged renews it.
void BattleFighter::LaunchFromHit(const HitInfo& hit, bool keepTimer) {
    qzVec3 direction = hit.desc.direction;
    const float force = hit.desc.force;
    const qzVec3 here = GetPosition();
    // The source's present position is preferred to the hit's origin, which serves when there is
    // no source.
    const float attackerX = hit.desc.source ? hit.desc.source->GetPosition().x : hit.origin.x;
    // Keeps the size of the push but forces its side: with the attacker at 5 and the fighter at 3
    // the result is negative, away to the left.
    if (hit.desc.flags & kHitFlagAwayFromAttacker) direction.x = attackerX > here.x ? -std::fabs(direction.x) : std::fabs(direction.x);
    const float strength = m_knockbackScale * force;
    float duration;
    if (direction.y < -0.5f) {
        duration = 0.8667f;
        // A blow straight down cannot launch a standing fighter, so it slides instead: the sign
        // turns the knockback away from the attacker.
        if (IsGrounded() && direction.x == 0.0f) {
            const float side = attackerX >= here.x ? 1.0f : -1.0f;
            m_knockback.Start(-force * side, 0.2f, side * -130.0f);
        }
    } else {
        // Stronger hits hurt for longer, in three steps: a force of 30 gives 0.7 s, 50 gives
        // 0.8667 s and 60 gives 1.0 s.
        duration = force >= 60.0f ? 1.0f : (force >= 42.0f ? 0.8667f : 0.7f);
    }
    const float sign = direction.x < 0.0f ? -1.0f : 1.0f;
    qzVec3 v;
    const int32_t kind = hit.desc.attackKind;
    // Hits that come from no player ignore force and direction. They use the fighter's own hurt
    // velocity, mirrored when it faces left.
    if (hit.playerIndex < 0) {
        v = m_hurtVelocity * m_knockbackScale;
        if (IsFacingLeft()) v.x = -v.x;
        duration = 0.5333f;
    } else if (kind == 2) {
        v = qzVec3(8.0f * sign, 22.0f, 0.0f);
        duration = 0.5333f;
    } else if (kind == 7 || kind == 19 || kind == 20) {
        v = qzVec3(2.5f * sign, 35.0f, 0.0f);
        duration = 0.7f;
    } else {
        v = qzVec3(strength * direction.x, strength * direction.y, 0.0f);
    }
    SetVelocity(v);
    m_hurtDuration = duration;
    if (!keepTimer) m_hurtTimer = duration + kInvulnerableAfterHurt;
}

// Null for a hit without a player, for a slot out of range or empty, and for a player who is not a
// battle fighter. Callers use that to tell an opponent's blow from a hazard.
BattleFighter* BattleFighter::AttackerOf(const HitInfo& hit) const {
    tqEnv* env = GetGameEnv();
    const bool fighter = env && hit.playerIndex >= 0 && hit.playerIndex < BattleDefines::kPlayerMax;
    Player* attacker = fighter ? env->m_pPlayer[hit.playerIndex] : nullptr;
    return attacker ? attacker->AsBattleFighter() : nullptr;
}

void BattleFighter::StopSprite(float seconds) {
    if (!(seconds > 0.0f) || !m_pAnim) return;
    m_savedSpriteOffset = m_spriteOffset;
    m_combat.StartHitStop(1, m_pAnim, seconds);
}

// The freeze and the shake belong to blows from players; a hazard hit passes without them.
void BattleFighter::HitStopFrom(const HitInfo& hit) {
    if (!(hit.desc.stunTime > 0.0f) || hit.playerIndex < 0) return;
    m_hitShakeTimer = kHitShake;
    StopSprite(hit.desc.stunTime);
}

void BattleFighter::OnDamaged(HitInfo& hit) {
    ShowLabelInCoop(2.0f);
    m_healthShowTime = kHealthShowTime;
    SetDrawDepth(0.2f);
    HitStopFrom(hit);
    // Type 0 is thrown into the hurt state, type 1 flashes and carries on with what it was doing,
    // and other values get neither. The credit below is the same for all.
    if (m_hitTypeByte == 0) {
        m_stateFlags &= kKeptStateFlags;
        m_airJumpHoldTime = m_tuning[9] + kJumpHoldEnd;
        LaunchFromHit(hit, false);
        m_stateMachine.RequestState(kStateHurt);
    } else if (m_hitTypeByte == 1) {
        HurtFlash(0.0f);
    }
    // Damage that cannot be credited also wipes the memory, so a later fall is not counted for
    // someone whose blow came before it.
    BattleFighter* credited = AttackerOf(hit);
    if (hit.desc.damage > 0.0f && credited) {
        credited->m_damageDealt += hit.desc.damageDealt;
        m_lastAttacker = hit.playerIndex;
        m_lastAttackerTime = kAttackerMemory;
    } else {
        m_lastAttacker = -1;
        m_lastAttackerTime = 0.0f;
    }
}

void BattleFighter::OnKilled(HitInfo& hit) {
    m_pAnim->SetVisible(true);
    HitStopFrom(hit);
    // Must come before the launch, which may start a knockback of its own; in the other order that
    // one would be wiped.
    m_knockback.Start(0.0f, 0.0f, 0.0f);
    m_stateFlags &= kKeptStateFlags;
    m_airJumpHoldTime = m_tuning[9] + kJumpHoldEnd;
    LaunchFromHit(hit, true);
    m_stateMachine.RequestState(kStateKnockedOut);
    SetDrawDepth(0.4f);
    // The one who dealt the last blow gets the knock-out. If a hazard did it, the credit goes to
    // the most recent attacker still remembered.
    if (BattleFighter* credited = AttackerOf(hit)) {
        credited->m_damageDealt += hit.desc.damageDealt;
        CreditKnockOut(GetGameEnv(), hit.playerIndex);
    } else if (m_lastAttacker >= 0) {
        CreditKnockOut(GetGameEnv(), m_lastAttacker);
    }
    m_livesShowTime = kShowTime;
    // The body can still drop into a pit from the knocked-out state, and OnFallIntoPit would
    // credit a remembered attacker a second time.
    m_lastAttacker = -1;
    m_lastAttackerTime = 0.0f;
}

void BattleFighter::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    SetDrawDepth(-0.2f);
    const qzEntity* struck = victim ? victim->m_pHitSource : nullptr;
    // Against another player the attacker freezes for the stun time of its own attack, the same
    // kind of pause the victim takes in HitStopFrom. A floating gem gives a short one of five
    // frames at 60 a second.
    if (struck && struck->m_objectType == OBJECTTYPE_PLAYER && m_combat.m_pAttackShape) {
        StopSprite(m_combat.GetAttackHitInfo().desc.stunTime);
    } else if (struck && struck->m_objectType == OBJECTTYPE_FLOATING_GEM_PICKUP) {
        StopSprite(kGemStop);
    }
    if (!(m_stateFlags & kStateFlagBounceOnHit)) return;
    // The recoil runs against the facing. Response bit 0x8 pushes twice as hard as 0x4 and is
    // tested first, so it wins when both are set.
    const float back = IsFacingLeft() ? 1.0f : -1.0f;
    if (responseFlags & 0x8) m_knockback.Start(back * 30.0f * m_knockbackScale, 0.2f, back * 200.0f);
    else if (responseFlags & 0x4) m_knockback.Start(back * 15.0f * m_knockbackScale, 0.1333f, back * 120.0f);
}

void BattleFighter::OnAttackClash(CombatCore* other, uint32_t) {
    StopSprite(kClashStop);
    // Without a rival the fighter's own position stands in for both, which puts the spark over it.
    const qzEntity* rival = other ? other->m_pHitSource : nullptr;
    const qzVec3 here = GetPosition();
    const qzVec3 there = rival ? rival->GetPosition() : here;
    const qzVec3 middle((here.x + there.x) * 0.5f, (here.y + there.y) * 0.5f + kClashLift, here.z);
    if (AnimEffect* spark = AnimEffect::AnimEffectOfKind(m_env, middle, kClashEffect)) {
        if (IsFacingLeft()) spark->m_transform.m_scale.x = -spark->m_transform.m_scale.x;
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
    }
    PlaySound(kSoundClash);
    // Pushes the fighter away from the rival; when both share the same x it goes right.
    const float away = there.x > here.x ? -1.0f : 1.0f;
    m_knockback.Start(away * 28.0f * m_knockbackScale, 1.0f / 6.0f, away * 120.0f);
}

// ---- Respawn ----

void BattleFighter::Respawn() {
    // Health is restored before the fighter is activated. Its final position is set after
    // activation and before the drop state is requested.
    m_magic = m_maxMagic;
    m_combat.m_health = m_combat.m_maxHealth;
    qzVec3 point = m_spawnPos;
    if (BattleManager* manager = Manager()) manager->RequestRespawn(m_playerIndex, point);
    // A point supplied by the manager is raised by half the body's height, so the body stands on
    // it and not in it. The fighter's original spawn position is used as it is.
    if (point.x != m_spawnPos.x || point.y != m_spawnPos.y || point.z != m_spawnPos.z) {
        point.y += m_pPhysics ? m_pPhysics->GetHalfExtents().y : kRespawnLift;
    }
    SetRespawnPositions(point);
    Activate();
    SetPosition(point.x, point.y, point.z, true);
    FaceCameraCentre(this);
    m_stateMachine.RequestState(kStateRespawnDrop);
}

// ---- States ----

void BattleFighter::HangAsFlyer(bool playHit) {
    // A flyer does not fall when knocked out: gravity and velocity are removed so that it stays
    // where it was caught. The states that use this must therefore not wait for a landing.
    HurtFlash(kFlyerFlash);
    if (playHit) PlayAnim("getHit", -1, 1.0f, true);
    SetGravityY(0.0f);
    SetVelocity(qzVec3());
}

void BattleFighter::EnterHurt(int32_t state) {
    if (m_stateMachine.m_prevState != 10) Player::OnStateEnter();
    if (state == kStateHurt) m_hitShakeTimer = kHitShake;
    m_savedFallCap = m_maxFallSpeed;
    m_maxFallSpeed = kFallCap;
    m_stateFlags = 0x400080u;
    PlayAnim("getHit", 1, 1.0f, true);
    m_runSpeed = 0.0f;
    SetGravityY(kKnockOutGravity);
}

// The launch set the duration; contacts during the flight can cut it short. The state ends in idle
// on the ground or in a fall in the air.
void BattleFighter::UpdateHurt(float dt) {
    (void)dt;
    const float t = GetTimeInState();
    const qzVec3 v = GetVelocity();
    // The settle time keeps the first moments, when the body may still be touching the floor it
    // was launched from, from cancelling the launch.
    if (IsGrounded() && t > kSettleTime) SetVelocity(qzVec3());
    if (t > kFrame && m_pPhysics && v.x != 0.0f && m_pPhysics->IsTouchingSide(v.x < 0.0f)) {
        SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
    }
    // Compares the contact bits with those of the previous frame, so a change counts and a lasting
    // contact does not. The minimum can just shorten the stay: 0.8667 s becomes 0.4 s, while 0.3 s
    // is left alone.
    if (t > kHitShake && m_pPhysics) {
        const uint8_t now = m_pPhysics->m_touchingFlags, before = m_pPhysics->m_prevTouchingFlags;
        if ((before & 0x1) && !(now & 0x1)) m_hurtDuration = std::min(m_hurtDuration, 1.0f / 3.0f);
        if ((now & 0x2) && !(before & 0x2)) m_hurtDuration = std::min(m_hurtDuration, 0.4f);
    }
    m_hurtTimer = kKeepInvulnerable;
    if (t < m_hurtDuration) return;
    if (IsGrounded()) {
        ResetRunFlag();
        RequestState(kStateIdle);
    } else {
        // OnStateExit clears the sideways velocity, so the speed is handed to m_extraVelocityX
        // first and UpdatePhysicsContacts carries the drift on through the fall.
        m_extraVelocityX = GetVelocity().x;
        RequestState(kStateFall);
    }
}

void BattleFighter::UpdateStunned(float dt) {
    const float t = GetTimeInState();
    // The stun has two parts. Until the fighter has landed it keeps the hit animation and the stun
    // timer stands still; the countdown and the mashing start with the stunned sequence.
    if (!m_pAnim->IsSequence("stunned")) {
        if (IsGrounded() && t > kSettleTime) {
            SetVelocity(qzVec3());
            PlayAnim("stunned", -1, 1.0f, true);
            m_stateFlags |= kStateFlagFallOffLedge;
        }
        return;
    }
    m_stunTimer -= dt;
    int32_t mash = -1;
    if (IsRightPressed()) mash = 0;
    else if (IsLeftPressed()) mash = 1;
    else if (IsUpPressed()) mash = 2;
    else if (IsDownPressed()) mash = 3;
    else if (IsButtonAPressed()) mash = 4;
    else if (IsButtonBPressed()) mash = 5;
    // The same button twice in a row counts once. Left, right, left takes three steps off the
    // stun, while left, left, left takes one.
    if (mash >= 0 && mash != m_lastMash) {
        m_lastMash = mash;
        m_stunTimer -= kMashStep;
        // Each counted press throws the sprite to the other side. The first goes right from the
        // centre and the second left, so sweat appears on every second press.
        m_pAnim->m_localOffset.x = m_pAnim->m_localOffset.x > 0.0f ? -kMashOffset : kMashOffset;
        if (m_pAnim->m_localOffset.x < 0.0f) {
            const qzVec3 at = GetPosition();
            Debris::SpawnSweat(m_env, at.x, at.y + kSweatLift, at.z, -1.0f);
        }
    }
    if (m_stunTimer > 0.0f) return;
    m_stunTimer = 0.0f;
    PlaySound(kSoundStunEnd);
    RequestState(IsGrounded() ? kStateIdle : kStateFall);
}

void BattleFighter::UpdateKnockedOut(float dt) {
    (void)dt;
    const float t = GetTimeInState();
    ShowFlashPalette(kFlashPhaseRate * t);
    if (IsGrounded() && t > kSettleTime) {
        // Landing ends the flight and zeroes the duration, so the test at the end waits for
        // nothing more than a knockback still running.
        SetVelocity(qzVec3());
        m_hurtDuration = 0.0f;
    }
    const qzVec3 v = GetVelocity();
    if (m_pPhysics && v.x != 0.0f && m_pPhysics->IsTouchingSide(v.x < 0.0f)) SetVelocity(qzVec3(0.0f, v.y, v.z));
    // Done once per knock-out. m_suspendedForKo tells OnStateExit that there is something to undo.
    if (!m_suspendedForKo) {
        SetEntityTreeSuspended(this, false);
        m_suspendedForKo = 1;
    }
    const tqEnv* env = GetGameEnv();
    // A body that has left the bottom of the view goes to the pit state. Returning here keeps the
    // later request from replacing that one.
    if (!m_isFlyer && env && env->m_camera && env->m_camera->IsBelowView(GetPosition(), 0.0f, 1.0f)) {
        RequestState(kStateDeathPit);
        return;
    }
    if ((IsGrounded() || m_isFlyer) && t > kSettleTime && !m_knockback.IsActive() && t >= m_hurtDuration) {
        RequestState(kStateKnockedOutGround);
    }
}

void BattleFighter::UpdatePreAttackFlash(float dt) {
    // The flash: a grey added over the sprite, white at the start and gone after kFlashTime.
    const float progress = std::min(GetTimeInState() / kFlashTime, 1.0f);
    // The grey falls evenly: halfway through the flash it is 127.
    SetFlashGrey(uint8_t((1.0f - progress) * 255.0f));
    if (IsGrounded()) {
        m_stateFlags &= ~kStateFlagAirControl;
        ApplyConveyorSpeed(m_tuning[3] * dt);
    } else {
        m_stateFlags |= kStateFlagAirControl;
    }
    if (GetTimeInState() >= kFlashTime) m_stateMachine.RequestState(MoveAfterFlash(m_savedMoveState));
}

// Several cases run Player's entry first and then overwrite what it set, so that order matters.
// States not listed are left to Player.
void BattleFighter::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
        case kStateHurt:
        case kStateHurtPushed: EnterHurt(state); return;
        case kStateStunned:
            m_stateFlags = 0;
            PlayAnim("getHit", 1, 1.0f, true);
            m_runSpeed = 0.0f;
            ResetExternalVelocity();
            m_stunTimer = kStunTime;
            m_lastMash = -1;
            return;
        case kStateKnockedOut:
            // Cleared so that the first UpdateKnockedOut of this knock-out makes its suspension
            // call.
            m_suspendedForKo = 0;
            Player::OnStateEnter();
            // Saved after Player's entry and put back in OnStateExit, since the knock-out fall
            // uses a limit of its own.
            m_savedFallCap = m_maxFallSpeed;
            m_maxFallSpeed = kFallCap;
            if (m_isFlyer) HangAsFlyer(true);
            else SetGravityY(kKnockOutGravity);
            return;
        case kStateKnockedOutGround:
            Player::OnStateEnter();
            if (m_isFlyer) HangAsFlyer(false);
            return;
        case kStateDeathPit:
            Player::OnStateEnter();
            SetEntityTreeSuspended(this, false);
            m_suspendedForKo = 1;
            return;
        case kStateDeathLaunch:
        case kStateDeathCrush:
            Player::OnStateEnter();
            if (m_isFlyer) HangAsFlyer(true);
            return;
        case kStateRun: {
            // A fighter eases into its run only when its character allows it; the Player's ice rule is not its.
            const bool inchOut = InputOn() && m_inchOutAllowed && m_stateMachine.m_prevState != kStateSkid &&
                                 (std::fabs(m_runSpeed) < 0.4f || !(m_armour & 0x8)) && !(m_speedBoost > 0.0f);
            m_forceRunLoop = inchOut ? 0 : 1;
            Player::OnStateEnter();
            // Replaces the sequence Player chose with the slower start, and drops the run-loop
            // flag that belongs to the full run.
            if (inchOut && !m_pAnim->IsSequence("inchOut")) {
                PlayAnim("inchOut", 1, 1.0f, true);
                m_stateFlags &= ~kStateFlagRunLoop;
            }
            return;
        }
        case kStateRespawnDrop:
            SetDrawDepth(0.0f);
            Player::OnStateEnter();
            return;
        case kStateSpawn:
            m_stateFlags = 0x1000u;
            PlayAnim("idle", -1, 1.0f, true);
            SetVelocity(qzVec3());
            return;
        case kStateIntroWait:
            PlayAnim("idle", -1, 1.0f, true);
            m_lastGroundPos = GetPosition();
            m_stateFlags = 0x3000u;
            SetVelocity(qzVec3());
            m_runSpeed = 0.0f;
            SetCoopInvulnerability(5.0f);
            return;
        case kStateIntroPose: PlayAnim("celebrate", 2, 1.0f, true); return;
        case kStatePreAttackFlash:
            // Attacking gives up the protection left from the last hurt, which is the price of
            // acting early.
            ClearInvincibility();
            PlayAnim("jumpRise", 1, 1.0f, true);
            FaceHeldDirection();
            // The jump-hold flag survives in the air, so a move started after the flash can still
            // go back into the jump when it ends.
            m_stateFlags = IsGrounded() ? 0u : (kStateFlagAirControl | (m_airJumpHoldTime > 0.0f ? kStateFlagJumpHold : 0u));
            return;
        default: Player::OnStateEnter(); return;
    }
}

void BattleFighter::OnStateUpdate() {
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    switch (state) {
        case kStateHurt:
        case kStateHurtPushed: UpdateHurt(dt); break;
        case kStateStunned: UpdateStunned(dt); break;
        case kStateKnockedOut: UpdateKnockedOut(dt); break;
        case kStateKnockedOutGround:
            // The flash lasts for the first second; the fighter's own palette then returns once,
            // because restoring it clears the flag.
            if (!m_isFlyer && t < 1.0f) ShowFlashPalette(kFlashPhaseRate * t);
            else if (!m_isFlyer && m_flashPaletteOn) ShowOwnPalette();
            // True in the frame that passes the mark, so money and effects come out once and not
            // for the rest of the state.
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) {
                DropMoneyOnDeath(false);
                if (m_isFlyer) {
                    m_pAnim->SetVisible(false);
                    if (m_playerType != kFlyerHeroType) {
                        const qzVec3 centre = GetPosition();
                        // Two puffs, one at the flyer's position and one 1.6 above it, cover the
                        // vanished sprite. One hero type does without them.
                        for (float lift : {0.0f, kPoofLift}) {
                            AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, centre + qzVec3(0.0f, lift, 0.0f), kPoofKind);
                            if (poof) qzEntity::AddChild(m_env->GetRootEntity(), poof);
                        }
                    }
                }
            }
            // The respawn delay already runs here, and the waiting state adds to the same count.
            m_deadTime += dt;
            if (t >= 1.5f) RequestState(kStateDeadBlink);
            break;
        // A flyer hangs where the hazard or the crush caught it: it never lands, so these end here.
        case kStateDeathLaunch:
            if ((m_isFlyer || IsGrounded()) && t > kSettleTime) RequestState(kStateKnockedOutGround);
            else Player::OnStateUpdate();
            break;
        case kStateDeathCrush:
            if (!m_isFlyer) Player::OnStateUpdate();
            else if (t > kSettleTime && !m_knockback.IsActive() && t >= m_hurtDuration) RequestState(kStateKnockedOutGround);
            break;
        case kStateDeadBlink:
            if (m_isFlyer) m_pAnim->SetVisible(false);
            Player::OnStateUpdate();
            break;
        case kStateDeadWait: {
            BattleManager* manager = Manager();
            if (manager && manager->IsSuddenDeathFor(m_playerIndex)) break;  // out for the rest of the round
            m_deadTime += dt;
            m_pAnim->SetVisible(false);
            const float delay = manager && manager->m_suddenDeath ? kSuddenDeathRespawnDelay : kRespawnDelay;
            // Without a manager there is no round to end, so the respawn depends on stock and
            // delay alone.
            const bool roundOn = !manager || manager->GetRoundState() < BattleManager::kStateOver;
            if (IsRespawnAllowed() && roundOn && m_deadTime >= delay) Respawn();
            break;
        }
        case kStateSpawn:
            // Gravity comes on at the second frame and control at the sixth, giving the body a few
            // frames to come to rest on the floor.
            if (m_stateMachine.m_framesInState == 2) SetGravityY(kKnockOutGravity);
            if (m_stateMachine.m_framesInState >= 6) RequestState(kStateIdle);
            break;
        case kStateIntroWait:
            UpdateIdleDown();
            // Staggers the poses by slot: slot 0 starts after 0.5 s and slot 3 after 2.0 s.
            if (t >= float(m_playerIndex) * 0.5f + 0.5f) RequestState(kStateIntroPose);
            break;
        case kStateIntroPose:
            // The pose ends with its animation or after 1.5 s, whichever comes first. The sequence
            // test avoids restarting idle, and the fighter stays in this state until
            // ReleaseFromIntro or another request moves it on.
            if (!m_pAnim->IsPlaying() || t >= 1.5f) {
                if (!m_pAnim->IsSequence("idle")) PlayAnim("idle", -1, 1.0f, true);
                UpdateIdleDown();
            }
            break;
        case kStatePreAttackFlash: UpdatePreAttackFlash(dt); break;
        default: Player::OnStateUpdate(); break;
    }
}

// Runs after the state machine has moved: GetState is already the new state and m_prevState the
// one being left. What is undone can therefore depend on where the fighter goes.
void BattleFighter::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    switch (left) {
        case kStateHurt:
        case kStateHurtPushed:
            if (entered != kStateHurt && entered != kStateHurtPushed) {
                SetGravityY(m_gravity);
                m_maxFallSpeed = m_savedFallCap;
                // Vertical speed carries over into the next state; sideways speed is dropped here,
                // which is why UpdateHurt stores it beforehand.
                SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
            }
            return;
        case kStateStunned: ResetSpriteOffset(); return;
        case kStateKnockedOut:
            // On the way into the pit the suspension stays in place, and leaving the pit state
            // lifts it.
            if (m_suspendedForKo && entered != kStateDeathPit) {
                SetEntityTreeSuspended(this, true);
                m_suspendedForKo = 0;
            }
            SetGravityY(m_gravity);
            m_maxFallSpeed = m_savedFallCap;
            if (!m_isFlyer) ShowOwnPalette();
            Player::OnStateExit();
            return;
        case kStateKnockedOutGround:
            if (!m_isFlyer) ShowOwnPalette();
            Player::OnStateExit();
            return;
        case kStateDeathPit:
            if (m_suspendedForKo) {
                SetEntityTreeSuspended(this, true);
                m_suspendedForKo = 0;
            }
            Player::OnStateExit();
            return;
        case kStateIntroPose:
            // Moving between the two intro states changes nothing. Leaving them for play gives the
            // body its collision filter and the gravity it needs.
            if (entered != kStateIntroWait && entered != kStateIntroPose && m_pPhysics) {
                m_pPhysics->SetFilter(kBodyCategory, kBodyMask);
                SetGravityY(kKnockOutGravity);
            }
            return;
        case kStateSpawn:
        case kStateIntroWait: return;
        case kStatePreAttackFlash:
            SetFlashGrey(0);  // opaque black: nothing added
            SetGravityY(m_gravity);
            return;
        default: Player::OnStateExit(); return;
    }
}
