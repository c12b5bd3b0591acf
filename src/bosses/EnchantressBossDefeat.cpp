// The enchantress beaten: the shared defeat (state 4), the armoured hero's ending (38 to 49) that frees her
// companion and hands over to the giant enchantress, and the alchemist's ending (36, 50 to 58): his essences
// ringed, tossed and gone in a white flash, the tower handed to his rival or the giant alchemist (59, 60).
#include <algorithm>
#include <cmath>
#include <tuple>

#include "bosses/BossDialogue.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/ShieldOstrelGiga.h"
#include "combat/ParticleSpawn.h"
#include "combat/SparkleComponent.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/DirtBlock.h"
#include "objects/LightningArea.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "player/TolvinOstrel.h"
#include "save/BodySwap.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/NPCTalkComponent.h"
#include "tables/ObjectType.h"
#include "qzActorComponent.h"
#include "qzActorEntity.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace {
// Compared with m_mode. In this mode the defeat skips the talk and builds no rival, the camera
// does not pan, and UpdateCracks hands control back to the heroes while the glass breaks.
constexpr int32_t kChallengeMode = 3;
// Seconds from entering kStateCracks to the first crack. EnterCracks picks one and UpdateCracks
// counts the rest from it: with 2.5 the cracks come at 2.5, 3.75 and 5.1; after the talk, with
// 0.1, at 0.1, 1.35 and 2.7.
constexpr float kCrackStart = 2.5f, kCrackStartAfterTalk = 0.1f;
// How far below the arena's bottom edge a hero must be before EnterCompanionFall lifts it back. A
// hero at a smaller depth is left where it is.
constexpr float kPutBackDepth = 4.8f;
constexpr float kRivalDepth = 3.2f;
constexpr float kCompanionDrop = 9.32f;
constexpr float kWalkLimit = 10.0f;
constexpr uint32_t kWhiteLight = 0xffffffffu;
constexpr uint32_t kFreedLight = 0xff0038fcu;
constexpr const char* kSkyLayers[] = {"BG", "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3",
                                      "BGSpaceRain4", "BGSpaceRain5", "BGSpaceRain6"};
// Entry 0 is the whole pane and the rest are the crack stages in order. The loops that reset the
// glass compare each pointer with entry 0; that works without a string compare because both come
// from this array.
constexpr const char* kGlassLayers[] = {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2", "stainedGlassCrack3"};

// The scripted-pose bytes of the armoured hero: arms up to carry, reaching up, holding her.
void SetPose(Player* player, int32_t carry, int32_t reach, int32_t caught) {
    // Another kind of hero has none of these bytes and is passed over. A negative argument leaves
    // its byte as it was, so (1, 0, -1) sets carry, clears reach and keeps the caught byte.
    auto* hero = dynamic_cast<TolvinOstrel*>(player);
    if (!hero) return;
    if (carry >= 0) hero->m_carryMode = uint8_t(carry);
    if (reach >= 0) hero->m_reachUp = uint8_t(reach);
    if (caught >= 0) hero->m_partnerCaught = uint8_t(caught);
}

// Visits in index order and skips empty slots and dead heroes, so a callback that keeps its first
// match picks the lowest index. Loops that must also reach dead heroes are written out by hand, as
// in kStateQuake.
template <typename F>
void ForEachLivingPlayer(F&& f) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (player && !player->IsDead()) f(player);
    }
}
}  // namespace

void EnchantressBoss::SetLightningFlash(bool on) {
    if (!LightningArea::HasRegistry()) return;
    if (LightningArea* area = LightningArea::GetSingleton().GetFirst()) area->SetFlash(on);
}

// States 38 to 58 form one unbroken range; the others are named singly. State 37 and states 61 to
// 73 are left out because they belong to the reaper's ending, so a new state placed between 38 and
// 58 joins this set without a change here.
bool EnchantressBoss::IsDefeatState(int32_t state) {
    return state == kStateDefeated || state == kStateDefeatTalk || (state >= kStateCracks && state <= kStateWhiteOut) ||
           state == kStateHandOverAlchemist || state == kStateGiantAlchemist || state == kStateHandedOver;
}

// The calls with a duration of -1 are paired with a later ClearShakes: the quake's in
// UpdateDefeat's kStateReunion2, the alchemist's in the orb ring and again on entering
// kStateSerum. A new open-ended shake needs such a partner too.
void EnchantressBoss::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(intensity, duration);
}

// Writes the offset from the saved base each frame instead of adding to the current one, so the
// tremble cannot creep away. It needs m_savedAnimOffset, which EnterDefeated stores before the
// first call.
void EnchantressBoss::Jitter(float scale) {
    m_spriteShake.Update(Dt());
    m_pAnim->m_localOffset = m_savedAnimOffset + m_spriteShake.GetOffset() * scale;
}

// Advances m_moveTween itself, so a second call in the same frame would double the pan's speed.
// Code that shares the tween, such as LiftHero, just reads its value and has to run after this.
void EnchantressBoss::CameraAlongMoveTween() {
    m_moveTween.Advance(Dt());
    CameraTo(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_moveTween.m_value);
}

// The component is taken off the entity before it is deleted, so the entity keeps no dangling
// pointer. The caller's pointer is nulled through the reference, which makes a repeated call
// harmless and frees m_effect for the next effect.
void EnchantressBoss::DropEffect(qzParticleEffectComponent*& effect) {
    if (!effect) return;
    RemoveComponent(effect);
    delete effect;
    effect = nullptr;
}

// The cast relies on m_companion being filled from ShieldOstrelGiga::SpawnIn. Once the companion
// is gone the request is dropped silently, so states that wait on her must deal with a null
// reference themselves.
void EnchantressBoss::RequestCompanionState(int32_t state) {
    if (auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get())) companion->RequestState(state);
}

// Does nothing while a rival is alive, so it can be asked for again without making two. The rival
// is placed at the arena's middle, 3.2 below its bottom edge, and is given her own spawn point, so
// both bosses work with the same phase value.
void EnchantressBoss::BuildRival() {
    if (m_rivalBoss.Get()) return;
    const qzVec3 at(m_arenaCentre.x, m_arenaBox.GetMin().y - kRivalDepth, 0.0f);
    auto* rival = new PlagueOstrelBoss(static_cast<tqEnv*>(m_env), m_spawnPoint, at, PlagueOstrelBoss::kModeTower);
    qzEntity::AddChild(m_env->GetRootEntity(), rival);
    qzEntityRef::Set(&m_rivalBoss, rival);
    // Looked up without a log line: a stage without the layer keeps its ground as it is.
    const qzLevel* level = m_env->GetLevel();
    const int32_t slot = level ? level->FindCollisionLayer(kUnderFloorLayer) : StageLayer::kNoLayer;
    StageLayer::SetCollisionFilter(m_env, slot, 0, 0);
}

void EnchantressBoss::PrepareHandOver() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    GigaPillar::SpawnRowIn(env, true, true);
    // A retry has no transformation to start from, so the companion is put straight below the
    // arena's centre. In kStateTransform she is made at the boss's own position instead, with the
    // last argument true.
    const qzVec3 at(m_arenaCentre.x, m_arenaCentre.y - kCompanionDrop, GetPosition().z);
    qzEntityRef::Set(&m_companion, ShieldOstrelGiga::SpawnIn(env, at, false));
}

// Entry work for the defeat states: it sets the tweens, timers, effects and references that the
// matching UpdateDefeat case reads. States 50 to 58 pass through the default branch to
// EnterAlchemistScene, and a state with no case, such as kStateHandedOver, needs no setup.
void EnchantressBoss::EnterDefeat(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kChallengeMode;
    switch (state) {
        case kStateDefeated: EnterDefeated(); break;
        case kStateDefeatTalk:
            Play("jewelShatterIntro");
            m_deathFlash.Start(false);
            for (const char* layer : kGlassLayers) SetLayerVisible(layer, layer == kGlassLayers[0]);
            PlayerUtil::SetAllPlayersHudHidden(false);
            BossDialogue::Start(kDefeatLine);
            break;
        case kStateCracks: EnterCracks(); break;
        case kStateJewel: EnterJewel(); break;
        case kStateTransform: {
            // The stream just stops emitting here. The component stays attached and owned until
            // EnterFreed drops it.
            if (m_effect) m_effect->StopEmission();
            qzEntityRef::Set(&m_companion, ShieldOstrelGiga::SpawnIn(env, GetPosition(), true));
            m_pAnim->SetVisible(false);
            // Delay before the first swap of the two sprites in UpdateTransform, which sets its
            // own shorter delays from then on.
            m_flickerTimer = 0.1f;
            Sound(kSoundTransform);
            break;
        }
        case kStateFreed: EnterFreed(); break;
        case kStateCompanionFall: EnterCompanionFall(); break;
        case kStateCatchWait:
            DropEffect(m_effect);
            ForEachLivingPlayer([](Player* player) { SetPose(player, 1, 1, -1); });
            RequestCompanionState(ShieldOstrelGiga::kStateSlowDrop);
            // Slow motion for the catch. Both ways on from a living companion, kStateCaught and
            // kStateWalkToCompanion, put the scale back to 1, so another exit added here has to do
            // the same.
            env->m_timeScale = 0.3f;
            break;
        case kStateCaught: {
            PlayerUtil::DisableAllPlayersInput();
            const Player* catcher = static_cast<Player*>(m_catcher.Get());
            // The catcher alone gets the caught byte; the others drop to idle with their arms no
            // longer reaching. This state is also entered after the walk to a fallen companion,
            // with the nearest hero as the catcher.
            ForEachLivingPlayer([&](Player* player) {
                if (player == catcher) {
                    SetPose(player, 1, 1, 1);
                } else {
                    player->PlayAnim("idle", -1, 1.0f, true);
                    SetPose(player, 1, 0, -1);
                }
            });
            env->m_timeScale = 1.0f;
            RequestCompanionState(ShieldOstrelGiga::kStateLand);
            break;
        }
        case kStateWalkToCompanion:
            PlayerUtil::DisableAllPlayersInput();
            // Nobody caught her, so the reaching arms go down while the carry byte stays on, and
            // the caught byte is left for kStateCaught to set on whoever arrives.
            ForEachLivingPlayer([](Player* player) { SetPose(player, 1, 0, -1); });
            env->m_timeScale = 1.0f;
            RequestCompanionState(ShieldOstrelGiga::kStateCatch);
            break;
        case kStateReunion:
            PlayerUtil::DisableAllPlayersInput();
            PlayerUtil::ClearAllPlayersForcedInput();
            // m_dropped was decided in UpdateCatchWait: true when she touched the ground before a
            // hero was near enough, which selects the other opening line.
            BossDialogue::Start(m_dropped ? kReunionDropLine : kReunionLine);
            RequestCompanionState(ShieldOstrelGiga::kStateCatch);
            break;
        case kStateQuake:
            // Two shakes at once: a hard jolt of one second, and a weak one that goes on under the
            // next dialogue. The state requests its successor right here on entry, so UpdateDefeat
            // has no case for it.
            Shake(20.0f, 1.0f);
            Shake(1.5f, -1.0f);
            RequestState(kStateReunion2);
            ForEachLivingPlayer([](Player* player) { SetPose(player, 1, -1, 0); });
            // Unlike the pose call above, this loop takes dead heroes too, so each active player
            // is asked to return to idle before the second dialogue.
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                if (Player* player = PlayerUtil::GetPlayerActive(i)) player->RequestState(Player::kStateIdle);
            }
            Sound(kSoundQuake);
            RequestCompanionState(ShieldOstrelGiga::kStateReady);
            break;
        case kStateReunion2: BossDialogue::Start(kReunion2Line); break;
        case kStateHandOver: EnterHandOver(); break;
        case kStateHandOverAlchemist: EnterAlchemistHandOver(); break;
        case kStateGiantAlchemist: {
            HoldCamera();
            GigaPillar::SpawnRowIn(env, true, false);
            const qzVec3 camera = CameraAt();
            GigaPlagueBoss::SpawnIn(env, m_arenaBox.GetMax().x - 6.4f, camera.y - 3.2f, camera.z, true, 0.0f);
            break;
        }
        default:
            if (state >= kStateEssence && state <= kStateWhiteOut) EnterAlchemistScene(state);
            break;
    }
    (void)challenge;
}

// State 4: the blow that beat her. Her blocks go to the level, the giant pillars come up and she drifts back
// toward her window while the death flash plays.
void EnchantressBoss::EnterDefeated() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kChallengeMode;
    const int32_t campaign = Campaign();
    if (campaign == kAlchemistCampaign) SpawnEssence();
    // Needs a session, the EX mode and a tracker byte that is still nonzero. It is read on
    // entering the defeat, so what happens to the heroes during the ending no longer counts.
    if (SessionManager* session = SessionManager::GetIfExists();
        session && m_altMode && SessionFields::BossTracker(*session, kUnhurtTracker) != 0) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementUnhurt, 0.0f);
    }
    Play("jewelShatterIntro");
    if (!m_altMode) {
        GigaPillar::SpawnRowIn(env, false, true);
    } else if (qzGameCamera* camera = env->m_camera) {
        // In the EX mode the pillars are lined up from the current view and not from the stage:
        // pillar 0 stands at the view's left edge, pillar 2 two spacings to its right, all 4.8
        // above the view's bottom. Without a camera there is no view to measure, and none are
        // made.
        const qzBox view = camera->GetViewRect();
        const qzVec3 lo = view.GetMin();
        for (int32_t i = 0; i < int32_t(kGroundCount); ++i) {
            auto* pillar = new GigaPillar(env, qzVec3(lo.x + GigaPillar::kSpacing * float(i), lo.y + 4.8f, 0.0f));
            pillar->m_index = i;
            qzEntity::AddChild(env->GetRootEntity(), pillar);
        }
    }
    // Built this early so that it exists when the white-out or the hand-over starts its encounter
    // through m_rivalBoss.
    if (campaign == kAlchemistCampaign && !challenge) BuildRival();

    // Her path and the camera's share three tweens of three seconds, easing out. They are not
    // restarted in kStateDefeatTalk or kStateCracks, which go on advancing them, so the drift runs
    // smoothly across the state changes.
    m_from = GetPosition();
    m_to = m_spawnPos + qzVec3(-0.1f, 1.28f, 0.0f);
    if (m_altMode) m_to = qzVec3(m_arenaCentre.x, m_spawnPos.y, m_spawnPos.z);
    HoldCamera();
    for (qzTween* tween : {&m_tweenX, &m_tweenY, &m_moveTween}) StartTween(*tween, qzTween::kQuad * 4 + qzTween::kOut, 3.0f);
    m_cameraFrom = CameraAt();
    // In the EX mode the camera's start and end are the same point, so CameraAlongMoveTween can
    // still be called and leaves the view where it is.
    m_cameraTo = m_altMode ? m_cameraFrom : m_spawnPos;

    // From here on she takes no hits and deals none. m_bossDefeated is set for the length of the
    // ending and cleared again by both hand-overs, because another boss fight follows in the same
    // stage.
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;
    m_combat.SetAttackMask(0);
    env->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    Sound(kSoundDefeat);

    // The level takes her blocks: they break loose and fall as any block would.
    for (auto* grid : {&m_floorCells, &m_risingCells}) {
        for (auto& row : *grid) {
            for (BlockCell& cell : row) {
                if (DirtBlock* block = cell.block) {
                    // The defence mask is cleared after the block's zero-time update, so nothing
                    // done in that update can set it again. Hanging the block under the root
                    // entity then keeps it in the level without her.
                    BlockTo(block, 2);
                    block->Update(0.0f);
                    block->m_combat.SetDefenseMask(0);
                    qzEntity::AddChild(env->GetRootEntity(), block);
                }
                // The cell forgets its block, so the grid code no longer has a pointer to
                // something the level now owns.
                cell = BlockCell();
            }
        }
    }
    // The resting offset must be taken before the first Jitter call, since the talk, crack and
    // jewel states all tremble about this one value and do not save it again.
    m_savedAnimOffset = m_pAnim->m_localOffset;
    m_spriteShake.SetIntensity(40.0f);
    m_spriteShake.SetDuration(0.2f);
}

void EnchantressBoss::EnterCracks() {
    Play("jewelShatterIntro");
    m_deathFlash.Start(false);
    if (!m_altMode) {
        for (const char* layer : kGlassLayers) SetLayerVisible(layer, layer == kGlassLayers[0]);
    }
    // In the challenge mode this holds for the entry only, because UpdateCracks turns the input on
    // again in each frame.
    if (Campaign() == kAlchemistCampaign) PlayerUtil::DisableAllPlayersInput();
    PlayerUtil::SetAllPlayersHudHidden(false);
    // Coming from the talk, the player has already waited through the dialogue and the whole
    // drift, so the glass breaks almost at once. Coming straight from kStateDefeated, the longer
    // wait leaves time for the drift.
    m_crackStart = m_stateMachine.GetPreviousState() == kStateDefeatTalk ? kCrackStartAfterTalk : kCrackStart;
}

void EnchantressBoss::EnterJewel() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Shake(18.0f, 0.4f);
    FaceLeft();
    Play("jewelShatterIdle");
    SetLightningFlash(true);
    ControllerLight::SetDefault(kWhiteLight);
    for (const char* layer : kGlassLayers) SetLayerVisible(layer, false);
    // The alchemist's ending has no companion to free, so it gets no fragment stream. It shakes on
    // without a set end and gathers the heroes on the floor at the arena's middle, because its
    // scene starts from there; UpdateDefeat leaves this state for kStateEssence at the first
    // update.
    if (Campaign() != kAlchemistCampaign) {
        m_effect = ParticleSpawn::JewelFragmentStream(env);
        if (m_effect) {
            m_effect->SetParent(&m_transform, qzRenderComponent::kSync_Position);
            m_effect->StoreOffset(qzVec3(0.0f, 2.4f, 0.0f));
            AddComponent(m_effect, true);
        }
        Shake(4.0f, 6.5f);
    } else {
        Shake(3.0f, -1.0f);
        PlayerUtil::SetAllPlayersIdle();
        const Player* first = PlayerUtil::GetPlayerActive(0);
        PlayerUtil::TeleportAllPlayers(qzVec3(m_arenaCentre.x, m_arenaBox.GetMin().y + 1.36f,
                                              first ? first->GetPosition().z : 0.0f),
                                       1.5f, 0);
    }
    Sound(kSoundShatter);
    // Three bursts side by side, 10 apart and 10 below her, so the fragments cover the width of
    // the window. Each follows her position and stays in m_fragments until EnterFreed drops it.
    const float spread[3] = {-10.0f, 0.0f, 10.0f};
    for (int32_t i = 0; i < 3; ++i) {
        m_fragments[i] = ParticleSpawn::JewelFragmentBurst(env);
        if (!m_fragments[i]) continue;
        m_fragments[i]->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        m_fragments[i]->StoreOffset(qzVec3(spread[i], -10.0f, 0.0f));
        AddComponent(m_fragments[i], true);
    }
}

void EnchantressBoss::EnterFreed() {
    // Has to come before the new sparkle is stored in m_effect further down, or the pointer to the
    // old stream would be lost and the stream would stay attached.
    DropEffect(m_effect);
    for (auto*& fragment : m_fragments) DropEffect(fragment);
    ControllerLight::SetDefault(kFreedLight);
    if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kFreedMusic);
    // The flicker can stop on either sprite, so both are set outright here: the companion shown,
    // the boss hidden.
    auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get());
    if (companion && companion->m_pAnim) companion->m_pAnim->SetVisible(true);
    m_pAnim->SetVisible(false);
    SetLightningFlash(false);
    RequestCompanionState(ShieldOstrelGiga::kStateTransformToFall);
    const qzVec3 at = GetPosition();
    AddComponent(new SparkleComponent(10, m_env, at.x, at.y, at.z, 1.6f, 1.6f, 0.0f, -1.0f), true);
    for (const char* layer : kSkyLayers) SetLayerVisible(layer, false);
    m_effect = ParticleSpawn::PickupSparkle(m_env, 1.0f, 1.0f);
    if (m_effect) {
        m_effect->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        m_effect->StoreOffset(qzVec3(0.0f, -0.5f, 5.1f));
        m_effect->ResumeEmission();
        AddComponent(m_effect, true);
    }
}

void EnchantressBoss::EnterCompanionFall() {
    // Control comes back here because the catch is played by the heroes. The HUD call gets true
    // here, where the defeat states passed false.
    PlayerUtil::SetAllPlayersInputEnabled(true);
    PlayerUtil::SetAllPlayersHudHidden(true);
    // Heroes who fell through the broken floor stand on it again.
    const float bottom = m_arenaBox.GetMin().y;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player || player->GetPosition().y >= bottom - kPutBackDepth) continue;
        // With the arena's bottom at 0, a hero at -4 is left alone, while one at -5 is put at a
        // height of 1.60075. Each keeps its own x plus its spread offset, so that several heroes
        // do not land on one spot.
        player->RequestState(Player::kStateIdle);
        const qzVec3 spread = PlayerUtil::GetPlayerSpreadOffset(player, 2.0f, 0);
        const qzVec3 here = player->GetPosition();
        player->PlaceAt(qzVec3(here.x + spread.x, bottom + 1.6f + 0.00075f, here.z));
    }
    // One second of pan to the height of the arena's centre, with x and z kept. UpdateDefeat will
    // not open the catch before this tween is done.
    StartTween(m_moveTween, kQuadInOut, 1.0f);
    m_cameraFrom = CameraAt();
    m_cameraTo = qzVec3(m_cameraFrom.x, m_arenaCentre.y, m_cameraFrom.z);
    RequestCompanionState(ShieldOstrelGiga::kStateFall);
}

// State 49: the giant enchantress takes the tower; she stays behind unseen and inert.
void EnchantressBoss::EnterHandOver() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_pAnim->SetVisible(false);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;
    // The reunion's carrying pose ends with her scene: left on, it keeps the hero from striking the giant.
    ForEachLivingPlayer([](Player* player) { SetPose(player, 0, 0, 0); });
    GigaEnchantressBoss::SpawnIn(env, m_arenaCentre.x, m_arenaCentre.y, m_arenaCentre.z, m_skipToEnd);
    // Another boss now runs the tower, so the stage must not count as won. The 2.0 in the spawn
    // point makes the next try begin at the hand-over instead of at her fight.
    env->m_bossDefeated = 0;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 2.0f;
    RequestState(kStateHandedOver);
}

// State 59: the tower goes dark; the rival's fight begins, or on a later try the giant alchemist comes.
void EnchantressBoss::EnterAlchemistHandOver() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    for (const char* layer : {"PF", "PF_BG", "darkness"}) SetLayerVisible(layer, false);
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
    ControllerLight::SetAll(0xff007800u);
    // There are two ways in. After the white-out the rival's encounter is already running, so it
    // is not begun a second time below; on a retry nothing has started it yet.
    const bool fromScene = m_stateMachine.GetPreviousState() == kStateWhiteOut;
    if (fromScene) SetLightningFlash(false);
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        player->PlayAnim("idle", -1, 1.0f, true);
        player->SetInputEnabled(false);
    }
    env->m_bossDefeated = 0;
    // The references are nulled as the orbs are killed, so this is harmless when the white-out has
    // already cleared them.
    KillEssences();
    for (qzEntityRef* actor : {&m_heroActor, &m_monaActor}) {
        if (qzEntity* entity = actor->Get()) entity->Kill();
    }
    m_pAnim->SetVisible(false);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;

    // Read before the value is overwritten at the end. At 3.0 or more the giant comes and the
    // early return keeps the stored value; at 2.0 the rival's encounter is begun with true; a
    // retry below that passes false. In the last two cases 2.0 is stored.
    const float phase = PhaseValue();
    if (phase >= 3.0f) {
        RequestState(kStateGiantAlchemist);
        return;
    }
    if (!fromScene) {
        if (auto* rival = static_cast<PlagueOstrelBoss*>(m_rivalBoss.Get())) rival->BeginTowerEncounter(phase >= 2.0f);
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 2.0f;
}

// Per-frame work of the defeat states. The usual order is 4, 38, 39, 40, 41, 42, 43, then 44
// directly or by way of 45, and 46 to 49. In the alchemist's campaign 36 comes before the cracks
// and 39 branches off to 50.
void EnchantressBoss::UpdateDefeat(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kChallengeMode;
    const float t = T();
    switch (state) {
        case kStateDefeated: {
            Jitter(0.04f);
            // The HUD goes while she falls.
            if (t > 0.2f * env->m_timeScale) PlayerUtil::SetAllPlayersHudHidden(false);
            PlayerUtil::ClearAllPlayersCollisionGhost();
            // The wait is multiplied by the time scale, so slow motion lowers the state time it
            // needs: at a scale of 0.3, the 0.5 becomes 0.15. Until then she hangs where she was
            // struck.
            if (t > 0.5f * env->m_timeScale) {
                MoveAlongTweens();
                if (!challenge) CameraAlongMoveTween();
                if (m_altMode && !challenge) {
                    PlayerUtil::DisableAllPlayersInput();
                    PlayerUtil::WalkAllPlayersTo(m_arenaCentre.x - 12.8f);
                }
            }
            // The order of the tests decides the ending: the EX mode goes to the reaper's ending,
            // the alchemist's campaign to the talk, and the rest to the cracks. The challenge mode
            // fails both of the first tests and so goes to the cracks in any campaign.
            if (!HasDeathDelayElapsed(-1)) break;
            if (m_altMode && !challenge) RequestState(kStateDefeatFloat);
            else if (Campaign() == kAlchemistCampaign && !challenge) RequestState(kStateDefeatTalk);
            else RequestState(kStateCracks);
            break;
        }
        case kStateDefeatTalk:
            Jitter(0.04f);
            MoveAlongTweens();
            CameraAlongMoveTween();
            // Waits for the drift as well as the dialogue, since the cracks follow a tenth of a
            // second later and would otherwise catch her in mid-flight when the talk is skipped.
            if (!BossDialogue::IsRunning() && m_tweenX.IsDone() && m_tweenY.IsDone()) RequestState(kStateCracks);
            break;
        case kStateCracks: UpdateCracks(); break;
        case kStateJewel:
            FaceLeft();
            Jitter(0.08f);
            if (Campaign() == kAlchemistCampaign) RequestState(kStateEssence);
            else if (t > 2.0f) RequestState(kStateTransform);
            break;
        case kStateTransform: UpdateTransform(); break;
        case kStateFreed:
            if (t > 2.0f) RequestState(kStateCompanionFall);
            break;
        case kStateCompanionFall: {
            CameraAlongMoveTween();
            const auto* companion = m_companion.Get();
            const qzGameCamera* camera = env->m_camera;
            // A missing companion or camera counts as in view, so the scene moves on instead of
            // waiting for something that cannot appear.
            const bool inView = !companion || !camera || camera->IsPointInView(companion->GetPosition(), 0.0f);
            if (m_moveTween.IsDone() && inView) RequestState(kStateCatchWait);
            break;
        }
        case kStateCatchWait: UpdateCatchWait(); break;
        case kStateCaught:
            // The catch may happen in mid-jump, so the dialogue waits until the heroes have
            // landed.
            if (PlayerUtil::AreAllPlayersGrounded()) RequestState(kStateReunion);
            break;
        case kStateWalkToCompanion: UpdateWalkToCompanion(); break;
        case kStateReunion: UpdateReunion(); break;
        case kStateReunion2: {
            const DialogueManager& dialogue = DialogueManager::Get();
            const bool finished = !BossDialogue::IsRunning();
            // A trigger in the dialogue can end the rumble and the music before the last line is
            // over; if none comes, the end of the dialogue does it. The hand-over itself waits for
            // the end in both cases.
            if (finished || (dialogue.IsInitialised() && dialogue.GetTrigger())) {
                if (env->m_camera) env->m_camera->ClearShakes();
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            }
            if (finished) RequestState(kStateHandOver);
            break;
        }
        default:
            if (state >= kStateEssence && state <= kStateWhiteOut) UpdateAlchemistScene(state);
            break;
    }
}

void EnchantressBoss::UpdateCracks() {
    const bool challenge = static_cast<tqEnv*>(m_env)->m_mode == kChallengeMode;
    Jitter(0.04f);
    MoveAlongTweens();
    // Nothing follows for the heroes to watch in this mode, so control and the HUD value used in
    // play are set each frame, and the camera is left where it is.
    if (challenge) {
        PlayerUtil::SetAllPlayersHudHidden(true);
        PlayerUtil::SetAllPlayersInputEnabled(true);
    } else {
        CameraAlongMoveTween();
    }
    // Each row hides the stage before it and shows its own; the first hides nothing, so the whole
    // pane stays up behind the cracks until EnterJewel removes all the layers. The jewel follows
    // 0.65 seconds after the third crack, at 5.75 seconds for a start of 2.5.
    const float t0 = m_crackStart;
    const struct {
        float at;
        const char* hide;
        const char* show;
        float intensity, duration;
        int32_t sound;
    } cracks[] = {{t0, nullptr, "stainedGlassCrack1", 15.0f, 0.35f, kSoundCrackA},
                  {t0 + 1.25f, "stainedGlassCrack1", "stainedGlassCrack2", 18.0f, 0.3f, kSoundCrackB},
                  {t0 + 2.6f, "stainedGlassCrack2", "stainedGlassCrack3", 18.0f, 0.4f, kSoundCrackA}};
    for (const auto& crack : cracks) {
        if (!Crossed(crack.at)) continue;
        if (crack.hide) SetLayerVisible(crack.hide, false);
        SetLayerVisible(crack.show, true);
        Shake(crack.intensity, crack.duration);
        Sound(crack.sound);
    }
    if (T() > t0 + 3.25f) RequestState(kStateJewel);
}

// Her sprite and the companion's take turns, ever faster, until she is gone.
void EnchantressBoss::UpdateTransform() {
    FaceLeft();
    m_flickerTimer -= Dt();
    if (m_flickerTimer <= 0.0f) {
        // Time to the next swap. It is held at 0.05 until 0.8 seconds into the state, then
        // shrinks: 0.035 at 2 seconds and 0.01 at 4, where the lower bound keeps it until the
        // state ends.
        m_flickerTimer = std::clamp((1.0f - 0.25f * T()) * 0.05f + 0.01f, 0.01f, 0.05f);
        auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get());
        // Her sprite's current visibility is handed to the companion and she takes the opposite,
        // so after a swap one of the two is shown and the other hidden.
        const bool shown = m_pAnim->m_visible != 0;
        if (companion && companion->m_pAnim) companion->m_pAnim->SetVisible(shown);
        m_pAnim->SetVisible(!shown);
    }
    if (Crossed(4.4f)) Sound(kSoundTransformEnd);
    if (T() > 4.5f) RequestState(kStateFreed);
}

void EnchantressBoss::UpdateCatchWait() {
    auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get());
    if (!companion) {
        RequestState(kStateReunion);
        return;
    }
    // Tested before the reach, so a hero standing right where she touches down is too late, and
    // the dropped version plays.
    if (companion->IsOnGround()) {
        m_dropped = true;
        RequestState(kStateWalkToCompanion);
        return;
    }
    const qzVec3 at = companion->GetPosition();
    Player* catcher = nullptr;
    ForEachLivingPlayer([&](Player* player) {
        // Distance is measured in the plane and compared squared: an offset of (3, 2) gives 13
        // against 16 and counts as caught, while (3, 3) gives 18 and does not. With several heroes
        // in reach, the lowest index wins, not the nearest.
        const qzVec3 d = player->GetPosition() - at;
        if (!catcher && d.x * d.x + d.y * d.y <= kCatchReach * kCatchReach) catcher = player;
    });
    if (!catcher) return;
    m_dropped = false;
    qzEntityRef::Set(&m_catcher, catcher);
    // m_caught is indexed by player, so an index outside 0 to 3 is kept away from the array; the
    // scene still goes on with that hero as the catcher.
    if (catcher->m_playerIndex >= 0 && catcher->m_playerIndex < 4) companion->m_caught[catcher->m_playerIndex] = true;
    RequestState(kStateCaught);
}

// She landed before anyone caught her: the nearest hero walks over.
void EnchantressBoss::UpdateWalkToCompanion() {
    const qzEntity* companion = m_companion.Get();
    if (!companion) {
        RequestState(kStateReunion);
        return;
    }
    const qzVec3 at = companion->GetPosition();
    Player* nearest = nullptr;
    float best = 0.0f;
    ForEachLivingPlayer([&](Player* player) {
        // Chosen anew each frame, so the walk passes to another hero if that one comes nearer or
        // the first one dies. The result is stored even when it is null, because kStateCaught and
        // UpdateReunion read m_catcher.
        const float d = std::fabs(player->GetPosition().x - at.x);
        if (!nearest || d < best) {
            nearest = player;
            best = d;
        }
    });
    qzEntityRef::Set(&m_catcher, nearest);
    if (!nearest) {
        RequestState(kStateReunion);
        return;
    }
    // Measured across only: she may have landed on a pillar above the hero's floor. A hero that cannot reach her
    // (a pillar in the way) stops after the walk's limit, as every scripted walk does.
    const float dx = nearest->GetPosition().x - at.x;
    if (std::fabs(dx) > 1.0f && T() < kWalkLimit) {
        // The old forced input is cleared before the new direction is set, so left and right are
        // not both held once the hero has overshot. A hero at 5 with the companion at 8 has dx =
        // -3 and walks right.
        nearest->ClearForcedInput();
        nearest->m_forcedInput[dx < 0.0f ? Player::kForcedRight : Player::kForcedLeft] = 1;
    } else {
        nearest->ClearForcedInput();
        RequestState(kStateCaught);
    }
}

void EnchantressBoss::UpdateReunion() {
    const DialogueManager& dialogue = DialogueManager::Get();
    auto* catcher = static_cast<Player*>(m_catcher.Get());
    auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get());
    // Each cue in the dialogue moves the pair to its next pose. The cue is tested every frame, so
    // the sequence check is what keeps the animation from starting over while the cue stands.
    for (const auto& [cue, hold, sit] : {std::tuple{"2", "holdingShieldOstrel2", "fallSitUp2"},
                                         std::tuple{"3", "holdingShieldOstrel3", "fallSitUp3"}}) {
        if (!dialogue.IsInitialised() || !dialogue.HasTrigger(cue)) continue;
        if (catcher && !(catcher->m_pAnim && catcher->m_pAnim->IsSequence(hold))) catcher->PlayAnim(hold, -1, 1.0f, true);
        if (companion && companion->m_pAnim && !companion->m_pAnim->IsSequence(sit)) {
            companion->m_pAnim->Play(sit, 1, 1.0f, true);
        }
    }
    if (!BossDialogue::IsRunning()) RequestState(kStateQuake);
}

// ---- The alchemist's ending ----

namespace {
// Runs parallel to kRingSlots below: the essence in slot i of m_essences takes entry i - 1 of
// both, as slot 0 is the purified one.
constexpr uint32_t kOrbSources[8] = {OBJECTTYPE_KING_OSTREL_BOSS,      OBJECTTYPE_MOLE_OSTREL_BOSS,
                                     OBJECTTYPE_TOLVIN_OSTREL_BOSS,    OBJECTTYPE_PROPELLER_OSTREL_BOSS,
                                     OBJECTTYPE_VOROZER_OSTREL_BOSS,   OBJECTTYPE_TINKER_OSTREL_BOSS,
                                     OBJECTTYPE_TREASURE_OSTREL_BOSS, OBJECTTYPE_POLAR_OSTREL_BOSS};
// The order in which the ring fills. The first two essences take places 0 and 4, the next two 2
// and 6, so each such pair sits four places apart and the half-filled ring stays balanced. Every
// number from 0 to 7 must appear once.
constexpr int32_t kRingSlots[8] = {0, 4, 2, 6, 1, 5, 7, 3};
constexpr int32_t kHeroActorRow = 18;
constexpr float kHeroReach = 1.6f;
// How long the dialogue may rest on its last page before TimeLastLine ends it: the longer limit
// for the first toss, the shorter for the second, which has to run on into the flash.
constexpr float kLastLineLimit = 4.0f, kLastLineLimitFlash = 1.7f;
constexpr uint32_t kPadPink = 0xffc91b7eu, kPadDark = 0xff3b1222u;

// Offset to the side the hero faces, used to put things in front of its hands. It follows the
// facing at the moment of the call, so the hero must be turned first.
float Front(const Player* player) { return player->IsFacingLeft() ? -0.8f : 0.8f; }

// Null when the entity is gone or has no such component. Callers test for it, because an actor
// whose bank is missing is never made and the scene has to play without it.
qzActorComponent* ActorOf(const qzEntityRef& ref) {
    qzEntity* entity = ref.Get();
    return entity ? entity->FindComponent<qzActorComponent>() : nullptr;
}

// An actor walking in from the view's left edge to x; null (logged) when its bank is not in the data.
qzActorComponent* WalkInActor(tqEnv* env, const char* bank, float x, float z, const char* sequence) {
    const qzGameCamera* camera = env->m_camera;
    if (!camera || !bank || !qzFileReader::IsInData(bank)) {
        qzLog("EnchantressBoss: the bank \"%s\" is not in the data; the ending goes on without its actor\n",
              bank ? bank : "(none)");
        return nullptr;
    }
    const qzBox view = camera->GetViewRect();
    const qzVec3 lo = view.GetMin();
    // Starts 0.8 of the half width outside the left edge, at the height of its goal, so it comes
    // in level from out of sight. With a half width of 20 and the left edge at -20, that is x =
    // -36.
    qzActorComponent* actor =
        SpawnActorEntity(env, lo.x - 0.8f * view.m_halfExtents.x, lo.y + 2.32f, z, bank);
    if (!actor) return nullptr;
    actor->MoveTo(x, lo.y + 2.32f, z);
    actor->Play(sequence, -1, 1.0f);
    return actor;
}
}  // namespace

PlagueEssence* EnchantressBoss::Essence(int32_t slot) const {
    // A slot out of range, an empty one and a dead orb all give null, so callers need a single
    // test. The cast holds because this table is filled with PlagueEssence objects.
    return slot >= 0 && slot < kEssenceSlots ? static_cast<PlagueEssence*>(m_essences[slot].Get()) : nullptr;
}

void EnchantressBoss::KillEssences() {
    for (qzEntityRef& ref : m_essences) {
        // Clearing the reference right after the kill makes Essence return null at once for the
        // slot, and a second call finds nothing to do.
        if (qzEntity* orb = ref.Get()) orb->Kill();
        qzEntityRef::Set(&ref, nullptr);
    }
}

bool EnchantressBoss::WalkHero() {
    Player* hero = PlayerUtil::GetPlayerActive(0);
    // Without a hero the walk counts as finished, so the scene is not held up.
    if (!hero) return true;
    // The goal is the x of m_cameraTo, so a state that calls this must have set the camera's
    // target first. For a goal of 10, a hero at 12 is sent left and stops from 11.6 on.
    const float dx = m_cameraTo.x - hero->GetPosition().x;
    if (std::fabs(dx) <= kHeroReach) {
        hero->ClearForcedInput();
        return true;
    }
    hero->ClearForcedInput();
    hero->m_forcedInput[dx > 0.0f ? Player::kForcedRight : Player::kForcedLeft] = 1;
    return false;
}

void EnchantressBoss::LiftHero() {
    Player* hero = PlayerUtil::GetPlayerActive(0);
    if (!hero) return;
    const float v = m_moveTween.m_value;
    // In the toss states m_from and m_to hold the hero's path, not hers. The tremble is added to
    // the point on that path and not to the last position, so it stays within 0.05 on each axis;
    // when the tween is done the hero hangs trembling at the top.
    hero->PlaceAt(m_from + (m_to - m_from) * v +
                  qzVec3(qzRandomRange(-0.05f, 0.05f), qzRandomRange(-0.05f, 0.05f), 0.0f));
    if (hero->m_pAnim && !hero->m_pAnim->IsSequence("presentItem")) hero->PlayAnim("presentItem", -1, 1.0f, true);
    if (PlagueEssence* serum = Essence(0)) {
        // Read back after PlaceAt, so the essence shares the hero's tremble instead of lagging a
        // frame behind its hands.
        serum->m_base = hero->GetPosition() + qzVec3(Front(hero), 3.52f, 0.0f);
    }
}

void EnchantressBoss::TossEssence() {
    m_essenceTimer -= Dt();
    if (m_essenceTimer > 0.0f) return;
    // A new random wait for each toss; the first wait of 1.5 seconds is set on entering
    // kStateOrbToss. The shake and the sound come even when the picked slot is empty.
    m_essenceTimer = qzRandomRange(0.2f, 0.6f);
    const Player* hero = PlayerUtil::GetPlayerActive(0);
    PlagueEssence* orb = Essence(qzRandomRangeInt(0, 8));
    if (orb && hero) {
        orb->SetPosition(hero->GetPosition());
        orb->m_randomDrift = 1;
        orb->RequestState(18);
    }
    Shake(5.0f, 0.2f);
    Sound(229);
}

void EnchantressBoss::TimeLastLine(float limit) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised() || dialogue.IsFinished()) return;
    // Pages count from 0. With three pages, pages 0 and 1 return here and the clock runs on page
    // 2. The timer is not reset in this method, so each state using it must zero m_actorTimer on
    // entry.
    if (dialogue.GetCurrentPage() + 1 < dialogue.GetPageCount()) return;
    m_actorTimer += Dt();
    if (qzActorComponent* actor = ActorOf(m_heroActor); actor && m_actorTimer > 0.3f) {
        // After 0.3 seconds on the last page the hero's actor runs back to the point where it
        // entered, outside the view, so it is on its way out before the line is ended.
        actor->MoveTo(m_heroHome.x, m_heroHome.y, m_heroHome.z);
        actor->Play("run", -1, 1.0f);
    }
    if (m_actorTimer > limit) dialogue.SkipToEnd();
}

void EnchantressBoss::EnterAlchemistScene(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* hero = PlayerUtil::GetPlayerActive(0);
    switch (state) {
        case kStateEssence: {
            Play("jewelShatterIdle");
            Shake(18.0f, 1.0f);
            Shake(2.0f, 5.0f);
            SetLightningFlash(true);
            for (const char* layer : {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2", "stainedGlassCrack3"}) {
                SetLayerVisible(layer, false);
            }
            const qzVec3 at = GetPosition();
            AddComponent(new SparkleComponent(10, m_env, at.x, at.y, at.z, 1.6f, 1.6f, 0.0f, -1.0f), true);
            // Without the bank slot 0 stays empty and the scene still runs, which is why each
            // later use of Essence(0) is tested.
            if (qzFileReader::IsInData(PlagueEssence::kBank)) {
                auto* orb = new PlagueEssence(env, at, nullptr, 0);
                orb->m_cullMode = 0;
                orb->RequestState(9);
                qzEntity::AddChild(env->GetRootEntity(), orb);
                qzEntityRef::Set(&m_essences[0], orb);
            }
            break;
        }
        case kStateHeroWalk:
            m_from = GetPosition();
            m_to = m_spawnPos + qzVec3(-0.1f, -2.4f, 0.0f);
            StartTween(m_tweenX, kQuadInOut, 2.0f);
            StartTween(m_tweenY, kQuadInOut, 2.0f);
            StartTween(m_moveTween, qzTween::kQuad * 4 + qzTween::kOut, 3.0f);
            // The pan starts where the defeat's pan ended and goes down to the arena's centre. Its
            // x is also the goal WalkHero steers to, so the hero comes to stand in the middle of
            // the picture.
            m_cameraFrom = m_cameraTo;
            m_cameraTo = qzVec3(m_cameraFrom.x, m_arenaCentre.y, m_cameraFrom.z);
            m_heroArrived = false;
            break;
        case kStateOrbRing:
            PlayerUtil::PlayAnimOnAllPlayers("presentItem", -1, 1.0f);
            // Counts the ring's essences and is the next free slot too. It starts at 1 because
            // slot 0 already holds the purified one.
            m_essenceCount = 1;
            if (PlagueEssence* serum = Essence(0)) serum->m_base = serum->GetPosition();
            break;
        case kStateSerum: {
            if (env->m_camera) env->m_camera->ClearShakes();
            Shake(20.0f, 0.4f);
            for (int32_t id : {346, 216, 232}) Sound(id);
            SetLightningFlash(false);
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                Player* player = PlayerUtil::GetPlayerActive(i);
                if (!player) continue;
                // The heroes are turned toward the arena's middle before the essence's place is
                // worked out, because Front reads the facing.
                if (player->GetPosition().x < m_arenaCentre.x) player->FaceRight();
                else player->FaceLeft();
                player->SetInputEnabled(false);
                player->PlayAnim("presentItem", -1, 1.0f, true);
            }
            // The eight ring essences are hidden, not killed: the toss states send them out again
            // and the white-out shows all of them.
            for (int32_t i = 1; i < 9; ++i) {
                if (PlagueEssence* orb = Essence(i); orb && orb->m_sprite) orb->m_sprite->SetVisible(false);
            }
            if (PlagueEssence* serum = Essence(0)) {
                const qzVec3 at = serum->GetPosition();
                serum->AddComponent(new SparkleComponent(20, m_env, at.x, at.y, at.z, 1.6f, 1.6f, 0.0f, -1.0f), true);
                if (hero) serum->m_base = hero->GetPosition() + qzVec3(Front(hero), 3.52f, 0.0f);
                serum->RequestState(11);
                serum->BecomeSerum(true);
            }
            for (const char* layer : {"BG", "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3", "BGSpaceRain4",
                                      "BGSpaceRain5", "BGSpaceRain6"}) {
                SetLayerVisible(layer, false);
            }
            break;
        }
        case kStateHeroActor: {
            BossDialogue::Start(kReunionLine);
            const qzVec3 target = CameraAt();
            // The whole width of the view, which sets how far left of the camera the actors stop:
            // 0.35 of it here and 0.25 for the second one. For a width of 40 that is 14 and 10, so
            // the two stand 4 apart.
            const float width = env->m_camera ? env->m_camera->GetViewRect().m_halfExtents.x * 2.0f : 0.0f;
            if (qzActorComponent* actor = WalkInActor(env, BodySwap::GetAnimBankPath(0, kHeroActorRow),
                                                      target.x - 0.35f * width, GetPosition().z, "run")) {
                auto* entity = static_cast<qzEntity*>(actor->GetOwner());
                qzEntityRef::Set(&m_heroActor, entity);
                // Taken before the actor has walked, so it is the starting point outside the view,
                // the place it later runs back to.
                m_heroHome = entity->GetPosition();
            }
            break;
        }
        case kStateMona: {
            BossDialogue::Start(kReunionLine2);
            const qzVec3 target = CameraAt();
            const float width = env->m_camera ? env->m_camera->GetViewRect().m_halfExtents.x * 2.0f : 0.0f;
            if (qzActorComponent* actor = WalkInActor(env, kMonaBank, target.x - 0.25f * width, GetPosition().z, "walk")) {
                qzEntityRef::Set(&m_monaActor, static_cast<qzEntity*>(actor->GetOwner()));
            }
            break;
        }
        case kStateOrbToss:
            BossDialogue::Start(kTossLine);
            // One tween drives two movements: the hero rises 2.4 while the camera sinks 1.6, which
            // takes the hero toward the top of the picture.
            StartTween(m_moveTween, kQuadInOut, 3.0f);
            PlayerUtil::PlayAnimOnAllPlayers("presentItem", -1, 1.0f);
            m_essenceCount = 0;
            m_essenceTimer = 1.5f;
            m_actorTimer = 0.0f;
            m_cameraFrom = m_cameraTo;
            m_cameraTo = m_cameraFrom - qzVec3(0.0f, 1.6f, 0.0f);
            if (hero) {
                m_from = hero->GetPosition();
                m_to = m_from + qzVec3(0.0f, 2.40075f, 0.0f);
            }
            Sound(97);
            Sound(218);
            break;
        case kStateOrbTossLast:
            BossDialogue::Start(kTossLastLine);
            // Sent off here as well, since the first line may have been ended before TimeLastLine
            // got to do it.
            if (qzActorComponent* actor = ActorOf(m_heroActor)) {
                actor->MoveTo(m_heroHome.x, m_heroHome.y, m_heroHome.z);
                actor->Play("run", -1, 1.0f);
            }
            m_actorTimer = 0.0f;
            m_flash.Start(0.025f);
            // Made once and then kept as a component of hers; the white-out draws with the same
            // object.
            if (!m_flashDraw) {
                m_flashDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
                AddComponent(m_flashDraw, true);
            }
            break;
        case kStateWhiteOut: {
            m_flash.Start(0.025f);
            Shake(15.0f, 0.8f);
            Shake(8.0f, 0.4f);
            StartTween(m_moveTween, kQuadInOut, 1.0f);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            Sound(157);
            if (qzActorComponent* mona = ActorOf(m_monaActor)) mona->Play("surprised", -1, 1.0f);
            m_flickerTimer = 0.05f;
            for (int32_t i = 0; i < 9; ++i) {
                PlagueEssence* orb = Essence(i);
                if (!orb) continue;
                // All nine, the purified one included, close in on the hero. Their sprites are
                // switched on again because kStateSerum hid the ring.
                if (hero) orb->m_base = hero->GetPosition();
                orb->m_joinRing = 1;
                orb->RequestState(17);
                if (orb->m_sprite) orb->m_sprite->SetVisible(true);
            }
            break;
        }
        default: break;
    }
}

void EnchantressBoss::UpdateAlchemistScene(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* hero = PlayerUtil::GetPlayerActive(0);
    const float t = T();
    switch (state) {
        case kStateEssence:
            if (t > 3.0f) RequestState(kStateHeroWalk);
            break;
        case kStateHeroWalk: {
            MoveAlongTweens();
            if (m_tweenX.IsDone() && m_tweenY.IsDone() && !m_pAnim->IsSequence("idle")) {
                Play("idle");
                FaceRight();
            }
            CameraAlongMoveTween();
            // The flag is tested first, so WalkHero is no longer called after the arrival and the
            // held bottle is made once. Leaving also needs 3.5 seconds, half a second more than
            // the camera's pan takes.
            if (!m_heroArrived && WalkHero()) {
                m_heroArrived = true;
                if (hero && qzFileReader::IsInData(PlagueEssence::kBottleBank)) {
                    auto* held = new PlagueEssence(env, hero->GetPosition() + qzVec3(0.0f, 2.56f, 0.0f), nullptr, 0);
                    held->m_cullMode = 0;
                    held->RequestState(34);
                    qzEntity::AddChild(env->GetRootEntity(), held);
                    qzEntityRef::Set(&m_essences[kHeldEssence], held);
                }
                if (hero) hero->PlayAnim("presentItem", -1, 1.0f, true);
            }
            if (m_heroArrived && t > 3.5f) {
                if (hero) hero->PlayAnim("presentItem", -1, 1.0f, true);
                RequestState(kStateOrbRing);
            }
            break;
        }
        case kStateOrbRing: {
            // The colour changes every ten frames: frames 0 to 9 get the pink one, 10 to 19 the
            // dark one.
            ControllerLight::SetAll((m_stateMachine.m_framesInState / 10) % 2 ? kPadDark : kPadPink);
            if (Crossed(0.75f)) {
                Shake(30.0f, 0.4f);
                for (int32_t id : {121, 173, 721}) Sound(id);
                if (qzEntity* held = m_essences[kHeldEssence].Get()) held->Kill();
                qzEntityRef::Set(&m_essences[kHeldEssence], nullptr);
            }
            // The eight other essences hop out of the hero's hands one by one and ring the purified one.
            if (m_essenceCount < 9 && t >= 0.5f * float(m_essenceCount) + 0.45f && hero &&
                qzFileReader::IsInData(PlagueEssence::kBank)) {
                // Essence i comes at 0.5 * i + 0.45 seconds: the first at 0.95, just after the
                // bottle is gone at 0.75, and the eighth at 4.45. One frame makes one at most.
                const int32_t i = m_essenceCount;
                const qzVec3 at = hero->GetPosition() + qzVec3(Front(hero), 2.56f, 0.0f);
                auto* orb = new PlagueEssence(env, at, nullptr, kOrbSources[i - 1]);
                orb->m_cullMode = 0;
                orb->m_joinRing = 1;
                orb->RequestState(15);
                // Stored before the ring leader is looked up, so the first essence finds itself in
                // slot 1 and leads; in the other order it would be given null.
                qzEntityRef::Set(&m_essences[i], orb);
                orb->SetRingLeader(Essence(1));
                orb->m_ringSlot = kRingSlots[i - 1];
                if (PlagueEssence* serum = Essence(0)) orb->m_base = serum->GetPosition();
                qzEntity::AddChild(env->GetRootEntity(), orb);
                ++m_essenceCount;
            }
            // Both bursts fall after the eighth essence has come, so the sparks fly with the ring
            // complete.
            for (float at : {5.95f, 6.95f}) {
                if (!Crossed(at)) continue;
                Sound(346);
                Shake(18.0f, 0.4f);
                SparklerBurst();
            }
            if (Crossed(7.7f)) {
                Sound(220);
                Sound(146);
            }
            if (Crossed(8.95f) && env->m_camera) env->m_camera->ClearShakes();
            if (t > 9.15f) RequestState(kStateSerum);
            break;
        }
        case kStateSerum:
            WalkHero();
            if (t > 2.0f) {
                // The walk ends after two seconds whether or not the goal was reached; the forced
                // input must go, or the hero would keep walking through the dialogue.
                if (hero) hero->ClearForcedInput();
                RequestState(kStateHeroActor);
            }
            break;
        case kStateHeroActor: {
            qzActorComponent* actor = ActorOf(m_heroActor);
            if (actor && actor->HasArrived()) actor->Play("idle", -1, 1.0f);
            if (!BossDialogue::IsRunning()) RequestState(kStateMona);
            break;
        }
        case kStateMona: {
            // Starts as true and is cleared by an actor still on its way, so actors that were
            // never made do not hold the scene up.
            bool arrived = true;
            for (const qzEntityRef* ref : {&m_heroActor, &m_monaActor}) {
                qzActorComponent* actor = ActorOf(*ref);
                if (!actor) continue;
                if (actor->HasArrived()) actor->Play("idle", -1, 1.0f);
                else arrived = false;
            }
            if (arrived && !BossDialogue::IsRunning()) RequestState(kStateOrbToss);
            break;
        }
        case kStateOrbToss:
        case kStateOrbTossLast: {
            // The order matters: this call advances m_moveTween, and LiftHero then places the hero
            // by the new value.
            CameraAlongMoveTween();
            LiftHero();
            TossEssence();
            if (state == kStateOrbToss) {
                TimeLastLine(kLastLineLimit);
                if (!BossDialogue::IsRunning() && m_moveTween.IsDone()) RequestState(kStateOrbTossLast);
                break;
            }
            DialogueManager& dialogue = DialogueManager::Get();
            // The flash starts with the last page and goes on after the dialogue has ended. The
            // sound is tied to the first count of the flash, so it plays once and not with each
            // flicker.
            const bool lastLine = dialogue.IsInitialised() && !dialogue.IsFinished() &&
                                  dialogue.GetCurrentPage() + 1 >= dialogue.GetPageCount();
            if (lastLine || !BossDialogue::IsRunning()) {
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
                if (m_flash.Step(Dt()) && m_flash.m_count == 1) Sound(409);
                if (m_flash.m_on && m_flashDraw) DrawViewCover(*m_flashDraw, env->m_camera, m_arenaBox, 0xffffffffu);
            }
            TimeLastLine(kLastLineLimitFlash);
            // The minimum of half a second keeps the state alive for a while even if no dialogue
            // is running from the start.
            if (!BossDialogue::IsRunning() && t > 0.5f) RequestState(kStateWhiteOut);
            break;
        }
        case kStateWhiteOut: {
            if (hero) CameraTo(hero->GetPosition());
            if (Crossed(1.0f)) {
                if (qzActorComponent* mona = ActorOf(m_monaActor)) {
                    mona->m_speed = 13.5f;
                    const qzVec3 at = static_cast<qzEntity*>(mona->GetOwner())->GetPosition();
                    mona->MoveTo(at.x + 50.0f, at.y, at.z);
                    mona->Play("walk", -1, 1.5f);
                }
            }
            m_flash.Step(Dt());
            // Between 1.5 and 1.9 seconds the cover is drawn black whatever the flicker says, then
            // the white flash starts anew at 1.9.
            const bool black = t > 1.5f && t < 1.9f;
            if (m_flashDraw && (m_flash.m_on || black)) {
                DrawViewCover(*m_flashDraw, env->m_camera, m_arenaBox, black ? 0xff000000u : 0xffffffffu);
            }
            // For the first second the essences' base follows the hero. At 1.5 seconds they are
            // removed, under the black cover.
            if (t < 1.0f && hero) {
                for (int32_t i = 0; i < 9; ++i) {
                    if (PlagueEssence* orb = Essence(i)) orb->m_base = hero->GetPosition();
                }
            }
            if (Crossed(1.1f)) Shake(8.0f, 0.2f);
            if (Crossed(1.5f)) {
                Sound(125);
                Shake(14.0f, 0.3f);
                SetLightningFlash(true);
                KillEssences();
            }
            if (Crossed(1.9f)) m_flash.Start(0.025f);
            // Her sprite blinks every 0.05 seconds for 0.8 seconds. The blinking may stop on
            // either side, so the step at 2.3 seconds hides her outright.
            if (t > 1.5f && t < 2.3f) {
                m_flickerTimer -= Dt();
                if (m_flickerTimer <= 0.0f) {
                    m_flickerTimer = 0.05f;
                    m_pAnim->SetVisible(m_pAnim->m_visible == 0);
                }
            }
            // The rival begins here, 0.6 seconds before the state ends, which is why
            // EnterAlchemistHandOver does not begin it when it comes from this state.
            if (Crossed(2.3f)) {
                m_pAnim->SetVisible(false);
                Sound(157);
                // The rival's blocks and backdrop come and the giant pillars go as its encounter begins.
                if (auto* rival = static_cast<PlagueOstrelBoss*>(m_rivalBoss.Get())) rival->BeginTowerEncounter(false);
                if (qzEntity* actor = m_heroActor.Get()) actor->Kill();
                SetLightningFlash(false);
            }
            if (t > 2.9f) RequestState(kStateHandOverAlchemist);
            break;
        }
        default: break;
    }
}

// ---- The round-table guest ----

void EnchantressBoss::EnterGuest(int32_t state) {
    // Null when she has no character body. The jump then sets no speed and UpdateGuest passes
    // through jump and fall without waiting, so she still ends up talking.
    qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    switch (state) {
        case kStateGuestJump:
            FaceLeft();
            Play("jumpRise");
            Sound(kSoundGuestJump);
            if (body) {
                // With this acceleration alone the rise lasts 35 / 64, about 0.55 seconds, and
                // carries her some 11 units to the right before the fall begins.
                body->SetVelocity(20.0f, 35.0f, 0.0f);
                body->SetAcceleration(qzVec3(0.0f, -64.0f, 0.0f));
            }
            break;
        case kStateGuestFall:
            Play("fall");
            if (body) body->SetAcceleration(qzVec3(0.0f, -64.0f, 0.0f));
            break;
        case kStateGuestTalk:
            Play("idle");
            // Stops her sideways slide on landing and leaves the vertical speed to the physics.
            if (body) body->SetVelocity(0.0f, body->GetVelocity().y, 0.0f);
            // Made on the first entry and kept, so coming back to this state does not add a second
            // talk component.
            if (!m_guestTalk) {
                m_guestTalk = new NPCTalkComponent();
                m_guestTalk->m_pOwner = this;
                m_guestTalk->m_enabled = true;
                m_guestTalk->Setup(m_pAnim, this, nullptr);
                m_guestTalk->SetOverrideKey(kGuestLine, 1);
                AddComponent(m_guestTalk, true);
            }
            break;
        default: break;
    }
}

void EnchantressBoss::UpdateGuest(int32_t state) {
    const qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    switch (state) {
        case kStateGuestJump:
            // The top of the jump is found by the speed and not by a timer, so it stays right when
            // the take-off values change or a ceiling stops her.
            if (!body || body->GetVelocity().y <= 0.0f) RequestState(kStateGuestFall);
            break;
        case kStateGuestFall:
            if (!body || body->IsGrounded()) RequestState(kStateGuestTalk);
            break;
        case kStateGuestTalk: FaceNearestPlayer(0.0f); break;
        default: break;
    }
}
