/*
 * Runs one room of the ghost hunt as three states: hunting, cleared and settled. While the camera
 * holds the room, hunting counts the spawn points that still haunt it; at none left the room sets
 * its bit in the save record, flickers its layers and settles. A room whose bit is already set is
 * built settled. The alchemist's campaign reverses the lighting, counts other spawn types and,
 * once the whole hunt is complete, plays a finale from the settled state.
 */
#include "objects/GhostHuntRoom.h"

#include <cstdio>

#include "combat/CombatSound.h"
#include "enemies/GuardEnemy.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

GhostHuntRoom* GhostHuntRoom::s_current = nullptr;

namespace {
constexpr int32_t kMuseumHaunted = 2;  // above it the museum's paintings haunt too
constexpr int32_t kMuseumAfterHunt = 7;
constexpr float kStopMusicAt = 0.1f, kFinaleSoundsAt = 0.2f;
constexpr float kVictoryTime = 1.75f, kFinaleTime = 11.0f;
constexpr int32_t kOutEffect = 5, kInEffect = 6;
constexpr uint32_t kSpawnKindRemoved = 13;
constexpr const char* kFinaleDialogue = "HallOfChamps_Over";

uint32_t NodeName(const qzSpawnPoint* node) { return node ? node->m_nameHash : 0; }
SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

// Hunting is requested first and replaced by settled at the end if the room was cleared before.
// The layers must be added before SetLit, which works through their list.
GhostHuntRoom::GhostHuntRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("GhostHuntRoom", env, spawnPoint, position), m_stateMachine(this) {
    for (int32_t& layer : m_iLayerIndex) layer = StageLayer::kNoLayer;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kState_Hunting);
    // The whole room is judged by this box: haunters are counted inside it, and its centre tells
    // whether the camera is here.
    if (env->m_camera) m_roomBox = env->m_camera->GetBoundsAt(position, true);

    const char* index = spawnPoint ? spawnPoint->GetProperty("INDEX") : nullptr;
    QZ_ASSERT_TEXT(index, "pProp", "GhostHuntRoom: level node %08x has no \"INDEX\"", NodeName(spawnPoint));
    m_index = spawnPoint ? spawnPoint->GetPropertyInt("INDEX") : 0;
    // The index is a bit of a 32-bit save word: a room past it hunts but records nothing.
    if (m_index < 0 || m_index > kMaxIndex) {
        LogLevelNode(spawnPoint, "\"INDEX\" %d is not a bit of the cleared-rooms word (0 to %d)", m_index, kMaxIndex);
    }
    // For this hero the later rooms do not exist: the spawn record is marked removed and the
    // entity dies before it takes any layers.
    if (m_index >= kArmouredHeroRooms && Save().uPlayerType == PLAYERTYPE_TOLVIN) {
        if (spawnPoint) spawnPoint->m_record.m_kind = kSpawnKindRemoved;
        m_flags |= kEntityFlag_Dead;
        return;
    }

    AddLayers(spawnPoint);
    // The partner's layers continue the same list, and SetLit goes by position. If this node
    // brings four, the partner's first lands at position 4 and acts like position 0; if it brings
    // two, the partner's first acts like position 2.
    if (!IsAlchemistCampaign()) {
        const char* partnerName = spawnPoint ? spawnPoint->GetProperty("PARTNER") : nullptr;
        const qzSpawnPoint* partner =
            partnerName && env->m_pSpawnManager ? env->m_pSpawnManager->FindSpawnPoint(partnerName) : nullptr;
        if (partner) AddLayers(partner);
        else if (partnerName) LogLevelNode(spawnPoint, "\"PARTNER\" %s names no node: its layers are left out", partnerName);
    }

    SetLit(false);
    if (HasBit()) {
        SetLit(true);
        m_stateMachine.RequestState(kState_Settled);
    }
}

GhostHuntRoom::~GhostHuntRoom() {
    // Paintings read the current room when they are built: never through a room that is gone.
    if (s_current == this) s_current = nullptr;
    // Both components are members and are destroyed before the base class destructor runs, so they
    // are taken off the entity's list here.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

bool GhostHuntRoom::IsAlchemistCampaign() const { return Save().uPlayerType == PLAYERTYPE_PLAGUE; }

// The range is tested before the shift, because shifting by a negative count or by 32 and more is
// undefined.
bool GhostHuntRoom::HasBit() const {
    return m_index >= 0 && m_index <= kMaxIndex && (Save().uGhostRoomsCleared & (1u << m_index)) != 0;
}

// Asks for the camera's bounds at its present target and looks for the room's centre in them, so a
// room that merely exists nearby makes no progress. Without a camera the answer is no.
bool GhostHuntRoom::CameraHoldsRoom() const {
    const qzGameCamera* camera = static_cast<const tqEnv*>(m_env)->m_camera;
    return camera && camera->GetBoundsAt(camera->GetTarget(), false).ContainsPoint(m_roomBox.m_centre);
}

int32_t GhostHuntRoom::GetLayer(int32_t position) const {
    return position >= 0 && position < m_layerCount ? m_iLayerIndex[position] : StageLayer::kNoLayer;
}

// Reads "LAYER", then "LAYER1", "LAYER2" and so on, and stops at the first missing key: with
// "LAYER2" absent, "LAYER3" is not read. It also stops when the list is full.
void GhostHuntRoom::AddLayers(const qzSpawnPoint* node) {
    const auto add = [&](const char* name) {
        QZ_ASSERT_TEXT(m_layerCount < kMaxLayers, "m_layerCount < QZ_ARRAY_SIZE(m_iLayerIndex)",
                       "GhostHuntRoom: level node %08x brings more than %d layers", NodeName(node), kMaxLayers);
        if (m_layerCount >= kMaxLayers) return false;
        const int32_t layer = StageLayer::Find(m_env, name, node);
        QZ_ASSERT_TEXT(layer != StageLayer::kNoLayer, "m_iLayerIndex[m_layerCount] != ((u32)-1)",
                       "GhostHuntRoom: level node %08x names no tile layer \"%s\"", NodeName(node), name);
        // A name that finds no layer still takes up its place, so the layers after it keep their
        // role in the pattern of four; SetLit skips the empty entry.
        m_iLayerIndex[m_layerCount++] = layer;
        return true;
    };
    const char* first = node ? node->GetProperty("LAYER") : nullptr;
    QZ_ASSERT_TEXT(first, "pProp", "GhostHuntRoom: level node %08x has no \"LAYER\"", NodeName(node));
    if (!first || !add(first)) return;
    for (int32_t i = 1; i <= kMaxNumberedLayers; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "LAYER%d", int(i));
        const char* name = node->GetProperty(key);
        if (!name || !add(name)) return;
    }
}

void GhostHuntRoom::SetLit(bool lit) {
    m_lit = lit;
    ControllerLight::SetAll(lit ? kLitLight : kDarkLight);
    // The first two of every four layers show the lit palette when lit, the next two when dark.
    for (int32_t i = 0; i < m_layerCount; ++i) {
        if (m_iLayerIndex[i] == StageLayer::kNoLayer) continue;
        const bool firstPair = i % 4 == 0 || i % 4 == 1;
        // When lit, positions 0 and 1 get swap 1 and positions 2 and 3 get swap 0; when dark it is
        // the other way round.
        StageLayer::SetPaletteSwap(m_env, m_iLayerIndex[i], firstPair == lit ? 1u : 0u);
    }
}

void GhostHuntRoom::Update(float dt) {
    if (IsDead()) return;
    // While time stands still or the world is changing, the room in view makes itself the current
    // one and sets the controller lights again. This comes before the entity update, so it does
    // not depend on the state machine.
    if (IsAlchemistCampaign() && (dt == 0.0f || qzWorldManager::IsTransitioning()) && CameraHoldsRoom()) {
        s_current = this;
        ControllerLight::SetAll(m_lit ? kLitLight : kDarkLight);
    }
    qzEntity::Update(dt);
}

// Counts spawn points in the room's box, not live enemies. Without a spawn manager the result is
// 0, which the hunting state takes as cleared.
int32_t GhostHuntRoom::CountHaunters() const {
    const qzSpawnManager* points = static_cast<const tqEnv*>(m_env)->m_pSpawnManager;
    if (!points) return 0;
    if (!IsAlchemistCampaign()) return int32_t(points->CountPointsInBox(OBJECTTYPE_GHOST_ENCROACHER, m_roomBox, nullptr));
    uint32_t count = 0;
    for (uint32_t type : {OBJECTTYPE_GUARD_ENEMY, OBJECTTYPE_GUARD_ENEMY_2, OBJECTTYPE_GUARD_ENEMY_3}) {
        // The guards are filtered by GuardEnemy's own test, so not every guard point in the box
        // counts as a haunter.
        count += points->CountPointsInBox(type, m_roomBox, GuardEnemy::IsHiddenInMuseum);
    }
    if (SessionManager::Get()->m_museumValue > kMuseumHaunted) {
        count += points->CountPointsInBox(OBJECTTYPE_SECRET_PF_PAINTING, m_roomBox, nullptr);
    }
    return int32_t(count);
}

void GhostHuntRoom::OnStateEnter() {
    switch (GetState()) {
        // Hunting is lit for the alchemist and dark for the others; settling turns both round.
        case kState_Hunting: SetLit(IsAlchemistCampaign()); break;
        case kState_Cleared: {
            SaveSlotRecord& save = Save();
            // The bit is set on entry, before the flicker, so a room left halfway through still
            // counts as cleared. It also has to come before the completeness test below, which
            // must see the last room.
            if (m_index >= 0 && m_index <= kMaxIndex) save.uGhostRoomsCleared |= 1u << m_index;
            if (IsAlchemistCampaign() && save.GhostHuntComplete()) {
                PlayerUtil::SetAllPlayersInputEnabled(false);
                save.uProgressFlags |= kHuntCompleteBit;
            }
            // Lets the first update of this state toggle the light at once.
            m_flickerTimer = 0.0f;
            PlayCombatSound(&m_sound, kSoundCleared);
            break;
        }
        case kState_Settled:
            m_fanfarePlayed = m_dialogueStarted = false;
            // The flicker may stop on either palette, so the final light is set outright here.
            SetLit(!IsAlchemistCampaign());
            break;
        default: break;
    }
}

void GhostHuntRoom::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kState_Hunting:
            m_checkTimer -= dt;
            // The timer restarts only after a real check. If it ran out while the camera was
            // elsewhere, the count is made on the first moving frame after the camera arrives.
            if (m_checkTimer <= 0.0f && dt != 0.0f && CameraHoldsRoom()) {
                if (CountHaunters() <= 0) m_stateMachine.RequestState(kState_Cleared);
                m_checkTimer = kCheckInterval;
            }
            break;
        case kState_Cleared: {
            const float limit = IsAlchemistCampaign() ? kAlchemistFlickerTime : kFlickerTime;
            const float t = m_stateMachine.GetStateTime();
            m_flickerTimer -= dt;
            if (m_flickerTimer <= 0.0f) {
                // The pause between toggles changes in a straight line with time: at half the
                // limit it is kFlickerStart less half of kFlickerGain.
                m_flickerTimer = kFlickerStart - (t / limit) * kFlickerGain;
                SetLit(!m_lit);
            }
            if (t >= limit) {
                PlayCombatSound(&m_sound, kSoundSettled);
                m_stateMachine.RequestState(kState_Settled);
            }
            break;
        }
        case kState_Settled:
            if (IsAlchemistCampaign()) UpdateFinale();
            break;
        default: break;
    }
}

// Called on each update of the settled state, so single events hang on a crossing of the state
// time or on a flag of their own.
void GhostHuntRoom::UpdateFinale() {
    if (!Save().GhostHuntComplete() || !CameraHoldsRoom()) return;
    if (m_stateMachine.HasStateTimeCrossed(kStopMusicAt)) {
        if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
    }
    if (m_stateMachine.HasStateTimeCrossed(kFinaleSoundsAt)) {
        PlayCombatSound(nullptr, kSoundFinaleA);
        PlayCombatSound(nullptr, kSoundFinaleB);
    }
    bool allDone = true;
    const int32_t heroes = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < heroes; ++i) {
        Player* hero = PlayerUtil::GetPlayerActive(i);
        if (!hero) continue;
        // A hero on a ladder is made to fall first, so that the victory does not start while still
        // climbing.
        if (hero->IsOnLadder() && hero->GetState() != Player::kStateFall) hero->RequestState(Player::kStateFall);
        hero->StartVictory(true, 0.0f, 0);
        // One hero who is not done holds back both the dialogue and the fanfare. The victory call
        // above stays outside this test, so each hero still gets it.
        allDone = allDone && hero->IsVictoryDone(kVictoryTime);
    }
    if (allDone && !m_dialogueStarted) {
        m_dialogueStarted = true;
        DialogueManager::Get().Start(kFinaleDialogue, true);
    }
    if (allDone && !m_fanfarePlayed) {
        m_fanfarePlayed = true;
        if (Player* first = heroes > 0 ? PlayerUtil::GetPlayerActive(0) : nullptr) first->PlayFanfare();
    }
    // The flag is tested first so that a dialogue manager that is merely idle does not count as
    // finished. The heroes must also have been in their victory for 11 seconds.
    if (m_dialogueStarted && DialogueManager::Get().IsFinished() && PlayerUtil::AreAllPlayersVictoryDone(kFinaleTime)) {
        SessionManager* session = SessionManager::Get();
        // A value of 0 or 1 becomes 2, and 2 or more becomes 7. CountHaunters includes the
        // paintings only above 2, so the first step leaves them out.
        session->m_museumValue = session->m_museumValue >= kMuseumHaunted ? kMuseumAfterHunt : kMuseumHaunted;
        // Asks for the state the world is already in, with one effect on the way out and another
        // on the way in.
        qzWorldManager::RequestState(kOutEffect, qzWorldManager::s_currentState, kInEffect, -1.0f, -1.0f, 0.0f);
    }
}
