/*
 * Carries an amount of money through the world as a pickup and pays it to the player who gets it.
 * SpawnForValue splits a sum and calls Spawn for each part; the constructor picks bank, sequence
 * and palette, and a bag with a spawn point takes amount and owner from that record instead. While
 * the bag flies, UpdateFlying may hand it to a celebrating hero, steer it or let a hook take it.
 * Strikes pass through GetHitResponse and then OnKilled, which, like AutoReturn, pays by
 * OnCollected before it requests the collect state. OnKill turns an uncollected co-op bag back
 * into a spawn point.
 */
#include "objects/FlyingGem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/BattleManager.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/HookComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kMaxBags = 3;
constexpr uint32_t kMaxCoopBags = 2;
constexpr uint32_t kOneBagBelow = 200;
// Challenge modifiers (byte b, bit k is name code 8b + k): one bag for everything; a fixed launch.
constexpr uint32_t kCodeOneBag = 8 * 12 + 7;
constexpr uint32_t kCodeFixedLaunch = 8 * 31 + 1;
constexpr float kLaunchY = 19.0f;
constexpr float kHighLaunchY = 21.0f;
constexpr float kFixedHighLaunchY = 24.0f;

constexpr int32_t kCoopPalettes[2] = {365, 366};
constexpr int32_t kBattlePalettes[4] = {482, 483, 484, 485};
constexpr int32_t kBurstEffectKind = 0;
constexpr int32_t kBurstPalettes[2] = {28, 29};  // owner 0, other owners

// Attack kinds that strike a bag, and the hit flags that keep one off or force it.
constexpr int32_t kStrikingKinds[] = {3, 5, 26, 33};
constexpr uint32_t kHitFlagIgnoredA = 1u << 12;
constexpr uint32_t kHitFlagIgnoredB = 1u << 18;
constexpr uint32_t kHitFlagForPlayer = 1u << 29;

constexpr float kRiseHeight = 4.6f;
constexpr float kRiseAboveView = 1.6f;
constexpr float kRiseDepth = -4.5f;
constexpr uint32_t kRiseClearedMask = 0x82c7;
constexpr uint32_t kRiseCurve = 25;
constexpr float kRiseTime = 3.0f;
constexpr float kRiseWait = 1.8f;

constexpr float kHoverRate = 2.5f;
constexpr float kHoverReach = -0.8f;
constexpr float kCoopSlowAfter = 3.0f;
constexpr float kCoopSlowRate = 2.0f;
constexpr float kRoamFall = 8.0f;
constexpr float kRoamLowest = 2.0f;
constexpr float kRoamSlow = 6.0f;

bool IsCoop() {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->m_multiplayer;
}

// Codes count only while a session exists and has its name codes switched on; otherwise a modifier
// reads as off.
bool ModifierOn(uint32_t code) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->m_nameCodesActive && session->IsNameCodeActive(code);
}

int32_t CurrentHeroType() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? static_cast<int32_t>(saves->GetActiveRecord().uPlayerType) : 0;
}

// An active palette override forces style 0. Styles outside 0 to 2, such as -1, fall through to
// the bank in the current hero's table row, so a caller gets the hero's own bag by passing a
// number out of range.
const char* BankOfStyle(int32_t style) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (palettes && palettes->IsOverrideActive()) style = 0;
    if (style >= 0 && style < 3) return FlyingGem::kBanks[style];
    return HeroInfoTable::Get(CurrentHeroType()).m_moneyBagAnim;
}

// Moves by at most step and stops at the target instead of passing it: from 1 towards 0 with a
// step of 2 gives max(0, -1), which is 0. The step must not be negative.
float Towards(float value, float target, float step) {
    return value > target ? std::max(target, value - step) : std::min(target, value + step);
}
}  // namespace

FlyingGem::FlyingGem(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, uint32_t amount,
                     int32_t hovering, int32_t style, int32_t owner)
    : Pickup("FlyingGem", env, spawnPoint, position), m_hovering(hovering) {
    m_objectType = OBJECTTYPE_MONEY_BAG;
    if (spawnPoint) {
        // A negative record value is raised to 0 first, because converting a negative float to
        // unsigned is undefined.
        amount = static_cast<uint32_t>(std::max(0.0f, spawnPoint->m_objectValues[0]));
        owner = static_cast<int32_t>(spawnPoint->m_objectValues[1]);
        m_hovering = 1;
        m_spawnMode = 1;
    } else if (!IsCoop()) {
        SetCollectDelay(kSingleCollectDelay);  // InitBody keeps players out of the body meanwhile
    }
    m_amount = static_cast<int32_t>(amount);
    // Saturates instead of wrapping: an amount of 70000 is held here as 65535, while m_amount
    // keeps the full sum.
    m_bagKind = static_cast<uint16_t>(std::min<uint32_t>(amount, std::numeric_limits<uint16_t>::max()));
    m_sizeClass = SizeClassOf(amount);

    if (InBattle()) InitBody(kGemBank, kGemSequence, kHalfSize, kHalfSize, 0.5f, -1, false, true);
    else InitBody(BankOfStyle(style), kSequences[m_sizeClass], kHalfSize, kHalfSize, 0.5f, -1, false, true);
    m_collectSound = kCollectSound;
    m_sparkleLevel = m_sizeClass == 0 ? 3 : (m_sizeClass == 2 ? 6 : 1);
    m_bigDigBubbles = m_sizeClass == 2;
    m_pAnim->m_localOffset.z = kSpriteDepth;
    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    // Comes after InitBody, because SetOwner cannot set a palette while m_pAnim is null.
    SetOwner(owner);
}

// m_combat is a member and not a heap object, so it has to leave the component list before its
// storage ends.
FlyingGem::~FlyingGem() { RemoveComponent(&m_combat); }

bool FlyingGem::InBattle() const {
    return m_env && static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Battle;
}

// The environment must not be null, since its root is used unchecked; SpawnForValue tests it
// beforehand.
FlyingGem* FlyingGem::Spawn(tqEnv* env, const qzVec3& position, uint32_t value, int32_t style, int32_t owner) {
    auto* bag = new FlyingGem(env, nullptr, position, value, 1, style, owner);
    bag->m_expires = bag->InBattle();
    qzEntity::AddChild(env->GetRootEntity(), bag);
    return bag;
}

void FlyingGem::SpawnForValue(tqEnv* env, const qzVec3& position, uint32_t amount, float directionX,
                              bool highLaunch, bool noAutoReturn, int32_t style, int32_t owner) {
    const bool coop = IsCoop();
    const uint32_t maxBags = coop ? kMaxCoopBags : kMaxBags;
    const uint32_t half = amount / 2;
    const uint32_t quarter = amount / 4;
    // Outside co-op, a half and two quarters are used only if they fall in different size classes.
    // For 300 they are 150 (class 1) and 75 (class 0), so the bags hold 150, 75 and 75. For 1000
    // they are 500 and 250, both class 1, so the split is even: 333, 333 and 334.
    const bool equal = coop || SizeClassOf(half) == SizeClassOf(quarter);
    uint32_t spread = qzRandomInt() % 3;
    if (amount == 0 || !env) return;
    uint32_t left = amount;
    for (uint32_t bagsLeft = maxBags; left > 0 && bagsLeft > 0; --bagsLeft) {
        const bool first = bagsLeft == maxBags;
        uint32_t value;
        // The last permitted bag takes all that is left, so the remainder of the integer division
        // is not lost: 301 in co-op gives 150 and 151. Below 200 the first bag takes everything,
        // in co-op as well.
        if ((first && amount < kOneBagBelow) || (first && ModifierOn(kCodeOneBag)) || bagsLeft == 1) value = left;
        else if (equal) value = amount / maxBags;
        else value = first ? half : quarter;
        if (value == 0 || value > left) value = left;
        left -= value;

        FlyingGem* bag = Spawn(env, position, value, style, owner);
        bag->m_noAutoReturn = noAutoReturn ? 1 : 0;
        float vx;
        if (directionX == 0.0f) {
            const uint32_t r2 = qzRandomInt() % 3;
            // spread picks a lane of -3, 0 or 3 and the second draw shifts it by -1, 0 or 1, so vx
            // lies between -4 and 4.
            vx = (float(spread) - 1.0f) * 3.0f + (float(r2) - 1.0f);
        } else {
            vx = directionX * (qzRandomInt() % 2 ? 2.0f : 1.0f);
        }
        float vy = kLaunchY;
        if (highLaunch) vy = kHighLaunchY + float(qzRandomInt() % 9);
        // Comes after the random choices because it replaces them, even a side asked for through
        // directionX: the lanes are then exactly -3, 0 and 3 and the height is set.
        if (ModifierOn(kCodeFixedLaunch)) {
            vx = (float(spread) - 1.0f) * 3.0f;
            vy = highLaunch ? kFixedHighLaunchY : kLaunchY;
        }
        const qzVec3 velocity(vx, vy, 0.0f);
        bag->Launch(velocity, false);
        bag->m_pPhysics->SetVelocity(velocity);
        bag->RequestState(kStateFlying);
        // Successive bags spread left, centre and right.
        spread = (spread + 1) % 3;
    }
}

// Nothing here marks the bag as paid, so a caller must request the collect state straight after a
// true result, and must not call again for the same bag.
bool FlyingGem::OnCollected(Player* player) {
    if (m_amount != 0) player->AddMoney(static_cast<uint32_t>(m_amount), true, true, false, false);
    return true;
}

void FlyingGem::SetOwner(int32_t owner) {
    m_ownerIndex = owner;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes || !m_pAnim) return;
    // An owner out of range for the mode, such as the default -1, keeps this palette. The owner
    // index itself is stored above even if no palette can be set.
    int32_t palette = kSinglePalette;
    if (InBattle()) {
        if (owner >= 0 && owner < 4) palette = kBattlePalettes[owner];
    } else if (IsCoop()) {
        if (owner >= 0 && owner < 2) palette = kCoopPalettes[owner];
    }
    m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}

void FlyingGem::OnKill() {
    if (!IsCoop() || m_spawnPoint || !m_env) return;
    const int32_t state = GetState();
    // A bag already on its way out must not leave a point behind, or its money could be picked up
    // a second time.
    if (state == kStateCollect || state == kStateGone) return;
    // Off the screen in co-op: the bag waits at a point of its own until the place is seen again.
    auto* env = static_cast<tqEnv*>(m_env);
    if (!env->m_pSpawnManager) return;
    qzSpawnPoint* point = qzSpawnManager::AllocSpawnPoint(env, GetPosition(), qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                                          OBJECTTYPE_MONEY_BAG, 0, tqEnv::kSavedBagKind, nullptr, 0, 0);
    // These are the slots the constructor reads back: 0 for the amount, 1 for the owner. A float
    // holds whole numbers exactly up to 16777216.
    point->m_objectValues[0] = static_cast<float>(m_amount);
    point->m_objectValues[1] = static_cast<float>(m_ownerIndex);
    env->m_pSpawnManager->m_points.PushBack(&point->m_node);
}

uint32_t FlyingGem::GetHitResponse(const HitInfo& hit) {
    // Tested before the ignore flags, so a hit that carries both kinds still lands.
    if (hit.desc.flags & kHitFlagForPlayer) return kHitDamage;
    if (hit.desc.flags & (kHitFlagIgnoredA | kHitFlagIgnoredB)) return 0;
    const int32_t kind = hit.desc.attackKind;
    const bool striking = std::find(std::begin(kStrikingKinds), std::end(kStrikingKinds), kind) !=
                          std::end(kStrikingKinds);
    return striking ? uint32_t(kHitDamage) : 0u;
}

void FlyingGem::OnKilled(HitInfo& hit) {
    // A player who is the source of the hit comes first. Otherwise a hit flagged for a player
    // names one by index, which is checked against the player count before use.
    Player* striker = nullptr;
    if (hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_PLAYER) {
        striker = static_cast<Player*>(hit.desc.source);
    } else if ((hit.desc.flags & kHitFlagForPlayer) && hit.playerIndex >= 0 &&
               hit.playerIndex < PlayerUtil::GetPlayerCount()) {
        striker = PlayerUtil::GetPlayer(hit.playerIndex);
    }
    // The last test keeps a second hit, landing after the request but before the state has
    // changed, from paying the amount again.
    if (!striker || !striker->IsActionReady(this) || !IsCollectable() || IsStateRequested(kStateCollect)) return;
    if (OnCollected(striker)) {
        m_targetPlayer = striker;
        RequestState(kStateCollect);
    }
}

void FlyingGem::OnStateEnter() {
    switch (GetState()) {
        case kStateRiseIntoView: {
            const qzVec3 start = GetPosition();
            // The end point is 4.6 above the start, and the bag comes from 1.6 above the top of
            // the view. With a start height of 10 and a view top of 20 it therefore sinks from
            // 21.6 to 14.6. Without a camera the start height stands in for the view top, and it
            // climbs from 11.6 to 14.6.
            m_riseTo = start + qzVec3(0.0f, kRiseHeight, 0.0f);
            const float top = m_env && m_env->m_camera ? m_env->m_camera->GetViewRect().GetMax().y : start.y;
            m_riseFrom = qzVec3(start.x, top + kRiseAboveView, start.z);
            SetPosition(m_riseFrom);
            if (m_pPhysics) {
                m_pPhysics->SetPosition(m_riseFrom);
                m_pPhysics->SetVelocity(qzVec3());
                m_pPhysics->SetGravityScale(0.0f);  // the tween places it
                m_pPhysics->RemoveMaskBits(kRiseClearedMask);
            }
            if (m_pAnim) m_pAnim->m_localOffset.z = kRiseDepth;
            // The tween runs from 0 to 1 and is used as the blend factor between m_riseFrom and
            // m_riseTo.
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            m_tween.Init(kRiseCurve, kRiseTime);
            break;
        }
        case kStateBurst: {
            if (AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kBurstEffectKind)) {
                qzEntity::AddChild(m_env->GetRootEntity(), effect);
            }
            PaletteManager* palettes = PaletteManager::GetIfExists();
            if (IsCoop() && palettes) {
                qzTexture* palette = palettes->GetPalette(kBurstPalettes[m_ownerIndex == 0 ? 0 : 1], true);
                Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f, palette, false);
            }
            // The bag ends here without a call to OnCollected, so this state pays nobody.
            qzEntity::m_flags |= kEntityFlag_Dead;
            break;
        }
        default: Pickup::OnStateEnter(); break;
    }
}

void FlyingGem::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateRest:
            Pickup::OnStateUpdate();
            if (InBattle() && !BattleManager::IsRoundRunning()) {
                RequestState(kStateCollect);
                break;
            }
            if (m_hovering && m_pPhysics) {
                // Taken by itself, this speed peaks at about 2.5 and integrates to 1.005 *
                // (cos(2.5t) - 1): the bag sinks about 2 units below its resting height and comes
                // back every 2.5 seconds. The sideways speed is left as it was.
                const float vy = std::sin(kHoverRate * t) * kPi * kHoverReach;
                m_pPhysics->SetVelocity(qzVec3(m_pPhysics->GetLinearVelocity().x, vy, 0.0f));
            }
            break;
        case kStateSpout:
            if (m_pPhysics) m_pPhysics->SetGravityScale(0.0f);
            Pickup::OnStateUpdate();
            break;
        case kStateFlying: UpdateFlying(t); break;
        case kStateRiseIntoView: {
            // The bag stays at m_riseFrom for the first 1.8 seconds. The tween advances only after
            // that, so its 3 seconds end about 4.8 seconds into the state.
            if (t <= kRiseWait) break;
            m_tween.Advance(m_stateMachine.m_lastDt);
            const qzVec3 at = m_riseFrom + (m_riseTo - m_riseFrom) * m_tween.m_value;
            SetPosition(at);
            if (m_pPhysics) m_pPhysics->SetPosition(at);
            if (!m_tween.IsDone()) break;
            // Moves the spawn record to where the bag ended up, since the record would otherwise
            // keep the old place.
            if (m_spawnPoint) SetSpawnNodePosition(m_spawnPoint, at);
            m_hovering = 1;
            RequestState(kStateRest);
            break;
        }
        case kStateBurst: break;
        default: Pickup::OnStateUpdate(); break;
    }
}

void FlyingGem::UpdateFlying(float t) {
    // The base lets the delay run on past 0: a flying bag is always offered to a celebrating hero.
    AutoReturn();
    // AutoReturn may just have paid and asked for collection; going on could put the hooked state
    // in place of that request.
    if (IsStateRequested(kStateCollect)) return;
    if (m_roaming) Roam(t);
    else if (IsCoop() && t > kCoopSlowAfter && m_pPhysics) {
        const qzVec3 v = m_pPhysics->GetLinearVelocity();
        // After 3 seconds the sideways speed drops by 2 per second without crossing 0, so a vx of
        // 3 is gone 1.5 seconds later. The vertical speed is kept.
        m_pPhysics->SetVelocity(qzVec3(Towards(v.x, 0.0f, kCoopSlowRate * m_stateMachine.m_lastDt), v.y, 0.0f));
    }
    if (m_pHook && m_pHook->GetLine()) RequestState(kStateHooked);
    Pickup::OnStateUpdate();
}

// A celebrating hero gets the bags still flying about: the current one, or the last active one.
void FlyingGem::AutoReturn() {
    if (m_noAutoReturn) return;
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player || player->GetState() != Player::kStateVictory || i != count - 1) continue;
        if (OnCollected(player)) {
            m_targetPlayer = player;
            RequestState(kStateCollect);
            return;
        }
    }
}

void FlyingGem::Roam(float t) {
    if (!m_pPhysics) return;
    const float dt = m_stateMachine.m_lastDt;
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    qzVec3 v = m_pPhysics->GetLinearVelocity();
    if (m_launchVelocity.y != 0.0f) {
        // The climb slows by 8 per second but not below 2, so the bag keeps rising until the point
        // 3.2 above it passes the view test. From 19 it is down to 2 after about 2.1 seconds. A
        // launch speed of exactly 0 then marks the end of the climb, and later updates bob
        // instead.
        m_launchVelocity.y = std::max(kRoamLowest, m_launchVelocity.y - kRoamFall * dt);
        const qzVec3 top = GetPosition() + qzVec3(0.0f, 3.2f, 0.0f);
        if (camera && camera->IsAboveView(top, -2.2f, 1.0f)) m_launchVelocity.y = 0.0f;
        v.y = m_launchVelocity.y;
    } else {
        v.y = std::sin(4.0f * t) * 0.5f;
    }
    m_launchVelocity.x = Towards(m_launchVelocity.x, 0.0f, kRoamSlow * dt);
    v.x = m_launchVelocity.x;
    const qzVec3 p = GetPosition();
    // A wall or the edge of the view turns the bag back at 0.5 or 1.5. The sign tests on v.x let a
    // bag that is past the edge but already heading inwards carry on.
    if (m_pPhysics->IsTouchingSide(false) || (v.x > 0.0f && camera && camera->IsRightOfView(p, -1.0f, 1.0f))) {
        v.x = -(0.5f + float(qzRandomInt() % 2));
    } else if (m_pPhysics->IsTouchingSide(true) || (v.x < 0.0f && camera && camera->IsLeftOfView(p, -1.0f, 1.0f))) {
        v.x = 0.5f + float(qzRandomInt() % 2);
    }
    m_pPhysics->SetVelocity(v);
}
