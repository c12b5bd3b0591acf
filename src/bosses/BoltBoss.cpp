/*
 * Runs a boss fight with lightning and blade attacks as a state machine: OnStateEnter sets up
 * sequence, velocity and attack, and OnStateUpdate watches timers and animation ends to request
 * the next state. Walking is the hub, where UpdateWalk reacts to obstacles and hits or lets Choose
 * take the next step of a fixed plan. m_variant, 0 or 1 from the saved player type, selects plans,
 * timings and moves. OnBlocked and OnDamaged steer the walk through m_chaseTimer. BeginFight must
 * run before the first walk, because it resets the timers and copies the plan.
 */
#include "bosses/BoltBoss.h"

#include <cmath>

#include "bosses/BoltIntroLightning.h"
#include "bosses/BossSpawn.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "combat/Projectile.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/GemSpawn.h"
#include "objects/LightningArea.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "qzNotificationQueue.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

// Goes up by one in OnDamaged and again in OnKilled. It is a global, so the count outlives the
// boss object and carries over when a new one is built.
int32_t g_boltHitTally = 0;

namespace bolt_boss {
// Resting z offset of the sprite. The second form's teleport changes it to -0.5, and OnStateExit
// writes this value back.
constexpr float kDepth = 2.0f;
const qzVec3 kFallbackHalf(0.8f, 1.6f, 0.5f);
constexpr uint32_t kCategory = 16, kMask = 0x82C5;
constexpr uint32_t kFlags = 0xC01C;
const HitDesc kSpawnHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};
const HitDesc kBodyHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
const HitDesc kSwordHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.15f, 0, nullptr, 0.0f};
// Indexed by m_variant through LightningHit(). The two entries differ in their first value alone:
// 2 for the first form, 1 for the second.
const HitDesc kLightningHit[2] = {{2.0f, 30.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 12, 0.0f, 1.0f, 0, nullptr, 0.0f},
                                  {1.0f, 30.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 12, 0.0f, 1.0f, 0, nullptr, 0.0f}};
// Indexed by m_flashStep, from white at 0 to black at 3. UpdateFlash stops counting at 3, so a
// longer fade needs both a longer table and new limits there.
constexpr uint32_t kFlashColours[4] = {0xFFFFFFFFu, 0xFFC4C0BCu, 0xFF2C2C2Cu, 0xFF000000u};
// Controller light for sky steps 0 to 5. SetSkyDarkness checks the range before indexing, so a
// step outside it falls back to the default light.
constexpr uint32_t kSkyColours[6] = {0xFF00B8FCu, 0xFF48A0FCu, 0xFF0038FCu, 0xFF00188Cu, 0xFFC42840u, 0xFFC40000u};
// One row for each form, copied whole into m_pattern by BeginFight. The second row is read to
// index 4 only, because its kPlanLength is 5: it runs 0, 3, 0, 3, 0 and then wraps to index 0,
// which gives two 0 steps in a row.
constexpr int32_t kPlans[2][7] = {{0, 0, 1, 0, 0, 1, 2}, {0, 3, 0, 3, 0, 3, 0}};
constexpr uint8_t kPlanLength[2] = {7, 5};
constexpr int32_t kAlchemist = 1, kCrowned = 3;
constexpr uint32_t kAlchemistHitFlag = 0x100;
// Distances from the boss to the nearest hero, tested in UpdateWalk for the first form. A hero 5
// to the side and 1 above is inside the thrust box; one 2 to the side and 10 above is in the
// column, where a thrust could not reach.
constexpr float kThrustReach = 7.04f, kThrustHeight = 1.8f, kColumnReach = 3.2f, kColumnHeight = 9.6f;
// While m_chaseTimer runs, kChaseBoost is added on top of GetWalkSpeed(); kChaseTime is the value
// the timer is refilled to by hits and blocks.
constexpr float kChaseBoost = 6.25f, kChaseTime = 4.0f;
constexpr float kWindStrength = 42.0f, kWindLimit = 5.0f;
constexpr int32_t kGroundSparkByte = 2;  // the first hero's stage record notes a ground-spark kill in this event byte

HUD* Hud(tqEnv* env) { return env->m_pHud[0]; }
}  // namespace bolt_boss
namespace bb = bolt_boss;

// Builds the sprite, body, combat, wind and flash parts and then parks the boss in kStateWait, so
// nothing of the fight starts here. The sprite comes before the body because the body may be cut
// from a rectangle in its animation bank.
BoltBoss::BoltBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("BoltBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    // Used directly as an index into kPlans, kPlanLength and kLightningHit, so it has to stay 0 or
    // 1. Player types 2 and 3 get the second form, the rest the first.
    m_variant = playerType == 2 || playerType == 3 ? 1 : 0;
    m_cullMode = 0;
    m_stateAfterDialogue = kStateRobeOff;
    m_palette = kPalette;
    m_enemyFlags = bb::kFlags;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    // The swapped look may have no path, or a path to a bank that is not in the data; both cases
    // fall back to the boss's own bank.
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    AddWorldAnimIfBanked(bank, bb::kDepth);
    Play("idle", -1);
    qzPhysicsCharacter* body;
    // A bank with a "world_collision" rectangle defines the body's size. Without a bank or that
    // rectangle the boss still gets a body, 1.6 wide and 3.2 high from kFallbackHalf.
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr, 3.0f, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, bb::kFallbackHalf, this, 3.0f, 0, true);
    }
    body->SetFilter(bb::kCategory, bb::kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 5);
    m_combat.SetAttack(bb::kSpawnHit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);

    m_home = position;
    m_deathFlash.Attach(this, playerType);
    FaceLeft();
    if (m_variant == 0) {
        // The first form remembers through the save: BeginFight sets kIntroSeenBit, so later
        // attempts skip the talk. Mode 3 skips it regardless.
        m_skipIntro = (PlayerSave::ActiveSlot().uDialogueFlags & kIntroSeenBit) != 0 || env->m_mode == 3;
    } else {
        // The second form remembers through the spawn point instead. BeginFight writes 1 into this
        // value, so a boss built again from the same point skips its intro; without a spawn point
        // the intro plays.
        m_skipIntro = spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f;
    }
    m_quickStart = env->m_mode == 3;

    // Starting values only. The wind is not registered yet, and SetWind overwrites strength, limit
    // and direction when it turns it on. The area, by contrast, is set here once, around the
    // camera target or the boss's own position if there is no camera.
    m_wind.m_strength = 190.0f;
    m_wind.m_maxSpeed = 30.0f;
    m_wind.m_direction = qzVec3(1.0f, 0.0f, 0.0f);
    qzBox area;
    area.Set(env->m_camera ? env->m_camera->GetTarget() : position, 100.0f, 60.0f, 0.0f);
    m_wind.SetArea(area);
    m_pShapeDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0);
    AddComponent(m_pShapeDraw, true);
    // A stage without the leaves' bank blows its wind bare.
    if (qzFileReader::IsInData(kLeavesBank)) m_pLeaves = ParticleSpawn::Leaves(env, 0.0f, 10.0f);
    if (m_pLeaves) {
        m_pLeaves->StoreOffset(qzVec3(0.0f, 0.0f, -1.1f));
        // Emission stays off until SetWind resumes it, so no leaves drift before the wind blows.
        m_pLeaves->StopEmission();
        AddComponent(m_pLeaves, true);
    }

    if (m_variant == 0) {
        // Mode 3 goes from the wait straight to the robe state and so misses the gradual
        // darkening; the sky therefore starts at the last step, 5.
        SetSkyDarkness(env->m_mode == 3 ? 5 : 0);
    } else {
        ClearHardBreakBlocks();
        // Replaces the mode 3 test made above: for the second form a skipped intro and a quick
        // start are the same thing.
        m_quickStart = m_skipIntro;
    }
    // The names run from orb_0 to orb_5 and match the indices that SummonLightningBalls picks. The
    // form test in the loop condition makes the first form skip the lookup altogether.
    for (int32_t i = 0; i < 6 && m_variant == 1; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "orb_%i", i);
        if (env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(name, m_orbPoints[i]);
    }
    ApplyChallengeHealth();
    m_stateMachine.RequestState(kStateWait);
    CreateCharacter();
}

// SetWind may have left the wind registered, so it is taken out while m_wind still exists. The
// knockback and the death flash are members rather than separate heap objects, and are detached
// before their storage goes.
BoltBoss::~BoltBoss() {
    if (m_wind.m_registered) m_wind.Unregister();
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

qzPhysicsCharacter* BoltBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

// Without a character body this does nothing, as does SetVelocity, and Velocity() then reads as a
// default vector. States can call them without checking first.
void BoltBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void BoltBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 BoltBoss::Velocity() const { return Body() ? Body()->GetVelocity() : qzVec3(); }

bool BoltBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

// Adds to a velocity kept apart from the one SetVelocity writes, so a walk or lunge does not wipe
// out the rise of a jump. Calls made in one update add up.
void BoltBoss::AddWalk(float speed) {
    if (m_pBody) m_pBody->m_extraVelocity.x += speed;
}

// Does nothing when no bank is loaded. Showing() is then false and AnimEnded() true, so a state
// that waits for its sequence moves on instead of hanging: a thrust, for instance, goes back to
// walking on its first update.
void BoltBoss::Play(const char* sequence, int32_t loops, float speed) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed, true);
}

bool BoltBoss::Showing(const char* sequence) const { return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence); }

bool BoltBoss::AnimEnded() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

float BoltBoss::CameraX() const {
    qzVec3 camera;
    GetCameraPosition(camera);
    return camera.x;
}

// A boss standing exactly at the camera's x faces right.
void BoltBoss::TurnToCamera() {
    if (CameraX() < GetPosition().x) FaceLeft();
    else FaceRight();
}

void BoltBoss::SetInput(bool on) {
    if (on) PlayerUtil::SetAllPlayersInputEnabled(true);
    else PlayerUtil::DisableAllPlayersInput();
}

const HitDesc& BoltBoss::LightningHit() const { return bb::kLightningHit[m_variant]; }

// The step is handed to every layer as its palette swap, while the controller light takes the
// matching table colour. The range test guards the table, not the layers.
void BoltBoss::SetSkyDarkness(int32_t step) {
    if (qzLayerManager* layers = m_env->m_layerManager) {
        for (int32_t i = 0; i < int32_t(layers->GetLayerCount()); ++i) layers->SetPaletteSwap(i, uint32_t(step));
    }
    ControllerLight::SetAll(step >= 0 && step <= 5 ? bb::kSkyColours[step] : ControllerLight::GetDefault());
}

// Restarts the fade from white. With hold it stays on black until somebody calls
// StartFlash(false), which plays the fade once more and then clears the screen. Each held call
// therefore needs a later unheld one, as in the intro strike and the storm.
void BoltBoss::StartFlash(bool hold) {
    m_flashTimer = kFlashStep;
    m_flashStep = 0;
    m_flashHold = hold;
}

// Called at the top of each state update. Steps 0, 1 and 2 last kFlashStep each; on reaching 3 a
// plain flash ends, while a held one stays there with its timer at 0. That 0 is also the sign
// kStateIntroStrike waits for before it spawns its bolt.
void BoltBoss::UpdateFlash() {
    if (m_flashTimer <= 0.0f && !m_flashHold) return;
    if (m_flashStep < 3) {
        m_flashTimer -= m_frameDt;
        if (m_flashTimer <= 0.0f) {
            m_flashTimer = kFlashStep;
            ++m_flashStep;
            if (qzInput* input = qzInput::GetIfExists()) {
                const int32_t channel = input->GetPlayerChannel(0);
                if (channel >= 0) input->GetController(uint32_t(channel))->SetChromaEffect(bb::kFlashColours[m_flashStep]);
            }
            ControllerLight::SetAll(bb::kFlashColours[m_flashStep]);
            // A held flash leaves the controllers on the step's colour; a plain one puts the
            // default light back at once.
            if (!m_flashHold) ControllerLight::SetAll(ControllerLight::GetDefault());
        }
    }
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_flashStep >= 3) {
        m_flashTimer = 0.0f;
        if (!m_flashHold) {
            m_flashStep = 0;
            // The flash swapped the sprite's palette at each step, so the normal one has to return
            // here, and the early return keeps the last black box from being drawn.
            if (palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
            return;
        }
    }
    if (m_env->m_camera) {
        // The whole view, a unit past each edge so a shaking camera shows no rim.
        const qzBox view = m_env->m_camera->GetViewRect();
        qzBox box;
        box.Set(m_env->m_camera->GetTarget(), view.m_halfExtents.x + 1.0f, view.m_halfExtents.y + 1.0f, 0.0f);
        m_pShapeDraw->SetPosition(qzVec3(0.0f, 0.0f, GetPosition().z + 4.0f));
        m_pShapeDraw->DrawBox(box, bb::kFlashColours[m_flashStep], true);
    }
    // Expects four palettes in a row from kFlashPalette, one for each step from 0 to 3.
    if (palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(kFlashPalette + m_flashStep, true);
}

// The effect is a child of the root entity, not of the boss, so it stays where he vanished while
// he is hidden or moved. It borrows the sprite's current palette, including one set by a running
// flash.
void BoltBoss::SpawnTeleportExplosion(bool silent) {
    qzVec3 at = GetPosition();
    at.z += m_pAnim->m_localOffset.z;
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new AnimEffect(m_env, at, kBank, "teleportExplosion", m_pAnim->m_sprite.m_palette));
    if (!silent) m_sound.Play(0, 124);
}

void BoltBoss::ClearProjectiles() {
    // Each type gets its own count, so up to kMaxProjectiles of both kinds can go. They are
    // flagged dead rather than removed, which leaves the child list unchanged while it is being
    // walked.
    for (uint32_t type : {uint32_t(OBJECTTYPE_ORBIT_PROJECTILE), uint32_t(LightningBall::kObjectType)}) {
        uint32_t n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (n >= kMaxProjectiles || child->m_objectType != type) return;
            ++n;
            child->m_flags |= kEntityFlag_Dead;
        });
    }
}

void BoltBoss::ClearHardBreakBlocks() {
    uint32_t n = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (n >= kMaxBreakBlocks || child->m_objectType != OBJECTTYPE_BREAK_BLOCK) return;
        ++n;
        child->m_flags |= kEntityFlag_Dead;
    });
    // The blocks' collision also lives in a stage layer of its own. Clearing the entities alone
    // would leave that layer's filter in force, so its category and mask are set to 0 as well.
    StageLayer::SetCollisionFilter(m_env, StageLayer::FindCollision(m_env, "collision_hard_break", nullptr), 0, 0);
}

// Decides the reward ring and the farewell line. One failing hero is enough for false: dead, in
// state 25, or under half health, so 5 of 10 passes and 4 of 10 fails. With a session, a hit taken
// also fails, as does healing; for the alchemist the healing test becomes tonics used since
// BeginFight together with a death. Without a session only the hero's own condition counts.
bool BoltBoss::IsCleanVictory() const {
    const SessionManager* session = SessionManager::GetIfExists();
    const uint32_t tonics = SaveSlotFields::TonicsUsed(SaveManager::Get()->GetActiveRecord());
    const bool alchemist = PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kAlchemist);
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        const Player* hero = PlayerUtil::GetPlayerActive(i);
        if (!hero || hero->IsDead() || hero->GetState() == 25) return false;
        const float max = hero->m_combat.m_maxHealth;
        // Zero maximum health is tested first, so the division cannot have a zero divisor.
        if (max == 0.0f || hero->m_combat.m_health / max < 0.5f) return false;
        if (!session) continue;
        // An index outside 0 to 3 reads the first hero's record instead of running past the four.
        const int32_t index = hero->m_playerIndex >= 0 && hero->m_playerIndex < 4 ? hero->m_playerIndex : 0;
        const StageRecord& record = session->m_stageRecords[index];
        if (alchemist ? (tonics > m_tonicsAtStart && record.m_deaths > 0) : record.m_healed != 0) return false;
        if (record.m_hitTaken) return false;
    }
    return true;
}

// ---- Projectiles and wind ----

Projectile* BoltBoss::Shoot(const ProjectileDesc& desc, const qzVec3& at, const qzVec3& velocity) {
    // Parents the shot to the root entity, so it does not follow the boss, and returns it so the
    // caller can still adjust it, as the falling bolt does with its rotation.
    auto* shot = new Projectile(m_env, at, velocity, desc);
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
    return shot;
}

// Drops a bolt from the top of the view, or from 12 above the boss if there is no camera, 1.2 in
// front of him. Lightning that reaches him during the strike matters too: OnBlocked answers kind
// 12 by sending waves out to both sides.
void BoltBoss::DropLightningBolt() {
    ProjectileDesc desc;
    desc.anbPath = kBoltBank;
    desc.sequenceName = "lightningBolt";
    desc.attackMask = 3;
    desc.collisionMask = m_variant ? 0 : 1;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.lifetime = 30.0f;
    desc.flags = 0xE;
    desc.hit = LightningHit();
    const qzGameCamera* camera = m_env->m_camera;
    const float top = camera ? camera->GetViewRect().GetMax().y : GetPosition().y + 12.0f;
    const float ahead = IsFacingLeft() ? -1.2f : 1.2f;
    Projectile* bolt = Shoot(desc, qzVec3(GetPosition().x + ahead, top, GetPosition().z), qzVec3(0.0f, -64.0f, 0.0f));
    // A quarter turn that lines the sprite up with its straight fall.
    bolt->SetRotation(-float(M_PI) * 0.5f);
}

// Common ground for waves and balls: lifetime and sequence vary by caller, and the damage follows
// the form through LightningHit().
ProjectileDesc BoltBoss::ShotDesc(const char* sequence, float lifetime) const {
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = sequence;
    desc.paletteArg = kPalette;
    desc.attackMask = 1;
    desc.size = qzVec3(0.8f, 0.8f, 0.0f);
    desc.lifetime = lifetime;
    desc.flags = 0xC;
    desc.hit = LightningHit();
    return desc;
}

void BoltBoss::ShootLightningWave(const qzVec3& point) {
    Shoot(ShotDesc("lightningWave", 30.0f), point, qzVec3(IsFacingLeft() ? -43.0f : 43.0f, 0.0f, 0.0f));
}

// The short life is what limits the reach: 30 a second for 0.2 seconds is 6, plus the 0.6 head
// start, so each wave ends about 6.6 from the given point.
void BoltBoss::BurstLightningWaves(const qzVec3& point) {
    const ProjectileDesc desc = ShotDesc("lightningWave", 0.2f);
    Shoot(desc, point - qzVec3(0.6f, 0.0f, 0.0f), qzVec3(-30.0f, 0.0f, 0.0f));
    Shoot(desc, point + qzVec3(0.6f, 0.0f, 0.0f), qzVec3(30.0f, 0.0f, 0.0f));
}

// The speed is 9 times the length of direction, so callers should pass a unit vector. Its z is
// dropped to keep the ball in the plane of play.
void BoltBoss::ShootLightningBall(const qzVec3& point, const qzVec3& direction) {
    Shoot(ShotDesc("lightningBall", 30.0f), point, qzVec3(9.0f * direction.x, 9.0f * direction.y, 0.0f));
}

// Patterns 0 to 5 run once in order, after which the counter returns to 3, so later summons repeat
// 3, 4, 5. Patterns 1 and 2 depend on the hero's side: in pattern 1 a hero right of the camera, or
// level with it, sends the ball to orb_5, otherwise to orb_0. An entry left at -1 means no second
// ball.
void BoltBoss::SummonLightningBalls() {
    qzVec3 nearest;
    NearestPlayerPosition(nearest);
    const bool right = nearest.x >= CameraX();
    int32_t points[2] = {-1, -1};
    switch (m_ballPattern) {
        case 0: points[0] = 2; break;
        case 1: points[0] = right ? 5 : 0; break;
        case 2: points[0] = right ? 4 : 1; break;
        case 3: points[0] = 0, points[1] = 5; break;
        case 4: points[0] = 3; break;
        default: points[0] = 1, points[1] = 4; break;
    }
    if (++m_ballPattern > 5) m_ballPattern = 3;
    for (int32_t point : points) {
        if (point < 0) continue;
        qzEntity::AddChild(m_env->GetRootEntity(),
                           new LightningBall(static_cast<tqEnv*>(m_env), GetPosition() + qzVec3(0.0f, 3.2f, 0.0f),
                                             m_orbPoints[point] + qzVec3(0.0f, 2.4f, 0.0f)));
    }
}

// The first argument is a switch: above 0 turns the wind on, while its force comes from
// kWindStrength and kWindLimit. The sign of direction is the side it blows to. Calling it again
// while the wind is on changes direction without registering twice.
void BoltBoss::SetWind(float onValue, float direction) {
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 target = camera ? camera->GetTarget() : GetPosition();
    if (onValue > 0.0f) {
        if (!m_wind.m_registered) m_wind.Register();
        m_wind.m_strength = bb::kWindStrength;
        m_wind.m_maxSpeed = bb::kWindLimit;
        m_wind.m_direction = qzVec3(direction, 0.0f, 0.0f);
        if (m_pLeaves) {
            m_pLeaves->ResumeEmission();
            ParticleSpawn::SetEmissionDirection(m_pLeaves, 15.0f * direction, 0.0f, 0.0f, direction >= 0.0f ? 1u : 3u,
                                                42.0f * direction);
            const qzBox view = camera ? camera->GetViewRect() : qzBox();
            // Leaves start just outside the upwind edge. For direction 1 that is 0.1 left of the
            // view, and they are sent right.
            const float x = direction >= 0.0f ? view.GetMin().x - 0.1f : view.GetMax().x + 0.1f;
            m_pLeaves->m_position = qzVec3(x, target.y - 3.2f, target.z);
        }
    }
    // Four gusts around the camera target and one in its middle, each lowered by 0.8. They are
    // mirrored for a wind to the left.
    const qzVec3 offsets[5] = {qzVec3(12.8f, -6.4f, 0.0f), qzVec3(12.8f, 6.4f, 0.0f), qzVec3(-12.8f, -6.4f, 0.0f),
                               qzVec3(-12.8f, 6.4f, 0.0f), qzVec3()};
    for (const qzVec3& offset : offsets) {
        auto* wind = new AnimEffect(m_env, target + qzVec3(0.0f, -0.8f, 0.0f) + offset, "effects/wind.anb", "wind", nullptr);
        if (direction < 0.0f) wind->m_transform.m_scale.x = -wind->m_transform.m_scale.x;
        qzEntity::AddChild(m_env->GetRootEntity(), wind);
    }
}

// ---- Hits ----

uint32_t BoltBoss::GetHitResponse(const HitInfo& hit) {
    // The order of the tests decides the answer. Teleporting, dying and ignored hits come first
    // and return 0; lightning of kind 12 is answered before the strike and storm tests, which
    // would otherwise turn it into an ordinary block. What no test catches goes to Enemy.
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    const float attackerX = hit.origin.x, x = GetPosition().x;
    if (state == kStateTeleport || state == kStateDying || m_combat.m_bIgnoreHits) return 0;
    // Blocks from the front only: facing left, an attacker at x 3 is blocked by a boss at x 5, and
    // one at x 7 is not.
    if (kind == 5 && state == kStateWalk && (IsFacingLeft() ? attackerX < x : attackerX > x)) return kBlockResponse;
    // Kind 19 must also come from no higher than 0.1 above the boss's position, so the same attack
    // from above passes this test by.
    if (kind == 19 && (state == kStateWalk || state == kStateJump || state == kStateThrust || state == kStateParry) &&
        hit.origin.y < GetPosition().y + 0.1f && (IsFacingLeft() ? attackerX < x : attackerX > x)) {
        return kBlockResponse;
    }
    if (kind == 12) return kOwnLightningResponse;
    // During the strike he is covered only while the flash sequence shows; in the idle part of
    // that state hits go on to the later tests. The storm blocks for its whole length.
    if ((state == kStateStrike && Showing("lightningStrikeFlash")) || state == kStateStorm) return kBlockResponse;
    if ((kind == 2 || kind == 10) && (state == kStateWalk || state == kStateParry)) return kBlockResponse;
    return Enemy::GetHitResponse(hit);
}

// Pushes away from the side of the hit for a sixth of a second. Speed and decay must share a sign,
// so both are flipped together.
void BoltBoss::KnockFrom(const HitInfo& hit, float speed, float decay) {
    const bool fromRight = IsHitFromRight(hit);
    m_knockback.Start(fromRight ? -speed : speed, 1.0f / 6.0f, fromRight ? -decay : decay);
}

// Faces the hero but walks the other way, so he backs off: facing left gives direction 1. The
// direction is chosen only when no chase is running; further blocks just refill the timer, so
// repeated hits do not keep resetting a course that UpdateWalk has changed since.
void BoltBoss::Retreat() {
    if (m_chaseTimer <= 0.0f) {
        FaceNearestPlayer(0.0f);
        m_walkDirection = IsFacingLeft() ? 1.0f : -1.0f;
    }
    m_chaseTimer = bb::kChaseTime;
}

void BoltBoss::OnBlocked(HitInfo& hit) {
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    // Lightning reaching him during the strike is what sets off the ground waves. The sequence is
    // restarted with 14 loops for the second form and 4 for the first.
    if (state == kStateStrike && kind == 12) {
        m_pAnim->Play("lightningStrikeFlash", m_variant ? 14 : 4, 1.0f, true);
        m_sound.Play(0, 121);
        BurstLightningWaves(GetPosition());
        return;
    }
    // Parrying is a state change, so it returns before the push below; a kind 5 hit is pushed back
    // but leaves him walking.
    if ((kind == 2 || kind == 10 || kind == 19) && state == kStateWalk) {
        Retreat();
        RequestState(kStateParry);
        return;
    }
    if (kind == 5) {
        KnockFrom(hit, 15.0f, 200.0f);
        if (state == kStateWalk) Retreat();
    }
}

void BoltBoss::OnDamaged(HitInfo& hit) {
    ++g_boltHitTally;
    // Counts down to 0 and stops there. UpdateWalk sees the 0 in the second form, answers with a
    // teleport and refills it to 4.
    if (m_hitsToTeleport > 0) --m_hitsToTeleport;
    const int32_t state = GetState();
    if (hit.desc.attackKind != 4 && state != kStateStrike) KnockFrom(hit, 15.0f, 100.0f);
    // Has to follow KnockFrom, because it cancels the push that was just started; otherwise a hit
    // in mid-air would shift the second form's leap sideways.
    if (m_variant && (state == kStateJump || state == kStateFall || (state == kStateCombo && Showing("combo2Air")))) {
        m_knockback.Start(0.0f, 0.0f, 0.0f);
    }
    // A hit while walking starts or extends the fast walk. The first form also turns to back away
    // from the hero, while the second keeps the direction it had.
    if (state == kStateWalk) {
        if (m_chaseTimer <= 0.0f) {
            FaceNearestPlayer(0.0f);
            if (m_variant == 0) m_walkDirection = IsFacingLeft() ? 1.0f : -1.0f;
        }
        m_chaseTimer = bb::kChaseTime;
    }
    Enemy::OnDamaged(hit);
}

void BoltBoss::OnKilled(HitInfo& hit) {
    ++g_boltHitTally;
    Enemy::OnKilled(hit);
}

// ---- Dialogue ----

void BoltBoss::StartTalk(const char* line) {
    // The result covers a dialogue system that is not ready, a missing line and a failed start. In
    // those cases TalkDone() is true at once, so the script goes on instead of waiting for a talk
    // that never began.
    DialogueManager& dialogue = DialogueManager::Get();
    m_dialogueStarted = dialogue.InitIfNeeded() && dialogue.HasLine(line, true) && dialogue.Start(line, true);
}

bool BoltBoss::TalkDone() const { return !m_dialogueStarted || DialogueManager::Get().IsFinished(); }

// ---- The state machine ----

void BoltBoss::BeginFight() {
    // Runs on entry to kStateFightStart and leaves for the walk straight away. Besides handing
    // control back to the players it resets what the fight reads later: timers, plan, tonic count
    // and camera bounds.
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (m_pAnim) m_pAnim->SetVisible(true);
    SetInput(true);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, false, {{0, 1, BossSpawn::kKeep, 1}});
    if (HUD* hud = bb::Hud(env); hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    // Two marks for the next attempt: the save bit is what the first form's constructor checks,
    // the spawn point's value is what the second form's checks.
    SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kIntroSeenBit;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    FaceNearestPlayer(0.0f);
    SetPosition(m_home);
    SetGravity(kGravity);
    // Must come after SetPosition(m_home), since the bounds are looked up at the boss's position.
    // JumpHoldTime later measures his height from the bottom of these bounds.
    if (qzGameCamera* camera = m_env->m_camera) camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
    env->SetScreenEdgeWalls(tqEnv::kWall_Left);
    m_meleeCooldown = 1.0f;
    m_chaseTimer = 0.0f;
    // The baseline for the tonic comparisons in IsCleanVictory and in the choice of farewell line;
    // tonics used before this point do not count.
    m_tonicsAtStart = SaveSlotFields::TonicsUsed(SaveManager::Get()->GetActiveRecord());
    m_patternIndex = 0;
    m_teleportAfterStrike = false;
    m_walkDirection = IsFacingLeft() ? -1.0f : 1.0f;
    m_decisionTimer = m_variant ? 0.5f : 1.85f;
    for (int32_t i = 0; i < 7; ++i) m_pattern[i] = bb::kPlans[m_variant][i];
    RequestState(kStateWalk);
}

void BoltBoss::OnStateEnter() {
    // Sets up the state just entered. The previous state matters for some: the intro strike skips
    // its preparation after the darkening, and the walk picks a new direction after a combo.
    const int32_t state = GetState();
    const int32_t previous = m_stateMachine.GetPreviousState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    tqWorld* world = tqWorld::TryGet();
    switch (state) {
        // Holds the boss still: OnStateUpdate does nothing here, so a request from elsewhere has
        // to end it. He keeps his x but returns to the home height and depth.
        case kStateGuard:
            Play("idleCombat", -1);
            SetGravity(kGravity);
            m_combat.SetAttack(bb::kBodyHit);
            m_combat.GetAttackHitInfo().desc.source = this;
            SetPosition(qzVec3(GetPosition().x, m_home.y, m_home.z));
            break;
        case kStateDying:
            SpawnEssence();
            if (m_pLeaves) m_pLeaves->StopEmission();
            if (m_wind.m_registered) m_wind.Unregister();
            // The intro speech leaves this lock set. UpdateDefeated uses the same flag to start
            // its line once, so it has to be cleared before then.
            m_scriptLock = false;
            Play("death", -1);
            m_combat.m_bIgnoreHits = 1;
            m_combat.ClearAttackMask();
            env->m_bossDefeated = 1;
            m_deathFlash.Start(true);
            m_sound.Play(0, 719);
            // Throws him backwards towards the middle of the screen. Left of the camera he faces
            // left and flies right at 18, so the body lands in view.
            if (GetPosition().x <= CameraX()) {
                FaceLeft();
                SetVelocity(18.0f, 26.0f);
            } else {
                FaceRight();
                SetVelocity(-18.0f, 26.0f);
            }
            SetGravity(kGravity);
            if (m_variant) ClearProjectiles();
            break;
        case kStateWait:
            // With no gravity he can hang 7 above his home, hidden, until the intro places him.
            // The second form stands visible at home instead when its intro is skipped.
            SetGravity(0.0f);
            if (m_variant && m_skipIntro) {
                SetPosition(m_home);
                m_pAnim->SetVisible(true);
            } else {
                SetPosition(m_home + qzVec3(0.0f, 7.0f, 0.0f));
                m_pAnim->SetVisible(false);
            }
            break;
        case kStateDarken:
        case kStateIntroStrike:
            // Shared preparation for both intros. Coming from the darkening it has already been
            // done, so the strike skips it; entered directly, the strike does it itself.
            if (state == kStateDarken || previous != kStateDarken) {
                if (world) world->StopMusic();
                SetInput(false);
                FaceNearestPlayer(0.0f);
                Play("idleRobed", -1);
                SetPosition(m_home);
                m_cullMode = 0;
            }
            if (state == kStateDarken) {
                m_darkenTimer = 2.0f;
                m_darkenStep = 0;
                SetGravity(kGravity);
                break;
            }
            m_sound.Play(0, 125);
            // Held, so the screen stays black behind the bolt until the state's update releases it
            // after 0.866667 seconds.
            StartFlash(true);
            m_strikesLeft = 1;
            break;
        case kStateSpeech: m_pAnim->SetVisible(true); break;
        case kStateRobeOff:
            Play("idleRobedToCombat", 1);
            SetGravity(kGravity);
            if (world) {
                world->StopMusic();
                world->PlayMusic(m_variant ? 48 : 21);
            }
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateDefeated: {
            m_deathFlash.Start(false);
            const SessionManager* session = SessionManager::GetIfExists();
            if (session && session->m_stageRecords[0].m_eventBytes[bb::kGroundSparkByte]) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists())
                    queue->UnlockAchievement(kGroundSparkAchievement, 0.0f);
            }
            break;
        }
        case kStateTeleportAway:
            Play("teleportOutIntro", 1);
            m_sound.Play(0, 200);
            // Frees the lock that UpdateDefeated took, so that kStateGone can use it again for the
            // alchemist's closing line.
            m_scriptLock = false;
            break;
        case kStateGone:
            SpawnTeleportExplosion(true);
            m_pAnim->SetVisible(false);
            // The second form ends here without a ring; its update asks for the end of the stage
            // two seconds later.
            if (m_variant) break;
            {
                const bool clean = IsCleanVictory();
                SpawnGemRing(0x40, m_env, GetPosition(), clean ? kCleanRingKind : kPlainRingKind, clean ? kCleanRing : kPlainRing);
            }
            // Most heroes get control back at once. The alchemist stays locked until the closing
            // line has been played in the update.
            if (PlayerSave::ActiveSlot().uPlayerType != uint32_t(bb::kAlchemist)) {
                m_scriptLock = false;
                SetInput(true);
            }
            env->m_bossDefeated = 0;
            break;
        case kStateWalk:
            Play("walk", -1);
            m_combat.SetAttack(bb::kBodyHit);
            m_combat.GetAttackHitInfo().desc.source = this;
            // The combo may have turned him, so the walk takes its direction from where he now
            // faces.
            if (m_variant && previous == kStateCombo) m_walkDirection = IsFacingLeft() ? -1.0f : 1.0f;
            break;
        case kStateJump:
            m_sound.Play(0, 245);
            SetVelocity(0.0f, Velocity().y);
            if (m_variant) {
                m_knockback.Start(0.0f, 0.0f, 0.0f);
                m_chaseTimer = 0.0f;
                Play("jumpRise", 1);
                SetVelocity(0.0f, 26.0f);
                m_jumpHoldTime = JumpHoldTime();
            } else {
                Play("jump", 1);
                SetVelocity(0.0f, 18.0f);
                m_jumpHoldTime = m_chaseTimer >= 0.0f ? 1.0f / 60.0f : 1.0f / 15.0f;
            }
            break;
        case kStateFall: Play("fall", 1); break;
        case kStateThrust:
        case kStateParry:
            Play(state == kStateThrust ? "thrust" : "parry", 1);
            m_combat.SetAttack(bb::kSwordHit);
            // The flag is added after SetAttack because that call installs a fresh attack.
            // Entering the walk later puts the body hit back.
            if (PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kAlchemist)) {
                m_combat.GetAttackHitInfo().desc.flags |= bb::kAlchemistHitFlag;
            }
            m_sound.Play(0, state == kStateThrust ? 240 : 222);
            break;
        // Sets the number of bolts, which is also the number of cuts that follow. The first form
        // draws 3 on a remainder of 7, 8 or 9 and 2 otherwise; the second alternates, 2 giving 3
        // and anything else 2. A strike that leads into a teleport has one bolt, no cuts and three
        // further hops.
        case kStateStrike:
            FaceNearestPlayer(0.0f);
            Play("lightningStrikeIdle", -1);
            m_comboLength = 0;
            m_sound.Play(0, 410);
            if (m_teleportAfterStrike) {
                m_strikesLeft = 1;
                m_teleportsLeft = 3;
            } else if (m_variant) {
                m_strikesLeft = m_strikesLeft == 2 ? 3 : 2;
            } else {
                m_strikesLeft = qzRandomInt() % 10 > 6 ? 3 : 2;
            }
            m_comboLength = m_teleportAfterStrike ? 0 : m_strikesLeft;
            break;
        case kStateCombo:
            Play("combo1", 1);
            if (!m_variant) {
                FaceNearestPlayer(0.0f);
                m_chaseTimer = 0.0f;
            }
            m_lungeTween.Init(16, 1.0f / 6.0f);
            break;
        case kStateVanish:
            Play(m_variant ? "teleportOutIntroEX" : "teleportOutIntro", 1);
            if (m_variant) m_chaseTimer = 0.0f;
            m_sound.Play(0, 153);
            break;
        // Entered once for each hop. With m_teleportsLeft at 3 it is entered with 3, 2, 1 and 0,
        // so four balls are fired, one from each place he leaves. He stays hidden until
        // TeleportTarget shows him again.
        case kStateTeleport: {
            SetGravity(0.0f);
            if (m_variant) SetVelocity(Velocity().x, 0.0f);
            if (m_teleportsLeft == 0) {
                Play("teleportInFlash", -1);
            } else {
                Play("teleportOutFlashAir", -1);
                if (m_variant) m_pAnim->m_localOffset.z = -0.5f;
            }
            SpawnTeleportExplosion(false);
            SetTargetPlayer(PlayerUtil::GetRandomActivePlayer());
            qzVec3 d;
            DirectionToNearestPlayer(d);
            ShootLightningBall(GetPosition(), d);
            m_pAnim->SetVisible(false);
            break;
        }
        case kStateWind: Play("windChangeIntro", 1); break;
        case kStateBalls:
            Play("lightningBallSummon", 1);
            m_sound.Play(0, 685);
            m_chaseTimer = 0.0f;
            break;
        case kStateStorm:
            FaceNearestPlayer(1.6f);
            Play("windChangeIntro", 1);
            m_skyStrikeTimer = 1.25f;
            // Stays on for the rest of the fight. It starts the timed columns of UpdateSkyStrikes
            // and also tells UpdateWalk that the storm has happened, so it comes once.
            m_skyStrikes = true;
            m_chaseTimer = 0.0f;
            m_strikesLeft = 0;
            // Moves the next summon on to the two-ball pattern 5, after which the counter cycles
            // through 3, 4 and 5.
            if (m_ballPattern <= 4) m_ballPattern = 5;
            break;
        default: break;
    }
}

void BoltBoss::OnStateExit() {
    // The machine already holds the state entered next: the one being left is the previous state. Leaving the
    // teleport for anything but another jump gives the body its gravity back (it hung in the air in its fall).
    if (m_stateMachine.GetPreviousState() == kStateTeleport && GetState() != kStateTeleport) {
        SetGravity(kGravity);
        // The second form drew its sprite at -0.5 during the hops; for the first form this writes
        // the usual depth again.
        m_pAnim->m_localOffset.z = bb::kDepth;
    }
}

// Runs alongside the second form's states once the storm has set m_skyStrikes, and stops when he
// ignores hits, as he does when dying. The timer restarts even if no hero was found.
void BoltBoss::UpdateSkyStrikes() {
    if (!m_skyStrikes || m_combat.m_bIgnoreHits) return;
    m_skyStrikeTimer -= m_frameDt;
    if (m_skyStrikeTimer > 0.0f) return;
    if (Player* hero = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
        // Centres the column on the hero's 1.6-wide cell: x 5.0 gives cell 3 and 4.8 + 0.8 = 5.6.
        // Using floor rather than a cast keeps this right left of zero, where -1.0 gives -0.8.
        const float x = std::floor(hero->GetPosition().x / 1.6f) * 1.6f + 0.8f;
        BoltIntroLightning::StrikeColumn(static_cast<tqEnv*>(m_env), x, hero->GetPosition().z);
    }
    m_skyStrikeTimer = m_combat.GetHealthRatio() > 0.25f ? 2.8f : 1.6f;
}

// Takes the next plan step and restarts the timers. Against the alchemist, three quarters health
// or less with no wind blowing brings the wind first; that path returns before the index moves, so
// the plan loses no step.
void BoltBoss::Choose() {
    m_decisionTimer = m_variant ? 1.5f : 1.85f;
    m_meleeCooldown = 1.0f;
    m_chaseTimer = 0.0f;
    if (PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kAlchemist) && !IsWindOn() &&
        m_combat.GetHealthRatio() <= 0.75f) {
        RequestState(kStateWind);
        return;
    }
    switch (m_pattern[m_patternIndex]) {
        case kPlanStrike:
        case kPlanStrikeTeleport:
            // Read on entry to kStateStrike for the bolt count and again at its end to choose
            // between the teleport and the combo, so it must be set before the request.
            m_teleportAfterStrike = m_pattern[m_patternIndex] == kPlanStrikeTeleport;
            RequestState(kStateStrike);
            break;
        case kPlanWind: RequestState(kStateWind); break;
        default: RequestState(kStateBalls); break;
    }
    if (++m_patternIndex >= bb::kPlanLength[m_variant]) m_patternIndex = 0;
}

bool BoltBoss::WallAhead() const {
    if (!m_pBody || !m_env->m_physicsWorld) return false;
    const qzVec3 at = GetPosition();
    // Looks 0.8 past the body's edge, so with the fallback body the ray covers 1.6 from the
    // centre. The second form can thus jump before it touches the wall.
    const float reach = m_pBody->GetHalfExtents().x + 0.8f;
    return m_env->m_physicsWorld->RayCastAny(at + qzVec3(IsFacingLeft() ? -reach : reach, 0.0f, 0.0f), at, 1);
}

float BoltBoss::JumpHoldTime() const {
    // The second form's rise is held shorter the higher it already stands over the arena's floor.
    const qzGameCamera* camera = m_env->m_camera;
    // Without a camera there is no floor to measure from, so the longest hold applies. It is also
    // the hold for heights between 4.8 and 9.6; lower gives 0.1 and higher 1/30. Standing 7 above
    // the bottom of the bounds, for example, gives 1/6.
    if (!camera) return 1.0f / 6.0f;
    const float height = GetPosition().y - camera->GetOverrideBounds().GetMin().y;
    if (height <= 4.8f) return 0.1f;
    if (height >= 9.6f) return 1.0f / 30.0f;
    return 1.0f / 6.0f;
}

void BoltBoss::UpdateWalk() {
    // Tests run in order of urgency: obstacles, the second form's storm at half health, its
    // teleport after enough hits, and only then the timers, thrust and plan. The decision timer
    // therefore stands still during an update spent on one of the earlier cases.
    const float dt = m_frameDt;
    const bool chasing = m_chaseTimer > 0.0f;
    const bool facingSign = !IsFacingLeft();
    // Plays the walk backwards when he moves against his facing: facing left with direction 1
    // gives -1, doubled to -2 in a chase.
    m_pAnim->m_speed = (chasing ? 2.0f : 1.0f) * ((m_walkDirection > 0.0f) == facingSign ? 1.0f : -1.0f);
    float reach = 0.0f;
    if (chasing) {
        FaceNearestPlayer(0.0f);
        if (m_variant) reach = m_walkDirection * 1.6f;
    }
    const bool wall = m_pBody && m_pBody->IsTouchingSide(m_walkDirection < 0.0f);
    const bool gap = ProbeTerrain(0.3f, reach, m_walkDirection < 0.0f);
    // Chooses between turning and jumping. A first form in a chase does not back over a gap but
    // heads for the hero it faces; past the screen edge by the 3.2 margin he turns round and the
    // chase ends; otherwise he jumps.
    auto obstacle = [&](bool noGround) {
        if (chasing && m_variant == 0 && noGround) {
            m_walkDirection = IsFacingLeft() ? -1.0f : 1.0f;
        } else if (IsPastScreenEdgeX(m_walkDirection, 3.2f)) {
            m_walkDirection = -m_walkDirection;
            m_chaseTimer = 0.0f;
            TurnToCamera();
        } else {
            RequestState(kStateJump);
        }
    };
    if (wall || gap) {
        obstacle(gap);
    } else if (m_variant && OnGround() && WallAhead()) {
        obstacle(false);
    } else if (m_variant && m_combat.GetHealthRatio() <= 0.5f && !m_skyStrikes) {
        RequestState(kStateStorm);
    } else if (m_variant && m_hitsToTeleport <= 0) {
        m_hitsToTeleport = 4;
        m_teleportsLeft = 3;
        RequestState(kStateVanish);
    } else {
        qzVec3 offset;
        VectorToNearestPlayer(offset);
        const bool hero = GetNearestPlayer() != nullptr;
        // Backing off has a limit: beyond 11.2 the first form turns the retreat into an approach.
        if (m_variant == 0 && chasing && hero && std::fabs(offset.x) > 11.2f) m_walkDirection = IsFacingLeft() ? -1.0f : 1.0f;
        m_decisionTimer -= dt;
        if (m_chaseTimer > 0.0f) m_chaseTimer -= dt;
        bool choose = m_decisionTimer <= 0.0f;
        if (m_variant == 0) {
            // The first form lets a chase run out before taking the next plan step; the second
            // chooses as soon as the decision timer is spent.
            choose = choose && m_chaseTimer <= 0.0f;
            if (m_meleeCooldown > 0.0f) {
                m_meleeCooldown -= dt;
            } else if (hero && m_decisionTimer <= 0.0f && std::fabs(offset.x) <= bb::kColumnReach &&
                       std::fabs(offset.y) >= bb::kColumnHeight) {
                m_chaseTimer = 0.0f;  // straight above or below: no thrust, the plan goes on
                choose = true;
            } else if (hero && std::fabs(offset.x) <= bb::kThrustReach && std::fabs(offset.y) <= bb::kThrustHeight &&
                       IsFacingNearestPlayer()) {
                // Blocks another thrust for 0.8 seconds. The return skips the walk speed below, so
                // he does not slide into the stab.
                m_meleeCooldown = 0.8f;
                m_chaseTimer = 0.0f;
                RequestState(kStateThrust);
                return;
            }
        }
        if (choose) Choose();
    }
    AddWalk((GetWalkSpeed() + (m_chaseTimer > 0.0f ? bb::kChaseBoost : 0.0f)) * m_walkDirection);
}

// Plays as many cuts as the strike had bolts. The first form goes combo1, combo2 and, with 3,
// combo3; the second replaces the middle cut with a leap and its landing. A length of 1 or less
// ends after the first cut.
void BoltBoss::UpdateCombo() {
    const float d = m_variant ? 1.6f : 0.2f;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    const bool banked = m_pAnim->GetBank() != nullptr;
    if (m_variant && Showing("combo2Air") && !OnGround()) {
        AddWalk(-GetWalkSpeed() * facing);  // the leap carries him back over his own cut
    } else if (banked && m_pAnim->HasProperty("motion") && !ProbeTerrainAhead(0.3f, 0.0f)) {
        // The push fades as the tween's value nears 1: at 0.5 an 18 lunge moves at 9. It is
        // skipped when the probe ahead reports a gap, so he does not cut himself off a ledge.
        float lunge = Showing("combo3") ? 18.0f : 12.0f;
        if (Showing("combo2AirLand")) lunge -= GetWalkSpeed();
        m_lungeTween.Advance(m_frameDt);
        AddWalk((1.0f - m_lungeTween.m_value) * lunge * facing);
    }
    if (AnimEnded()) {
        if (Showing("combo1")) {
            if (m_comboLength <= 1) {
                RequestState(kStateWalk);
            } else if (m_variant == 0) {
                FaceNearestPlayer(d);
                Play("combo2", 1);
                m_lungeTween.Init(16, 1.0f / 6.0f);
            } else {
                m_sound.Play(0, 245);
                Play("combo2Air", 1);
                SetVelocity(Velocity().x, 28.0f);
                m_lungeTween.Init(16, 1.0f / 12.0f);
            }
        } else if (Showing("combo2Air")) {
            // The leap's sequence can end before he lands; it then waits here for the ground.
            if (OnGround()) Play("combo2AirLand", 1);
        } else if (Showing("combo2") || Showing("combo2AirLand")) {
            if (m_comboLength > 2) {
                FaceNearestPlayer(d);
                Play("combo3", 1);
                m_lungeTween.Init(16, 0.3f);
            } else {
                RequestState(kStateWalk);
            }
        } else if (Showing("combo3")) {
            if (m_pAnim->GetSequenceTime() >= 0.833333f) RequestState(kStateWalk);
        } else {
            RequestState(kStateWalk);
        }
    }
    // Once per marked frame: a frame lasts several updates.
    if (!banked || AnimEnded() || !m_pAnim->IsNewFrame() || !m_pAnim->HasProperty("trigger")) return;
    m_sound.Play(0, 120);
    const qzVec3 at = GetPosition() + m_pAnim->m_localOffset;
    ShootLightningWave(at + m_pAnim->GetPropertyPoint("trigger"));
    if (m_pAnim->HasProperty("trigger2")) ShootLightningWave(at + m_pAnim->GetPropertyPoint("trigger2"));
    // With a third cut to come, the first form leaves combo2 as soon as its wave is out instead of
    // playing it to the end.
    if (m_comboLength > 2 && Showing("combo2")) {
        FaceNearestPlayer(d);
        Play("combo3", 1);
    }
}

void BoltBoss::TeleportTarget() {
    // Places the hidden boss on the other side of the camera and shows him. The first form lands 2
    // to 14.8 from the middle: with the camera at 100 and the boss at 90, somewhere from 102 to
    // 114.8. The second uses a fixed 16.8.
    qzVec3 camera;
    GetCameraPosition(camera);
    const qzVec3 at = GetPosition();
    const bool cameraRight = camera.x > at.x;
    const bool fromVanish = m_stateMachine.GetPreviousState() == kStateVanish;
    float x, y = at.y;
    if (m_variant) {
        x = cameraRight ? camera.x + 16.8f : camera.x - 16.8f;
        // Swaps between the lower and upper height on the first hop and on even counts. With 3, 2,
        // 1 and 0 hops left, he changes height on all but the one at 1.
        if (m_teleportsLeft % 2 == 0 || fromVanish) y = at.y > camera.y ? camera.y - 6.72f : camera.y + 5.12f;
    } else {
        const float d = 2.0f + 1.6f * float(qzRandomInt() % 9);
        x = cameraRight ? camera.x + d : camera.x - d;
        // Climbs from hop to hop. With a still camera the heights relative to it are -1.6, 1.6 and
        // 4.8, and the last hop comes down to 1.6 for the drop.
        y = m_teleportsLeft == 0 ? camera.y + 1.6f : (fromVanish ? camera.y - 1.6f : at.y + 3.2f);
    }
    SetPosition(qzVec3(x, y, at.z));
    m_pAnim->SetVisible(true);
    TurnToCamera();
}

// Walks the fall through its stages: death, deathSpring on the first landing, deathJumpBack when
// that ends, and deathLand on the second landing, which releases the essence. Both kStateDying and
// kStateDefeated call it, as he may still be in the air when the state changes.
void BoltBoss::UpdateLanding() {
    if (Showing("deathSpring") && AnimEnded()) {
        const float back = IsFacingLeft() ? 10.0f : -10.0f;
        SetVelocity(back, 10.0f);
        SetGravity(-48.0f);
        Play("deathJumpBack", -1);
    }
    // The velocity test keeps a body that has just been launched upwards but still touches the
    // ground from counting as landed.
    if (OnGround() && Velocity().y <= 0.0f) {
        if (Showing("death")) {
            SetVelocity(0.0f, 0.0f);
            Play("deathSpring", 1);
        } else if (Showing("deathJumpBack")) {
            SetVelocity(0.0f, 0.0f);
            Play("deathLand", 1);
            ReleaseEssence();
        }
    }
}

void BoltBoss::UpdateDefeated(float t) {
    UpdateLanding();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float poseTime = m_variant ? 9.0f : 7.0f;
    if (t < poseTime || !m_victoryPosed) {
        m_victoryPosed = PlayerUtil::StartAllPlayersVictory(this);
        if (t < poseTime) return;
    }
    // The lock makes the line start once. Mode 3 does not get past this test, so there the boss
    // stays in this state with no talk and no teleport.
    if (!m_scriptLock && env->m_mode != 3 && t > 1.0f && PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
        PlayerUtil::EndAllPlayersVictoryOnGround();
        SetInput(false);
        m_scriptLock = true;
        const bool alchemist = PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kAlchemist);
        // The first match wins: the second form's outro, then the clean victory, then the
        // alchemist who used tonics during the fight, then the ordinary bad ending.
        const char* line = m_variant                ? kOutroLine
                           : IsCleanVictory()       ? kGoodLine
                           : alchemist && SaveSlotFields::TonicsUsed(SaveManager::Get()->GetActiveRecord()) > m_tonicsAtStart
                               ? kBadTonicLine
                               : kBadLine;
        StartTalk(line);
    }
    if (m_scriptLock && TalkDone()) RequestState(kStateTeleportAway);
}

void BoltBoss::OnStateUpdate() {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    UpdateFlash();
    if (m_variant) UpdateSkyStrikes();
    switch (state) {
        case kStateWait: {
            const qzSpawnManager* spawns = env->m_pSpawnManager;
            // Waits until the spawn box takes in his home, so the fight does not begin out of
            // sight.
            if (!spawns || !spawns->GetSpawnBox().ContainsPoint(m_home)) break;
            if (m_quickStart) {
                SetInput(false);
                m_pAnim->SetVisible(true);
                SetPosition(m_home);
                RequestState(kStateRobeOff);
            } else if (qzWorldManager::s_currentState == GAMESTATE_ENCOUNTER_BOLT) {
                RequestState(kStateDarken);
            } else if (m_variant) {
                if (t > 0.75f) RequestState(m_skipIntro ? kStateRobeOff : kStateIntroStrike);
            } else {
                RequestState(kStateIntroStrike);
            }
            break;
        }
        case kStateDarken:
            m_darkenTimer -= m_frameDt;
            if (m_darkenTimer <= 0.0f) {
                ++m_darkenStep;
                m_darkenTimer = 0.4f;
                if (m_darkenStep >= 5) {
                    m_darkenStep = 5;
                    RequestState(kStateIntroStrike);
                }
            }
            SetSkyDarkness(m_darkenStep);
            break;
        case kStateIntroStrike:
            // The bolt waits for the held flash to reach black; lowering the count keeps it to a
            // single one.
            if (m_strikesLeft > 0 && m_flashTimer <= 0.0f) {
                --m_strikesLeft;
                qzEntity::AddChild(m_env->GetRootEntity(),
                                   new AnimEffect(m_env, GetPosition() + m_pAnim->m_localOffset, kIntroStrikeBank, "introStrike", nullptr));
            }
            if (t >= 0.866667f) {
                StartFlash(false);
                RequestState(kStateSpeech);
            }
            break;
        case kStateSpeech: {
            const int32_t next = PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kCrowned) && !m_skipIntro
                                     ? int32_t(kStateDialogue)
                                     : m_stateAfterDialogue;
            // The lock stays set after the line is started, so it plays once. A skipped intro
            // counts as a finished talk and moves on at the same moment.
            if (t > 1.5f && !m_scriptLock) {
                m_scriptLock = true;
                if (m_skipIntro) m_dialogueStarted = false;
                else StartTalk(kIntroLine);
            }
            if (m_scriptLock && TalkDone()) RequestState(next);
            break;
        }
        case kStateRobeOff:
            if (Showing("idleRobedToCombat") && m_pAnim->HasProperty("robe_off")) {
                const float ahead = IsFacingLeft() ? 1.2f : -1.2f;
                Debris::SpawnPalettedPiece(m_env, GetPosition() + qzVec3(ahead, 1.2f, 0.0f), 25, IsFacingLeft() ? 1.0f : -1.0f);
                m_sound.Play(0, 122);
            }
            if (Showing("idleRobedToCombat") && AnimEnded()) Play("idleCombat", -1);
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) RequestState(kStateFightStart);
            break;
        case kStateDying:
            UpdateLanding();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeated);
            break;
        case kStateDefeated: UpdateDefeated(t); break;
        case kStateTeleportAway:
            // Two sequences back to back: the intro, then six loops of the flash. He leaves only
            // once those have ended and the talk is over.
            if (!AnimEnded()) break;
            if (Showing("teleportOutIntro")) {
                m_sound.Play(0, 127);
                Play("teleportOutFlash", 6);
            } else if (TalkDone()) {
                RequestState(kStateGone);
            }
            break;
        case kStateGone:
            if (m_variant) {
                if (m_stateMachine.HasStateTimeCrossed(2.0f)) env->m_bStageCompleteRequest = true;
                break;
            }
            if (PlayerSave::ActiveSlot().uPlayerType == uint32_t(bb::kAlchemist)) {
                // The alchemist's line starts at three seconds; the second branch then waits for
                // it to end before giving control back.
                if (m_stateMachine.HasStateTimeCrossed(3.0f)) {
                    StartTalk(kPostLine);
                    m_scriptLock = true;
                } else if (t > 3.0f && m_scriptLock && TalkDone()) {
                    SetInput(true);
                    m_scriptLock = false;
                }
            }
            // For the first form the stage ends when a hero walks away from the centre, so the
            // players must have their input back by then.
            if (PlayerUtil::IsAnyPlayerOffCentre()) env->m_bStageCompleteRequest = true;
            break;
        case kStateWalk: UpdateWalk(); break;
        case kStateJump:
            // Setting the speed again at each update holds off gravity, so a longer hold means a
            // higher jump.
            if (t < m_jumpHoldTime) SetVelocity(Velocity().x, m_variant ? 26.0f : 18.0f);
            else if (m_variant && Velocity().y <= 2.0f && !Showing("fall")) Play("fall", 1);
            AddWalk(GetWalkSpeed() * m_walkDirection);
            // The time test stops the ground he is just leaving from ending the jump.
            if (t > m_jumpHoldTime && Velocity().y <= 0.0f && OnGround()) RequestState(kStateWalk);
            break;
        case kStateFall:
            // Only a fall out of a jump keeps its forward drift; after a teleport he drops
            // straight down.
            if (m_stateMachine.GetPreviousState() == kStateJump) AddWalk(GetWalkSpeed() * m_walkDirection);
            if (OnGround()) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateWalk);
            }
            break;
        case kStateThrust:
        case kStateParry:
            if (AnimEnded()) RequestState(kStateWalk);
            break;
        case kStateStrike: {
            // Bolt times are 0.15, 0.38 and 0.62 seconds for the first form and 0.6, 0.93 and 1.27
            // for the second. They fall before the state ends at 1.2, or at 2.0 for the second
            // form without a teleport.
            for (int32_t i = 0; i < 3 && i < m_strikesLeft; ++i) {
                const float at = m_variant ? 0.6f + 0.333333f * float(i) : 0.15f + 0.233333f * float(i);
                if (m_stateMachine.HasStateTimeCrossed(at)) DropLightningBolt();
            }
            if (Showing("lightningStrikeFlash") && AnimEnded()) Play("lightningStrikeIdle", -1);
            const float length = m_variant && !m_teleportAfterStrike ? 2.0f : 1.2f;
            if (t > length) RequestState(m_teleportAfterStrike ? kStateVanish : kStateCombo);
            break;
        }
        case kStateCombo: UpdateCombo(); break;
        case kStateVanish:
            // The first form plays the intro and then the flash; the second uses another sequence,
            // so it goes straight to the teleport, after 0.6 seconds at the latest.
            if (AnimEnded() || (m_variant && t >= 0.6f)) {
                if (Showing("teleportOutIntro")) {
                    m_sound.Play(0, 247);
                    Play("teleportOutFlash", 6);
                } else {
                    RequestState(kStateTeleport);
                }
            }
            break;
        case kStateTeleport:
            if (m_stateMachine.HasStateTimeCrossed(0.3f)) TeleportTarget();
            // Three hops of 0.566667 seconds and a last stay of 1.0 make about 2.7 seconds. The
            // move itself comes at 0.3, so the threshold must stay above that.
            if (m_teleportsLeft > 0 && t >= 0.566667f) {
                --m_teleportsLeft;
                m_stateMachine.RequestState(kStateTeleport);
                // The state asks for itself, so the request is marked pending by hand to have it
                // entered again; each entry fires a ball and restarts the state time.
                m_stateMachine.m_requestPending = true;
            } else if (m_teleportsLeft == 0 && t >= 1.0f) {
                SpawnTeleportExplosion(false);
                m_meleeCooldown = 0.25f;
                RequestState(kStateFall);
            }
            break;
        case kStateWind:
            if (m_stateMachine.HasStateTimeCrossed(1.0f / 3.0f)) m_sound.Play(0, 126);
            if (!AnimEnded()) break;
            if (Showing("windChangeIntro")) {
                Play("windChangeIdle", 12);
                m_sound.Play(0, 446);
                // The first use blows right. After that the direction flips: blowing right gives
                // -1, blowing left gives 1.
                SetWind(12.0f, m_wind.m_direction.x > 0.0f && IsWindOn() ? -1.0f : 1.0f);
            } else if (Showing("windChangeIdle")) {
                Play("windChangeOutro", 1);
            } else {
                RequestState(kStateWalk);
            }
            break;
        case kStateBalls:
            if (!AnimEnded()) break;
            if (Showing("lightningBallSummon")) {
                Play("teleportOutFlash", 14);
                m_sound.Play(0, 126);
                SummonLightningBalls();
            } else {
                RequestState(kStateWalk);
            }
            break;
        case kStateStorm:
            if (m_stateMachine.HasStateTimeCrossed(1.0f / 3.0f)) m_sound.Play(0, 126);
            if (!AnimEnded()) break;
            if (Showing("windChangeIntro")) {
                Play("windChangeIdle", 15);
                // Black is held while the idle loops play, and StartFlash(false) in the next
                // branch releases it together with the waves and the stronger shake.
                StartFlash(true);
                SpawnTeleportExplosion(false);
                m_sound.Play(0, 121);
                m_sound.Play(0, 410);
                if (m_env->m_camera) m_env->m_camera->AddShake(2.5f, 0.2f);
            } else if (Showing("windChangeIdle")) {
                Play("windChangeOutro", 1);
                SpawnTeleportExplosion(true);
                StartFlash(false);
                m_sound.Play(0, 125);
                if (m_env->m_camera) m_env->m_camera->AddShake(9.0f, 0.3f);
                BurstLightningWaves(GetPosition());
            } else {
                RequestState(kStateWalk);
            }
            break;
        case kStateFightStart:
        case kStateGuard: break;
        default:
            // Hands states below 4 and from 5 to 15 to Enemy. State 4 and higher numbers without a
            // case above get no update at all, so a new state needs its own case.
            if (state < 4 || (state >= 5 && state <= 15)) Enemy::OnStateUpdate();
            break;
    }
}
