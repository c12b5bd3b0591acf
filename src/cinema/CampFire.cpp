/*
 * Runs the campfire scene as a numbered state machine: OnStateEnter sets a state up once, and
 * OnStateUpdate times it and requests the next. The full dream goes 0 to 13, then 15, 17 and 18;
 * without a dream, state 1 leads to 14, 16, 17 and 18; with the alchemist, states 20 to 24 play
 * instead and end in 18. The dream index, worked out from the previous game state and the progress
 * flags, picks the music, the waves, the caption and whether a chest appears. WakeUp is the one
 * way back from dream to camp and undoes what the dream changed. Outside the dream sequence the
 * object only idles with its flame and music.
 */
#include "cinema/CampFire.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cinema/CampFireFallingActor.h"
#include "combat/CombatSound.h"
#include "combat/SparkleComponent.h"
#include "heroes/PlagueOstrel.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "media/ControllerLight.h"
#include "hud/CaptionText.h"
#include "media/PaletteManager.h"
#include "objects/CampFireFlame.h"
#include "objects/Chest.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kMusicScene = 2;
constexpr int32_t kAnimTileLimit = 128;
constexpr float kMultiplayerShift = 0.35f;
constexpr float kSpacing = 1.5f;
constexpr float kCameraDrop = 0.8f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFF0038FCu;
constexpr uint32_t kGreen = 0xFF003200u;
constexpr uint32_t kNoMeal = 0x7u;  // meal-ticket bits 0 to 2
constexpr int32_t kMealTicketKind = 30;
constexpr int32_t kChestType = 20;
// The order matters: states 8 and 9 address the first and last entries by index, so PF must stay
// at 0 and BG at 4.
constexpr const char* kStageLayers[] = {"PF", "PFBG1", "PFBG2", "PFBG3", "BG"};
constexpr const char* kDreamLayers[] = {"PF_DREAM", "PFBG1_DREAM", "PFBG2_DREAM", "BG_DREAM"};
// Top-level objects of these types are marked dead when the dream ends, so nothing from the fight
// is left lying around the camp.
constexpr uint32_t kLeftovers[] = {OBJECTTYPE_SPEAR_VIKING_PROJ, OBJECTTYPE_PROJECTILE,    OBJECTTYPE_MAGIC_PROJECTILE,
                                   OBJECTTYPE_SKELETON_HEAD,     OBJECTTYPE_MIDAS_COIN,    OBJECTTYPE_MOBILE_GEAR,
                                   OBJECTTYPE_BOUNCE_PROJECTILE, OBJECTTYPE_GROUND_SPARK,  OBJECTTYPE_NUMBER_EFFECT};
// Kept apart from the leftovers because WakeUp sweeps these later, after the spawned enemies have
// been killed.
constexpr uint32_t kDrops[] = {OBJECTTYPE_PICKUP, OBJECTTYPE_MONEY_BAG, OBJECTTYPE_TREASURE_PICKUP};

// word(255, b, g, r) with channels truncated to bytes.
uint32_t Word(float b, float g, float r) {
    // The clamp comes before the cast because callers pass values outside a byte: state 15's fade
    // factor dips below zero on its last update, and converting a negative float to uint8_t is
    // undefined.
    auto byte = [](float v) { return uint32_t(uint8_t(std::clamp(v, 0.0f, 255.0f))); };
    return 0xFF000000u | (byte(b) << 16) | (byte(g) << 8) | byte(r);
}
// Scales one night colour by k from 0 to 1. With k = 1 the word is 0xFF401425; with k = 0.5 the
// channels are 32, 10 and 18.5, which truncates to 18, giving 0xFF200A12.
uint32_t NightWord(float k) { return Word(64.0f * k, 20.0f * k, 37.0f * k); }

template <typename F>
void ForEachTopLevel(qzEnv* env, F&& f) {
    // Visits direct children of the root only. Anything parented deeper, such as the runners under
    // the wave spawner, has to be handled separately.
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { f(child); });
}
bool IsOneOf(uint32_t type, const uint32_t* types, size_t count) { return std::find(types, types + count, type) != types + count; }
}  // namespace

// clang-format off
const CampFire::RecordRow CampFire::kRecordRows[kWaveRecordCount] = {
    {OBJECTTYPE_OSTREL_ENEMY, 2, 1.0f, 0.0f, true},       {OBJECTTYPE_OSTREL_ENEMY, 3, -1.0f, 0.0f, true},
    {OBJECTTYPE_OSTREL_ENEMY, 2, 1.0f, 0.0f, true},       {OBJECTTYPE_OSTREL_ENEMY, 3, -1.0f, 0.0f, true},
    {OBJECTTYPE_SKELETON_ENEMY, 2, 1.0f, 0.0f, true},     {OBJECTTYPE_SKELETON_ENEMY, 3, -1.0f, 0.0f, true},
    {OBJECTTYPE_SKELETON_ENEMY, 2, 1.0f, 0.0f, true},     {OBJECTTYPE_SKELETON_ENEMY, 3, -1.0f, 0.0f, true},
    {OBJECTTYPE_CROW_BOMBER, 0, 1.0f, 5.0f, false},       {OBJECTTYPE_CROW_BOMBER, 1, -1.0f, 5.0f, false},
    {OBJECTTYPE_CROW_BOMBER, 0, 1.0f, 9.0f, false},       {OBJECTTYPE_CROW_BOMBER, 1, -1.0f, 9.0f, false},
    {OBJECTTYPE_FLYING_RAT, 0, 1.0f, 1.5f, false},        {OBJECTTYPE_FLYING_RAT, 1, -1.0f, 1.5f, false},
    {OBJECTTYPE_FLYING_RAT, 0, 1.0f, 4.0f, false},        {OBJECTTYPE_FLYING_RAT, 1, -1.0f, 4.0f, false},
    {OBJECTTYPE_ENCROACHER, 0, 1.0f, 6.0f, false},        {OBJECTTYPE_ENCROACHER, 1, -1.0f, 6.0f, false},
    {OBJECTTYPE_ANGLE_BOUNCER, 2, -1.0f, 0.0f, false},    {OBJECTTYPE_ANGLE_BOUNCER, 3, 1.0f, 0.0f, false},
    {OBJECTTYPE_ANGLE_BOUNCER, 2, -1.0f, 3.0f, false},    {OBJECTTYPE_ANGLE_BOUNCER, 3, 1.0f, 3.0f, false},
    {OBJECTTYPE_ANGLE_BOUNCER, 2, -1.0f, 6.0f, false},    {OBJECTTYPE_ANGLE_BOUNCER, 3, 1.0f, 6.0f, false},
    {OBJECTTYPE_AMPHIBIAN_ENEMY, 2, -1.0f, 0.0f, true},   {OBJECTTYPE_AMPHIBIAN_ENEMY, 3, 1.0f, 0.0f, true},
    {OBJECTTYPE_GHOST_ENCROACHER, 2, -1.0f, 0.0f, false}, {OBJECTTYPE_GHOST_ENCROACHER, 3, 1.0f, 0.0f, false},
    {OBJECTTYPE_DIRE_WOLF, 2, -1.0f, 0.0f, false},        {OBJECTTYPE_DIRE_WOLF, 3, 1.0f, 0.0f, false},
    {OBJECTTYPE_DIRE_WOLF, 2, -1.0f, 2.0f, false},        {OBJECTTYPE_DIRE_WOLF, 3, 1.0f, 2.0f, false},
    {OBJECTTYPE_DIRE_WOLF, 2, -1.0f, 10.0f, false},       {OBJECTTYPE_DIRE_WOLF, 3, 1.0f, 10.0f, false},
    {OBJECTTYPE_PROPELLER_MINION, 2, 1.0f, 3.0f, true},   {OBJECTTYPE_PROPELLER_MINION, 3, -1.0f, 6.0f, true},
    {OBJECTTYPE_SPEAR_VIKING, 0, 1.0f, 0.0f, true},       {OBJECTTYPE_SPEAR_VIKING, 1, -1.0f, 0.0f, true},
};

// Indexed by dream index minus one, then by wave; the numbers are rows of kRecordRows and may
// repeat, as 8, 31 and 33 do. The -1 is needed in each list: unused trailing entries are zero, and
// zero is a valid record number.
const int8_t CampFire::kDreamWaves[3][kWaveTypeCount][kMaxDreamWaveRecords + 1] = {
    {{4, 5, 6, 7, 12, 13, 14, 15, -1}, {2, 3, 25, 24, 26, 27, -1}},
    {{0, 1, 8, 9, 10, 11, 16, 17, 18, 19, 22, 23, -1}, {2, 3, 8, 8, 16, 17, 18, 19, 20, 21, -1}},
    {{36, 37, 34, 35, 33, 32, -1}, {36, 37, 28, 29, 31, 31, 33, 33, -1}},
};
// clang-format on

CampFire::CampFire(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("CampFire", env, spawnPoint, position, scale), m_stateMachine(this) {
    // The state machine and the sound are members of this object, so the destructor takes them off
    // again by hand before they are destroyed.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_shapeDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
    AddComponent(m_shapeDraw, true);
    m_tween.Init(40, 1.0f);
    m_ownPos = qzVec3(position.x, position.y, 0.0f);
    m_flame = new CampFireFlame(env, position);
    qzEntity::AddChild(env->GetRootEntity(), m_flame);
    // Must run before either call to HideDreamLayers, which works on the layer indices found here.
    FindLayers();

    // The scene runs the camp and its dream, whose fight stands far from the fire: it is never culled.
    m_cullMode = 0;
    if (qzWorldManager::s_currentState != GAMESTATE_DREAM_SEQUENCE) {
        m_stateMachine.RequestState(kIdleState);
        // The idle camp stops here: no players are moved or frozen, and no falling actor or waves
        // are created.
        HideDreamLayers();
        return;
    }

    // The visit exists only here, so every campaign's ending stages lead on to the credits.
    if (SaveManager::Get()->GetActiveRecord().uPlayerType == 1) BuildAlchemist(spawnPoint, position, scale);
    // Input stays off through the opening. StartCaption gives it back in the dream, and state 17
    // gives it back after waking.
    PlayerUtil::SetAllPlayersInputEnabled(false);
    // The first active player's place, flattened to z 0, becomes the anchor for both teleports,
    // the chest and the end of the alchemist's walk. With no active player m_startPos keeps its
    // initial value.
    if (const Player* first = PlayerUtil::GetPlayerActive(0)) {
        const qzVec3 at = first->GetPosition();
        m_startPos = qzVec3(at.x, at.y, 0.0f);
    }
    // The marker is where the camera pans to in state 3 and the height the falling actor must pass
    // in state 5. If the stage lacks it, the scene logs that and carries on with the origin.
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition("marker1", m_markerPos)) {
        LogLevelNode(spawnPoint, "named point \"marker1\" is not in the stage");
        m_markerPos = qzVec3();
    }
    m_fallingActor = new CampFireFallingActor(env, m_markerPos + qzVec3(0.0f, kFallHeight, 0.0f));
    qzEntity::AddChild(env->GetRootEntity(), m_fallingActor);
    // The index has to be known before the lines below, since the dream switch, the music and the
    // waves all depend on it.
    m_dreamIndex = GetDreamIndex();
    // Index 0 after any state but the plains means no dream, so state 1 goes on to 14 instead of
    // 2. After the plains, index 0 leaves the dream as it was, but no waves are fought: there is
    // only the falling actor to catch.
    if (qzWorldManager::s_previousState != GAMESTATE_PLAINS && m_dreamIndex == 0) m_dreamEnabled = false;
    PlayMusic(!m_dreamEnabled || m_dreamIndex == 0 ? kCatchMusic : kWaveMusic);
    BuildWaves();
    HideDreamLayers();
    m_stateMachine.RequestState(0);
}

CampFire::~CampFire() {
    delete m_caption;
    // Only the pointer arrays are freed. The records they point at live inside this object, in
    // m_waveRecords.
    for (WaveDesc& wave : m_waveTypes) delete[] wave.spawns;
    DeleteEffects();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Puts the alchemist 25.6 units to the left of the fire, out of the players' control, and hands
// the first HUD over to it. m_alchemist being set is what later steers states 1 and 2 into the
// visit and lets UpdateSkip leave the scene directly.
void CampFire::BuildAlchemist(qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale) {
    m_alchemist = new PlagueOstrel(static_cast<tqEnv*>(m_env), spawnPoint,
                                   qzVec3(position.x - 25.6f, position.y + 1.6f, position.z), scale, 0);
    m_alchemist->SetInputEnabled(false);
    m_alchemist->RequestState(0);
    if (qzAnimComponent* anim = m_alchemist->GetAnim()) anim->m_localOffset.z = -1.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), m_alchemist);
    if (Player* first = PlayerUtil::GetPlayer(0)) {
        first->RefreshPalette();
        // RemoveFromList is called only for a listed player, so the first player no longer takes
        // part in that proximity list while the alchemist acts.
        if (first->m_proximity.IsListed()) first->m_proximity.RemoveFromList();
    }
    if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) hud->SetPlayer(m_alchemist);
}

// Answers true when there is no alchemist or no sprite, so the visit's steps that wait for an
// animation still go on instead of hanging. The log line is written once, although state 22 asks
// on each update.
bool CampFire::AlchemistShows(const char* sequence) {
    const qzAnimComponent* anim = m_alchemist ? m_alchemist->GetAnim() : nullptr;
    if (anim) return anim->IsSequence(sequence);
    if (!m_loggedNoSprite) {
        m_loggedNoSprite = true;
        LogLevelNode(m_spawnPoint, "the alchemist has no sprite: its \"%s\" step is skipped", sequence);
    }
    return true;
}

// If no dialogue can be loaded the line is skipped with a log entry; the visit's states then
// depend only on the manager reporting that it is finished.
void CampFire::StartDialogue(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(key, true);
    else LogLevelNode(m_spawnPoint, "no dialogue is loaded: \"%s\" is skipped", key);
}

// Each group of previous states needs its whole set of progress bits. Coming from 13 with flags
// 0x82 gives 1, but with 0x80 alone the test 0x80 == 0x82 fails and gives 0. Any other previous
// state gives 0 whatever the flags are.
int32_t CampFire::GetDreamIndex(int32_t previousState, uint32_t progressFlags) {
    auto all = [progressFlags](uint32_t bits) { return (progressFlags & bits) == bits; };
    switch (previousState) {
        case 12: case 13: return all(0x2u | 0x80u) ? 1 : 0;
        case 14: case 15: case 16: return all(0x8u | 0x10u | 0x20u) ? 2 : 0;
        case 17: case 18: case 19: return all(0x4u | 0x40u | 0x100u) ? 3 : 0;
        default: return 0;
    }
}

int32_t CampFire::GetDreamIndex() const {
    return GetDreamIndex(qzWorldManager::s_previousState, SaveManager::Get()->GetActiveRecord().uProgressFlags);
}

// The order of the tests is the rule: the alchemist goes to the village even in multiplayer, and
// multiplayer goes to the tally before the campaign is looked at. For player type 3 with last
// village 2, a single player goes to the king, while a multiplayer session goes to the tally.
int32_t CampFire::NextState(uint32_t playerType, bool multiplayer, uint32_t lastVillage) {
    if (playerType == 1) return GAMESTATE_VILLAGE;
    if (multiplayer) return GAMESTATE_MENU_STAGE_TALLY;
    switch (playerType) {
        case 2: return GAMESTATE_TOWER_HUB;
        case 3: return lastVillage == 1 ? GAMESTATE_ARMORER : lastVillage == 2 ? GAMESTATE_DUMBRIL_KING : GAMESTATE_VILLAGE;
        default: return GAMESTATE_MENU_LEVELMAP;
    }
}

// Turns the static tables into the lists the spawner walks: marker numbers become positions, then
// each record number becomes a pointer into m_waveRecords.
void CampFire::BuildWaves() {
    qzVec3 markers[4];
    for (int32_t i = 0; i < 4; ++i) {
        qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
        if (!spawns || !spawns->GetNamedPointPosition(kMarkers[i], markers[i])) {
            // With index 0 no waves are built, so missing markers don't matter and are not logged.
            if (m_dreamIndex != 0) LogLevelNode(m_spawnPoint, "named point \"%s\" is not in the stage", kMarkers[i]);
            markers[i] = qzVec3();
        }
    }
    // All records are filled whatever the dream is; the wave lists below pick the ones they need.
    for (int32_t i = 0; i < kWaveRecordCount; ++i) {
        const RecordRow& row = kRecordRows[i];
        WaveSpawnDesc& record = m_waveRecords[i];
        record.type = row.objectType;
        record.position = markers[row.marker];
        record.size = qzVec3(row.scaleX, 1.0f, 1.0f);
        record.delay = row.delay;
        record.counted = row.counted;
    }
    // Clearing comes before the index check, so an index without waves leaves both descriptions
    // empty, and a second call would not leak the old arrays.
    for (WaveDesc& wave : m_waveTypes) {
        delete[] wave.spawns;
        wave = WaveDesc();
    }
    if (m_dreamIndex < 1 || m_dreamIndex > 3) return;
    int32_t count = 0;
    for (int32_t w = 0; w < kWaveTypeCount; ++w) {
        std::vector<int32_t> numbers;
        for (const int8_t* n = kDreamWaves[m_dreamIndex - 1][w]; *n >= 0; ++n) numbers.push_back(*n);
        // The wave number doubles as the survivor threshold, 0 for the first wave and 1 for the
        // second. AddWaveType advances count itself through the reference.
        AddWaveType(count, w, 0.0f, numbers);
    }
}

void CampFire::AddWaveType(int32_t& count, int32_t survivors, float startDelay, const std::vector<int32_t>& records) {
    QZ_ASSERT_TEXT(count < kWaveTypeCount, "Max Waves!");
    WaveDesc& wave = m_waveTypes[count];
    wave.delay = startDelay;
    wave.threshold = survivors;
    // One slot more than the records, for the null that ends the list. The array belongs to the
    // wave description and is freed in BuildWaves or the destructor.
    wave.spawns = new WaveSpawnDesc*[records.size() + 1];
    for (size_t i = 0; i < records.size(); ++i) wave.spawns[i] = &m_waveRecords[records[i]];
    wave.spawns[records.size()] = nullptr;
    m_waveList[count] = &wave;
    ++count;
}

void CampFire::StartWaves() {
    // Ends the wave list with a null, so m_waveList needs one slot more than kWaveTypeCount.
    m_waveList[kWaveTypeCount] = nullptr;
    auto* spawner = new WaveSpawner(m_env, m_ownPos, m_waveList, &CampFire::OnWavesDone, this);
    // Held by the scene until its waves are done, wherever the fight takes the view.
    spawner->m_cullMode = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), spawner);
    // Kept as an entity reference, which OnWavesDone clears and WakeUp reads through
    // GetWaveSpawner to stop a fight that is still going.
    qzEntityRef::Set(&m_waveSpawner, spawner);
}

WaveSpawner* CampFire::GetWaveSpawner() const { return static_cast<WaveSpawner*>(m_waveSpawner.Get()); }

// The spawner's callback, with the fire as its context. Waves beaten during state 8 or 9 jump
// straight to 10; from 10 on the state is left alone, so clearing the waves does not cut the
// fight's timer short.
void CampFire::OnWavesDone(void* context) {
    auto* fire = static_cast<CampFire*>(context);
    qzEntityRef::Set(&fire->m_waveSpawner, nullptr);
    if (fire->GetState() < 10) fire->RequestState(10);
}

// State 8 calls this on each update once its delay has passed, so it must act only once. Enabling
// the players' input is the mark: on the next call the first active player already has input and
// the method returns. Without an active player an existing caption serves as the mark.
void CampFire::StartCaption() {
    const Player* first = PlayerUtil::GetPlayerActive(0);
    if (first && first->m_inputEnabled) return;
    if (!first && m_caption) return;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    delete m_caption;
    m_caption = new CaptionText(m_dreamIndex == 0 ? kCatchKey : kSaveKey);
    m_caption->m_colour = 0xFF000000u;
    // The dream with index 0 has nothing to fight, so it gets only its caption: no spawner and no
    // change to the camera bounds.
    if (m_dreamIndex == 0) return;
    StartWaves();
    if (qzGameCamera* camera = m_env->m_camera) {
        // Keeps the width of the room around the fire but stretches its height from the bottom of
        // that room up to the top of the current view. With top 12 and bottom 2, the centre
        // becomes 7 and the half height 5.
        qzBox box = camera->GetBoundsAt(m_ownPos, true);
        const float top = camera->GetTarget().y + camera->GetViewRect().m_halfExtents.y;
        const float bottom = box.m_centre.y - box.m_halfExtents.y;
        box.m_centre.y = (top + bottom) * 0.5f;
        box.m_halfExtents.y = (top - bottom) * 0.5f;
        camera->SetOverrideBounds(box);
        // Lifts the lock that CameraHold set, so the new bounds can take effect during the fight.
        camera->SetBoundsLocked(false);
    }
}

// Ends the dream and restores the camp. It is reached from UpdateEffect when the first effect
// finishes and again on entering 15 or 16; the flag lets only the first call through, so the
// caller that comes first does the work and the later one is a backstop.
void CampFire::WakeUp() {
    if (m_wokeUp) return;
    m_wokeUp = true;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        Player* player = PlayerUtil::GetPlayer(i);
        // Players who became inactive during the dream are brought back, except those who dropped
        // out. This comes before the teleport and sleep so that they are placed with the others.
        if (player && !player->IsActive() && player->GetState() != Player::kStateDroppedOut) player->Activate();
    }
    PlayerUtil::SetAllPlayersInputEnabled(false);
    const bool multiplayer = SessionManager::Get()->m_multiplayer != 0;
    PlayerUtil::TeleportAllPlayers(m_startPos + qzVec3(multiplayer ? kMultiplayerShift : 0.0f, 0.0f, 0.0f), kSpacing, 2);
    PlayerUtil::SleepAllPlayers(true);
    if (m_env->m_camera) PlayerUtil::TurnAllPlayersTowardX(m_env->m_camera->GetTarget().x);

    // The dream's hard ground stops colliding.
    if (const qzLevel* level = m_env->GetLevel()) {
        const int32_t slot = level->FindCollisionLayer("collision_hard1");
        if (slot < 0) LogLevelNode(m_spawnPoint, "collision group \"collision_hard1\" is not in the stage");
        // The slot test is in the loop condition because a missing collision group gives a
        // negative slot, which must not be used as an index.
        for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
            if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetFilter(0, 0);
        }
    }
    ForEachTopLevel(m_env, [](qzEntity* e) {
        if (IsOneOf(e->m_objectType, kLeftovers, std::size(kLeftovers))) e->m_flags |= kEntityFlag_Dead;
    });
    if (WaveSpawner* spawner = GetWaveSpawner()) {
        // Each wave's spawns go with what they made before the spawner stops.
        spawner->GetChildren().ForEach([](qzEntity* runner) { WaveSpawner::KillSpawned(runner); });
        spawner->m_stateMachine.RequestState(WaveSpawner::kState_Stopped);
    }
    delete m_caption;
    m_caption = nullptr;
    // Done after the spawned enemies are killed, so drops that reach the top level during that
    // step are swept up too.
    ForEachTopLevel(m_env, [](qzEntity* e) {
        if (IsOneOf(e->m_objectType, kDrops, std::size(kDrops))) e->m_flags |= kEntityFlag_Dead;
    });
    SetLayersVisible(m_dreamLayers, 4, false);
    SetLayersVisible(m_stageLayers, 5, true);
    // Puts the camp layers back to swap 1. State 15 therefore sets its own value after calling
    // WakeUp, not before.
    SetLayerPaletteSwap(1);
    if (m_flame) m_flame->RequestState(CampFireFlame::kState_Awake);
    SpawnChest();
}

// Called on entering state 0 and again from WakeUp; m_chest keeps the two from stacking up. There
// is no chest without a dream index, or once all three ticket bits are set: 0x3 still gives a
// chest, 0x7 does not.
void CampFire::SpawnChest() {
    if (m_dreamIndex == 0 || m_chest) return;
    if ((SaveManager::Get()->GetActiveRecord().uMealTicketCollected & kNoMeal) == kNoMeal) return;
    m_chest = new Chest(static_cast<tqEnv*>(m_env), nullptr, m_startPos + qzVec3(10.4f, -1.504f, 0.0f),
                        qzVec3(1.0f, 1.0f, 1.0f), true);
    m_chest->m_objectType = kChestType;
    m_chest->m_loot = kMealTicketKind;
    m_chest->m_cullMode = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), m_chest);
}

void CampFire::FindLayers() {
    for (int32_t i = 0; i < 5; ++i) m_stageLayers[i] = StageLayer::Find(m_env, kStageLayers[i], m_spawnPoint);
    for (int32_t i = 0; i < 4; ++i) m_dreamLayers[i] = StageLayer::Find(m_env, kDreamLayers[i], m_spawnPoint);
}

void CampFire::SetLayersVisible(const int32_t* layers, int32_t count, bool visible) {
    for (int32_t i = 0; i < count; ++i) StageLayer::SetVisible(m_env, layers[i], visible);
}

void CampFire::HideDreamLayers() { SetLayersVisible(m_dreamLayers, 4, false); }

void CampFire::ShowDreamLayers() {
    SetLayersVisible(m_dreamLayers, 4, true);
    SetLayersVisible(m_stageLayers, 5, false);
    if (m_flame) m_flame->RequestState(CampFireFlame::kState_Dream);
}

// Affects the five camp layers only; the dream layers keep their palettes.
void CampFire::SetLayerPaletteSwap(uint32_t value) {
    for (int32_t layer : m_stageLayers) StageLayer::SetPaletteSwap(m_env, layer, value);
}

// The world's player is preferred, and the old track is stopped first. Without a world the fire's
// own sound component plays the track, but only if the sound manager has the music scene, since
// its index must be below the scene count.
void CampFire::PlayMusic(int32_t id) {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(id);
    } else if (qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        m_sound.Play(kMusicScene, id);
    }
}

void CampFire::PlaceCamera(const qzVec3& at) {
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetTarget(at);
        camera->SetFocus(at);
    }
}

// Turns following off so the camera stays where PlaceCamera puts it and does not chase the players
// during a scripted move.
void CampFire::CameraHold() {
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetFollowEnabled(false);
        camera->SetBoundsLocked(true);
    }
}

// Sets the tween to run from 0 to 1, because MoveCamera uses its value as a blend factor between
// two points. The assignments must come after Init.
void CampFire::InitTween(uint32_t curve, float duration) {
    m_tween.Init(curve, duration);
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
}

// Blends from m_cameraFrom to m_cameraTo. For the 0.8 drop of state 1, starting at y 5.0 with a
// tween value of 0.5, the camera is at 4.6.
void CampFire::MoveCamera(float dt) {
    m_tween.Advance(dt);
    PlaceCamera(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_tween.m_value);
}

// Clears the pointers as well as deleting, so it can be called at any time, and states 13 and 14
// can build new effects without leaking old ones.
void CampFire::DeleteEffects() {
    for (qzTransitionEffect*& effect : m_effects) {
        delete effect;
        effect = nullptr;
    }
}

// Drives only the first effect. When that is done the index moves to 1 and the camp is restored,
// while the effect still covers the change. The second effect is left for state 16 to run, and the
// finished first one is deleted on entering 15 or 16.
void CampFire::UpdateEffect(float dt) {
    qzTransitionEffect* effect = m_effectIndex >= 0 && m_effectIndex < 2 ? m_effects[m_effectIndex] : nullptr;
    if (!effect || m_effectIndex != 0) return;
    if (effect->IsDone()) {
        m_effectIndex = 1;
        WakeUp();
    } else {
        effect->Update(dt);
    }
}

void CampFire::DrawBox() {
    if (!m_shapeDraw) return;
    m_shapeDraw->SetPosition(qzVec3());
    qzBox box;
    // The box spans y 8.672 to 12, which gives a centre of 10.336 and a half height of 1.664. It
    // is 40 units wide.
    box.m_centre = qzVec3(0.0f, (8.672f + 12.0f) * 0.5f, 0.0f);
    box.m_halfExtents = qzVec3(20.0f, (12.0f - 8.672f) * 0.5f, 0.0f);
    m_shapeDraw->DrawBox(box, m_boxColour, true);
}

void CampFire::SetFlamePalette(int32_t row) {
    if (!m_flame) return;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) m_flame->SetPalette(palettes->GetPalette(row, true));
}

// One step of the fade from white after the dream. Players, box, layers, flame and chest change
// together so that no part of the picture lags behind.
void CampFire::ReturnColours(uint32_t add, uint32_t box, uint32_t swap, int32_t palette) {
    PlayerUtil::SetAllPlayersAddColour(add);
    m_boxColour = box;
    SetLayerPaletteSwap(swap);
    SetFlamePalette(palette);
    if (m_chest && m_chest->m_anim) {
        // Splits the colour word from its lowest byte up: 0x00B4B4B4 becomes B4, B4, B4, 0.
        for (int k = 0; k < 4; ++k) m_chest->m_anim->m_sprite.m_addColour[k] = uint8_t(add >> (8 * k));
    }
}

// Decides on each update whether pausing is allowed and whether start skips ahead. It runs before
// the state's own logic, so a skip it requests wins over that state's normal transition.
void CampFire::UpdateSkip() {
    tqWorld* world = tqWorld::TryGet();
    const int32_t state = GetState();
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    const int32_t start = controller ? controller->GetActionIndex("start") : -1;
    if (m_alchemist) {
        if (world) world->m_bPauseAllowed = false;
        const bool pressed = start >= 0 && controller->GetActionValue(start) != 0.0f;
        // The alchemist's visit can be left only between dialogues and outside a transition. The
        // test on 18 keeps a held button from requesting the same state again and again.
        if (!qzWorldManager::IsTransitioning() && DialogueManager::Get().IsFinished() && pressed && state != 18) {
            RequestState(18);
        }
    } else if (state < 13) {
        if (world) world->m_bPauseAllowed = false;
        const bool held = start >= 0 && controller->GetActionDownTime(start) > 0.0f;
        const qzVec3 zero;
        // Only the dream without waves can be skipped. The saved camera position must already be
        // set, because state 15 puts the camera back there; zero stands for not yet taken.
        if (m_dreamIndex == 0 && held && !(m_savedCameraPos == zero)) RequestState(13);
    } else if (state == 13 || state == 16) {
        if (world) {
            world->m_bPauseAllowed = false;
            world->m_inventoryWithoutPause = false;
        }
    } else if (world) {
        world->m_bPauseAllowed = true;
    }
}

// Sets a state up once when it begins. State 18 is the exception: OnStateUpdate calls this again
// for as long as no state change is pending.
void CampFire::OnStateEnter() {
    qzGameCamera* camera = m_env->m_camera;
    tqWorld* world = tqWorld::TryGet();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool multiplayer = SessionManager::Get()->m_multiplayer != 0;
    switch (GetState()) {
        case 0: {
            PlayerUtil::TeleportAllPlayers(m_startPos + qzVec3(multiplayer ? kMultiplayerShift : 0.0f, 0.0f, 0.0f), kSpacing, 0);
            int32_t tiles = 0;
            ForEachTopLevel(m_env, [&](qzEntity* e) {
                if (e->m_objectType == OBJECTTYPE_ANIM_TILE && tiles < kAnimTileLimit) {
                    // Up to 128 animated tiles are kept from being culled.
                    e->m_cullMode = 0;
                    ++tiles;
                }
            });
            SpawnChest();
            break;
        }
        case 1:
            m_cameraFrom = camera ? camera->GetTarget() : qzVec3();
            // The drop is 0.8 units over a three second tween. State 1 runs it for 2 seconds and
            // state 2 for the last one, which is why state 2 starts no tween of its own.
            m_cameraTo = m_cameraFrom - qzVec3(0.0f, kCameraDrop, 0.0f);
            CameraHold();
            InitTween(2, 3.0f);
            m_tweenSpeed = 1.0f;
            break;
        case 2: PlayerUtil::SleepAllPlayers(false); break;
        case 3:
            // The update holds the camera for 1.5 seconds before moving it, so the four second
            // tween ends at 5.5, just when the state does.
            InitTween(24, 4.0f);
            m_cameraFrom = camera ? camera->GetTarget() : qzVec3();
            m_cameraTo = m_markerPos;
            CameraHold();
            m_tweenSpeed = 1.0f;
            break;
        case 4:
            PlaceCamera(m_markerPos);
            if (m_chest) {
                m_chest->m_flags |= kEntityFlag_Dead;
                // Clearing the pointer matters: the camp's chest goes away for the dream, and
                // SpawnChest in WakeUp makes a new one only if m_chest is null.
                m_chest = nullptr;
            }
            break;
        case 5: if (m_fallingActor) m_fallingActor->RequestState(CampFireFallingActor::kState_Fall); break;
        case 6: ShowDreamLayers(); break;
        case 8:
            StageLayer::SetVisible(m_env, m_stageLayers[0], false);
            StageLayer::SetVisible(m_env, m_stageLayers[4], false);
            InitTween(25, 4.0f);
            // Retraces state 3's pan: the marker becomes the start, and the place the camera left
            // becomes the goal.
            std::swap(m_cameraFrom, m_cameraTo);
            CameraHold();
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                Player* player = PlayerUtil::GetPlayerActive(i);
                if (player && player->GetState() != 0) player->RequestState(0);
            }
            break;
        case 9:
            PlayerUtil::SetAllPlayersInputEnabled(true);
            StageLayer::SetVisible(m_env, m_stageLayers[0], false);
            StageLayer::SetVisible(m_env, m_stageLayers[4], false);
            // The inventory opens without pausing from here on; state 13 takes that back before
            // the scene wakes up.
            if (world) world->m_inventoryWithoutPause = true;
            break;
        case 11:
            if (m_fallingActor) {
                m_fallingActor->RequestState(CampFireFallingActor::kState_Return);
                qzVec3 at = (camera ? camera->GetTarget() : qzVec3()) + qzVec3(0.0f, kReturnHeight, 0.0f);
                // Without waves the catch is the whole task, so the actor returns 3.2 to 9.6 units
                // to a random side and the players have to run. An odd random number makes it the
                // left: 5.0 becomes -5.0.
                if (m_dreamIndex == 0) {
                    float r = qzRandomRange(3.2f, 9.6f);
                    const uint32_t side = qzRandomInt();
                    if (side % 2 == 1) r = -r;
                    at.x += r;
                }
                m_fallingActor->SetPosition(at);
                // The physics body is moved as well, so that the entity and its body start the
                // descent from the same point.
                if (m_fallingActor->m_physics) m_fallingActor->m_physics->SetPosition(at);
            }
            // Stays on through the catch and the waking, until state 17 turns it off.
            env->m_bSuppressDeathCheck = true;
            ControllerLight::SetDefault(kRed);
            break;
        case 12:
            // Slow motion lasts until state 15 or 16 sets the scale back to 1.
            env->m_timeScale = kSlowMotion;
            if (m_fallingActor) m_fallingActor->RequestState(CampFireFallingActor::kState_Descend);
            break;
        // The white flash that ends the dream, reached by a catch, a miss or a skip. Only the
        // first effect exists here, so once it finishes UpdateEffect has nothing more to run.
        case 13: {
            if (world) world->m_inventoryWithoutPause = false;
            m_effectIndex = 0;
            DeleteEffects();
            m_effects[0] = new qzTransitionEffect(0, 0.02f, 0.2f);
            m_effects[0]->SetHold(0.2f);
            m_effects[0]->SetColour(kWhite);
            PlayCombatSound(&m_sound, kFlashSound);
            ControllerLight::SetDefault(kWhite);
            break;
        }
        case 14:
            m_effectIndex = 0;
            DeleteEffects();
            // The way to sleep without a dream: the first effect closes the picture, WakeUp runs
            // between the two, and state 16 plays the second.
            m_effects[0] = new qzTransitionEffect(3, 4.5f, 1.5f);
            m_effects[1] = new qzTransitionEffect(4, 1.5f, 0.0f);
            break;
        case 15:
            if (world) world->m_bMenuAllowed = false;
            env->m_timeScale = 1.0f;
            delete m_effects[0];
            m_effects[0] = nullptr;
            m_effectIndex = 1;
            PlayMusic(kWakeMusic);
            PlaceCamera(m_savedCameraPos);
            CameraHold();
            // WakeUp has to come before the lines below: it sets the layer swap to 1, which the 2
            // here replaces, and it activates fallen players before health and magic are refilled.
            WakeUp();
            SetLayerPaletteSwap(2);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::FaceAllPlayersRight();
            PlayerUtil::RefillAllPlayersHealth();
            PlayerUtil::RefillAllPlayersMagic();
            m_boxColour = kWhite;
            ReturnColours(0x00FFFFFFu, kWhite, 2, 163);
            DrawBox();
            break;
        case 16:
            env->m_timeScale = 1.0f;
            delete m_effects[0];
            m_effects[0] = nullptr;
            m_effectIndex = 1;
            // Advances the second effect at once with the last time step, so it does not wait for
            // the next update to begin.
            if (m_effects[1]) m_effects[1]->Update(m_stateMachine.m_lastDt);
            PlayMusic(kWakeMusic);
            PlaceCamera(m_savedCameraPos);
            CameraHold();
            WakeUp();
            break;
        case 17: {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            if (world) world->m_bMenuAllowed = true;
            env->m_bSuppressDeathCheck = false;
            const Player* first = PlayerUtil::GetPlayerActive(0);
            if (camera && first) {
                // The bounds around the first player become the room: the camera is kept inside
                // them, and state 17's update ends the scene when a player crosses the left or
                // right edge.
                m_roomBox = camera->GetBoundsAt(first->GetPosition(), true);
                camera->SetOverrideBounds(m_roomBox);
            }
            ControllerLight::SetDefault(kGreen);
            break;
        }
        case 18:
            // Only one request at a time, since the update calls this repeatedly while the scene
            // is in state 18.
            if (!qzWorldManager::IsStatePending()) {
                const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
                qzWorldManager::RequestState(3, NextState(slot.uPlayerType, multiplayer, slot.uLastVillage), 4, -1.0f,
                                             -1.0f, 0.0f);
            }
            break;
        case kIdleState: PlayMusic(kIdleMusic); break;
        case 21:
            // Releases the walk to the right that state 20 forces, so the alchemist stands still
            // during the dialogue.
            if (m_alchemist) m_alchemist->ClearForcedInput();
            StartDialogue(kStealFirst);
            break;
        case 22:
            if (m_alchemist) {
                m_alchemist->RequestState(kRummageState);
                m_alchemist->PlayAnim(kRummageAnim, -1, 1.0f, false);
            }
            break;
        case 23: StartDialogue(kStealSecond); break;
        case 24:
            if (m_alchemist) {
                const qzVec3 at = m_alchemist->GetPosition();
                m_alchemist->AddComponent(new SparkleComponent(20, m_env, at.x, at.y, at.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
            }
            if (qzEntity* essence = m_essence.Get()) essence->m_flags |= kEntityFlag_Dead;
            // Returns the controllers from the essence's colour, set in state 22, to the default.
            ControllerLight::SetAll(ControllerLight::GetDefault());
            if (m_alchemist) m_alchemist->RequestState(0);
            break;
        default: break;
    }
}

// Plays the alchemist's visit: walk in, talk, take out the essence, talk again, walk off. Each
// step also copes with a missing alchemist, so the scene still reaches state 18.
void CampFire::UpdateVisit(float t) {
    PlagueOstrel* alchemist = m_alchemist;
    switch (GetState()) {
        case 20:
            if (!alchemist) {
                RequestState(21);
                break;
            }
            // Set again on each update to keep the alchemist walking until it has passed the start
            // position by kVisitWalk.
            alchemist->m_forcedInput[Player::kForcedRight] = 1;
            if (alchemist->GetPosition().x > m_startPos.x + kVisitWalk) {
                alchemist->FaceTowardX(m_startPos.x);
                RequestState(21);
            }
            break;
        case 21: if (DialogueManager::Get().IsFinished()) RequestState(22); break;
        case 22: {
            // Read before the animation can change below, so the update that starts the presenting
            // animation does not count as already presenting.
            const bool wasPresenting = AlchemistShows(kPresentAnim);
            // The crossing is true on a single update, so the essence is made once. It appears 0.8
            // units in front of the alchemist, on whichever side it faces, and 3.52 above its
            // position.
            if (m_stateMachine.HasStateTimeCrossed(1.0f) && AlchemistShows(kRummageAnim)) {
                PlayCombatSound(&m_sound, kRummageSound);
                if (alchemist) {
                    const qzVec3 at = alchemist->GetPosition();
                    auto* essence = new PlagueEssence(m_env, qzVec3(at.x + alchemist->ApplyFacing(0.8f), at.y + 3.52f, 0.0f),
                                                      nullptr, OBJECTTYPE_TOLVIN_OSTREL_BOSS);
                    essence->m_stateMachine.RequestState(kEssenceState);
                    qzEntity::AddChild(m_env->GetRootEntity(), essence);
                    qzEntityRef::Set(&m_essence, essence);
                    alchemist->PlayAnim(kPresentAnim, 1, 1.0f, false);
                }
                ControllerLight::SetAll(kEssenceLight);
            }
            if (wasPresenting && t > 2.0f) RequestState(23);
            break;
        }
        case 23: if (DialogueManager::Get().IsFinished()) RequestState(24); break;
        case 24:
            if (alchemist) alchemist->m_forcedInput[Player::kForcedLeft] = 1;
            if (t > 1.6f) RequestState(18);
            break;
        default: break;
    }
}

// The order is fixed: the caption first, then the skip test, then the state's own step. Light
// colours, camera moves and most transitions are timed here.
void CampFire::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (m_caption) {
        // Divides by the time scale so the caption keeps its normal pace in slow motion: with a
        // scale of 0.5, a step of 0.008 counts as 0.016. A scale of zero uses the plain step to
        // avoid dividing by zero.
        m_caption->Update(env->m_timeScale > 0.0f ? dt / env->m_timeScale : dt);
        if (m_caption->IsFinished()) {
            delete m_caption;
            m_caption = nullptr;
        }
    }
    UpdateSkip();
    // A request already made, for example by UpdateSkip, must not be overwritten by the current
    // state's own transition.
    if (m_stateMachine.m_requestPending) return;
    qzGameCamera* camera = m_env->m_camera;
    switch (GetState()) {
        case 0:
            // Waits for the second frame so the camera can follow the teleport made on entry, then
            // keeps the latest value. States 15 and 16 return to it, and UpdateSkip needs it to be
            // set.
            if (m_stateMachine.m_framesInState >= 2 && camera) m_savedCameraPos = camera->GetTarget();
            if (t > (m_dreamEnabled ? 3.5f : 2.5f)) RequestState(1);
            break;
        case 1:
            if (!m_dreamEnabled) {
                if (m_stateMachine.HasStateTimeCrossed(1.0f)) PlayerUtil::SleepAllPlayers(false);
                // With the alchemist the visit starts after 4.5 seconds; the others wait until 5.5
                // and go to sleep without a dream.
                if (m_alchemist ? t > 4.5f : t > 5.5f) RequestState(m_alchemist ? kVisitState : 14);
            } else {
                MoveCamera(dt * m_tweenSpeed);
                if (t > 2.0f) RequestState(2);
            }
            break;
        case 2:
            MoveCamera(dt * m_tweenSpeed);
            if (t > 1.0f) RequestState(m_alchemist ? kVisitState : 3);
            break;
        case 3: {
            if (m_stateMachine.HasStateTimeCrossed(4.0f)) PlayCombatSound(&m_sound, kArrivalSound);
            if (t > 1.5f) MoveCamera(dt * m_tweenSpeed);
            // Fades the night light out over the state: at 2.75 seconds the factor is 0.5, giving
            // 0xFF200A12.
            ControllerLight::SetDefault(NightWord(std::clamp(1.0f - t / 5.5f, 0.0f, 1.0f)));
            if (t > 5.5f) RequestState(4);
            break;
        }
        case 4: if (t > 1.5f) RequestState(5); break;
        case 5:
            if (m_fallingActor && m_fallingActor->GetPosition().y < m_markerPos.y) {
                m_fallingActor->RequestState(CampFireFallingActor::kState_Landed);
                RequestState(6);
            }
            break;
        case 6:
            if (t > 3.25f) {
                if (m_fallingActor) m_fallingActor->RequestState(CampFireFallingActor::kState_FlyAway);
                RequestState(7);
            }
            break;
        case 7:
            if (t > 2.0f) {
                if (m_fallingActor) m_fallingActor->RequestState(CampFireFallingActor::kState_FlyAway);
                RequestState(8);
            }
            break;
        case 8: {
            MoveCamera(dt);
            // Brings the light up to full white in 2.5 seconds. At 1.25 seconds c is 127.5, which
            // truncates to 127, so the word is 0xFF7F7F7F.
            const float c = 255.0f * std::clamp(t / 2.5f, 0.0f, 1.0f);
            ControllerLight::SetDefault(Word(c, c, c));
            if (t > (m_dreamIndex == 0 ? 2.5f : 3.1f)) StartCaption();
            if (m_tween.IsDone()) RequestState(9);
            break;
        }
        case 9: if (t > 0.2f) RequestState(10); break;
        case 10: {
            bool alive = false;
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                const Player* player = PlayerUtil::GetPlayerActive(i);
                alive = alive || (player && player->m_combat.m_health > 0.0f);
            }
            // The fight ends on time or when no active player has health left. Without waves it
            // ends after 0.4 seconds, just long enough to pass through.
            if (t > kFightTime || !alive || (m_dreamIndex == 0 && t > 0.4f)) RequestState(11);
            break;
        }
        case 11: if (t > 0.2f) RequestState(12); break;
        case 12: {
            if (!m_fallingActor) break;
            // Checked before the distances, so an actor that lands within a player's reach on the
            // same update counts as missed.
            if (m_fallingActor->IsGrounded()) {
                m_fallingActor->RequestState(CampFireFallingActor::kState_Missed);
                RequestState(13);
                break;
            }
            const qzVec3 at = m_fallingActor->GetPosition();
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                const Player* player = PlayerUtil::GetPlayerActive(i);
                if (!player) continue;
                const qzVec3 d = player->GetPosition() - at;
                // Compares squared lengths and so needs no square root; kCatchDistanceSq must be
                // the square of the reach.
                if (d.x * d.x + d.y * d.y + d.z * d.z < kCatchDistanceSq) {
                    m_fallingActor->RequestState(CampFireFallingActor::kState_Caught);
                    RequestState(13);
                    break;
                }
            }
            break;
        }
        case 13:
            UpdateEffect(dt);
            if (t > 1.0f) {
                if (m_fallingActor) m_fallingActor->RequestState(CampFireFallingActor::kState_Rest);
                RequestState(15);
            }
            break;
        case 14:
            UpdateEffect(dt);
            // Stops dimming once the first effect is over, because the camp has been restored by
            // then.
            if (m_effectIndex == 0) ControllerLight::SetDefault(NightWord(std::clamp(1.0f - t / 4.5f, 0.0f, 1.0f)));
            if (t > 5.1f) RequestState(16);
            break;
        case 15: {
            // Each step fires once as its time is crossed, taking the white from FF through B4, 64
            // and 32 to 0 at 0.4 seconds, while the layer swap goes 2, 3, 4, 5 and back to 1.
            if (m_stateMachine.HasStateTimeCrossed(0.1f)) ReturnColours(0x00B4B4B4u, 0xC8C8C8C8u, 3, 164);
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) ReturnColours(0x00646464u, 0x64646464u, 4, 165);
            if (m_stateMachine.HasStateTimeCrossed(0.3f)) ReturnColours(0x00323232u, 0x32323232u, 5, 166);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::FaceAllPlayersRight();
            DrawBox();
            const float f = 1.0f - t / 0.4f;
            // Fades from white to the green that state 17 sets. At 0.2 seconds f is 0.5 and the
            // word is 0xFF7F987F; at f = 0 it is 0xFF003200, so there is no jump in colour.
            ControllerLight::SetDefault(Word(255.0f * f, 205.0f * f + 50.0f, 255.0f * f));
            if (t >= 0.4f) {
                ReturnColours(0u, m_boxColour, 1, 162);
                RequestState(17);
            }
            break;
        }
        case 16: {
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::FaceAllPlayersRight();
            // A reference to the slot itself, so setting it to null below clears m_effects and the
            // exit test sees that the effect has ended.
            qzTransitionEffect*& effect = m_effects[m_effectIndex];
            if (effect) {
                if (tqWorld* world = tqWorld::TryGet()) world->m_bPauseAllowed = false;
                if (effect->IsDone()) {
                    delete effect;
                    effect = nullptr;
                } else {
                    effect->Update(dt);
                }
            }
            // Raises the green from nothing and matches state 17's value, 50, at one second.
            ControllerLight::SetDefault(Word(0.0f, 50.0f * t, 0.0f));
            if (!effect && t > 1.0f) RequestState(17);
            break;
        }
        case 17:
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                const Player* player = PlayerUtil::GetPlayerActive(i);
                if (!player) continue;
                const float x = player->GetPosition().x;
                const float right = m_roomBox.m_centre.x + m_roomBox.m_halfExtents.x;
                const float left = m_roomBox.m_centre.x - m_roomBox.m_halfExtents.x;
                // One active player leaving by either side ends the scene for all of them; height
                // is not checked.
                if (x >= right || x <= left) {
                    RequestState(18);
                    break;
                }
            }
            break;
        case 18:
            // A refused request is asked again, so the players are never stranded at the fire.
            if (!qzWorldManager::IsStatePending()) OnStateEnter();
            break;
        case 20: case 21: case 22: case 23: case 24: UpdateVisit(t); break;
        default: break;
    }
}
