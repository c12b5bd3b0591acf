/*
 * Makes a townsperson turn toward a player, whistle and leer, driven by which animation is
 * playing. Each update picks one player to watch, then moves between idle, whistle and leer by
 * distance, timers and whether that player looks back. A whistle that ends turns into a leer, and
 * a leer ends in idle. The random draw at construction decides whether it may begin unprompted.
 */
#include "towns/NPCBehaviorLeerWhistle.h"

#include <cmath>

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "towns/MusicianNotes.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

uint32_t NPCBehaviorLeerWhistle::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorLeerWhistle::NPCBehaviorLeerWhistle(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim,
                                               const qzVec3& spawn)
    : m_npc(npc), m_talk(talk), m_env(env), m_anim(anim), m_spawn(spawn) {
    // The mask drops the sign bit so the remainder cannot be negative; about one in kArmedOdds is
    // armed.
    m_armed = (qzRandomInt() & 0x7FFFFFFFu) % kArmedOdds == 0 ? 1 : 0;
}

void NPCBehaviorLeerWhistle::Play(const char* name, int32_t loops) {
    if (m_anim) m_anim->Play(name, loops, 1.0f);
}

bool NPCBehaviorLeerWhistle::Is(const char* name) const { return m_anim && m_anim->IsSequence(name); }

// A missing animation counts as ended, while Is() answers false for it.
bool NPCBehaviorLeerWhistle::Ended() const { return !m_anim || m_anim->GetLoopsLeft() == 0; }

void NPCBehaviorLeerWhistle::Update(float dt) {
    m_sound.Update(dt);
    if (!m_npc) return;
    if (m_cooldown > 0.0f) m_cooldown -= dt;
    if (m_noteTimer > 0.0f) m_noteTimer -= dt;
    if (Is("whistle")) {
        MusicianNotes::Emit(m_env, m_anim, m_spawn, m_npc->IsFacingLeft(), false, m_noteTimer, kNoteSpacing);
        if (MusicianNotes::WantsSound(m_anim)) m_sound.Play(0, kSoundWhistle);
    }

    // The tracked player keeps the loiterer's eye while near; otherwise the nearest ordinary one.
    Player* chosen = nullptr;
    float best = 0.0f;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* p = PlayerUtil::GetPlayerActive(i);
        if (!p || p->m_modeBattle != 0 || !p->InputOn()) continue;
        const float dx = std::fabs(m_spawn.x - p->GetPosition().x);
        // The tracked player wins even when another is nearer, which stops the gaze from jumping
        // between two players.
        if (p->m_playerIndex == m_tracked && dx < kKeepTracking) {
            chosen = p;
            break;
        }
        if (!chosen || dx < best) {
            chosen = p;
            best = dx;
        }
    }
    // A finished whistle also waits here until a player can be watched again.
    if (!chosen) return;
    m_tracked = chosen->m_playerIndex;
    const float px = chosen->GetPosition().x;
    if (!m_npc->IsFacingX(px)) m_npc->FlipFacing();
    const float dx = std::fabs(m_spawn.x - px);
    const bool lookedAt = chosen->IsFacingX(m_spawn.x);

    if (!Is("leer")) {
        const DialogueManager& dialogue = DialogueManager::Get();
        const bool talkFree = !(m_talk && m_talk->m_talking) && dialogue.IsFinished();
        // Answering a player's whistle needs neither the distance band nor m_armed.
        if (chosen->IsWhistling()) {
            m_leerTimer = 0.0f;
            m_cooldown = kCooldown;
            Play("whistle", 1);
        } else if (dx >= kNear && dx < kFar && talkFree && m_armed) {
            m_leerTimer += dt;
            // One decision per kLeerStep: being looked at ends it and disarms, a running cooldown
            // leads to a leer, otherwise it whistles and starts the cooldown.
            if (m_leerTimer > kLeerStep) {
                m_leerTimer = 0.0f;
                if (lookedAt) {
                    if (Ended() || Is("leer")) {
                        Play("idle", -1);
                        m_armed = 0;
                    }
                } else if (m_cooldown > 0.0f) {
                    if (Ended() || Is("idle")) Play("leer", -1);
                } else {
                    m_cooldown = kCooldown;
                    Play("whistle", 1);
                }
            }
        } else {
            m_leerTimer = 0.0f;
        }
    } else {
        m_leerTimer += dt;
        if ((lookedAt && m_leerTimer > kLookedAt) || m_leerTimer > kLeerGiveUp) {
            m_leerTimer = 0.0f;
            // Forgetting the player lets the next update choose the nearest one afresh.
            m_tracked = -1;
            Play("idle", -1);
            m_armed = 0;
        }
    }
    if (Is("whistle") && Ended()) Play("leer", -1);
}
