/*
 * Builds the whole screen in the constructor; afterwards Update only moves, reveals and animates
 * what is already there. The session's checkpoints become cells of a track, and the same pass over
 * them finds where the markers' walk starts and ends. Saved money bags become loot rows that
 * reveal their lines on their own timers. The build steps hand results to each other through
 * members such as m_markerBase, m_walkFrom, m_hintDelay and m_challengeEnd, so their order
 * matters.
 */
#include "frontend/DeathTallyEnv.h"

#include <algorithm>
#include <cstdio>

#include "frontend/DeathTallyLootRow.h"
#include "frontend/MapMarker.h"
#include "frontend/NameEntryPrompt.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "objects/Checkpoint.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "stage/tqWorld.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzMath.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kTallyWhite = 0xFFFFFFFFu;
constexpr uint32_t kDeathTallyEnvAlignLeft = 0, kAlignCentred = 4, kAlignCentredMiddle = 12;
constexpr int32_t kReaper = 2;
constexpr float kTextDepth = -3.0f, kTrackDepth = 3.0f, kMarkDepth = 2.0f;
constexpr float kTrackY = 0.6f, kRowY = 1.4f, kCellZ = 8.0f;
constexpr float kOutTime = 0.1f, kInTime = 0.75f;
constexpr int32_t kOutType = 2, kInType = 9;
// The markers' sprite offset: drawn in front of the track.
constexpr float kMarkerOffsetZ = -4.0f;
constexpr uint32_t kWalkCurve = qzTween::kQuad * 4 + qzTween::kOut;

qzRenderPass* Pass() { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }
void ClearTallyToBlack() { qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(0xFF000000u); }

bool AlternateLook() {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && palettes->IsOverrideActive();
}

float KanjiLift(float lift) { return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? lift : 0.0f; }

// Null when the sound manager has too few scenes for the music index, so callers must check the
// result.
qzSoundScene* MusicScene() {
    qzSoundManager& sound = qzSoundManager::Get();
    return sound.GetSceneCount() > DeathTallyEnv::kMusicScene ? sound.GetScene(DeathTallyEnv::kMusicScene) : nullptr;
}

SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

// For example, 0.5 is 7.5 steps of 1/15, which truncates to 7/15 = 0.467 and gives 0.457.
float DeathTallyEnv::SnapWalkX(float x) {
    if (x == 0.0f) return -0.15f;
    return qzTruncateToMultiple(x, 1.0f / 15.0f) - 0.01f;
}

// A missing bank leaves the sprite without an animation, but it is still placed and added, so
// callers get a valid pointer either way.
qzAnimComponent* DeathTallyEnv::NewSprite(const char* bank, const char* sequence, const qzVec3& at, float depth) {
    auto* sprite = new qzAnimComponent(Pass());
    if (qzFileReader::IsInData(bank)) {
        sprite->SetAnb(bank);
        sprite->Play(sequence, -1, 1.0f, true);
    }
    sprite->m_position = at;
    sprite->GetSprite().m_depthBias = depth;
    AddComponent(sprite, true);
    return sprite;
}

qzTextComponent* DeathTallyEnv::NewText(const char* text, const qzVec3& at, uint32_t alignment, float depth) {
    auto* component = new qzTextComponent();
    component->Setup(Pass(), kFont, text, kTallyWhite, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                     qzTextBox{});
    component->m_position = at;
    component->m_renderObject.m_depthBias = depth;
    component->SetVisible(true);
    AddComponent(component, true);
    return component;
}

// Building the screen is what counts the death, so it must be constructed once per death. The
// strings are bound before the steps that look up text, the markers exist before BuildTrack places
// them, and BuildHint runs before BuildLootRows and StartWalk, which read its delay and its
// challenge flag.
DeathTallyEnv::DeathTallyEnv() {
    AssetManager::ResetStageList();
    SaveSlotRecord& record = Record();
    record.uDeathScreenCount += 1;
    record.rStats[2] += 1;
    ClearTallyToBlack();
    m_strings.Bind(kStrings);
    BuildName();
    BuildMarkers();
    BuildMoney();
    BuildTrack();
    BuildHint();
    BuildLootRows();
    StartWalk();
}

DeathTallyEnv::~DeathTallyEnv() {
    if (m_challengeEnd) {
        if (qzSoundScene* music = MusicScene()) music->StopAll(true);
    } else if (tqWorld* world = tqWorld::TryGet()) {
        world->m_bPlayLevelMusic = false;
    }
    ClearTallyToBlack();
    DestroyComponents();
}

void DeathTallyEnv::BuildName() {
    const SaveSlotRecord& record = Record();
    const CharacterInfo& info = HeroInfoTable::Get(int32_t(record.uPlayerType));
    char name[NameEntryPrompt::kNameSize];
    NameEntryPrompt::CopyName(name, sizeof(name), record.m_rPlayerName);
    const char* shown = name[0] ? name : info.m_name;
    // The alternate name replaces even a name the player has entered, because this test runs after
    // the choice between the entered name and the table's name.
    if (record.uPlayerType == uint32_t(kReaper) && AlternateLook() && m_strings.IsBound()) {
        shown = m_strings.Get(kReaperAlternateNameKey);
    }
    m_playerName = NewText(shown, qzVec3(0.0f, 9.6f + KanjiLift(0.2f), 0.0f), kAlignCentred, kTextDepth);
}

void DeathTallyEnv::BuildMarkers() {
    SessionManager* session = SessionManager::Get();
    const bool alternate = AlternateLook();
    // The clamp keeps the index inside m_markers, which has kPlayers entries, whatever count the
    // session holds.
    m_markerCount = std::clamp(session->m_playerCount, 0, kPlayers);
    for (int32_t i = 0; i < m_markerCount; ++i) {
        const int32_t type = std::clamp(session->m_playerTypes[i], 0, kPlayers - 1);
        const uint32_t armour = alternate ? 0u : Record().uPlayerArmor;
        const MapMarker::HeroLook look = MapMarker::GetHeroLook(uint32_t(i), type, armour);
        auto* marker = new qzAnimComponent(Pass());
        if (look.bank && qzFileReader::IsInData(look.bank)) {
            marker->SetAnb(look.bank, look.basePalette);
            marker->Play("idle", -1, 1.0f, true);
        }
        if (look.palette) marker->GetSprite().m_palette = look.palette;
        // The marker is added and stored even when its look has no bank in the data, so the first
        // m_markerCount entries are filled.
        AddComponent(marker, true);
        m_markers[i] = marker;
        ControllerLight::SetAll(look.lightColour);
    }
}

void DeathTallyEnv::BuildMoney() {
    // The limit is applied while the value is still unsigned, so a huge amount becomes 99999 and
    // cannot turn negative in the cast.
    const int32_t money = int32_t(std::min<uint32_t>(Record().uPlayerMoney, uint32_t(kMaxMoney)));
    char text[16];
    snprintf(text, sizeof(text), " %i", money);
    m_moneyText = NewText(text, qzVec3(0.0f, 8.4f, 0.0f), kAlignCentred, 0.0f);
    const float width = m_moneyText->GetTextWidth();
    const CharacterInfo& info = HeroInfoTable::Get(int32_t(Record().uPlayerType));
    // The text is centred on 0, so its left edge lies half its width to the left and the icon
    // follows that edge. A width of 6 puts the icon at 0.4 - 3 = -2.6.
    m_moneyIcon = NewSprite(info.m_hudAnim, info.m_moneySequence, qzVec3(0.4f - width * 0.5f, 7.6f, 0.0f), 0.0f);
    m_moneyText->m_position.y += KanjiLift(0.2f);
}

void DeathTallyEnv::BuildTrack() {
    SessionManager* session = SessionManager::Get();
    // The session's count is a byte over a table of ten.
    const int32_t n = std::clamp(session->m_checkpointValue, 0, int32_t(SessionManager::kCheckpointRecords));
    // Centres the track on 0. With three checkpoints x0 is 4 * -1.6 = -6.4, the cells stand at
    // -3.2, 0 and 3.2, and the right end xe is 6.4.
    const float x0 = float(n + 1) * -kCellWidth * 0.5f;
    if (n == 0) {
        NewSprite(kTrackBank, "path_single", qzVec3(x0 + 0.8f, kRowY, 4.0f), kTrackDepth);
        // Without checkpoints x0 is -1.6, so the markers stand at 0. Equal walk ends tell
        // StartWalk that there is nothing to walk.
        PlaceTallyMarkers(x0 + 1.6f, 2.2f, 0.0f);
        m_walkFrom = m_walkTo = m_markerBase;
        return;
    }
    NewSprite(kTrackBank, "path_left", qzVec3(x0 - 0.8f, kTrackY, 4.0f), kTrackDepth);
    NewSprite(kTrackBank, "path_straight", qzVec3(x0 + 0.8f, kTrackY, 4.0f), kTrackDepth);
    PlaceTallyMarkers(x0 + 0.01f, kRowY, 0.0f);
    // Both ends begin at the track's left end. If no respawn checkpoint matches below, m_walkTo
    // stays here and the walk leads back to the start.
    m_walkFrom = m_walkTo = m_markerBase;

    const RespawnRecord& respawn = session->m_respawn;
    const int32_t progress = SessionFields::ProgressCheckpoint(*session);
    const bool allUnbreakable = session->IsNameCodeActive(kNameCode_AllUnbreakable);
    // Draws the cells by ascending order number although the records may be stored in another
    // order. For stored orders 3, 1, 2 the first pass draws 1 and 2 and the second draws 3. A pass
    // that finds nothing skips a gap in the numbers, and kMaxOrderPasses ends the search if some
    // record never matches.
    int32_t wanted = 1;
    int32_t k = 0;
    for (int32_t pass = 0; pass < kMaxOrderPasses && k < n; ++pass) {
        bool found = false;
        for (int32_t r = 0; r < n && k < n; ++r) {
            const Checkpoint::NodeInfo info = Checkpoint::ReadNodeInfo(session->m_checkpoints[r]);
            if (info.order != wanted) continue;
            found = true;
            const float x = x0 + kCellWidth * float(k + 1);
            NewSprite(kTrackBank, "path_center", qzVec3(x - 0.8f, kTrackY, kCellZ), kTrackDepth);
            NewSprite(kTrackBank, "path_straight", qzVec3(x + 0.8f, kTrackY, kCellZ), kTrackDepth);
            NewSprite(kCheckpointBank, "base", qzVec3(x + 0.1f, kRowY, 7.9f), kMarkDepth);
            NewSprite(kCheckpointBank,
                      Checkpoint::GetSequenceName(info.lit != 0, info.broken != 0, info.unbreakable != 0, info.gemKind),
                      qzVec3(x + 0.1f, kRowY, kCellZ), kMarkDepth);
            // The unbreakable mark takes precedence over the destroyed one, and the name code
            // gives it to each drawn checkpoint.
            if (info.unbreakable || allUnbreakable) {
                NewSprite(kCheckpointBank, "unbreakable", qzVec3(x + 0.1f, kRowY, kCellZ), kMarkDepth);
            } else if (info.broken) {
                NewSprite(kTrackBank, "destroyed", qzVec3(x - 0.8f, 4.2f, kCellZ), kMarkDepth);
            }
            const qzVec3 entry(x + kWalkStep, kRowY, kCellZ);
            if (respawn.m_set && info.order == respawn.m_order) {
                // Supplies a start only if no earlier cell has set one. A progress match, here or
                // in a later cell, still overrides it below: with respawn at 1 and progress at 3,
                // the walk runs from the right of cell 3 to cell 1.
                if (m_walkFrom == m_walkTo) m_walkFrom = entry;
                m_walkTo = qzVec3(x, kRowY, kCellZ);
            }
            if (info.order == progress) m_walkFrom = entry;
            ++k;
            ++wanted;
        }
        if (!found) ++wanted;
    }
    const float xe = x0 + kCellWidth * float(n + 1);
    NewSprite(kTrackBank, "path_right", qzVec3(xe - 0.8f, kTrackY, kCellZ), kTrackDepth);
    const qzVec3 boss(xe - 0.8f, kRowY, 7.9f);
    NewSprite(kTrackBank, "boss", boss, kMarkDepth);
    // These two progress values name no checkpoint cell, so the walk starts just right of the boss
    // mark instead.
    if (progress == kBossFightProgress || progress == kStillProgress) m_walkFrom = boss + qzVec3(0.6f, 0.0f, 0.0f);
}

void DeathTallyEnv::BuildHint() {
    SessionManager* session = SessionManager::Get();
    m_lostMoneyCount = int32_t(session->m_savedMoneyBags.size());
    // Returning early for the challenge leaves m_hintDelay at 0. Loot rows built with that delay
    // never start their timers, so their lines stay hidden behind the challenge text.
    if (session->IsNameCodeActive(kNameCode_ChallengeEnd) && Record().fPlayTime >= kChallengeEndPlayTime) {
        m_challengeEnd = true;
        NewText(m_strings.IsBound() ? m_strings.Get(kChallengeKey) : kChallengeKey, qzVec3(0.0f, -1.0f, 0.0f),
                kAlignCentredMiddle, 0.0f);
        if (qzSoundScene* music = MusicScene(); music && !music->IsPlaying(kChallengeMusic)) music->Play(kChallengeMusic);
        return;
    }
    if (m_lostMoneyCount == 0) return;
    const char* text = m_strings.IsBound() ? m_strings.Get(kRecoverKey) : kRecoverKey;
    if (session->m_multiplayer) {
        m_hint = NewText(text, qzVec3(0.0f, -1.0f, 0.0f), kAlignCentred, 0.0f);
    } else {
        m_hint = NewText(text, qzVec3(-2.4f, -1.0f, 0.0f), kDeathTallyEnvAlignLeft, 0.0f);
    }
    // The hint starts hidden. The loot rows are given the same delay, so the hint and each row's
    // first line are due together.
    m_hint->SetVisible(false);
    m_hintDelay = kHintDelay;
}

void DeathTallyEnv::BuildLootRows() {
    SessionManager* session = SessionManager::Get();
    const bool coop = session->m_multiplayer != 0;
    const int32_t players = std::clamp(session->m_playerCount, 0, kPlayers);
    for (int32_t j = 0; j < players; ++j) {
        // A row is created at the player's first bag, so a player who lost nothing has a null
        // entry in m_lootRows. The bags keep their stored order within a row.
        for (const SavedMoneyBag& bag : session->m_savedMoneyBags) {
            if (bag.m_owner != j) continue;
            if (!m_lootRows[j]) {
                qzVec3 at(0.0f, -3.8f, 0.0f);
                if (coop) at = j == 0 ? qzVec3(-5.2f, -5.0f, 0.0f) : qzVec3(10.4f, -5.0f, 0.0f);
                m_lootRows[j] = new DeathTallyLootRow(at, m_hintDelay, &m_sounds);
                AddComponent(m_lootRows[j], true);
            }
            m_lootRows[j]->AddLine(bag);
        }
    }
}

// Settles the walk's ends after the track and the hint are known. The markers stay put for
// kStillProgress, for the challenge's end, or when both ends are equal. If progress equals the
// respawn order, they walk a single step of 1.6 to the left.
void DeathTallyEnv::StartWalk() {
    SessionManager* session = SessionManager::Get();
    const int32_t progress = SessionFields::ProgressCheckpoint(*session);
    const int32_t n = std::clamp(session->m_checkpointValue, 0, int32_t(SessionManager::kCheckpointRecords));
    if (progress == kStillProgress || m_challengeEnd) {
        m_walkTo = m_walkFrom;
        m_walkDone = true;
    } else if (n > 0 && progress != kBossFightProgress && progress == session->m_respawn.m_order) {
        m_walkFrom = m_walkTo + qzVec3(kWalkStep, 0.0f, 0.0f);
    } else if (m_walkFrom == m_walkTo) {
        m_walkDone = true;
    }
    // These changes must follow the comparison of the two ends above, since shifting or snapping
    // m_walkFrom first would make equal ends look different.
    m_walkFrom.z = -0.4f;
    m_walkFrom.y -= 0.1f;
    m_walkFrom.x = SnapWalkX(m_walkFrom.x);
    PlaceTallyMarkers(m_walkFrom.x, m_walkFrom.y, m_walkFrom.z);
    m_walk.m_start = 0.0f;
    // The tween yields a fraction from 0 to 1, which Update uses to blend the two x positions.
    m_walk.m_change = 1.0f;
    m_walk.Init(kWalkCurve, kWalkDuration);
    if (m_walkDone) m_walkTo = m_walkFrom;
}

void DeathTallyEnv::PlaceTallyMarkers(float x, float y, float z) {
    m_markerBase = qzVec3(x, y, z);
    for (int32_t i = 0; i < m_markerCount; ++i) {
        if (!m_markers[i]) continue;
        // Spreads the markers evenly around x: one marker gets offset 0, two get -0.75 and 0.75,
        // three get -1.5, 0 and 1.5.
        const float offset = float(i) * kMarkerSpacing - float(m_markerCount - 1) * kMarkerSpacing * 0.5f;
        m_markers[i]->m_position = qzVec3(x + offset, y, z + kMarkerOffsetZ);
    }
}

void DeathTallyEnv::Update(float dt) {
    if (!m_walkDone && m_elapsed >= kWalkStart) {
        m_walk.Advance(dt);
        const float p = m_walkFrom.x + (m_walkTo.x - m_walkFrom.x) * m_walk.m_value;
        // Only x is blended. Height and depth stay as StartWalk placed them, so the y and z of
        // m_walkTo have no effect on the walk.
        PlaceTallyMarkers(qzTruncateToMultiple(p, 1.0f / 15.0f) - 0.01f, m_markerBase.y, m_markerBase.z);
    }
    if (m_hintDelay > 0.0f) {
        m_hintDelay -= dt;
        // The outer test fails once the delay has run out, so the hint is revealed once. The
        // pointer is null when no money was lost.
        if (m_hintDelay <= 0.0f && m_hint) m_hint->SetVisible(true);
    }
    qzEnv::Update(dt);
    m_elapsed += dt;
    Leave();
}

// Runs at the end of each Update, so after kLeaveTime its branches are reached every frame until
// the state changes.
void DeathTallyEnv::Leave() {
    if (m_challengeEnd) {
        if (m_elapsed <= kLeaveTime) return;
        qzInput* input = qzInput::GetIfExists();
        const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
        if (controller && controller->GetActionValueByName("start") != 0.0f) {
            qzWorldManager::RequestState(kOutType, kTitleState, kInType, -1.0f, -1.0f, 0.0f);
        }
        return;
    }
    if (m_elapsed < kLeaveTime) return;
    if (SessionManager::Get()->m_stageExitKind == kEncounterExit) {
        // Without this test each further frame would allocate another pair of transitions while
        // the first change is still pending.
        if (qzWorldManager::IsStatePending()) return;
        qzWorldManager::SetTransition(new qzTransitionEffect(kOutType, kOutTime, 0.0f),
                                      new qzTransitionEffect(kInType, kInTime, 0.0f), kMapState);
        return;
    }
    // Returns to the state that was active before this screen, and asks for nothing if that is the
    // current state itself.
    if (qzWorldManager::s_previousState != qzWorldManager::s_currentState) {
        qzWorldManager::RequestState(kOutType, qzWorldManager::s_previousState, kInType, -1.0f, -1.0f, 0.0f);
    }
}
