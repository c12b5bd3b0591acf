/*
 * Waits for a horn to be heard and then to stop, and answers with one pass of "timeOut". During
 * that sequence Update emits notes and, when MusicianNotes asks for the sound, shakes the camera
 * and throws a jar. m_hornHeard joins the two halves of the horn test, which runs only from
 * "idle", so blowing during a phrase is not remembered.
 */
#include "towns/NPCBehaviorPlayInstrument.h"

#include <cmath>

#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "towns/MusicianNotes.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
constexpr float kJarAhead = 1.6f, kJarScatter = 0.25f;
constexpr float kJarMinVx = 4.0f, kJarMaxVx = 8.0f, kJarMinVy = 20.0f, kJarMaxVy = 25.0f;
}  // namespace

uint32_t NPCBehaviorPlayInstrument::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorPlayInstrument::NPCBehaviorPlayInstrument(NPC* npc, NPCTalkComponent* talk, tqEnv* env,
                                                     qzAnimComponent* anim, const qzVec3& spawn)
    : m_npc(npc), m_talk(talk), m_env(env), m_anim(anim), m_spawn(spawn) {}

void NPCBehaviorPlayInstrument::ThrowJar() {
    if (!m_env) return;
    // The sign puts the jar ahead of him either way. Facing left, the offset lies between -1.85
    // and -1.35 and the sideways speed between -8 and -4.
    const float left = m_npc->IsFacingLeft() ? -1.0f : 1.0f;
    const float ox = kJarAhead * left + qzRandomRange(-kJarScatter, kJarScatter);
    const float oy = qzRandomRange(-kJarScatter, kJarScatter);
    auto* jar = new ItemPickup(m_env, nullptr, m_npc->GetPosition() + qzVec3(ox, oy, 0.0f), kJarItem);
    const float vx = qzRandomRange(kJarMinVx, kJarMaxVx) * left;
    const float vy = qzRandomRange(kJarMinVy, kJarMaxVy);
    jar->Launch(qzVec3(vx, vy, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), jar);
}

void NPCBehaviorPlayInstrument::Update(float dt) {
    m_sound.Update(dt);
    if (!m_npc || !m_anim) return;
    if (m_noteTimer > 0.0f) m_noteTimer -= dt;
    if (m_anim->IsSequence("timeOut")) {
        MusicianNotes::Emit(m_env, m_anim, m_spawn, m_npc->IsFacingLeft(), true, m_noteTimer, kNoteSpacing);
        if (MusicianNotes::WantsSound(m_anim)) {
            m_sound.Play(0, kSoundPhrase);
            if (m_env && m_env->m_camera) m_env->m_camera->AddShake(kShake, kShakeTime);
            ThrowJar();
        }
    }
    Player* player = PlayerUtil::GetNearestActivePlayer(m_spawn);
    if (player && m_anim->IsSequence("idle")) {
        const bool blowing = player->IsBlowingHorn();
        // Only the sideways distance from the spawn point counts, up to 16 units. The falling
        // silent below has no distance test, so a player who walks off while blowing still gets
        // the phrase.
        if (blowing && std::fabs(player->GetPosition().x - m_spawn.x) <= kHearing) {
            m_hornHeard = 1;
        } else if (m_hornHeard && !blowing) {
            m_hornHeard = 0;
            m_anim->Play("timeOut", 1, 1.0f);
        }
    }
    // "idle" loops without end, so a count of zero means that the single "timeOut" pass is over.
    if (m_anim->GetLoopsLeft() == 0) m_anim->Play("idle", -1, 1.0f);
}
