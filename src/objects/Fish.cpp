/*
 * Turns a fishing spot's catch into an object in the stage and runs those that are fish.
 * ParseCatchKind reads the kind from the spot, SpawnCatch decides which object it becomes and
 * marks the spot as fished, and kinds without an object of their own become a Fish built on the
 * Pickup states. Such a fish rises or hangs on a hook, then flops on the ground or swims until it
 * leaves or is collected. An ichor fish instead starts a chalice dialogue, which ends in a filled
 * chalice or in a spot flagged for another catch.
 */
#include "objects/Fish.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enemies/LavaFish.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/HookComponent.h"
#include "objects/ItemPickup.h"
#include "objects/TreasurePickup.h"
#include "objects/WaterDetector.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilKing.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

// The row index is the catch kind, so rows must keep the order of the kCatch_ constants. The first
// column is the name looked up from the spawn point, the second the sequence played from the fish
// bank, and a non-zero last column makes SpawnCatch build an ItemPickup instead of a Fish. The
// three ichor rows have to stay next to each other, since FinishChaliceTalk counts from the first
// of them.
const CatchRow Fish::kCatchTable[kCatchKinds] = {
    {"small", "small", 0.8f, 5.0f, 0.8f, 1.25f, 0},
    {"medium", "medium", 3.0f, 6.0f, 0.75f, 1.0f, 0},
    {"large", "large", 5.0f, 7.5f, 0.7f, 0.9f, 0},
    {"golden", "golden", 1.0f, 7.5f, 0.8f, 1.0f, 0},
    {"ichorHealthMagic", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"ichorInvincibility", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"ichorCelerity", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"diamond", "small", 1.0f, 7.5f, 0.8f, 1.0f, 0},
    {"songScroll", "small", 1.5f, 6.5f, 0.8f, 1.0f, 29},
    {"trash", "trash", 0.8f, 8.0f, 1.25f, 1.5f, 0},
    {"magicSmall", "small", 1.0f, 2.0f, 1.25f, 1.5f, 4},
    {"magicLarge", "small", 2.0f, 3.0f, 1.25f, 1.5f, 5},
    {"lava", "small", 0.8f, 5.0f, 0.8f, 1.25f, 0},
    {"health", "health", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"plagueCoin", "idle", 2.0f, 5.0f, 0.8f, 1.1f, 58},
    {"healthPotion", "idle", 2.0f, 5.0f, 0.8f, 1.1f, 62},
};

namespace {
constexpr float kSize = 0.8f;
constexpr int32_t kSoundCollect = 284;
constexpr int32_t kSoundCollectGolden = 287;
constexpr int32_t kSoundFlop = 321;
constexpr float kWaterGravity = 0.5f;
constexpr float kLeapDepth = -4.5f;
constexpr float kHookedOffset = 0.8f;
constexpr float kBlinkInterval = 1.0f / 15.0f;
constexpr float kTalkDelay = 0.1333f;
constexpr int32_t kTalkTransition = 3;
constexpr uint32_t kRelicChalice = 11;  // and 12, the second chalice
constexpr uint32_t kPlayerHandOverFlags = 0x1000;
constexpr int32_t kPlayerReceiveState = 42;
constexpr int32_t kChaliceFilledNone = 0;

// Set when an ichor filled a chalice without a player there to be handed it.
bool g_chaliceFilled = false;

// The comparison is case-sensitive, and a missing or unknown name gives kCatch_None.
int32_t FindCatch(const char* name) {
    if (!name) return Fish::kCatch_None;
    for (int32_t kind = 0; kind < Fish::kCatchKinds; ++kind) {
        if (strcmp(Fish::kCatchTable[kind].name, name) == 0) return kind;
    }
    return Fish::kCatch_None;
}

SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }

qzEntity* AddToRoot(tqEnv* env, qzEntity* entity) {
    qzEntity::AddChild(env->GetRootEntity(), entity);
    return entity;
}

// One slot is enough, as only a count of zero or not matters.
bool SongScrollInStage(tqEnv* env) {
    qzEntity* any = nullptr;
    return env->GetEntitiesByType(OBJECTTYPE_SONG_SCROLL, &any, 1) != 0;
}

// Raises or hangs a pickup the catch became.
void HangOrRise(Pickup* pickup, qzPhysicsComponent* hook, float facing, const qzVec3& launch, float targetY,
                float delay) {
    if (hook) {
        pickup->AttachToHook(hook, facing);
        if (pickup->m_pHook) pickup->m_pHook->m_noCollideWhileHooked = true;
    } else {
        pickup->Rise(launch, targetY, delay);
    }
}

// The pond king's haul: the pond's song scroll while it is still to be had, and a shower of apples.
void SpawnPondHaul(tqEnv* env, DumbrilKing* king, const qzVec3& position, qzPhysicsComponent* hook, float facing,
                   const qzVec3& launch, float targetY, float delay) {
    // The saved bit covers a song already collected, the stage search one that is still waiting to
    // be picked up, so the pond does not give a second scroll.
    const bool songTaken = (Save().uSongScrollsCollected >> Fish::kPondSongBit) & 1u;
    if (!songTaken && !SongScrollInStage(env)) {
        auto* song = new ItemPickup(env, nullptr, position, Fish::kItemSongScroll);
        song->m_song = Fish::kPondSong;
        AddToRoot(env, song);
        if (hook) song->AttachToHook(hook, facing);
        else song->Rise(launch, targetY, delay);
    }
    for (int32_t i = 0; i < Fish::kPondApples; ++i) {
        auto* apple = new ItemPickup(env, nullptr, position, Fish::kItemApple);
        if (hook) {
            const float side = (qzRandomInt() & 1u) ? 1.0f : -1.0f;
            apple->AttachToHook(hook, side);
        } else {
            const float vx = qzRandomRange(-15.0f, 15.0f);
            const float vy = qzRandomRange(20.0f, 50.0f);
            const float dy = qzRandomRange(-2.0f, 5.0f);
            apple->Rise(qzVec3(vx, vy, 0.0f), targetY + dy, delay);
        }
        apple->m_launchSide = qzRandomRange(-4.5f, 4.5f);
        AddToRoot(env, apple);
    }
    // A king who is already annoyed or scolding is left alone, so a further catch does not request
    // the state again.
    const int32_t state = king->GetState();
    if (state != DumbrilKing::kState_Annoyed && state != DumbrilKing::kState_Scolding) {
        king->RequestState(DumbrilKing::kState_Annoyed);
    }
}

// The spot is fished out (a health fish's node is consumed for good); a first catch at a spot counts.
void MarkSpotFished(qzSpawnPoint* spot, int32_t kind) {
    if (kind == Fish::kCatch_Health) {
        spot->m_record.m_state = kSpawnState_Gone;
        spot->m_record.m_kind = static_cast<uint32_t>(Fish::kCatch_Health);
        spot->m_entity = nullptr;
    } else {
        // FinishChaliceTalk sets this flag back to 1 when an ichor finds no chalice to go into.
        spot->m_gameFlag = 0;
    }
    SaveSlotRecord& save = Save();
    // More than one object from the spot means it was counted before. The equality test after the
    // increment lets the achievement go out once, as the count passes through that value.
    if (spot->m_objectCount > 1 || save.uFishingSpotsFished >= Fish::kMaxSpotsFished) return;
    if (++save.uFishingSpotsFished == Fish::kSpotsForAchievement) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(Fish::kAchievementFishing, 0.0f);
        }
    }
}
}  // namespace

const char* Fish::GetCatchName(int32_t kind) {
    QZ_ASSERT(kind >= 0 && kind < kCatchKinds);
    return kCatchTable[kind].name;
}

const CatchRow& Fish::GetCatchRow(int32_t kind) {
    // Unlike GetCatchName, which asserts, a kind out of range falls back to the row of the small
    // fish.
    if (kind < 0 || kind >= kCatchKinds) return kCatchTable[0];
    return kCatchTable[kind];
}

// SONG wins over everything. For an alchemist PLQ_FISH is tried next, and a missing or unknown
// name there falls through to FISH. A health potion named by FISH turns golden for the other
// heroes.
int32_t Fish::ParseCatchKind(const qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return kCatch_None;
    if (spawnPoint->GetProperty("SONG")) return kCatch_SongScroll;
    const bool alchemist = Save().uPlayerType == PLAYERTYPE_PLAGUE;
    if (alchemist) {
        const int32_t kind = FindCatch(spawnPoint->GetProperty("PLQ_FISH"));
        if (kind != kCatch_None) return kind;
    }
    const int32_t kind = FindCatch(spawnPoint->GetProperty("FISH"));
    if (kind == kCatch_HealthPotion && !alchemist) return kCatch_Golden;
    return kind;
}

qzEntity* Fish::SpawnCatch(tqEnv* env, qzSpawnPoint* spot, const qzVec3& position, const qzVec3& target,
                           float facing, qzPhysicsComponent* hook, int32_t kind, int32_t playerIndex) {
    // The catch flies against the facing: facing 1 gives an x speed of -9.
    qzVec3 launch(facing * -9.0f, 32.0f, 0.0f);
    if (kind == kCatch_SongScroll && std::fabs(position.y - target.y) > 17.6f) launch.y = 40.0f;
    float targetY = target.y;
    float delay = 0.0f;
    qzVec3 at = position;
    if (spot) {
        const char* height = spot->GetProperty("HEIGHT");
        const char* hang = spot->GetProperty("HANG");
        const qzVec3 node = spot->GetSpawnPosition();  // lowered by 0.8 unless the point keeps its height
        const float nodeY = node.y;
        // HEIGHT counts in steps of 1.6 from 2.0 below the node: 5 with a node at y 10 gives 10 -
        // 2 + 8 = 16. A positive HANG, read below, also drops the sideways speed, so the catch
        // goes straight up.
        if (height) targetY = nodeY - 2.0f + static_cast<float>(std::atof(height)) * 1.6f;
        if (hang) {
            delay = static_cast<float>(std::atof(hang));
            if (delay > 0.0f) launch.x = 0.0f;
        }
        if (height || hang) at = qzVec3(node.x - 0.8f, nodeY, 0.0f);
    }

    qzEntity* caught = nullptr;
    DumbrilKing* king = DumbrilKing::Get();
    // With the pond king idle the kind does not choose the haul and caught stays null, so callers
    // must expect a null result even though the spot is still marked as fished.
    if (king && king->GetState() >= DumbrilKing::kState_Idle && king->IsIdleForInteraction()) {
        SpawnPondHaul(env, king, at, hook, facing, launch, targetY, delay);
    } else if (const int32_t item = GetCatchRow(kind).itemId; item != 0 && kind < kCatchKinds) {
        auto* pickup = new ItemPickup(env, nullptr, at, item);
        AddToRoot(env, pickup);
        HangOrRise(pickup, hook, facing, launch, targetY, delay);
        // A coin that flies free has only players in its mask, so the scenery does not stop it on
        // its way.
        if (!hook && item == kItemPlagueCoin) {
            if (pickup->m_pAnim) pickup->m_pAnim->m_localOffset.z = kLeapDepth;
            if (pickup->m_pPhysics) pickup->m_pPhysics->SetFilter(0, kPlayerCategory);
        }
        caught = pickup;
    } else if (kind == kCatch_Diamond) {
        auto* gem = new TreasurePickup(env, kGemKindLargest, nullptr, at);
        AddToRoot(env, gem);
        HangOrRise(gem, hook, facing, launch, targetY, delay);
        caught = gem;
    } else if (kind == kCatch_Lava) {
        // The lava fish gets neither launch nor target height; without a hook it is only placed in
        // the stage.
        auto* lavaFish = new LavaFish(env, nullptr, at);
        AddToRoot(env, lavaFish);
        if (hook) {
            lavaFish->m_pHook->Attach(hook, nullptr, facing);
            lavaFish->RequestState(LavaFish::kStateHooked);
        }
        caught = lavaFish;
    } else {
        auto* fish = new Fish(env, kind, at, spot, facing);
        fish->m_playerIndex = playerIndex;
        AddToRoot(env, fish);
        if (hook) fish->AttachToHook(hook, facing);
        else fish->Rise(launch, targetY, delay);
        caught = fish;
    }
    if (spot) MarkSpotFished(spot, kind);
    return caught;
}

// The base class gets no spawn point; the spot is kept in m_spot instead, where FinishChaliceTalk
// can flag it for another catch.
Fish::Fish(tqEnv* env, int32_t kind, const qzVec3& position, qzSpawnPoint* spot, float facingX)
    : Pickup("Fish", env, nullptr, position), m_spot(spot), m_kind(kind) {
    const CatchRow& row = GetCatchRow(kind);
    InitBody(kFishBank, row.sequence, kSize, kSize, 1.0f, -1, true, true);
    m_flags &= ~kFlagStopOnStatic;
    m_collectSound = kind == kCatch_Golden ? kSoundCollectGolden : kSoundCollect;
    m_sparkleLevel = 2;
    if (IsTrash()) {
        // Trash is a still picture: a random frame at speed 0. The count check avoids a modulo by
        // zero when there is no sequence.
        const qzAnbSequenceNode* sequence = m_pAnim ? m_pAnim->GetSequence() : nullptr;
        const uint32_t frames = sequence ? sequence->m_frameCount : 0u;
        if (frames > 0) m_pAnim->SetFrame(qzRandomInt() % frames);
        if (m_pAnim) m_pAnim->m_speed = 0.0f;
    }
    if (IsTrash() || IsIchor()) {
        // Never touched by players: the chalice talk or the blinking decides what becomes of them.
        m_pPhysics->RemoveMaskBits(kPlayerCategory);
        m_collectDelay = 0.0f;
        m_noAttract = true;
    }
    m_waterDetector = new WaterDetector(m_pPhysics, env, true, this, qzVec3(kSize * 0.5f, kSize * 0.5f, 0.0f), false);
    AddComponent(m_waterDetector, true);
    if (facingX < 0.0f) FaceLeft();
}

Fish::~Fish() = default;

bool Fish::OnCollected(Player* player) {
    switch (m_kind) {
        case kCatch_Small: player->AddHealth(2); return true;
        case kCatch_Medium: player->AddHealth(8); return true;
        case kCatch_Large: player->AddHealth(16); return true;
        case kCatch_Golden: player->AddMoney(350, true, false, true, false); return true;
        case kCatch_Health:
            // Each fish adds 2 until the maximum reaches 20, so 18 still rises and 20 does not. At
            // the limit the fish still reports itself as collected, without the saved count going
            // up.
            if (player->GetMaxHealthByte() < 20) {
                ++Save().uPlayerHealthSpecial;
                player->RaiseMaxHealth(2, false, false);
                if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) hud->FlashPlayerHealth();
            }
            return true;
        case kCatch_IchorHealthMagic:
        case kCatch_IchorInvincibility:
        case kCatch_IchorCelerity:
        case kCatch_Trash: return false;
        default: return true;
    }
}

// Flips the visibility once per 1/15 second. Entering kStateRest sets the timer to 0, so the first
// call there flips at once.
void Fish::Blink() {
    m_blinkTime -= m_stateMachine.m_lastDt;
    if (m_blinkTime > 0.0f) return;
    m_blinkTime = kBlinkInterval;
    SetVisible(!(m_pAnim && m_pAnim->m_visible));
}

void Fish::OnStateEnter() {
    switch (GetState()) {
        case kStateRest:
            if (m_pAnim && !IsTrash()) m_pAnim->m_speed = 1.0f;
            m_homePosition = GetPosition();
            m_blinkTime = 0.0f;
            break;
        case kStateHooked:
            if (m_pAnim) {
                m_pAnim->m_speed = 0.0f;
                // Only the sprite is moved, to hang 0.8 beside the hook; UpdateReleased later
                // moves the entity by this offset, so the fish does not jump when it comes off the
                // line.
                m_pAnim->m_localOffset.x = m_transform.m_scale.x < 0.0f ? -kHookedOffset : kHookedOffset;
            }
            m_waterDetector->m_splashes = false;
            Pickup::OnStateEnter();
            break;
        case kStateLeaping:
            // No category and no mask, so collisions no longer hold the fish back on its way out.
            m_pPhysics->SetFilter(0, 0);
            if (m_pAnim) m_pAnim->m_localOffset.z = kLeapDepth;
            m_cullMode = 3;
            SetVelocity(qzVec3(0.0f, 24.0f, 0.0f));
            break;
        case kStateSwimming:
            if (m_pAnim) {
                m_pAnim->SetFrame(0);
                m_pAnim->m_speed = 0.0f;
            }
            m_turnTimer = 0.2f;
            // The first 0.2 seconds drift at speed 4 against the sign of the x scale; then
            // UpdateSwimming turns the fish and picks a new velocity.
            SetVelocity(qzVec3(m_transform.m_scale.x < 0.0f ? 4.0f : -4.0f, 0.0f, 0.0f));
            SetGravity(0.0f);
            break;
        default: Pickup::OnStateEnter(); break;
    }
}

void Fish::UpdateWater() {
    const bool inWater = m_waterDetector->IsInWater();
    if (!inWater) {
        SetGravity(kDropGravity);
        m_inWater = false;
    } else if (!m_inWater) {
        // Entry is handled once, on the change from dry to wet. Repeating it would put gravity
        // back to 0.5 and undo the zero gravity that the swimming state sets.
        SetGravity(kWaterGravity);
        SetVelocity(qzVec3(GetVelocity().x, 0.0f, 0.0f));
        m_inWater = true;
    }
}

void Fish::UpdateResting(float t) {
    if (IsTrash()) {
        if (!m_inWater && m_pPhysics->IsGrounded() && GetVelocity().y <= 0.0f) SetVelocity(FacingVector(-4.0f, 16.0f));
        Blink();
        if (t >= 1.0f) RequestState(kStateGone);
        return;
    }
    if (m_inWater) {
        RequestState(kStateSwimming);
        return;
    }
    if (m_pPhysics->IsGrounded() && GetVelocity().y <= 0.0f) {
        PlaySound(kSoundFlop);
        const qzVec3 here = GetPosition();
        // Hops keep a fish near the place where it came to rest: from 1.2 away it turns towards
        // home before the next one.
        if (std::fabs(here.x - m_homePosition.x) >= 1.2f) FaceTowardX(m_homePosition.x);
        const float vx = 4.0f + qzRandomFloat(3.0f);
        const float vy = 12.0f + qzRandomFloat(6.0f);
        SetVelocity(FacingVector(vx, vy));
        // It leaves from the ground; one that never comes down goes all the same.
        if (t >= 6.0f) RequestState(kStateLeaping);
    }
    if (t >= 12.0f) RequestState(kStateLeaping);
}

void Fish::StartChaliceTalk() {
    m_talkStarted = true;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kTalkTransition, nullptr);
    const SaveSlotRecord& save = Save();
    bool owned = false, empty = false;
    for (uint32_t i = 0; i < SaveData::kChaliceContents_Size; ++i) {
        // Slot i belongs to relic 11 + i, and a slot counts as empty only when its chalice is
        // owned. One full and one empty chalice still lead to the filling line.
        if (!save.HasRelic(kRelicChalice + i)) continue;
        owned = true;
        if (save.rChaliceContents[i] == 0) empty = true;
    }
    const char* key = "Fish_NoChalice_01";
    if (owned && empty) {
        key = "Fish_FillChalice_01";
        m_fillChalice = true;
    } else if (owned) {
        key = "Fish_FullChalice_01";
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.HasLine(key)) dialogue.Start(key, false);
}

void Fish::FinishChaliceTalk() {
    const int32_t item = kItemIchorFirst + (m_kind - kCatch_IchorHealthMagic);
    if (m_fillChalice) {
        PlaySound(m_collectSound);
        Player* player = m_playerIndex >= 0 ? PlayerUtil::GetPlayer(m_playerIndex) : nullptr;
        const bool multiplayer = SessionManager::Exists() && SessionManager::Get()->m_multiplayer;
        // A lone player is handed a real item, collected on the spot, and put into the receiving
        // state. In multiplayer, or when no player is found, the chalice is filled directly.
        if (!multiplayer && player) {
            const qzVec3 at = player->GetPosition() + player->FacingVector(1.25f, 2.0f);
            auto* ichor = new ItemPickup(static_cast<tqEnv*>(m_env), nullptr, at, item);
            AddToRoot(static_cast<tqEnv*>(m_env), ichor);
            if (ichor->OnCollected(player)) ichor->Collect(true);
            player->m_stateFlags = kPlayerHandOverFlags;
            player->RequestState(kPlayerReceiveState);
        } else {
            // The content stored is 1 to 3, because 0 means an empty chalice; the item id above
            // counts from 0 instead.
            SaveData::FillEmptyChalice(static_cast<uint32_t>(m_kind - kCatch_IchorHealthMagic + 1));
            g_chaliceFilled = true;
        }
        if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) hud->ShowItemInfo(item, false, kChaliceFilledNone, 0.0f);
    } else if (m_spot) {
        // Unclaimed: the spot holds its ichor for a later catch.
        m_spot->m_gameFlag = 1;
    }
    RequestState(kStateLeaping);
}

void Fish::UpdateLaunched(float t) {
    if (IsIchor()) {
        // The talk is started in one update and polled from the next. The return after
        // FinishChaliceTalk keeps the requests below from competing with the leap it asked for.
        if (!m_talkStarted && t >= kTalkDelay) StartChaliceTalk();
        else if (m_talkStarted && DialogueManager::Get().IsFinished()) {
            FinishChaliceTalk();
            return;
        }
    }
    if (m_inWater && !IsTrash()) RequestState(kStateSwimming);
    if (t >= 10.0f) RequestState(kStateLeaping);
    Pickup::OnStateUpdate();
}

void Fish::UpdateReleased() {
    // While the line exists nothing happens; a missing hook counts as released.
    if (m_pHook && m_pHook->GetLine()) return;
    const float side = m_pHook && m_pHook->m_faceLeft ? 1.0f : -1.0f;
    if (m_pAnim) {
        SetPosition(GetPosition() + qzVec3(m_pAnim->m_localOffset.x, 0.0f, 0.0f));
        m_pAnim->m_localOffset.x = 0.0f;
    }
    SetGravity(kDropGravity);
    m_pPhysics->SetFilter(0, kReleasedMask);
    m_waterDetector->m_splashes = true;
    const float vx = 8.0f + qzRandomFloat(2.0f);
    const float vy = 31.0f + qzRandomFloat(3.0f);
    Launch(qzVec3(side * vx, vy, 0.0f), false);
}

void Fish::UpdateSwimming(float t) {
    if (m_pHook && m_pHook->GetLine()) {
        RequestState(kStateHooked);
        return;
    }
    if (!m_inWater) {
        // Blinking may have left the fish hidden just as it leaves the water.
        SetVisible(true);
        const float vx = qzRandomFloat(6.0f) - 3.0f;
        const float vy = 15.0f + qzRandomFloat(3.0f);
        Launch(qzVec3(vx, vy, 0.0f), false);
        SetGravity(kDropGravity);
        RequestState(kStateRest);
        return;
    }
    m_turnTimer -= m_stateMachine.m_lastDt;
    if (m_turnTimer <= 0.0f) {
        m_turnTimer = qzRandomRange(0.4f, 2.0f);
        SetGravity(0.0f);
        FlipFacing();
        const float vy = qzRandomRange(-2.0f, 2.0f);
        const float vx = qzRandomRange(2.0f, 4.0f);
        SetVelocity(FacingVector(vx, vy));
    }
    // The blinking runs for two seconds before the fish goes at 7; it follows the state time, so
    // turning does not extend the stay.
    if (t >= 5.0f) Blink();
    if (t >= 7.0f) RequestState(kStateGone);
}

void Fish::OnStateUpdate() {
    // Comes first because the handlers below read m_inWater; a fish that touches water would
    // otherwise react one update late.
    UpdateWater();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateRest: UpdateResting(t); break;
        case kStateLaunched: UpdateLaunched(t); break;
        case kStateHooked: UpdateReleased(); break;
        case kStateLeaping: break;
        case kStateSwimming: UpdateSwimming(t); break;
        default: Pickup::OnStateUpdate(); break;
    }
}
