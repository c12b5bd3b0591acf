/*
 * Runs a falling flame whose current animation sequence is its state: fireFall, fireImpactIntro,
 * fireImpact, fireImpactOutro, then Kill. Update moves it along, while a lethal hit can also start
 * the impact through OnKilled. LookForCatcher runs once, as the ground flame starts, and leaves
 * its answer in m_caught. That answer reaches the lantern's spawn point only when the outro has
 * finished, so a drop removed earlier records nothing.
 */
#include "objects/LanternFireDrop.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLightOnFire.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kDefenceMask = 4, kAttackMask = 2;
constexpr uint32_t kBodyMask = 0x82c7;
constexpr uint32_t kPriority = 5;
constexpr int32_t kKindBatLow = 5, kKindBatHigh = 26;
constexpr uint32_t kHighestStoryBit = 20;
const HitDesc kDropHit = [] {
    HitDesc d;
    d.rehitTime = 1.0f;
    d.flags = kAttackContactOnly;
    return d;
}();
}  // namespace

// Not built on the lantern's point as its spawn record: the drop's end would mark the point gone while the
// lantern still stands there, and the spawn pass would build a second lantern over it.
LanternFireDrop::LanternFireDrop(tqEnv* env, qzSpawnPoint* lanternPoint, const qzVec3& position)
    : LevelObject("LanternFireDrop", env, nullptr, position), m_lanternPoint(lanternPoint) {
    m_cullMode = 2;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("fireFall", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, -0.4f, -0.4f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_sound, false);
    m_sound.Play(0, kCreateSound);

    // The loop tests bit 20 first and stops at the first one set, so the highest bit wins. With
    // bits 19 and 17 both set, i = 1 matches and the palette is 568; bit 17 is not looked at.
    const uint32_t story = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
    for (uint32_t i = 0; i < 4; ++i) {
        if (story & (1u << (kHighestStoryBit - i))) {
            m_palette = kPalettes[i];
            break;
        }
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_anim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                             1.0f, kPriority, false);
    m_body->SetMass(kMass);
    m_body->SetFilter(0, kBodyMask);
    // Taken by themselves, 24 up against -96 gives a climb of 0.25 s and 3 units before the drop
    // turns.
    m_body->SetVelocity(0.0f, kLaunchSpeed, 0.0f);
    m_body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    AttachPhysics(m_body);

    m_combat.Init(env, m_anim, 1.0f, kDefenceMask, kAttackMask);
    m_combat.SetAttack(kDropHit);
    m_combat.SyncAttackToOwner();
    m_combat.SetAttackActive(true);
    AddComponent(&m_combat, false);
}

LanternFireDrop::~LanternFireDrop() {
    m_sound.StopAll();
    // m_combat is a member, so it is destroyed before the base class destructor runs; it has to
    // leave the component list while it still exists.
    RemoveComponent(&m_combat);
}

// The vertical speed is replaced, not added to, so a bat gives the same height whether the drop
// was rising or falling: about 6 units for 34 and 7.5 for 38. Other kinds leave its motion alone.
void LanternFireDrop::OnBlocked(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kKindBatLow) m_body->SetVelocity(0.0f, kBatSpeedKind5, 0.0f);
    if (kind == kKindBatHigh) m_body->SetVelocity(0.0f, kBatSpeedKind26, 0.0f);
}

void LanternFireDrop::OnKilled(HitInfo&) { Impact(); }

void LanternFireDrop::Impact() {
    // A lethal hit and a ground contact can both lead here; the sequence test lets only the first
    // one splash, so the sound and the intro are not restarted.
    if (!m_anim->IsSequence("fireFall")) return;
    m_sound.Play(0, kImpactSound);
    m_anim->Play("fireImpactIntro", 1, 1.0f, true);
}

void LanternFireDrop::Update(float dt) {
    LevelObject::Update(dt);
    if (IsDead()) return;
    if (m_anim->IsSequence("fireFall")) {
        // The upward test matters when the drop is thrown or batted while still touching ground:
        // without it the contact would end the flight at once.
        if ((m_body->m_touchingFlags & kTouching_Down) && !(m_body->GetVelocity().y > 0.0f)) Impact();
        return;
    }
    if (m_anim->IsPlaying()) return;
    if (m_anim->IsSequence("fireImpactIntro")) {
        m_anim->Play("fireImpact", kImpactLoops, 1.0f, true);
        LookForCatcher();
    } else if (m_anim->IsSequence("fireImpact")) {
        m_anim->Play("fireImpactOutro", 1, 1.0f, true);
    } else if (m_anim->IsSequence("fireImpactOutro")) {
        // m_caught stays false unless LookForCatcher found the statue in reach, so a miss leaves
        // the lantern's point unchanged.
        if (m_caught && m_lanternPoint) m_lanternPoint->m_objectValues[0] = 1.0f;
        Kill();
    }
}

void LanternFireDrop::LookForCatcher() {
    qzEntity* found[kMaxCatchers];
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_NPC, found, kMaxCatchers);
    NPC* catcher = nullptr;
    for (uint32_t i = 0; i < count && !catcher; ++i) {
        auto* npc = static_cast<NPC*>(found[i]);
        if (npc->IsNamed(kCatcherName)) catcher = npc;
    }
    if (!catcher) return;
    auto* behavior = static_cast<NPCBehaviorLightOnFire*>(catcher->FindComponent(NPCBehaviorLightOnFire::StaticTypeId()));
    if (!behavior) return;
    const qzVec3 at = GetPosition();
    const qzVec3 npcAt = catcher->GetPosition();
    const bool waiting = behavior->GetState() == NPCBehaviorLightOnFire::kState_Waiting;
    // Only the horizontal distance counts. With the flame at x = 10, a statue at 12 is 2.0 away
    // and is moved onto the flame, keeping its own y; one at 12.5 misses. A statue that is not
    // waiting still counts as a catch but gets no state request.
    if (std::fabs(npcAt.x - at.x) <= kCatchReach) {
        catcher->SetPosition(qzVec3(at.x, npcAt.y, at.z));
        if (waiting) behavior->RequestState(NPCBehaviorLightOnFire::kState_Lit);
        m_caught = true;
    } else {
        m_caught = false;
        if (waiting) {
            behavior->RequestState(NPCBehaviorLightOnFire::kState_Missed);
            behavior->SetPendingLine(kMissedLine);
        }
    }
}
