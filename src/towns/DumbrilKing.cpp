/*
 * Runs the king of the pond: he rises, talks, sells, dances and spits out what was bought.
 * OnStateUpdate is the hub: shared work such as the beat clock and the shop comes first, then the
 * handler for the state's group, and last the controller light, which needs to see what the
 * handler changed. A visit goes from kState_Idle through talk and shop to the wind-up and the
 * spit, with a dance put in before the gift while the danced flag is unset. Save flags carry
 * between visits what he has already done.
 */
#include "towns/DumbrilKing.h"

#include <cmath>

#include "hud/HUD.h"
#include "hud/ShopMenu.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilChorus.h"
#include "towns/IchorDrop.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "stage/LevelObject.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

DumbrilKing* DumbrilKing::s_instance = nullptr;

namespace {
constexpr float kKingWobbleScale = 0.04f;
constexpr float kKingSpitBetween = 1.0f, kKingAlchemistSpitBetween = 0.06f, kKingSpitTime = 2.0f;
constexpr float kKingWindUpStart = 0.2f, kKingWindUpEnd = 1.0f;
const qzVec3 kKingGiftTarget(1.1f, 1.0f, 0.0f);
const qzVec3 kKingAlchemistTarget(0.0f, 0.5f, 0.0f);
// The alchemist's four drops: the first real, three decoys aimed beside it and lower.
struct KingSpitRow {
    float dx, dy, extra;
};
// Added to kKingAlchemistTarget, the rows aim at (0, 0.5), (1, 0.5), (0.5, 0.25) and (-0.7, 0)
// from his position.
constexpr KingSpitRow kKingAlchemistSpits[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -2.0f}, {0.5f, -0.25f, -6.0f},
                                                {-0.7f, -0.5f, -8.0f}};

SaveSlotRecord& KingSave() { return SaveManager::Get()->GetActiveRecord(); }
bool KingIsAlchemist() { return KingSave().uPlayerType == PLAYERTYPE_PLAGUE; }
}  // namespace

DumbrilKing::DumbrilKing(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : qzEntity(env, spawnPoint), m_node(spawnPoint) {
    m_tween.m_curve = qzTween::kLinear;
    m_wobble.SetIntensity(1.0f);
    m_stateMachine.RequestState(kState_Start);
    s_instance = this;
    // He and his chorus live as long as the stage: the view's culling never takes them.
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    DumbrilChorus::LoadBank(m_anim, kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = m_spriteBase;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_emitter, false);
    SetPosition(position);

    if (env && env->m_camera) m_room = env->m_camera->GetBoundsAt(position, true);
    m_roomCentre = m_room.m_centre;
    // The pond's back layer is what the chorus perches against: a drawn stage without it is broken. A stage with
    // no tile layers at all (a headless stand-in) has nothing to check.
    const qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
    const int32_t back = env ? StageLayer::Find(env, kBackLayer, spawnPoint) : StageLayer::kNoLayer;
    QZ_ASSERT_TEXT(!(layers && layers->m_setup) || back >= 0, "index >= 0 && index < (s32)m_layers",
                   "DumbrilKing (level node %08x): the stage has no tile layer \"PF_BG\"",
                   spawnPoint ? spawnPoint->m_nameHash : 0u);
    float backDrawScale = 1.0f;
    if (env) StageLayer::GetDepth(env, back, &m_backDepth, &backDrawScale);

    const bool alchemist = KingIsAlchemist();
    for (int32_t i = 0; i < kChorusCount; ++i) {
        qzVec3 offset;
        // Members below kVisibleChorus get a tree spot measured from the room's centre; the others
        // start at the centre and, not being perched, are parked under water by SetLines.
        if (i < kVisibleChorus) offset = qzVec3(kTreeSpots[i][0], kTreeSpots[i][1], 0.0f);
        if (i == 0 && alchemist) offset.x += 0.4f;
        auto* member = new DumbrilChorus(env, m_roomCentre + offset, m_backDepth, kDepthHigh);
        member->m_room = m_room;
        member->m_perched = i < kVisibleChorus ? 1 : 0;
        member->m_cullMode = 0;
        member->SetLines();
        m_chorus[i] = member;
        if (env) qzEntity::AddChild(env->GetRootEntity(), member);
    }
    if (qzWorldManager::s_currentState == GAMESTATE_DUMBRIL_KING) {
        if (tqWorld* world = tqWorld::TryGet()) {
            world->StopMusic();
            world->PlayMusic(kMusic_Ambient);
        }
    }
    m_anim->m_sprite.m_depthBias = kDrawDepth;
    // A stage without the menus' strings has no shop to open: his talk then closes it at once, nothing bought.
    if (qzFileReader::IsInData(ShopMenu::kStrings)) {
        m_shop = new ShopMenu(alchemist ? "armorPlague" : "dumbril");
        // The king hands goods over himself: kState_Shopping queues each purchase and SpitDrop
        // spits it out as a drop.
        m_shop->m_giveOnPurchase = false;
    } else {
        LogLevelNode(spawnPoint, "DumbrilKing: no \"%s\" in the data; he has no shop", ShopMenu::kStrings);
    }
    m_spriteBase = m_anim->m_localOffset;
    m_defaultLight = ControllerLight::GetDefault();
    m_home = GetPosition();
}

DumbrilKing::~DumbrilKing() {
    // A king built later may have taken s_instance over, and the old one must not clear it then.
    if (s_instance == this) s_instance = nullptr;
    delete m_shop;
    m_music.Reset();
    m_emitter.StopAll();
    RemoveComponent(&m_emitter);
    RemoveComponent(&m_stateMachine);
}

tqEnv* DumbrilKing::GameEnv() const { return static_cast<tqEnv*>(GetEnv()); }

bool DumbrilKing::IsIdleForInteraction() const {
    const DialogueManager& dialogue = DialogueManager::Get();
    const bool talking = dialogue.IsVoicePlaying() || !dialogue.IsFinished();
    const bool shopOpen = m_shop && m_shop->IsBusy();
    return !talking && !shopOpen && GetState() == kState_Idle;
}

float DumbrilKing::RandomChorusDepth() const { return qzRandomRange(m_depthLow, m_depthHigh); }

void DumbrilKing::PlayStepSound() { PlaySound(kSound_FinFlap, GetState() == kState_AlchemistDance ? 0.4f : 0.2f); }

void DumbrilKing::Say(const char* key) {
    m_lastDialogue = key;
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(key, true);
}

void DumbrilKing::PlaySound(int32_t eventId, float volume) {
    if (qzSoundEventHandle sound = m_emitter.Play(0, eventId)) sound->SetVolume(volume);
}

void DumbrilKing::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr) camera->AddShake(intensity, duration);
}

void DumbrilKing::PlaceAt(const qzVec3& position) { SetPosition(position); }

void DumbrilKing::Hold(const char* sequence) { m_anim->Play(sequence, 0, 0.0f, true); }

void DumbrilKing::Toggle() {
    m_anim->SetFrame(m_anim->GetFrameIndex() == 0 ? 1u : 0u);
    m_anim->m_frameTime = 0.0f;
}

void DumbrilKing::Jitter(float scale) {
    m_wobble.Update(m_stateMachine.m_lastDt);
    // Measured from m_spriteBase each time, so the shake does not add up over frames. The wind-up
    // puts the offset back to m_spriteBase when it ends.
    m_anim->m_localOffset = m_spriteBase + m_wobble.GetOffset() * scale;
}

void DumbrilKing::StartTween(const qzVec3& from, const qzVec3& to, uint32_t curve, float duration) {
    m_tweenFrom = from;
    m_tweenTo = to;
    m_tween = qzTween();
    m_tween.Init(curve, duration);
}

bool DumbrilKing::AdvanceTween(float dt) {
    m_tween.Advance(dt);
    const float t = m_tween.m_value;
    PlaceAt(m_tweenFrom + (m_tweenTo - m_tweenFrom) * t);
    return m_tween.IsDone();
}

void DumbrilKing::SendVisibleChorus(int32_t state, bool clearWait) {
    for (int32_t i = 0; i < kVisibleChorus; ++i) {
        if (!m_chorus[i]) continue;
        // Members sent to kState_PondWait with no wait left jump home on their next update, which
        // is how the king calls them back to the trees.
        if (clearWait) m_chorus[i]->m_waitTime = 0.0f;
        m_chorus[i]->RequestState(state);
    }
}

void DumbrilKing::PlayMusic(int32_t eventId) {
    tqWorld* world = tqWorld::TryGet();
    // The handle is what UpdateBeatClock reads the song position from; without a world it is empty
    // and the free timer takes over.
    m_music = world ? world->PlayMusic(eventId) : qzSoundEventHandle();
}

void DumbrilKing::RestartAmbientMusic() {
    if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kMusic_Ambient);
}

void DumbrilKing::SetMenuAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bMenuAllowed = allowed;
}

void DumbrilKing::QueueGift(int32_t item) {
    // A refused gift leaves the queue as it was, so the index below stays under kGiftSlots.
    if (m_giftCount >= kGiftSlots) {
        LogLevelNode(m_node, "DumbrilKing: a third gift (item %d) in one opening is dropped; the queue holds two", item);
        return;
    }
    m_giftItems[m_giftCount++] = item;
}

// ---- frame ----

void DumbrilKing::UpdateCoopDeath() {
    tqEnv* env = GameEnv();
    if (!env || env->m_bStageCompleted) return;
    // One dead player takes the other active ones along. Nothing happens once the stage is
    // completed, and empty player slots are skipped.
    bool anyDead = false;
    for (Player* player : env->m_pPlayer) anyDead = anyDead || (player && player->IsDead());
    if (!anyDead) return;
    for (Player* player : env->m_pPlayer) {
        if (player && player->IsActive() && !player->IsDead()) player->CmdDie(0);
    }
}

void DumbrilKing::UpdateBeatClock(float dt) {
    const bool ownStage = qzWorldManager::s_currentState == GAMESTATE_DUMBRIL_KING;
    // On his own stage a beat lasts 0.3 seconds, except in kState_AlchemistDance; there and on
    // other stages it lasts 0.4.
    const float perSecond = ownStage && GetState() != kState_AlchemistDance ? 3.3333333f : 2.5f;
    const float beat = 1.0f / perSecond;
    // The free timer runs in kState_BandDance alone; it stands in for the song position when the
    // music handle is empty.
    if (GetState() == kState_BandDance) m_freeTimer += dt;
    m_previousSongTime = m_songTime;
    const qzSoundEvent* music = m_music.Get();
    m_songTime = (music ? music->GetPositionSeconds() : m_freeTimer) + m_songOffset;
    m_beat = m_halfBeat = false;
    if (m_songTime != m_previousSongTime) {
        const float a = std::fmod(m_previousSongTime + m_beatNudge, beat);
        const float b = std::fmod(m_songTime + m_beatNudge, beat);
        // A beat is the remainder wrapping from the second half of the beat to the first. With 0.4
        // per beat, going from 0.79 to 0.81 takes it from 0.39 to 0.01 and counts; a small step
        // back from 0.70 to 0.65 takes it from 0.30 to 0.25 and does not.
        if (b < a && b <= beat * 0.5f && a >= beat * 0.5f) {
            m_beat = true;
            ++m_beatCount;
        }
        const float half = beat * 0.5f;
        const float ha = std::fmod(m_previousSongTime + m_beatNudge, half);
        const float hb = std::fmod(m_songTime + m_beatNudge, half);
        // The same test at half the length: 0.59 to 0.61 gives a half beat but no beat, while 0.79
        // to 0.81 gives both.
        if (hb < ha && hb <= half * 0.5f && ha >= half * 0.5f) {
            m_halfBeat = true;
            ++m_halfBeatCount;
        }
    }
    // A nudge shifts one update's test and is then used up.
    m_beatNudge = 0.0f;
}

void DumbrilKing::UpdateLight(uint32_t sequenceBefore, bool facingBefore) {
    const int32_t state = GetState();
    const int32_t before = m_lightCounter;
    if (state == kState_SongDance || state == kState_SongDanceReprise || state == kState_BandDance) {
        // The sequence and facing are compared with the start of this update, the frame with the
        // end of the last one, so a frame advanced between updates counts as a step too.
        if (m_anim->GetSequenceHash() != sequenceBefore || IsFacingLeft() != facingBefore ||
            m_anim->GetFrameIndex() != m_lastAnimFrame) {
            ++m_lightCounter;
        }
    }
    if (m_anim->IsSequence("idle")) m_lightCounter = 0;
    if (m_lightCounter != before) {
        // The counter swings between 0 and 1: a first step shows the dance light, the next one the
        // default, and returning to idle restores the default as well.
        if (m_lightCounter > 1) m_lightCounter = 0;
        ControllerLight::SetDefault(m_lightCounter == 0 ? m_defaultLight : kDanceLight);
    }
    m_lastAnimFrame = m_anim->GetFrameIndex();
}

void DumbrilKing::OnStateEnter() {
    const int32_t state = GetState();
    // The groups rest on the numeric order of the states, and OnStateUpdate repeats the same
    // tests. A state added or moved must fall in the same group in both, or it would be entered by
    // one handler and updated by another.
    if (state <= kState_Shopping || state == kState_NothingBought || state == kState_DanceInvitation ||
        (state >= kState_SpitWindUp && state <= kState_AfterGift) || (state >= kState_Annoyed && state <= kState_StaySafe)) {
        EnterAudience(state);
    } else if (state >= kState_AcolyteScene) {
        EnterScene(state);
    } else {
        EnterDance(state);
    }
}

void DumbrilKing::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    UpdateCoopDeath();
    UpdateBeatClock(dt);
    const uint32_t sequenceBefore = m_anim->GetSequenceHash();
    const bool facingBefore = IsFacingLeft();
    // The shop moves first, so kState_Shopping works with what the shop did in this same update.
    if (m_shop) m_shop->Update(dt);
    const int32_t state = GetState();
    if (state <= kState_Shopping || state == kState_NothingBought || state == kState_DanceInvitation ||
        (state >= kState_SpitWindUp && state <= kState_AfterGift) || (state >= kState_Annoyed && state <= kState_StaySafe)) {
        UpdateAudience(state, dt);
    } else if (state >= kState_AcolyteScene) {
        UpdateScene(state, dt);
    } else {
        UpdateDance(state, dt);
    }
    UpdateLight(sequenceBefore, facingBefore);
}

void DumbrilKing::OnStateExit() {
    // Leaving the alchemist's dance marks it as done in the save. From then on a purchase leads
    // straight to the wind-up and the greeting changes.
    if (m_stateMachine.GetPreviousState() == kState_AlchemistDance) KingSave().uDialogueFlags |= kDancedFlag;
}

// ---- audience, shop and gifts ----

void DumbrilKing::EnterAudience(int32_t state) {
    SaveSlotRecord& save = KingSave();
    switch (state) {
        case kState_Start:
            m_anim->SetVisible(false);
            PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
            break;
        case kState_Absent: m_anim->SetVisible(false); break;
        case kState_Rising:
            m_anim->SetVisible(true);
            m_anim->Play("rise", -1, 1.0f);
            // He starts kRiseDepth below his spot and ends on it. Both ends are read before
            // PlaceAt moves him down, which is done at once so he does not show at the top first.
            StartTween(GetPosition() - qzVec3(0.0f, kRiseDepth, 0.0f), GetPosition(), qzTween::kQuad * 4 + qzTween::kOut,
                       kRiseTime);
            PlaceAt(m_tweenFrom);
            Shake(2.0f, kRiseTime);
            SendVisibleChorus(DumbrilChorus::kState_TreeWait, false);
            PlaySound(kSound_RumbleLoop, 0.6f);
            break;
        case kState_Idle:
            m_anim->SetVisible(true);
            m_anim->Play("idle", -1, 1.0f);
            save.uDialogueFlags |= kRisenFlag;
            PlayerUtil::SetAllPlayersInputEnabled(true);
            break;
        case kState_Talking: {
            PlayerUtil::TurnAllPlayersToward(this);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::ForEachActivePlayer([](Player* p) {
                if (p->m_pCarryObject) p->StartCarried(nullptr);
            });
            m_keywordMoved = false;
            // The order decides the line: just back from the dance, then never danced, then the
            // pandemonium weapon owned but its gift not yet given, and last the plain greeting.
            if (m_stateMachine.GetPreviousState() == kState_AlchemistDance) {
                SetMenuAllowed(true);
                m_anim->Play("danceSide2", -1, 10.0f, true);
                SendVisibleChorus(DumbrilChorus::kState_PondWait, true);
                Say("NPC_dumbrilKing_07");
                Say("NPC_dumbrilKing_03-2");
            } else if (!(save.uDialogueFlags & kDancedFlag)) {
                Say("NPC_dumbrilKing_01");
            } else if (save.uPlayerType == PLAYERTYPE_PLAGUE && (save.uSubWeaponCollected & kPandemoniumWeaponBit) &&
                       !(save.uDialogueFlags & kPandemoniumFlag)) {
                Say("Pandemonium_Dumbril_01");
            } else {
                Say("NPC_dumbrilKing_01-1");
            }
            break;
        }
        case kState_Shopping:
            m_giftCount = 0;
            m_openingPurchases = 0;
            if (!m_shop) break;
            if (save.uPlayerType == PLAYERTYPE_PLAGUE && (save.uDialogueFlags & kPandemoniumFlag)) {
                m_shop->m_outsideItem = kPandemoniumItem;
                m_shop->m_outsidePrice = 0;
                m_shop->m_outsideTradeRelic = 0;
            }
            // Set when at most one new relic is left, and in every case for the alchemist.
            // kState_Shopping works it out again after each purchase.
            m_shop->m_closeAfterPurchase = PlayerUtil::CountNewRelicPair() <= 1 || save.uPlayerType == PLAYERTYPE_PLAGUE;
            m_shop->Open();
            break;
        case kState_NothingBought:
            m_anim->Play("idle", -1, 1.0f);
            Say("NPC_dumbrilKing_08");
            break;
        case kState_DanceInvitation:
            m_anim->Play("idle", -1, 1.0f);
            Say("NPC_dumbrilKing_09");
            m_askedToDance = 1;
            break;
        case kState_Spit: SpitDrop(); break;
        case kState_AfterGift:
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic_Ambient);
            }
            m_anim->Play("idle", -1, 1.0f);
            // The pandemonium gift shows its item card instead of a spoken line, so input is held
            // here and given back by UpdateAudience after one second.
            if (m_pandemoniumGift && save.uPlayerType == PLAYERTYPE_PLAGUE) {
                tqEnv* env = GameEnv();
                if (env && env->m_pHud[0]) env->m_pHud[0]->ShowItemInfo(kPandemoniumItem, false, 0, 0.0f);
                save.uDialogueFlags |= kPandemoniumFlag;
                PlayerUtil::SetAllPlayersInputEnabled(false);
            } else {
                Say("NPC_dumbrilKing_06");
                SetMenuAllowed(true);
            }
            if (m_chorusReturn) SendVisibleChorus(DumbrilChorus::kState_PondWait, true);
            break;
        case kState_Annoyed:
            m_anim->Play("idle", -1, 1.0f);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            break;
        case kState_Scolding:
            Say("NPC_dumbrilKing_Mad_1");
            Shake(8.0f, -1.0f);
            m_emitter.Play(0, kSound_RumbleEnd);
            break;
        case kState_StaySafe:
            m_anim->Play("idle", -1, 1.0f);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            Say("NPC_dumbrilKing_StaySafe_1");
            m_anim->SetVisible(true);
            break;
        default: break;
    }
}

void DumbrilKing::SpitDrop() {
    const int32_t previous = m_stateMachine.GetPreviousState();
    const bool alchemist = KingIsAlchemist();
    ++m_spitCount;
    int32_t index = 0;
    // Coming from another state starts a new round with count and index at 0. Entering again from
    // kState_Spit moves the ordinary hero on to the second gift, while the alchemist stays on the
    // first gift and only counts up: 0, 1, 2, 3.
    if (previous == kState_Spit && !alchemist) {
        index = 1;
    } else if (previous != kState_Spit) {
        m_spitCount = 0;
    }
    // From here on m_giftCount holds the index just spat, not the queue's length; UpdateAudience
    // reads 0 as a sign that a second gift may follow.
    m_giftCount = index;
    m_anim->Play("spit", -1, 1.0f);
    m_anim->m_localOffset = m_spriteBase;
    Shake(16.0f, 0.4f);
    tqEnv* env = GameEnv();
    Player* first = env ? env->m_pPlayer[0] : nullptr;
    if (first) first->RequestState(40);
    const qzVec3 spit = m_anim->GetPropertyPoint("spit") + GetPosition() + m_spriteBase;
    IchorDrop* drop = nullptr;
    if (!alchemist) {
        drop = new IchorDrop(env, spit, GetPosition() + kKingGiftTarget, m_giftItems[index], index, 0.0f);
    } else {
        const KingSpitRow& row = kKingAlchemistSpits[m_spitCount < 4 ? m_spitCount : 3];
        const qzVec3 target = GetPosition() + kKingAlchemistTarget + qzVec3(row.dx, row.dy, 0.0f);
        drop = new IchorDrop(env, spit, target, m_giftItems[index], index, row.extra);
        // All four drops carry the item in slot 0; those after the first are decoys.
        drop->m_decoy = m_spitCount > 0 ? 1 : 0;
    }
    if (env) qzEntity::AddChild(env->GetRootEntity(), drop);
    m_emitter.Play(0, kSound_Spit);
    SetMenuAllowed(true);
}

void DumbrilKing::UpdateTalk(float dt) {
    PlayerUtil::TurnAllPlayersToward(this);
    DialogueManager& dialogue = DialogueManager::Get();
    const bool fromDance = m_stateMachine.GetPreviousState() == kState_AlchemistDance;
    const float time = m_stateMachine.GetStateTime();
    // This crossing ends the dance pose and brings back the ambient music.
    if (fromDance && m_stateMachine.HasStateTimeCrossed(kRiseDelay)) {
        m_anim->Play("idle", -1, 1.0f);
        RestartAmbientMusic();
    }
    bool moved = false;
    if (dialogue.HasTrigger("TriggerDance")) {
        // While this trigger is up the heroes bob: the crouch request flips after a random 0.1 to
        // 0.5 seconds and is sent again every update in between.
        m_danceToggleTimer -= dt;
        if (m_danceToggleTimer <= 0.0f) {
            m_danceToggle = m_danceToggle ? 0 : 1;
            m_danceToggleTimer = qzRandomRange(0.1f, 0.5f);
        }
        PlayerUtil::SetAllPlayersCrouchRequest(m_danceToggle);
    }
    if (dialogue.IsFinished()) {
        // A trigger is acted on when the talk has finished and is cleared first, so it does not
        // linger into the next talk.
        if (dialogue.HasTrigger("TriggerShop")) {
            dialogue.ClearTrigger();
            RequestState(kState_Shopping);
            moved = true;
        } else if (dialogue.HasTrigger("TriggerPandemonium")) {
            dialogue.ClearTrigger();
            // This gift skips the shop, so the queue is filled by hand: SpitDrop reads slot 0 for
            // its first drop.
            m_chorusReturn = 0;
            m_pandemoniumGift = 1;
            m_giftCount = 0;
            m_giftItems[0] = kPandemoniumItem;
            RequestState(kState_SpitWindUp);
            moved = true;
        } else if (dialogue.HasTrigger("Dance")) {
            dialogue.ClearTrigger();
            m_askedToDance = 0;
            RequestState(kState_DanceLift);
            moved = true;
        }
    }
    // After the dance the talk lasts at least kRiseDelay, so a short line cannot return him to
    // kState_Idle before the idle pose and the music are back.
    if (!moved && dialogue.IsFinished() && (!fromDance || time > kRiseDelay)) RequestState(kState_Idle);
}

void DumbrilKing::UpdateAudience(int32_t state, float dt) {
    DialogueManager& dialogue = DialogueManager::Get();
    SaveSlotRecord& save = KingSave();
    switch (state) {
        case kState_Start:
            // On his own stage the first test that fits wins: no relic keeps him absent, a first
            // visit makes him rise, a return from the death tally brings the stay-safe line. On
            // other stages the hero's type picks the scene.
            if (qzWorldManager::s_currentState == GAMESTATE_DUMBRIL_KING) {
                if (!PlayerUtil::HasRelic11Or12()) RequestState(kState_Absent);
                else if (!(save.uDialogueFlags & kRisenFlag)) RequestState(kState_RiseDelay);
                else if (qzWorldManager::s_previousState == kPreviousStateDeathTally) RequestState(kState_StaySafe);
                else RequestState(kState_Idle);
            } else {
                RequestState(save.uPlayerType == PLAYERTYPE_VOROZER ? kState_AcolyteScene : kState_BandScene);
            }
            break;
        case kState_RiseDelay:
            if (m_stateMachine.GetStateTime() > kRiseDelay) RequestState(kState_Rising);
            break;
        case kState_Rising:
            AdvanceTween(dt);
            if (m_stateMachine.GetStateTime() > kRiseTime) {
                // The rumble loop has to stop before the end sound plays, since StopAll afterwards
                // would cut that one too.
                m_emitter.StopAll();
                PlaySound(kSound_RumbleEnd, 0.6f);
                RequestState(kState_Idle);
            }
            break;
        case kState_Idle: {
            tqEnv* env = GameEnv();
            Player* first = env ? env->m_pPlayer[0] : nullptr;
            auto inReach = [this](const Player* p) {
                const float dx = std::fabs(p->GetPosition().x - GetPosition().x);
                const float dy = std::fabs(p->GetPosition().y - GetPosition().y);
                return dx > kTalkMinX && dx < kTalkMaxX && dy < kTalkMaxY && qzEntity::IsFacingEntity(this, p);
            };
            // A hero in reach is marked as able to interact (each hero clears the mark every frame), so that up
            // counts as an interaction press.
            PlayerUtil::ForEachActivePlayer([&](Player* p) {
                if (!inReach(p)) return;
                p->m_canInteract = 1;
                if (p != first && p->IsInteractPressed()) p->PlayInteractSound();
            });
            // Only player 0 opens the talk here; a partner's press gives just the sound.
            if (first && inReach(first) && first->IsInteractPressed()) RequestState(kState_Talking);
            break;
        }
        case kState_Talking: UpdateTalk(dt); break;
        case kState_Shopping: {
            PlayerUtil::TurnAllPlayersToward(this);
            // Item 0 means nothing was bought. Clearing the purchase keeps the next update from
            // queuing it again.
            if (const int32_t item = m_shop ? m_shop->GetPurchasedItem() : 0; item != 0) {
                QueueGift(item);
                ++m_openingPurchases;
                m_shop->ClearPurchase();
                // With two new relics the first purchase leaves 1 against 2 and the shop may stay
                // open for another; the second makes 2 against 2 and sets the flag.
                m_shop->m_closeAfterPurchase =
                    save.uPlayerType == PLAYERTYPE_PLAGUE || m_giftCount >= PlayerUtil::CountNewRelicPair();
            }
            const bool open = m_shop && m_shop->IsBusy();
            // At state time 0 a shop that is not busy is not yet taken for a closed one. Without a
            // shop this leads to kState_NothingBought.
            if (!open && m_stateMachine.GetStateTime() > 0.0f) {
                if (m_openingPurchases < 1) {
                    RequestState(kState_NothingBought);
                } else if (!(save.uDialogueFlags & kDancedFlag)) {
                    m_chorusReturn = 1;
                    RequestState(kState_DanceInvitation);
                } else {
                    m_chorusReturn = 0;
                    RequestState(kState_SpitWindUp);
                }
            }
            break;
        }
        case kState_NothingBought:
        case kState_DanceInvitation:
            if (!dialogue.IsVoicePlaying() && dialogue.IsFinished()) {
                RequestState(state == kState_NothingBought ? kState_Idle : kState_DanceLift);
            }
            break;
        case kState_SpitWindUp: {
            const float time = m_stateMachine.GetStateTime();
            // He is still for 0.2 seconds, then the wobble grows by 10 a second, about 8 more by
            // the time he spits at 1.0.
            if (time > kKingWindUpStart) {
                m_wobble.SetIntensity(m_wobble.GetIntensity() + dt * 10.0f);
                Jitter(kKingWobbleScale);
            }
            if (time > kKingWindUpEnd) {
                m_anim->m_localOffset = m_spriteBase;
                RequestState(kState_Spit);
            }
            break;
        }
        case kState_Spit: {
            const float time = m_stateMachine.GetStateTime();
            // Two purchases run as a spit at 0, another just after 1.0 with m_giftCount now 1, and
            // the next state 2.0 after that.
            if (m_giftCount < 1 && m_openingPurchases > 1 && time > kKingSpitBetween) m_stateMachine.RequestState(kState_Spit);
            // Entries with m_spitCount 0, 1 and 2 each ask for one more, which makes four drops in
            // about 0.18 seconds.
            if (KingIsAlchemist() && m_spitCount < 3 && time > kKingAlchemistSpitBetween) {
                m_stateMachine.RequestState(kState_Spit);
            }
            if (time > kKingSpitTime) RequestState(kState_AfterGift);
            break;
        }
        case kState_AfterGift:
            // The ordinary gift ends with his spoken line, the pandemonium one after a second on
            // the clock. Clearing m_pandemoniumGift lets the next gift take the ordinary way.
            if (!m_pandemoniumGift) {
                if (dialogue.IsFinished()) {
                    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
                        queue->UnlockAchievement(kAchievementAcolyte, 0.5f);
                    }
                    SessionManager::Get()->PostMapEvent(qzWorldManager::s_currentState, kMapEventGift);
                    RequestState(kState_Idle);
                }
            } else if (m_stateMachine.GetStateTime() > 1.0f) {
                PlayerUtil::SetAllPlayersInputEnabled(true);
                SetMenuAllowed(true);
                m_pandemoniumGift = 0;
                RequestState(kState_Idle);
            }
            break;
        case kState_Annoyed:
            if (m_stateMachine.GetStateTime() > 0.4f) RequestState(kState_Scolding);
            break;
        case kState_Scolding:
            if (dialogue.IsFinished()) {
                // Input was taken in kState_Annoyed and is given back here; the shake begun in
                // kState_Scolding ends too.
                if (qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr) camera->ClearShakes();
                PlayerUtil::SetAllPlayersInputEnabled(true);
                RequestState(kState_Idle);
            }
            break;
        case kState_StaySafe:
            // Input held for the stay-safe line comes back through the entry of kState_Idle.
            if (dialogue.IsFinished()) RequestState(kState_Idle);
            break;
        default: break;
    }
}
