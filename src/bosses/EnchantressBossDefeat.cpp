// The enchantress beaten: the shared defeat (state 4), the armoured hero's ending (38 to 49) that frees her
// companion and hands over to the giant enchantress, and the alchemist's hand-over to his rival or the giant
// alchemist (36, 39, 59, 60).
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
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "player/TolvinOstrel.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kChallengeMode = 3;
constexpr float kCrackStart = 2.5f, kCrackStartAfterTalk = 0.1f;
constexpr float kPutBackDepth = 4.8f;
constexpr float kRivalDepth = 3.2f;
constexpr float kCompanionDrop = 9.32f;
constexpr float kWalkLimit = 10.0f;
constexpr uint32_t kWhiteLight = 0xffffffffu;
constexpr uint32_t kFreedLight = 0xff0038fcu;
constexpr const char* kSkyLayers[] = {"BG", "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3",
                                      "BGSpaceRain4", "BGSpaceRain5", "BGSpaceRain6"};
constexpr const char* kGlassLayers[] = {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2", "stainedGlassCrack3"};

void SetLightningFlash(bool on) {
    if (!LightningArea::HasRegistry()) return;
    if (LightningArea* area = LightningArea::GetSingleton().GetFirst()) area->SetFlash(on);
}

// The scripted-pose bytes of the armoured hero: arms up to carry, reaching up, holding her.
void SetPose(Player* player, int32_t carry, int32_t reach, int32_t caught) {
    auto* hero = dynamic_cast<TolvinOstrel*>(player);
    if (!hero) return;
    if (carry >= 0) hero->m_carryMode = uint8_t(carry);
    if (reach >= 0) hero->m_reachUp = uint8_t(reach);
    if (caught >= 0) hero->m_partnerCaught = uint8_t(caught);
}

template <typename F>
void ForEachLivingPlayer(F&& f) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (player && !player->IsDead()) f(player);
    }
}
}  // namespace

bool EnchantressBoss::IsDefeatState(int32_t state) {
    return state == kStateDefeated || state == kStateDefeatTalk || (state >= kStateCracks && state <= kStateEssence) ||
           state == kStateHandOverAlchemist || state == kStateGiantAlchemist || state == kStateHandedOver;
}

void EnchantressBoss::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(intensity, duration);
}

void EnchantressBoss::Jitter(float scale) {
    m_spriteShake.Update(Dt());
    m_pAnim->m_localOffset = m_savedAnimOffset + m_spriteShake.GetOffset() * scale;
}

void EnchantressBoss::CameraAlongMoveTween() {
    m_moveTween.Advance(Dt());
    CameraTo(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_moveTween.m_value);
}

void EnchantressBoss::DropEffect(qzParticleEffectComponent*& effect) {
    if (!effect) return;
    RemoveComponent(effect);
    delete effect;
    effect = nullptr;
}

void EnchantressBoss::RequestCompanionState(int32_t state) {
    if (auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get())) companion->RequestState(state);
}

void EnchantressBoss::BuildRival() {
    if (m_rivalBoss.Get()) return;
    const qzVec3 at(m_arenaCentre.x, m_arenaBox.GetMin().y - kRivalDepth, 0.0f);
    auto* rival = new PlagueOstrelBoss(static_cast<tqEnv*>(m_env), m_spawnPoint, at, PlagueOstrelBoss::kModeTower);
    qzEntity::AddChild(m_env->GetRootEntity(), rival);
    qzEntityRef::Set(&m_rivalBoss, rival);
}

void EnchantressBoss::PrepareHandOver() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    GigaPillar::SpawnRowIn(env, true, true);
    const qzVec3 at(m_arenaCentre.x, m_arenaCentre.y - kCompanionDrop, GetPosition().z);
    qzEntityRef::Set(&m_companion, ShieldOstrelGiga::SpawnIn(env, at, false));
}

void EnchantressBoss::EnterDefeat(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kChallengeMode;
    switch (state) {
        case kStateDefeated: EnterDefeated(); break;
        case kStateDefeatTalk:
            Play("jewelShatterIntro");
            m_deathFlash.Start(false);
            for (const char* layer : kGlassLayers) SetLayerVisible(layer, layer == kGlassLayers[0]);
            BossDialogue::Start(kDefeatLine);
            break;
        case kStateCracks: EnterCracks(); break;
        case kStateJewel: EnterJewel(); break;
        case kStateTransform: {
            if (m_effect) m_effect->StopEmission();
            qzEntityRef::Set(&m_companion, ShieldOstrelGiga::SpawnIn(env, GetPosition(), true));
            m_pAnim->SetVisible(false);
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
            env->m_timeScale = 0.3f;
            break;
        case kStateCaught: {
            PlayerUtil::DisableAllPlayersInput();
            const Player* catcher = static_cast<Player*>(m_catcher.Get());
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
            ForEachLivingPlayer([](Player* player) { SetPose(player, 1, 0, -1); });
            env->m_timeScale = 1.0f;
            RequestCompanionState(ShieldOstrelGiga::kStateCatch);
            break;
        case kStateReunion:
            PlayerUtil::DisableAllPlayersInput();
            PlayerUtil::ClearAllPlayersForcedInput();
            BossDialogue::Start(m_dropped ? kReunionDropLine : kReunionLine);
            RequestCompanionState(ShieldOstrelGiga::kStateCatch);
            break;
        case kStateQuake:
            Shake(20.0f, 1.0f);
            Shake(1.5f, -1.0f);
            RequestState(kStateReunion2);
            ForEachLivingPlayer([](Player* player) { SetPose(player, 1, -1, 0); });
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
        default: break;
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
    Play("jewelShatterIntro");
    if (!m_altMode) {
        GigaPillar::SpawnRowIn(env, false, true);
    } else if (qzGameCamera* camera = env->m_camera) {
        const qzBox view = camera->GetViewRect();
        const qzVec3 lo = view.GetMin();
        for (int32_t i = 0; i < int32_t(kGroundCount); ++i) {
            auto* pillar = new GigaPillar(env, qzVec3(lo.x + GigaPillar::kSpacing * float(i), lo.y + 4.8f, 0.0f));
            pillar->m_index = i;
            qzEntity::AddChild(env->GetRootEntity(), pillar);
        }
    }
    if (campaign == kAlchemistCampaign && !challenge) BuildRival();

    m_from = GetPosition();
    m_to = m_spawnPos + qzVec3(-0.1f, 1.28f, 0.0f);
    if (m_altMode) m_to = qzVec3(m_arenaCentre.x, m_spawnPos.y, m_spawnPos.z);
    HoldCamera();
    for (qzTween* tween : {&m_tweenX, &m_tweenY, &m_moveTween}) StartTween(*tween, qzTween::kQuad * 4 + qzTween::kOut, 3.0f);
    m_cameraFrom = CameraAt();
    m_cameraTo = m_altMode ? m_cameraFrom : m_spawnPos;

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
                    BlockTo(block, 2);
                    block->Update(0.0f);
                    block->m_combat.SetDefenseMask(0);
                    qzEntity::AddChild(env->GetRootEntity(), block);
                }
                cell = BlockCell();
            }
        }
    }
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
    if (Campaign() == kAlchemistCampaign) PlayerUtil::DisableAllPlayersInput();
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
    DropEffect(m_effect);
    for (auto*& fragment : m_fragments) DropEffect(fragment);
    ControllerLight::SetDefault(kFreedLight);
    if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kFreedMusic);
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
    PlayerUtil::SetAllPlayersInputEnabled(true);
    // Heroes who fell through the broken floor stand on it again.
    const float bottom = m_arenaBox.GetMin().y;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player || player->GetPosition().y >= bottom - kPutBackDepth) continue;
        player->RequestState(Player::kStateIdle);
        const qzVec3 spread = PlayerUtil::GetPlayerSpreadOffset(player, 2.0f, 0);
        const qzVec3 here = player->GetPosition();
        player->PlaceAt(qzVec3(here.x + spread.x, bottom + 1.6f + 0.00075f, here.z));
    }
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
    GigaEnchantressBoss::SpawnIn(env, m_arenaCentre.x, m_arenaCentre.y, m_arenaCentre.z, m_skipToEnd);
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
    const bool fromScene = m_stateMachine.GetPreviousState() == kStateEssence;
    if (fromScene) SetLightningFlash(false);
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        player->PlayAnim("idle", -1, 1.0f, true);
        player->SetInputEnabled(false);
    }
    env->m_bossDefeated = 0;
    m_pAnim->SetVisible(false);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;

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

void EnchantressBoss::UpdateDefeat(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kChallengeMode;
    const float t = T();
    switch (state) {
        case kStateDefeated: {
            Jitter(0.04f);
            PlayerUtil::ClearAllPlayersCollisionGhost();
            if (t > 0.5f * env->m_timeScale) {
                MoveAlongTweens();
                if (!challenge) CameraAlongMoveTween();
                if (m_altMode && !challenge) {
                    PlayerUtil::DisableAllPlayersInput();
                    PlayerUtil::WalkAllPlayersTo(m_arenaCentre.x - 12.8f);
                }
            }
            if (!HasDeathDelayElapsed(-1)) break;
            // The reaper's and crowned hero's ending is not built: their campaigns go on to the hand-over of the
            // armoured hero's scene as the challenges do.
            if (Campaign() == kAlchemistCampaign && !challenge) RequestState(kStateDefeatTalk);
            else RequestState(kStateCracks);
            break;
        }
        case kStateDefeatTalk:
            Jitter(0.04f);
            MoveAlongTweens();
            CameraAlongMoveTween();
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
            const bool inView = !companion || !camera || camera->IsPointInView(companion->GetPosition(), 0.0f);
            if (m_moveTween.IsDone() && inView) RequestState(kStateCatchWait);
            break;
        }
        case kStateCatchWait: UpdateCatchWait(); break;
        case kStateCaught:
            if (PlayerUtil::AreAllPlayersGrounded()) RequestState(kStateReunion);
            break;
        case kStateWalkToCompanion: UpdateWalkToCompanion(); break;
        case kStateReunion: UpdateReunion(); break;
        case kStateReunion2: {
            const DialogueManager& dialogue = DialogueManager::Get();
            const bool finished = !BossDialogue::IsRunning();
            if (finished || (dialogue.IsInitialised() && dialogue.GetTrigger())) {
                if (env->m_camera) env->m_camera->ClearShakes();
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            }
            if (finished) RequestState(kStateHandOver);
            break;
        }
        case kStateEssence:
            // The essence scene of the alchemist's campaign is not built: the tower goes dark at once.
            if (t > 3.0f) {
                if (auto* rival = static_cast<PlagueOstrelBoss*>(m_rivalBoss.Get())) rival->BeginTowerEncounter(false);
                RequestState(kStateHandOverAlchemist);
            }
            break;
        default: break;
    }
}

void EnchantressBoss::UpdateCracks() {
    const bool challenge = static_cast<tqEnv*>(m_env)->m_mode == kChallengeMode;
    Jitter(0.04f);
    MoveAlongTweens();
    if (challenge) PlayerUtil::SetAllPlayersInputEnabled(true);
    else CameraAlongMoveTween();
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
        m_flickerTimer = std::clamp((1.0f - 0.25f * T()) * 0.05f + 0.01f, 0.01f, 0.05f);
        auto* companion = static_cast<ShieldOstrelGiga*>(m_companion.Get());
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
    if (companion->IsOnGround()) {
        m_dropped = true;
        RequestState(kStateWalkToCompanion);
        return;
    }
    const qzVec3 at = companion->GetPosition();
    Player* catcher = nullptr;
    ForEachLivingPlayer([&](Player* player) {
        const qzVec3 d = player->GetPosition() - at;
        if (!catcher && d.x * d.x + d.y * d.y <= kCatchReach * kCatchReach) catcher = player;
    });
    if (!catcher) return;
    m_dropped = false;
    qzEntityRef::Set(&m_catcher, catcher);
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
