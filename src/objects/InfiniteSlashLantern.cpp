/*
 * Drives a hanging, swinging or floating lantern that answers strikes through three states: idle,
 * recoil and broken. The constructor turns the spawn point's keys into a look, a health value and,
 * where asked for, a water body or a chain, and then fixes the anchor from which swing and patrol
 * are measured. Combat callbacks choose the response, note how the blow came and request a state;
 * the state callbacks play the animation, sound and debris. In an update the path shifts the
 * anchor first, then the water step moves a floating lantern, and last the swing places a chained
 * one with its links.
 */
#include "objects/InfiniteSlashLantern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bosses/GigaKestrinBoss.h"
#include "combat/Debris.h"
#include "combat/HitSpark.h"
#include "media/PaletteManager.h"
#include "objects/LanternFireDrop.h"
#include "objects/PathMotionComponent.h"
#include "objects/SilhouetteComponent.h"
#include "objects/WaterDetector.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

namespace {
constexpr float kSpriteDepth = 3.0f;
constexpr float kLinkDepthBias = -0.1f;
constexpr float kTopDepthFront = -0.5f, kTopDepthBack = 2.9f;
constexpr float kHeightBias = 0.5f;  // the chain ends this far above the lantern
constexpr float kNoChainNudge = 0.05f;
constexpr float kFaceMargin = 0.05f;
const qzVec3 kDetectorHalf(0.1f, 0.1f, 0.5f);
const qzVec3 kWaterProbeHalf(1.0f, 0.5f, 1.0f);
constexpr float kDebrisDrop = 0.4f;
constexpr float kBreakDrop = 1.6f;
constexpr float kSparkReach = 1.6f;
constexpr int32_t kSparkKind = 10;
constexpr uint32_t kInfiniteSlashLanternDefenceMask = 4, kGooAttackMask = 0x400;
constexpr uint32_t kGooDefence = 0x400;
constexpr int32_t kKindBlockExempt = 4, kKindSpark = 5, kKindCheat = 27, kKindProbe = 28, kKindLanding = 29;
constexpr int32_t kKindPlain = 34;
constexpr uint32_t kResponseGoo = 0x80041, kResponseBlock = 0x40041, kResponseHit = 0x41;
constexpr uint32_t kHitFlagFromPosition = 0x2;
constexpr const char* kSequences[] = {"idle",    "idleAngled",    "idleCracked1", "idleCracked2", "getHit",
                                      "getHitAngled", "getHit1", "getHit2",      "broken"};


}  // namespace

InfiniteSlashLantern::InfiniteSlashLantern(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                           const qzVec3& scale)
    : LevelObject("InfiniteSlashLantern", env, spawnPoint, position, scale), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_INFINITE_SLASH;
    m_cullMode = 2;
    m_stateMachine.RequestState(kState_Idle);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    if (spawnPoint) ReadKeys(spawnPoint);

    if (!m_isWater && !m_isGoo) {
        // Keeps the goo bank resident, so that a coating swaps banks without loading.
        m_gooBankHolder = new qzAnimComponent(nullptr);
        m_gooBankHolder->SetAnb(kGooBank);
        AddComponent(m_gooBankHolder, true);
    }
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Cracked wins over water and water over goo, so a breakable lantern that also has WATER shows
    // the cracked bank. NormalBank keeps the same order without the goo.
    m_anim->SetAnb(m_isBreakable ? kCrackedBank : m_isWater ? kWaterBank : m_isGoo ? kGooBank : kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    float health = 1.0f;
    if (m_isBreakable) {
        health = kBreakableHealth;
        // A lantern whose fire was caught stays broken for the rest of the visit.
        const bool broken = spawnPoint && spawnPoint->m_objectValues[0] > 0.0f;
        if (broken) m_stateMachine.RequestState(kState_Broken);
        uint32_t story = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
        // The first row with any of its bits set is taken, and the last row has no mask, so a
        // palette is found for every story. With bits 17 and 18 set the second row applies: 565
        // intact, 566 broken.
        for (const PaletteRow& row : kPalettes) {
            if (row.storyMask && !(story & row.storyMask)) continue;
            m_palette = broken ? row.broken : row.intact;
            break;
        }
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_anim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
        }
    }
    m_combat.Init(env, m_anim, health, kInfiniteSlashLanternDefenceMask, kGooAttackMask);
    m_combat.m_maxHealth = health;
    AddComponent(&m_combat, false);

    // The moves from here on add up and must all come before m_anchor is read: one tile up, the
    // raise in water, the nudge of a chainless lantern and the placing by the path.
    SetPosition(position + qzVec3(0.0f, kTile, 0.0f));
    m_pathOffset = qzVec3(m_halfTile ? kTile / 2.0f : 0.0f, 0.0f, 0.0f);
    if (m_anim->HasProperty("half_x")) m_pathOffset.x -= kTile / 2.0f;
    if (scale.x < 0.0f) FaceLeft();
    if (m_isWater) BuildWaterBody();

    if (m_hasChain) {
        BuildChain();
    } else {
        SetPosition(GetPosition() + qzVec3(kNoChainNudge, 0.0f, 0.0f));
    }

    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Reverse;
    defaults.offset = m_pathOffset;
    m_pathMotion = new PathMotionComponent(this, defaults);
    if (m_pathMotion->m_follower) m_pathMotion->Update(0.0f);

    m_anchor = GetPosition();
    // BuildChain has turned m_chainHeight into world units by now: the default of 3 tiles puts the
    // top 4.3 above the anchor. Without a chain the value is still in tiles, but no chain is
    // placed then.
    m_chainTop = m_anchor + qzVec3(0.0f, m_chainHeight, 0.0f);
    m_swingTween.m_start = 0.0f;
    m_swingTween.m_change = 1.0f;
    m_swingTween.Init(qzTween::kQuad * 4 + qzTween::kInOut, m_halfCycle);
    m_swingHeight = m_swingWidth * m_swingRise;
    // Lanterns of one phase swing in step however late each is built.
    m_phaseOffset += env->m_totalTime;
    if (m_hasChain) UpdateSwing();
}

InfiniteSlashLantern::~InfiniteSlashLantern() {
    delete m_pathMotion;
    m_sound.StopAll();
    RemoveComponent(&m_combat);
}

void InfiniteSlashLantern::ReadKeys(const qzSpawnPoint* node) {
    if (node->GetProperty("WATER")) m_isWater = true;
    m_cheatPlatName = node->GetProperty("CHEAT_PLAT");
    // BLOCK turns off the 0x40041 response in GetHitResponse; without the key that response is the
    // usual one.
    if (node->GetProperty("BLOCK")) m_blockResponse = false;
    if (node->GetProperty("MOVE")) m_hasChain = true;
    if (node->GetProperty("CHAIN")) {
        // A zero half cycle means a chain that hangs still. TIME_CYCLE is read further down and
        // can put a period back, so a node with both keys swings.
        m_halfCycle = 0.0f;
        m_hasChain = true;
    }
    m_chainHeight = NodeFloat(node, "HEIGHT", m_chainHeight);
    m_swingWidth = NodeFloat(node, "WIDTH", m_swingWidth);
    m_swingRise = NodeFloat(node, "SWING_HEIGHT", m_swingRise);
    if (node->GetProperty("TIME_CYCLE")) m_halfCycle = node->GetPropertyFloat("TIME_CYCLE") * 0.5f;
    m_phaseOffset = NodeFloat(node, "TIME_OFFSET", m_phaseOffset);
    m_patrolWidth = NodeFloat(node, "PATROL_X", 0.0f) * kTile;
    m_patrolTime = NodeFloat(node, "PATROL_TIME", m_patrolTime);
    if (m_patrolWidth != 0.0f && !(m_patrolTime > 0.0f)) {
        // The patrol's period divides its clock: without one the lantern only floats.
        LogLevelNode(node, "slash lantern: PATROL_TIME %g is no period; the lantern does not patrol", double(m_patrolTime));
        m_patrolWidth = 0.0f;
    }
    if (node->GetProperty("GOO")) m_isGoo = true;
    if (node->GetProperty("HALFTILE")) m_halfTile = true;
    if (node->GetProperty("CHAIN_BACK")) m_chainBack = true;
    if (node->GetProperty("BREAKABLE") &&
        !(SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord()) & (1u << kStoryBitNoBreak))) {
        m_isBreakable = true;
    }
}

void InfiniteSlashLantern::BuildWaterBody() {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", GetPosition(), world, nullptr, 0.0f, 0);
    m_body->SetFilter(0, kWaterBodyMask);
    AttachPhysics(m_body);
    m_waterDetector = new WaterDetector(m_body, m_env, false, this, kDetectorHalf, false);
    AddComponent(m_waterDetector, true);
    qzBox probe;
    probe.Set(GetPosition(), kWaterProbeHalf.x, kWaterProbeHalf.y, kWaterProbeHalf.z);
    if (world->TestAABB(probe, kWaterCategory)) SetPosition(GetPosition() + qzVec3(0.0f, kWaterRaise, 0.0f));
    m_silhouette = new SilhouetteComponent();
    m_silhouette->m_pEntity = this;
    m_silhouette->m_pAnim = m_anim;
    AddComponent(m_silhouette, true);
}

// Turns height and width from tiles into world units in place, so a second call would scale them
// twice, and then creates the pieces. The default height of 3 becomes 3 * 1.6 - 0.5 = 4.3; the
// width of 5 becomes 4, the reach to one side.
void InfiniteSlashLantern::BuildChain() {
    m_chainHeight = m_chainHeight * kTile - kHeightBias;
    m_swingWidth *= kTile / 2.0f;
    // One tile of the height is left out and the rest takes a link every 0.6: a height of 4.3
    // gives 2.7 / 0.6 = 4.5, cut to 4, plus 1, so 5 links.
    const float links = std::trunc((m_chainHeight - kTile) / kLinkSpacing) + 1.0f;
    if (links > float(kMaxLinks)) {
        LogLevelNode(m_spawnPoint, "slash lantern: HEIGHT gives %.0f chain links; %u are hung", links, kMaxLinks);
        m_linkCount = kMaxLinks;
    } else {
        // A small height makes the count negative, for example -2 at HEIGHT 0, and converting a
        // negative float to unsigned would be undefined.
        m_linkCount = links > 0.0f ? uint32_t(links) : 0u;
    }
    // Runs once more than there are links: the piece in slot m_linkCount is the top. At the cap of
    // 19 links that is slot 19, the last of the 20.
    for (uint32_t slot = 0; slot <= m_linkCount; ++slot) {
        auto* piece = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        piece->SetAnb(kBank);
        piece->Play("chain", -1, 1.0f);
        AddComponent(piece, true);
        m_chainLinks[slot] = piece;
    }
}

void InfiniteSlashLantern::Translate(const qzVec3&) {
    // The argument is not used; the environment's own shift is applied. Anchor and chain top are
    // world positions held apart from the transform, and if they stayed behind, the next swing
    // step would pull the lantern back to its old place.
    const qzVec3 shift = static_cast<tqEnv*>(m_env)->m_worldShift;
    m_anchor += shift;
    m_chainTop += shift;
    if (qzSplineComponent* follower = m_pathMotion->m_follower) {
        follower->m_params.m_offset += shift;
        follower->m_params.m_startPosition += shift;
        follower->m_lastPosition += shift;
    }
}

const char* InfiniteSlashLantern::NormalBank() const {
    return m_isBreakable ? kCrackedBank : m_isWater ? kWaterBank : kBank;
}

// Changes the bank without losing the running sequence. The name has to be looked up before
// SetAnb, while the old bank is still in use; if none of the known names is playing, none is set
// afterwards.
void InfiniteSlashLantern::SwapBank(const char* bank) {
    const char* sequence = nullptr;
    for (const char* name : kSequences) {
        if (m_anim->IsSequence(name)) sequence = name;
    }
    m_anim->SetAnb(bank);
    // The same sequence goes on where it stood.
    if (sequence) m_anim->SetSequence(sequence);
}

// Picks the idle look from the damage taken: health 3 shows idle, 2 idleCracked1 and 1
// idleCracked2. The exact comparison holds because AdjustDamage makes hits cost whole points.
void InfiniteSlashLantern::PlayIdle() {
    const char* sequence = "idle";
    if (m_isBreakable) {
        const float health = m_combat.m_health;
        if (health == 1.0f) {
            sequence = "idleCracked2";
        } else if (health < kBreakableHealth) {
            sequence = "idleCracked1";
        }
    } else if (m_angled) {
        sequence = "idleAngled";
    }
    m_anim->Play(sequence, -1, 1.0f);
}

void InfiniteSlashLantern::OnStateEnter() {
    // Only the recoil drives a water lantern sideways: leaving it stops the knock.
    if (GetState() != kState_GetHit) SetRecoil(0.0f, 0.0f);
    switch (GetState()) {
        case kState_Idle: PlayIdle(); break;
        case kState_GetHit: {
            m_sound.Play(0, kHitSound);
            const char* sequence;
            if (m_isBreakable) {
                sequence = m_combat.m_health == 1.0f ? "getHit2" : "getHit1";
            } else {
                sequence = m_angled ? "getHitAngled" : "getHit";
            }
            m_anim->Play(sequence, 1, 1.0f, true);
            const qzVec3 at = GetPosition();
            if (m_isGoo) Debris::SpawnGooDrips(m_env, at - qzVec3(0.0f, kDebrisDrop, 0.0f));
            if (m_isWater) {
                Debris::SpawnWaterDrips(m_env, at - qzVec3(0.0f, kDebrisDrop, 0.0f));
                // The brake opposes the knock and uses it up in just kRecoilTime: 15 - 25 * 0.6 =
                // 0.
                SetRecoil(kRecoilSpeed * m_knockDir, -kRecoilBrake * m_knockDir);
            }
            if (m_sparkOnHit) {
                qzEntity::AddChild(m_env->GetRootEntity(),
                                   new HitSpark(m_env, at + qzVec3(kSparkReach, 0.0f, 0.0f), m_sparkDir, kSparkKind, 0.0f));
            }
            break;
        }
        case kState_Broken:
            // Rebuilt broken (no state before): no shards, no sound and no second drop.
            if (m_stateMachine.GetPreviousState() != -1) {
                m_sound.Play(0, kBreakSound);
                const qzVec3 at = GetPosition() - qzVec3(0.0f, kBreakDrop, 0.0f);
                Debris::SpawnShardCross(m_env, at.x, at.y, at.z);
                qzEntity::AddChild(m_env->GetRootEntity(), new LanternFireDrop(static_cast<tqEnv*>(m_env), m_spawnPoint, at));
            }
            m_anim->Play("broken", -1, 1.0f);
            m_hittable = false;
            break;
        default: break;
    }
}

void InfiniteSlashLantern::OnStateUpdate() {
    if (m_bossSpawned && m_cullMode != 3) {
        GigaKestrinBoss* boss = GigaKestrinBoss::s_instance;
        const qzGameCamera* camera = m_env->m_camera;
        if (boss && boss->m_cullPassedRails && camera && camera->GetViewRect().m_centre.x > GetPosition().x) {
            m_cullMode = 3;
        }
    }
    m_lifeTime += m_frameDt;
    if (m_waterDetector && m_lifeTime >= kSplashesAfter) m_waterDetector->m_splashes = true;
    UpdateCheatPlat();
    UpdateGoo();
    UpdatePath();
    UpdateWater();
    switch (GetState()) {
        case kState_GetHit:
            // The brake has to go once the speed has reached zero; left on, it would drive the
            // lantern back the way it came.
            if (m_body && m_stateMachine.GetStateTime() > kRecoilTime) SetRecoil(0.0f, 0.0f);
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Idle);
            break;
        case kState_Idle:
            // A swinging lantern is turned by UpdateSwing instead. The others look at the nearest
            // hero, with a margin of 0.05 so that they do not flip to and fro while he stands
            // right beneath.
            if (!(m_hasChain && m_halfCycle != 0.0f)) {
                if (Player* player = PlayerUtil::GetNearestActivePlayerX(GetPosition().x)) {
                    const float dx = player->GetPosition().x - GetPosition().x;
                    if (std::fabs(dx) > kFaceMargin) FaceDirection(dx);
                }
            }
            break;
        default: break;
    }
    if (m_hasChain) UpdateSwing();
}

void InfiniteSlashLantern::SetRecoil(float speed, float acceleration) {
    if (!m_body) return;
    const qzVec3 v = m_body->GetVelocity();
    m_body->SetVelocity(speed, v.y, v.z);
    m_body->m_gravity.x = acceleration;
}

// Works on copies of the body's velocity and gravity and writes both back on either way out. The
// lantern falls in air, is lifted in deep water and rests in a narrow band about the surface,
// where it may patrol.
void InfiniteSlashLantern::UpdateWater() {
    if (!m_body) return;
    const float dt = m_frameDt;
    qzVec3 v = m_body->GetVelocity();
    qzVec3 accel = m_body->m_gravity;
    // Walls bounce it back.
    if (m_body->IsTouchingSide(true)) {
        v.x = std::max(-v.x, kBounceSpeed);
        accel.x = -kBounceBrake;
    } else if (m_body->IsTouchingSide(false)) {
        v.x = std::min(-v.x, -kBounceSpeed);
        accel.x = kBounceBrake;
    }
    const qzVec3 at = GetPosition();
    bool floating = false;
    if (!m_waterDetector->IsInWater()) {
        accel.y = kAirFall;
    } else {
        qzBox probe;
        probe.Set(at, kWaterProbeHalf.x, kWaterProbeHalf.y, kWaterProbeHalf.z);
        qzAabbQueryResult found;
        m_env->m_physicsWorld->QueryAABB(probe, kWaterCategory, found, false);
        if (found.m_hit && found.m_pLastFound && dt != 0.0f) {
            // The surface is the top of the water volume that was found, its centre plus its half
            // height. With the surface at 10 the lantern floats from 9.7 to 10.1.
            const float surface = found.m_pLastFound->GetPosition().y + found.m_pLastFound->GetHalfExtents().y;
            if (at.y >= surface - kFloatBelow && at.y <= surface + kFloatAbove) {
                floating = true;
                accel.y = 0.0f;
                // Taken as the whole vertical speed: added to a rising lantern's own speed it would overshoot
                // the band, leave the water and bob for ever.
                v.y = (surface - at.y) / dt;
                if (m_patrolWidth != 0.0f && v.x == 0.0f) {
                    // Patrols about where it settled; the origin stays while it patrols.
                    m_patrolTimer += dt;
                    // One sine wave per m_patrolTime: with a width of 8 and the default 8 s the
                    // lantern is 4 to the right of the anchor after 2 s and 4 to the left after 6
                    // s.
                    const float target =
                        m_anchor.x + std::sin(m_patrolTimer * 2.0f * kPi / m_patrolTime) * (m_patrolWidth / 2.0f);
                    SetPosition(qzVec3(target, at.y, at.z));
                    m_body->SetVelocity(v.x, v.y, v.z);
                    m_body->m_gravity = accel;
                    return;
                }
            }
        }
        if (!floating) {
            accel.y = kWaterSink;
            v.y = std::max(-kWaterSpeedLimit, std::min(kWaterSpeedLimit, v.y));
        }
    }
    // While it does not patrol, the anchor follows the lantern and the timer is held at zero, so
    // the next patrol starts from where it stands, without a jump.
    m_anchor.x = at.x;
    m_patrolTimer = 0.0f;
    m_body->SetVelocity(v.x, v.y, v.z);
    m_body->m_gravity = accel;
}

void InfiniteSlashLantern::UpdateCheatPlat() {
    if (!m_cheatPlatName) return;
    if (!m_cheatPlat.Get()) {
        if (qzEntity* platform = m_env->FindEntityByName(m_cheatPlatName)) qzEntityRef::Set(&m_cheatPlat, platform);
    }
    if (m_cheatPlatTimer <= 0.0f) return;
    m_cheatPlatTimer -= m_frameDt;
    if (m_cheatPlatTimer > 0.0f) return;
    m_cheatPlatTimer = 0.0f;
    qzEntity* platform = m_cheatPlat.Get();
    if (platform && platform->m_physics) {
        static_cast<qzPhysicsComponent*>(platform->m_physics)->m_behaviourFlags &= ~kPassThroughBit;
    }
}

void InfiniteSlashLantern::UpdateGoo() {
    // Zero means that no goo clock runs. The GOO key sets m_isGoo without starting the clock, so
    // such a lantern keeps its coat until OnAttackLanded starts it.
    if (m_gooTimer <= 0.0f) return;
    m_gooTimer += m_frameDt;
    const float t = m_gooTimer;
    if (t > kGooEnd) {
        SwapBank(NormalBank());
        m_gooTimer = 0.0f;
        m_isGoo = false;
        return;
    }
    if (t > kGooBlinkFrom) {
        const float period = t >= kGooFastBlinkFrom ? kGooFastBlink : kGooBlink;
        // Goo shows in the second half of each blink: at 4.35 s the remainder by 0.2 is 0.15,
        // above 0.1, so goo; at 4.45 s it is 0.05, so the normal bank. m_isGoo stays set
        // meanwhile, and hits are answered as goo in both halves.
        const bool gooShown = std::fmod(t, period) > period / 2.0f;
        const char* bank = gooShown ? kGooBank : NormalBank();
        if (!m_anim->IsAnb(bank)) SwapBank(bank);
    }
}

// Lets the path move the lantern, measures the step and hands it to the anchor and the chain top
// instead, so that the whole swing travels along the path.
void InfiniteSlashLantern::UpdatePath() {
    if (!m_pathMotion->m_follower) return;
    const qzVec3 before = GetPosition();
    m_pathMotion->Update(m_frameDt);
    const qzVec3 moved = GetPosition() - before;
    m_anchor += moved;
    m_chainTop += moved;
    // The swing places the lantern.
    SetPosition(before);
}

void InfiniteSlashLantern::UpdateSwing() {
    if (m_halfCycle != 0.0f) {
        if (m_phaseOffset != 0.0f) {
            // The offset is cut to one full period and put into the right pass. With passes of 1.5
            // s an offset of 5 leaves 2, which is past the first pass, so the ends are swapped and
            // the tween starts 0.5 s into the way back.
            float offset = std::fmod(m_phaseOffset, 2.0f * m_halfCycle);
            if (offset > m_halfCycle) {
                offset -= m_halfCycle;
                std::swap(m_swingFrom, m_swingTo);
                m_swingTween.Init(qzTween::kQuad * 4 + qzTween::kInOut, m_halfCycle);
            }
            m_swingTween.Advance(offset);
            m_phaseOffset = 0.0f;
        }
        m_swingTween.Advance(m_frameDt);
        m_swingAngle = m_swingFrom + (m_swingTo - m_swingFrom) * m_swingTween.m_value;
        if (m_swingTween.IsDone()) {
            std::swap(m_swingFrom, m_swingTo);
            m_swingTween.Init(qzTween::kQuad * 4 + qzTween::kInOut, m_halfCycle);
        }
        m_angled = m_swingAngle < kAngledBelow || m_swingAngle > kAngledAbove;
        if (m_swingAngle < kAngledBelow) FaceLeft();
        if (m_swingAngle > kAngledAbove) FaceRight();
        // Only the plain and the recoil looks have an angled form; a cracked or broken look stays.
        if (m_anim->IsSequence("idle") || m_anim->IsSequence("idleAngled")) {
            m_anim->SetSequence(m_angled ? "idleAngled" : "idle");
        } else if (m_anim->IsSequence("getHit") || m_anim->IsSequence("getHitAngled")) {
            m_anim->SetSequence(m_angled ? "getHitAngled" : "getHit");
        }
        const float amplitude = m_swingAmplitude;
        // At 1.5 pi the cosine is 0 and the sine -1, so the lowest point is the anchor itself. At
        // pi and 2 pi the lantern is a full width aside and m_swingHeight up.
        const qzVec3 target = m_anchor + qzVec3(std::cos(m_swingAngle) * m_swingWidth * amplitude,
                                                (std::sin(m_swingAngle) + 1.0f) * m_swingHeight * amplitude, 0.0f);
        if (m_frameDt != 0.0f) {
            Move((target - GetPosition()) * (1.0f / m_frameDt));
        } else {
            SetPosition(target);
        }
    } else {
        SetPosition(m_anchor);
    }
    PlaceChain();
}

void InfiniteSlashLantern::PlaceChain() {
    const qzVec3 at = GetPosition();
    const qzVec3 start = at + m_anim->GetPropertyPoint("link_pos");
    // Fewer than two links have no span to share: they hang where the chain meets the lantern.
    const float span = m_linkCount > 1 ? 1.0f / float(m_linkCount - 1) : 0.0f;
    // Link 0 sits at link_pos and the last link at the chain top: five links have a span of 0.25
    // and stand at 0, 0.25, 0.5, 0.75 and 1 of the way.
    for (uint32_t i = 0; i < m_linkCount; ++i) {
        qzVec3 p = start + (m_chainTop - start) * (float(i) * span);
        p.z = at.z + kLinkDepthBias;
        m_chainLinks[i]->m_position = p;
    }
    if (qzAnimComponent* top = m_chainLinks[m_linkCount]) {
        top->m_position = m_chainTop + qzVec3(0.0f, 0.0f, m_chainBack ? kTopDepthBack : kTopDepthFront);
    }
}

// The order of the tests decides. Kind 29 gets no response, goo outranks the kinds that are left,
// and kind 34 does plain damage even where others are blocked. Kind 4 gets past the block.
uint32_t InfiniteSlashLantern::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kKindLanding) return 0;
    if (kind == kKindProbe && !m_hittable) return 0;
    if (m_isGoo) return kResponseGoo;
    if (kind == kKindPlain) return kHitDamage;
    if (m_blockResponse && kind != kKindBlockExempt) return kResponseBlock;
    return kResponseHit;
}

// Replaces whatever the attack carried: one point a hit for a breakable lantern, which therefore
// lasts three, and nothing for the rest, whose health of 1 stays whole.
void InfiniteSlashLantern::AdjustDamage(HitInfo& hit) { hit.desc.damage = m_isBreakable ? 1.0f : 0.0f; }

void InfiniteSlashLantern::OnDamaged(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    qzEntity* platform = m_cheatPlat.Get();
    if (platform && kind == kKindCheat && platform->m_physics) {
        static_cast<qzPhysicsComponent*>(platform->m_physics)->m_behaviourFlags |= kPassThroughBit;
        m_cheatPlatTimer = kCheatPlatTime;
    }
    // These fields must be filled before the state is requested, since OnStateEnter reads them for
    // the spark and the knock.
    m_sparkOnHit = kind == kKindSpark;
    m_sparkDir = hit.desc.direction.x;
    m_knockDir = -1.0f;
    const bool fromPosition = (hit.desc.flags & kHitFlagFromPosition) != 0;
    // The knock goes away from the blow: an attacker on the left, or a blow that travels right,
    // sends the lantern right. Everything else, equal positions included, sends it left.
    if ((fromPosition && hit.origin.x < GetPosition().x) || (!fromPosition && hit.desc.direction.x > 0.0f)) {
        m_knockDir = 1.0f;
    }
    m_stateMachine.RequestState(kState_GetHit);
}

void InfiniteSlashLantern::OnKilled(HitInfo& hit) {
    if (!m_isBreakable) {
        OnDamaged(hit);
        return;
    }
    if (GetState() != kState_Broken) m_stateMachine.RequestState(kState_Broken);
}

void InfiniteSlashLantern::OnAttackLanded(CombatCore* victim, uint32_t) {
    // Here the lantern is the attacker. What it touches must have 0x400 in its defence mask, the
    // same bit that the constructor gives the lantern's own attack.
    if (!victim || !(victim->GetDefenseMask() & kGooDefence)) return;
    if (!m_anim->IsAnb(kGooBank)) {
        m_isGoo = true;
        SwapBank(kGooBank);
    }
    // Just above zero, because zero stands for no goo. Another touch sets it back, so the coat
    // lasts until the clock reaches 5.5 s after the latest one.
    m_gooTimer = 0.01f;
    if (GetState() != kState_GetHit) m_stateMachine.RequestState(kState_GetHit);
}
