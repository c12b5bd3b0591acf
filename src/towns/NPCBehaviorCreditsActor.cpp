/*
 * Holds each actor until the mark of its role, then picks the next clip on every update from the
 * one the sprite is playing. The sprite itself thus carries the progress, and there is no step
 * counter to keep in line with it. The constructor settles the scientist's costume once from the
 * save, and that choice decides which chain he plays.
 */
#include "towns/NPCBehaviorCreditsActor.h"

#include "combat/Debris.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"

namespace {
const qzVec3 kRobeAt(-1.2f, 1.8f, 0.0f);
constexpr float kRobeToss = -1.0f;
}  // namespace

uint32_t NPCBehaviorCreditsActor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorCreditsActor::NPCBehaviorCreditsActor(NPC* npc, qzAnimComponent* anim, Role role)
    : m_npc(npc), m_anim(anim), m_role(role) {
    if (role != kRole_Scientist) return;
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    m_costume = slot.uPlayerType == PLAYERTYPE_PLAGUE && (slot.uDialogueFlags & kCostumeBit) ? 1 : 0;
    if (m_costume && m_anim) {
        m_anim->SetAnb(kCostumeBank);
        m_anim->Play("idle", -1, 1.0f);
    }
}

// Can be called every frame: the held clip is left alone, the intro is waited out until no loops
// are left, and any other clip starts the intro.
void NPCBehaviorCreditsActor::IntoHold(const char* intro, const char* held, int32_t loops) {
    if (m_anim->IsSequence(held)) return;
    if (m_anim->IsSequence(intro)) {
        if (m_anim->GetLoopsLeft() == 0) m_anim->Play(held, -1, 1.0f);
        return;
    }
    m_anim->Play(intro, loops, 1.0f);
}

void NPCBehaviorCreditsActor::Scientist() {
    if (m_costume) {
        IntoHold("poseIntro", "pose", kPoseLoops);
        return;
    }
    if (m_anim->IsSequence("powerUpIdle")) return;
    if (m_anim->IsSequence("powerUpTransition")) {
        if (m_anim->GetLoopsLeft() == 0) m_anim->Play("powerUpIdle", -1, 1.0f);
        return;
    }
    if (m_anim->IsSequence("powerUpIntroCharge")) {
        if (m_anim->GetLoopsLeft() != 0) {
            // Flips the offset on each update: 0 becomes 0.25, then -0.25, then 0.25 again. The
            // end of the charge puts it back to 0.
            m_anim->m_localOffset.x = m_anim->m_localOffset.x > 0.0f ? -kTremble : kTremble;
        } else {
            m_anim->m_localOffset.x = 0.0f;
            m_anim->Play("powerUpTransition", 1, 1.0f);
        }
        return;
    }
    m_anim->Play("powerUpIntroCharge", kChargeLoops, 1.0f);
}

void NPCBehaviorCreditsActor::ShedRobe() {
    if (!m_npc || !m_anim->GetBank() || !m_anim->IsPlaying() || !m_anim->GetPropertyBool("robe_off")) return;
    const qzVec3 at = m_npc->GetPosition() + qzVec3(m_npc->ApplyFacing(kRobeAt.x), kRobeAt.y, 0.0f);
    Debris::SpawnPalettedPiece(m_npc->GetEnv(), at, kRobePiece, m_npc->ApplyFacing(kRobeToss));
}

void NPCBehaviorCreditsActor::Robed() {
    // Runs before IntoHold, which may replace the clip whose frame carries the robe flag.
    if (m_anim->IsSequence("idleRobedToCombat")) ShedRobe();
    IntoHold("idleRobedToCombat", "idleCombat", 1);
}

void NPCBehaviorCreditsActor::Update(float dt) {
    m_timer += dt;
    // The role indexes kMarks, so the marks must stay in enum order.
    if (!m_anim || !(m_timer > kMarks[m_role])) return;
    switch (m_role) {
    case kRole_Scientist: Scientist(); break;
    case kRole_Robed: Robed(); break;
    case kRole_Fighter: IntoHold("idleStandingToCombat", "idleCombat", 1); break;
    }
}
