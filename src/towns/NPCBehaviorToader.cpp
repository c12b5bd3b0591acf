/*
 * Times how long the croaker has been out of its idle pose and starts a one-shot reaction when
 * that time passes the threshold. Update works in two phases: while the weak reference is empty it
 * searches the root's children, and once the reference resolves it runs the timer and this toad's
 * own animation. A variant other than 1 does nothing in Update.
 */
#include "towns/NPCBehaviorToader.h"

#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorCroaker.h"

uint32_t NPCBehaviorToader::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorToader::NPCBehaviorToader(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, uint8_t variant)
    : NPCShopKeeper(npc, talk), m_variant(variant), m_anim(anim) {}

NPC* NPCBehaviorToader::GetCroaker() const { return static_cast<NPC*>(m_croaker.Get()); }

void NPCBehaviorToader::Update(float dt) {
    if (m_variant != 1 || !m_npc) return;
    NPC* croaker = GetCroaker();
    if (!croaker) {
        // The first top-level character carrying a croaker's behaviour.
        qzEntity* found = nullptr;
        m_npc->GetEnv()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (found || child->IsDead()) return;
            child->GetComponents().ForEach([&](qzComponent* component) {
                if (!found && component->IsType(NPCBehaviorCroaker::StaticTypeId())) found = child;
            });
        });
        if (found) qzEntityRef::Set(&m_croaker, found);
        return;
    }
    const float before = m_reactionTimer;
    if (croaker->m_sprite && croaker->m_sprite->IsSequence("idle")) m_reactionTimer = 0.0f;
    else m_reactionTimer += dt;
    if (!m_anim) return;
    if (m_anim->GetLoopsLeft() == 0) m_anim->Play("idle", -1, 1.0f);
    // Testing the crossing rather than the value fires once per departure from idle: 0.49 growing
    // to 0.51 plays the reaction, while the next frame starts at 0.51 and does not.
    if (before <= kReactAfter && m_reactionTimer > kReactAfter) m_anim->Play("jokeReact", 1, 1.0f, true);
}
