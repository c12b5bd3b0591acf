/*
 * Sets up the boss, plays her opening and does the work that every frame of the fight needs. The
 * constructor picks the ordinary or EX form from the campaign and reads the spawn point's first
 * value to see how much of the opening to skip. The opening states then walk the heroes in, move
 * the camera, run two dialogues and end in BeginFight, which turns hits and input on. State
 * changes and updates are routed by number to paired Enter and Update methods, one pair for each
 * group of states. Her flight lives in m_from, m_to and two tweens, the camera's in m_cameraFrom,
 * m_cameraTo and m_moveTween.
 */
#include "bosses/EnchantressBoss.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "bosses/BossDialogue.h"
#include "cards/ChallengeRunner.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/AnimTile.h"
#include "objects/DirtBlock.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

EnchantressBoss* EnchantressBoss::s_running = nullptr;
float EnchantressBoss::s_sparklerDamage = 1.0f;

// The value runs from 0 to 1 as the share of the way covered; the users scale their own end points
// by it.
void EnchantressBoss::StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

// A null candle gives null here, as dynamic_cast passes null through, so callers can hand over an
// emptied reference and need to test the result alone.
qzAnimComponent* EnchantressBoss::CandleAnim(qzEntity* candle) {
    auto* tile = dynamic_cast<AnimTile*>(candle);
    return tile ? tile->m_pAnim : nullptr;
}

int32_t EnchantressBoss::Campaign() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }

HitDesc EnchantressBoss::ContactHit(bool ex) {
    return HitDesc{ex ? 2.0f : 1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};
}

// The order counts: the animation must exist and show its sequence before the body takes its box
// from the "world_collision" rectangle, and before combat and silhouette are given the pointer.
EnchantressBoss::EnchantressBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("EnchantressBoss", env, spawnPoint, position), m_spawnPos(position) {
    m_objectType = kObjectType;
    for (qzTween* tween : {&m_moveTween, &m_tweenX, &m_tweenY}) {
        tween->Init(qzTween::kLinear, 1.0f);
        tween->m_t = 1.0f;
    }
    s_running = this;

    const int32_t campaign = Campaign();
    const bool ex = campaign == kReaperCampaign || campaign == kCrownedCampaign;
    m_altMode = ex ? 1 : 0;
    s_sparklerDamage = ex ? 2.0f : 1.0f;
    m_blockKind = ex ? DirtBlock::kEnchantressEx : DirtBlock::kEnchantress;
    if (ex) m_spawnPos.z = 0.0f;
    m_stateMachine.RequestState(kStateWindow);

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    AddWorldAnim(bank, kSpriteDepth);
    m_pAnim->SetSequence("windowSittingHeadTurned");
    m_pAnim->Play("windowSittingHeadTurned", -1, 1.0f);
    if (m_altMode) {
        // The EX form carries two more animations that follow her position and scale. They are
        // playing from the start but stay hidden until something shows them.
        for (auto [anim, path, sequence] : {std::tuple{&m_altActor, kActorSpBank, "laugh"},
                                            std::tuple{&m_lanternAnim, kExBank, "Default"}}) {
            *anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            (*anim)->SetAnb(path);
            (*anim)->Play(sequence, -1, 1.0f);
            (*anim)->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
            (*anim)->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            (*anim)->SetVisible(false);
            AddComponent(*anim, true);
        }
    }

    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", m_spawnPos,
                                                                  env->m_physicsWorld, nullptr, kBodyGravityScale, 0);
    body->SetFilter(kBodyCategory, kBodyMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    // With both masks at 0 she neither hits nor is hit during the opening; BeginFight sets the
    // real ones.
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.SetAttack(ContactHit(ex));
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_deathFlash.Attach(this, campaign);
    m_enemyFlags = kBodyFlags;
    m_invulnerable = false;

    if (qzGameCamera* camera = env->m_camera) {
        const qzBox room = camera->GetBoundsAt(position, true);
        m_arenaCentre = room.m_centre;
        m_arenaBox = room;
        m_fightCamera = m_arenaCentre;
        // The ordinary arena is cut to one screen height above the room's bottom, less a trim, and
        // never ends under that bottom. m_arenaCentre keeps the centre of the whole room, so it
        // need not be the centre of m_arenaBox.
        if (!m_altMode) {
            const float bottom = room.m_centre.y - room.m_halfExtents.y;
            const float top = bottom + camera->GetViewRect().m_halfExtents.y * 2.0f - kArenaTopTrim;
            qzVec3 lo = room.GetMin(), hi = room.GetMax();
            lo.y = bottom;
            hi.y = std::max(top, bottom);
            m_arenaBox.FromCorners(lo, hi);
        }
    }
    FaceLeft();

    // A challenge's definition may start her further on: its boss value, when set, is her starting phase.
    const ChallengeRunner* runner = env->m_mode == 3 ? tqEnv::FindChallengeRunner(env) : nullptr;
    // This must come before PhaseValue is read below. A value of 0 gives the full opening, 1 goes
    // from the walk-in straight to the ready state, and 2 leads to the hand-over after her defeat.
    // Mode 3 counts the opening as seen at any value.
    if (runner && runner->m_bossValue != 0.0f && m_spawnPoint) m_spawnPoint->m_objectValues[0] = runner->m_bossValue;
    const float phase = PhaseValue();
    m_introSeen = phase >= 1.0f || env->m_mode == 3;
    m_skipToEnd = phase >= 2.0f;

    if (!m_altMode) {
        for (const char* layer : {"stainedGlassCrack1", "stainedGlassCrack2", "stainedGlassCrack3"}) {
            SetLayerVisible(layer, false);
        }
    }
    // With the fight already over, the glass and the backgrounds behind it are hidden and no floor
    // is built.
    if (m_skipToEnd) {
        if (!m_altMode) {
            for (const char* layer : {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2", "stainedGlassCrack3",
                                      "BG", "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3", "BGSpaceRain4",
                                      "BGSpaceRain5", "BGSpaceRain6"}) {
                SetLayerVisible(layer, false);
            }
        }
    } else {
        const qzVec3 min = m_arenaBox.GetMin();
        // This is the centre of the top left cell, as BuildFloor counts its rows downward from
        // here. The EX form gets a higher origin and no floor.
        m_gridOrigin = qzVec3(min.x + 0.8f, min.y + 3.2f, 0.0f);
        if (m_altMode) m_gridOrigin.y += 6.4f;
        else BuildFloor();
    }

    m_savedAnimOffset = m_pAnim->m_localOffset;
    PlaceAt(m_spawnPos - qzVec3(0.0f, kSpawnDrop, 0.0f));
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();

    // The window's far wall carries the factor the sprite eases out as she leaves the window.
    qzLayerManager* layers = env->GetLayerManager();
    const int32_t windowLayer = layers && layers->m_setup ? layers->FindLayer("PF_BG2") : -1;
    QZ_ASSERT_TEXT(windowLayer >= 0, "index >= 0 && index < (s32)m_layers",
                   "EnchantressBoss (level node %08x): the stage has no tile layer \"PF_BG2\"",
                   spawnPoint ? spawnPoint->m_nameHash : 0u);
    // Without the layer the factor is 0, which EaseWindowFactor takes as already eased out.
    m_windowLayerFactor = windowLayer >= 0 ? layers->GetLayerDrawScale(windowLayer) : 0.0f;
    m_pAnim->m_sprite.m_drawFactor = m_windowLayerFactor;
    ApplyChallengeHealth();
}

// Pausing is given back in case she goes away in the middle of the opening. s_running is cleared
// only while it still points to her, so a boss made later keeps its place. The member components
// leave the entity before they are destroyed.
EnchantressBoss::~EnchantressBoss() {
    HoldPause(false);
    FreeGrids();
    if (s_running == this) s_running = nullptr;
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
}

float EnchantressBoss::PhaseValue() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

// ---- Small operations ----

void EnchantressBoss::Play(const char* sequence, int32_t loops, float speed) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed, true);
}

bool EnchantressBoss::AnimEnded() const { return !m_pAnim->IsPlaying(); }

void EnchantressBoss::Sound(int32_t id) { m_sound.Play(0, id); }

// The number is only tested against 0: zero turns gravity off, and any other value gives the body
// its own stored m_gravity. Either way she is stopped, so a call in mid-flight ends the movement.
void EnchantressBoss::SetGravityScale(float scale) {
    qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    if (!body) return;
    body->SetAcceleration(scale == 0.0f ? qzVec3() : body->m_gravity);
    body->SetVelocity(0.0f, 0.0f, 0.0f);
}

// Placed, not flown: her body keeps no speed to carry on with.
void EnchantressBoss::PlaceAt(const qzVec3& at) {
    if (m_pBody) {
        m_pBody->SetPosition(at);
        if (qzPhysicsCharacter* body = m_pBody->AsCharacter()) body->SetVelocity(0.0f, 0.0f, 0.0f);
    }
    // The transform is set along with the body, so code that reads her position later in the same
    // frame starts from the new place.
    m_transform.m_position = at;
}

void EnchantressBoss::SetContactAttack() {
    HitDesc hit = ContactHit(m_altMode != 0);
    hit.rehitTime = 0.25f;
    hit.flags = 0;  // pushed by the template's direction, not away from her
    m_combat.SetAttack(hit);
    m_combat.GetAttackHitInfo().desc.source = this;
}

void EnchantressBoss::HoldCamera() {
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetFollowEnabled(false);
        camera->SetBoundsLocked(true);
    }
}

void EnchantressBoss::CameraTo(const qzVec3& at) {
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetTarget(at);
        camera->SetFocus(at);
    }
}

qzVec3 EnchantressBoss::CameraAt() const { return m_env->m_camera ? m_env->m_camera->GetTarget() : GetPosition(); }

// The axes have their own tweens because their times can differ: the EX float takes 3 s on X and 1
// s on Y. From 10 to 13.2 at a value of 0.5 gives 11.6. Depth is kept.
void EnchantressBoss::MoveAlongTweens() {
    const float dt = Dt();
    m_tweenX.Advance(dt);
    m_tweenY.Advance(dt);
    const qzVec3 here = GetPosition();
    PlaceAt(qzVec3(m_from.x + (m_to.x - m_from.x) * m_tweenX.m_value,
                   m_from.y + (m_to.y - m_from.y) * m_tweenY.m_value, here.z));
}

// Call it after MoveAlongTweens, which advances the X tween it reads. Once the factor is 0 it
// stays there; otherwise the fresh tween of the ready state would bring it back to full.
void EnchantressBoss::EaseWindowFactor() {
    float& factor = m_pAnim->m_sprite.m_drawFactor;
    if (factor != 0.0f) factor = m_windowLayerFactor * (1.0f - m_tweenX.m_value);
}

// A mask of 0 keeps the floor whole during the opening, and BeginFight changes it to 4.
void EnchantressBoss::SetFloorTeam(uint32_t mask) {
    for (auto& row : m_floorCells) {
        for (BlockCell& cell : row) {
            if (cell.block) cell.block->m_combat.SetDefenseMask(mask);
        }
    }
}

void EnchantressBoss::SetLayerVisible(const char* name, bool visible) {
    qzLayerManager* layers = static_cast<tqEnv*>(m_env)->GetLayerManager();
    // A missing layer setup or an unknown name is passed over in silence, so callers can list
    // layers without testing for them.
    if (!layers || !layers->m_setup) return;
    const int32_t index = layers->FindLayer(name);
    if (index >= 0) layers->SetLayerVisible(index, visible);
}

void EnchantressBoss::SetLayerPalette(const char* name, int32_t palette) {
    qzLayerManager* layers = static_cast<tqEnv*>(m_env)->GetLayerManager();
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!layers || !layers->m_setup || !palettes) return;
    const int32_t index = layers->FindLayer(name);
    if (index >= 0) layers->SetLayerPalette(index, palettes->GetPalette(palette, true));
}

// "blowOut" runs once, and PerFrame then puts the finished candle on "off". A candle that is gone
// is skipped.
void EnchantressBoss::BlowCandles() {
    m_candlesBlown = true;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    for (qzEntityRef& ref : m_candles) {
        qzAnimComponent* anim = CandleAnim(ref.Get());
        if (!anim) continue;
        if (anim->GetBank()) anim->Play("blowOut", 1, 1.0f, true);
        if (palettes) anim->m_sprite.m_palette = palettes->GetPalette(kCandlePalette, true);
    }
}

// Start and target share the same x, so she moves only up and down. The first leg goes 0.8 down in
// one second and the speak state turns it round after that: from 10 she goes to 9.2, back to 10,
// and so on.
void EnchantressBoss::StartBob() {
    m_bobStarted = true;
    m_bobDown = true;
    m_from = m_to = GetPosition();
    m_to.y = GetPosition().y - 0.8f;
    StartTween(m_tweenY, kSineInOut, 1.0f);
}

// The held flag changes only once the world has been told, so repeated calls do nothing and the
// destructor may call this whether or not she holds the pause.
void EnchantressBoss::HoldPause(bool hold) {
    if (hold == m_pauseHeld) return;
    tqWorld* world = tqWorld::TryGet();
    if (!world) return;
    world->m_bPauseAllowed = !hold;
    m_pauseHeld = hold;
}

bool EnchantressBoss::StartPressed() const {
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    return controller && controller->GetActionValueByName("start") != 0.0f;
}

// On true the state has been asked to change, so callers break at once and do not request another
// state in the same update.
bool EnchantressBoss::SkipCheck() {
    if (!StartPressed()) return false;
    RequestState(kStateReady);
    return true;
}

// ---- The floor ----

void EnchantressBoss::BuildFloor() {
    // Row 0 is the top one. Cells are overwritten without deleting what they held, so the grid
    // must be empty when this runs.
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            const qzVec3 at(m_gridOrigin.x + kTile * float(c), m_gridOrigin.y - kTile * float(r), 0.0f);
            auto* block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, at, m_blockKind, 1, 0);
            block->Update(0.0f);
            block->m_combat.SetDefenseMask(0);
            m_floorCells[r][c] = BlockCell();
            m_floorCells[r][c].block = block;
        }
    }
}

// Blocks in her grids are hers alone: the world never lists them, so nothing else frees them.
void EnchantressBoss::FreeGrids() {
    for (auto* grid : {&m_floorCells, &m_risingCells}) {
        for (auto& row : *grid) {
            for (BlockCell& cell : row) {
                // Deleting a null block does nothing, and the cleared cell makes a second call
                // harmless.
                delete cell.block;
                cell = BlockCell();
            }
        }
    }
}

// Her room's two animated tiles; a stage's others (elsewhere) are not candles.
void EnchantressBoss::CollectCandles() {
    // One slot more than needed lets a surplus tile be counted, so the check below notices it.
    // Counting stops there, which keeps the index inside the array: with two candles the slots are
    // 0 to 2.
    qzEntity* found[kCandleCount + 1] = {};
    uint32_t count = 0;
    const qzBox room = m_env->m_camera ? m_env->m_camera->GetBoundsAt(m_spawnPos, true) : m_arenaBox;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ANIM_TILE || count > kCandleCount) return;
        const qzVec3 at = child->GetPosition();
        if (std::fabs(at.x - room.m_centre.x) > room.m_halfExtents.x ||
            std::fabs(at.y - room.m_centre.y) > room.m_halfExtents.y) {
            return;
        }
        found[count++] = child;
    });
    QZ_ASSERT_TEXT(count == kCandleCount, "uEntityCount == kCandleCount",
                   "EnchantressBoss (level node %08x): %u animated tiles in her room, needs %u candles",
                   m_spawnPoint ? m_spawnPoint->m_nameHash : 0u, count, kCandleCount);
    for (uint32_t i = 0; i < kCandleCount && i < count; ++i) {
        qzEntityRef::Set(&m_candles[i], found[i]);
        found[i]->m_cullMode = 0;  // hers now: the room change that brought the hero in must not cull them
        // The candle owns its silhouette; m_candleSilhouettes merely points to it.
        auto* silhouette = new SilhouetteComponent();
        silhouette->m_pEntity = found[i];
        silhouette->m_pAnim = CandleAnim(found[i]);
        found[i]->AddComponent(silhouette, true);
        m_candleSilhouettes[i] = silhouette;
    }
}

// ---- Hits and phases ----

uint32_t EnchantressBoss::GetHitResponse(const HitInfo& hit) {
    if (m_invulnerable) return 0;
    const uint32_t answer = Enemy::GetHitResponse(hit);
    return hit.desc.attackKind == kIgnoredKind ? 0 : answer;
}

// The ordinary form changes phase below 80% and 60% of her health, the EX form below 95% and 75%.
// A hit that takes the ordinary form from 90% to 50% gives phase 1, and the next hit gives phase
// 2. A change of phase starts the attack count again and, in the EX form, breaks off what she is
// doing and goes to idle.
void EnchantressBoss::OnDamaged(HitInfo& hit) {
    const float ratio = m_combat.GetHealthRatio();
    const float first = m_altMode ? 0.95f : 0.8f, second = m_altMode ? 0.75f : 0.6f;
    const uint32_t before = m_phase;
    // One phase a hit, however far it goes.
    if (m_phase == 0 && ratio < first) m_phase = 1;
    else if (m_phase == 1 && ratio < second) m_phase = 2;
    if (m_phase != before) {
        m_attackCount = 0;
        m_phaseChanged = true;
        m_wasHit = true;
        if (m_altMode && m_phase < 3) {
            m_stateMachine.RequestState(kStateIdle);
            m_shotsLeft = 0;
            m_shotPattern = 13;
            ReleaseRaisedBlocks();
        }
    }
    // A hit taken while she is shooting ends the volley in both forms, even without a change of
    // phase.
    if (GetState() == kStateShot) m_shotsLeft = 0;
    m_lastHitKind27 = hit.desc.attackKind == 27;
    Enemy::OnDamaged(hit);
}

// ---- Every frame ----

void EnchantressBoss::PerFrame() {
    const float dt = Dt();
    // The strip exists once an EX fight has begun. While she is less than 6.4 above the arena's
    // bottom her sprite is moved to another depth, and above that line it returns.
    if (m_altMode && m_deathStrip) {
        const float lowLine = m_arenaBox.GetMin().y + 6.4f;
        m_pAnim->m_localOffset.z = GetPosition().y < lowLine ? -3.5f : kSpriteDepth;
    }
    m_frameTimer += dt;
    // This counts 0, 1, 2, 3 and round again, about twelve steps a second. The timer drops to 0
    // and not to the remainder, so a long frame still makes a single step.
    if (m_frameTimer >= 1.0f / 12.0f) {
        m_frameTimer = 0.0f;
        m_frame = (m_frame + 1) & 3;
    }
    if (!m_altMode) {
        // The clock runs up while at least one active hero is under the floor and down at the same
        // rate otherwise, so 2 s below and 1 s back up leave 1 s. Past the limit she enters phase
        // 1 without being hurt.
        bool below = false;
        for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            const Player* player = PlayerUtil::GetPlayerActive(i);
            below = below || (player && player->GetPosition().y < m_gridOrigin.y - kBelowFloorDepth);
        }
        m_belowFloorTime = below ? m_belowFloorTime + dt : std::max(0.0f, m_belowFloorTime - dt);
        if (m_belowFloorTime > kBelowFloorTime && m_phase == 0) {
            m_phase = 1;
            m_attackCount = 0;
            m_phaseChanged = true;
        }
    }
    for (qzEntityRef& ref : m_candles) {
        qzAnimComponent* anim = CandleAnim(ref.Get());
        if (anim && anim->GetBank() && !anim->IsPlaying() && !anim->IsSequence("off")) anim->Play("off", -1, 1.0f);
    }
    UpdateBlockGrids();
}

// Groups are found by ranges of state numbers, so a state added inside a range follows that
// group's route. kStateReenter is handled here with the opening, because it does its work on
// entering and has an empty branch in OnStateUpdate.
void EnchantressBoss::OnStateEnter() {
    const int32_t state = GetState();
    if (state == kStateIdle || (state >= kStateMove && state <= kStateDashOutro)) EnterFight(state);
    else if (state == kStateReenter || (state >= kStateWindow && state <= kStateFightStart)) EnterIntro(state);
    else if (IsDefeatState(state)) EnterDefeat(state);
    else if (state == kStateGuestJump || state == kStateGuestFall || state == kStateGuestTalk) EnterGuest(state);
    else if (state == kStateGuest) RequestState(kStateGuestJump);
    else if (IsReaperEndingState(state)) EnterReaperEnding(state);
    else Enemy::OnStateEnter();
}

void EnchantressBoss::OnStateUpdate() {
    PerFrame();
    const int32_t state = GetState();
    if (state == kStateIdle || (state >= kStateMove && state <= kStateDashOutro)) UpdateFight(state);
    else if (state >= kStateWindow && state <= kStateFightStart) UpdateIntro(state);
    else if (IsDefeatState(state)) UpdateDefeat(state);
    else if (state == kStateGuestJump || state == kStateGuestFall || state == kStateGuestTalk) UpdateGuest(state);
    else if (IsReaperEndingState(state)) UpdateReaperEnding(state);
    else if (state == kStateReenter) {
    } else {
        Enemy::OnStateUpdate();
    }
    // Cleared last, so the state code above can see a hit for one update.
    m_wasHit = false;
}

// The state has already changed when this runs: the one being left is the previous state and
// GetState gives the new one. The EX bank stays on between the three shot states and goes off when
// she leaves that group.
void EnchantressBoss::OnStateExit() {
    const int32_t previous = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    switch (previous) {
        case kStateIdle: m_phaseChanged = false; break;
        case kStateShotIntro:
        case kStateShotCharge:
        case kStateShot:
            if (next < kStateShotIntro || next > kStateShot) SetExBank(false);
            break;
        case kStateDashIntro: m_pAnim->m_localOffset = m_savedAnimOffset; break;
        default: break;
    }
}

// ---- The opening ----

void EnchantressBoss::EnterIntro(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateWindow:
            Play("windowSittingHeadTurned");
            SetGravityScale(0.0f);
            break;
        case kStateWalkInEx:
        case kStateWalkIn:
            FaceNearestPlayer(0.0f);
            // Input and pausing stay off through the whole opening, and BeginFight gives both
            // back.
            PlayerUtil::DisableAllPlayersInput();
            m_cullMode = 0;
            HoldPause(true);
            break;
        case kStatePan:
            m_pAnim->m_sprite.m_stencilMask = 1;
            StartTween(m_moveTween, kQuadInOut, 3.0f);
            if (m_altMode) break;
            HoldCamera();
            m_cameraFrom = CameraAt();
            m_cameraTo = m_cameraFrom;
            m_cameraTo.y = m_spawnPos.y;
            break;
        case kStateLook: BossDialogue::Start(kIntroLine1); break;
        case kStateBlow:
            Play("windowSittingBlow", 1);
            m_blownPlayed = false;
            break;
        case kStateFloatDown: {
            Play("idle");
            HoldCamera();
            // Her x does not change on this leg, but the tween still has to run because
            // EaseWindowFactor uses it as its clock.
            StartTween(m_tweenX, kSineInOut, 3.0f);
            StartTween(m_tweenY, kSineInOut, m_altMode ? 1.0f : 3.0f);
            StartTween(m_moveTween, kQuadInOut, 3.0f);
            // The swap sends the camera back to where the pan began. m_cameraFrom is now the view
            // at spawn height, so the ordinary form heads for 0.3 above that height, while the EX
            // form rises 3.2 from where she is.
            std::swap(m_cameraFrom, m_cameraTo);
            m_from = m_to = GetPosition();
            m_to.y = m_altMode ? GetPosition().y + 3.2f : m_cameraFrom.y + 0.3f;
            m_bobStarted = false;
            break;
        }
        case kStateSpeak:
            BossDialogue::Start(kIntroLine2);
            if (!m_bobStarted) StartBob();
            break;
        // The opening ends here by several ways: after the dialogue, by a skip, straight from the
        // walk-in or on re-entry. That is why candles, palette, gravity and music are set here
        // again and the camera starts from wherever it is.
        case kStateReady: {
            HoldCamera();
            Play("idle");
            SetGravityScale(0.0f);
            if (!m_altMode) {
                BlowCandles();
                SetLayerPalette("PF_BG2", kCandlePalette);
            }
            StartTween(m_tweenX, kSineInOut, 2.0f);
            StartTween(m_tweenY, kSineInOut, 2.0f);
            StartTween(m_moveTween, kQuadInOut, 2.0f);
            m_cameraFrom = CameraAt();
            m_cameraTo = m_cameraFrom;
            m_cameraTo.y = m_arenaCentre.y + (m_altMode ? 1.6f : 0.0f);
            m_from = m_to = GetPosition();
            // The ordinary form goes to 5 above the arena's centre. The EX camera sits 1.6 above
            // the centre and she stops 2.9 under it, so 1.3 below the centre.
            m_to.y = m_cameraTo.y + (m_altMode ? -2.9f : 5.0f);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic);
            }
            break;
        }
        case kStateFightStart: BeginFight(); break;
        case kStateReenter:
            // She is moved up first, because the ready state takes her position as the start of
            // its flight.
            PlaceAt(GetPosition() + qzVec3(0.0f, kTile, 0.0f));
            RequestState(kStateReady);
            break;
        default: break;
    }
    (void)env;
}

void EnchantressBoss::UpdateIntro(int32_t state) {
    const float t = T();
    switch (state) {
        case kStateWindow: {
            if (Dt() <= 0.0f) break;
            // Built ahead of her room (a stage that builds every node at once), she waits for it to come into view.
            const qzSpawnManager* spawner = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
            if (spawner && !spawner->GetSpawnBox().ContainsPoint(m_spawnPos)) break;
            if (!m_altMode) CollectCandles();
            if (!m_skipToEnd) {
                if (!m_altMode) SetFloorTeam(0);
                RequestState(m_altMode ? kStateWalkInEx : kStateWalkIn);
                break;
            }
            // Beaten before: straight to the hand-over of the campaign, whose scenes come with her defeat.
            HoldCamera();
            const int32_t campaign = Campaign();
            if (campaign == kAlchemistCampaign) {
                CameraTo(qzVec3(m_arenaCentre.x, m_arenaCentre.y - 4.0f, CameraAt().z));
                // m_skipToEnd needs a value of at least 2, so this builds the rival at exactly 2
                // and not for a higher one.
                if (PhaseValue() <= 2.0f) BuildRival();
                RequestState(kStateHandOverAlchemist);
            } else if (campaign == kReaperCampaign) {
                CameraTo(m_arenaCentre - qzVec3(0.0f, 107.2f, 0.0f));
                RequestState(kStateHandOverReaper);
            } else {
                CameraTo(m_arenaCentre);
                PrepareHandOver();
                RequestState(kStateHandOver);
            }
            break;
        }
        case kStateWalkInEx:
        case kStateWalkIn:
            // The heroes are walked for one second. Clearing the forced walk does not hand control
            // back, as their input is still disabled.
            PlayerUtil::WalkAllPlayersToX(true, kWalkMargin);
            if (t > 1.0f) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(m_introSeen ? kStateReady : kStatePan);
            }
            break;
        case kStatePan:
            if (m_altMode) {
                RequestState(kStateLook);
                break;
            }
            if (SkipCheck()) break;
            m_moveTween.Advance(Dt());
            CameraTo(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_moveTween.m_value);
            // The pan takes 3 s and the view then rests for half a second.
            if (m_moveTween.IsDone() && t > 3.5f) RequestState(kStateLook);
            break;
        case kStateLook: {
            if (SkipCheck()) break;
            const DialogueManager& dialogue = DialogueManager::Get();
            // Triggers in the dialogue set the pace here. The sequence test keeps "windowSitting"
            // from starting again on each update while the trigger lasts.
            if (dialogue.HasTrigger("look") && !m_pAnim->IsSequence("windowSitting")) Play("windowSitting");
            if (dialogue.HasTrigger("blow")) RequestState(kStateBlow);
            break;
        }
        case kStateBlow:
            // The animation marks the frame of the blow, and the flag lets sound and candles go
            // off once for each entry of the state.
            if (m_pAnim->IsPlaying() && m_pAnim->IsNewFrame() && m_pAnim->GetPropertyBool("blown") && !m_blownPlayed) {
                m_blownPlayed = true;
                Sound(kSoundBlown);
                BlowCandles();
                if (!m_altMode) SetLayerPalette("PF_BG2", kCandlePalette);
                ControllerLight::SetDefault(kPadLight);
            }
            if (SkipCheck()) break;
            if (AnimEnded() && t > 2.5f) RequestState(kStateFloatDown);
            break;
        case kStateFloatDown: {
            if (SkipCheck()) break;
            // Taken before the move, so the one update in which the leg ends can be told apart.
            // StartBob then restarts the Y tween, and the speak state has to wait for that first
            // bob leg and for the running dialogue to end.
            const bool wasDone = m_tweenY.IsDone();
            MoveAlongTweens();
            EaseWindowFactor();
            if (!m_altMode) {
                m_moveTween.Advance(Dt());
                CameraTo(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_moveTween.m_value);
            }
            if (!wasDone && m_tweenY.IsDone() && !m_bobStarted) {
                StartBob();
                break;
            }
            if (m_tweenY.IsDone() && !BossDialogue::IsRunning()) RequestState(kStateSpeak);
            break;
        }
        case kStateSpeak:
            // A finished leg is turned round and started from where she is, so she keeps bobbing
            // for as long as the dialogue lasts.
            if (m_tweenY.IsDone()) {
                m_bobDown = !m_bobDown;
                m_from = GetPosition();
                m_to = m_from;
                m_to.y = GetPosition().y + (m_bobDown ? -0.8f : 0.8f);
                StartTween(m_tweenY, kSineInOut, 1.0f);
            }
            MoveAlongTweens();
            if (SkipCheck()) break;
            if (!BossDialogue::IsRunning()) RequestState(kStateReady);
            break;
        case kStateReady: {
            MoveAlongTweens();
            EaseWindowFactor();
            if (static_cast<tqEnv*>(m_env)->m_mode != 3) {
                m_moveTween.Advance(Dt());
                CameraTo(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_moveTween.m_value);
            }
            // The health bar is attached one second in, with a timing of 0.4 that BeginFight
            // raises to 1.
            if (Crossed(1.0f)) {
                if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) {
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
                }
                ControllerLight::SetAll(kPadLight);
            }
            // The flight and the camera take 2 s, which leaves 0.3 s of rest before the fight.
            if (t > 2.3f) RequestState(kStateFightStart);
            break;
        }
        default: break;
    }
}

// Undoes what the opening had held back: pause, input, stencil mask, draw factor and both hit
// masks. The spawn point's value becomes 1, so a boss built from it afterwards skips the dialogue
// scenes.
void EnchantressBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    HoldPause(false);
    m_pAnim->m_sprite.m_stencilMask = 0;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    // EX: the fight's tracker bytes start afresh, byte 3 standing for "no hero hurt since"; her defeat reads it.
    if (SessionManager* session = SessionManager::GetIfExists(); session && m_altMode) {
        SessionFields::BossTracker(*session, 5) = 0;
        SessionFields::BossTracker(*session, 6) = 0;
        SessionFields::BossTracker(*session, kUnhurtTracker) = 1;
    }
    m_pAnim->m_sprite.m_drawFactor = 0.0f;
    if (!m_altMode) SetLayerVisible("PF", false);
    if (qzGameCamera* camera = env->m_camera) camera->SetOverrideBounds(camera->GetBoundsAt(m_spawnPos, true));
    env->SetScreenEdgeWalls(0.0f, 0.0f, kWallExtension, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    FaceNearestPlayer(0.0f);
    SetGravityScale(0.0f);
    // Made once, since re-entry leads through the ready state to this method again. The strip is
    // centred 8 below the arena's bottom, and its existence also turns on the depth switch in
    // PerFrame.
    if (m_altMode && !m_deathStrip) {
        const qzVec3 at(m_arenaCentre.x, m_arenaBox.GetMin().y - 8.0f, 0.0f);
        m_deathStrip = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(400.0f, 4.0f, 1.0f), at, this, 0.0f,
                                                 Enemy::kDeathAreaCategory, true);
        m_deathStrip->SetFilter(Enemy::kDeathAreaCategory, 0);
        AddComponent(m_deathStrip, true);
    }
    RequestState(kStateIdle);
    HoldCamera();
    if (!m_altMode) {
        CameraTo(m_arenaCentre);
        // The ordinary form is set at a fixed height over the centre wherever the ready state left
        // her. The EX form keeps her place and has only her depth put to 0.
        PlaceAt(m_arenaCentre + qzVec3(0.0f, kFightLift, 0.0f));
        SetFloorTeam(4);
    } else {
        PlaceAt(qzVec3(GetPosition().x, GetPosition().y, 0.0f));
    }
    // Read after the camera has been set, so the ordinary form records the arena's centre and the
    // EX form the view it has reached.
    m_fightCamera = CameraAt();
}
