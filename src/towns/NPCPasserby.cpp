/*
 * Walks a character along its spawner's strip, stopping to talk, reacting to the player, and
 * turning or leaving at the edges. Set-up may take several frames: Update calls Setup until
 * m_setUp is set, because the spawner and the dialogue tables can turn up later than the walker.
 * After that, Update works out a pose and a candidate position, lets UpdateEdges correct it and
 * UpdateWatch look for the player, and commits it with SetPosition. The state runs from watch
 * through startled to run-off, while the blasted state bypasses the walking code.
 */
#include "towns/NPCPasserby.h"

#include <cmath>
#include <cstdlib>

#include "combat/AnimEffect.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPCPasserbyRect.h"
#include "towns/PasserbyTable.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kDepthBase = 2.0f, kReaperDepthBase = 3.25f, kDepthStep = 0.1f;
constexpr float kStereoBase = 1.25f, kStereoSpan = 1.725f;
constexpr int32_t kDepthDraws = 7;
constexpr uint32_t kReaperCampaign = 2;
}  // namespace

NPCPasserby::NPCPasserby(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing,
                         int32_t row, NPCPasserbyRect* spawner)
    : LevelObject("NPCPasserby", env, spawnPoint, position), m_row(row), m_spawner(spawner) {
    PasserbyTable* table = PasserbyTable::GetOrCreate();
    // A walker made by a spawner arrives with its row and spawner; a level-placed one names both
    // in its properties, and the name of the spawner is resolved later, in Setup.
    if (row < 0 && !spawner && spawnPoint) {
        m_rectName = spawnPoint->GetProperty("RECT");
        const char* id = spawnPoint->GetProperty("ROW");
        m_row = table->FindRow(id);
        // Reading row -1 would read before the table: a walker naming no row is removed.
        if (m_row < 0) {
            qzLogOnce("NPCPasserby", "no-row", "NPCPasserby: ROW \"%s\" is not a passer-by row; removed\n", id ? id : "");
            m_flags |= kEntityFlag_Dead;
        }
    }
    m_cullMode = 2;
    SetPosition(position);
    m_objectType = OBJECTTYPE_NPC_PASSERBY;
    if (facing.x < 0.0f) FaceLeft();
}

// m_talk is a member that Setup puts in the component list, so it has to leave the list before its
// storage goes away with this object.
NPCPasserby::~NPCPasserby() { RemoveComponent(&m_talk); }

bool NPCPasserby::Setup() {
    // Step 1: a level-placed walker finds its spawner by name first.
    if (m_row < 0 || !m_spawner) {
        if (m_rectName && m_env) {
            if (qzEntity* rect = m_env->FindEntityByName(m_rectName)) {
                if (rect->m_objectType == OBJECTTYPE_NPC_PASSERBY_RECT) m_spawner = static_cast<NPCPasserbyRect*>(rect);
            }
        }
        // Even a successful search returns false, so the remaining steps wait for the next Update.
        // An entity of that name but another type is ignored and the search repeats.
        return false;
    }
    const PasserbyTable::Row* row = PasserbyTable::GetOrCreate()->GetRow(m_row);
    if (!row) {
        m_flags |= kEntityFlag_Dead;
        return false;
    }
    // The speakers come with the dialogue tables, which a stage being built may not have yet.
    const DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised()) return false;
    // Step 2. A missing line would stop the dialogue for good: without it the walker is not talked to.
    if (m_talk.m_pOwner) return false;  // a set-up that failed already: the walker is on its way out
    m_talk.Setup(nullptr, this, nullptr);
    m_talk.SetOverrideKey(row->text.c_str(), 1);
    m_hasLine = dialogue.HasLine(row->text.c_str()) ? 1 : 0;
    m_talk.m_enabled = m_hasLine != 0;
    AddComponent(&m_talk, false);
    // Step 3.
    const DialogueManager::Speaker* speaker = dialogue.FindSpeaker(row->speakerHash);
    if (!speaker || speaker->anim.empty()) {
        qzLogOnce("NPCPasserby", "no-speaker", "NPCPasserby: row %i has no walking speaker; removed\n", m_row);
        m_flags |= kEntityFlag_Dead;
        return false;
    }
    // Step 4.
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(speaker->anim.c_str());
    if (qzTexture* palette = row->palette) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && IsJapaneseText()) {
            // The row's palette is recognised by pointer identity: with Japanese text, palette 17
            // becomes 359 and 18 becomes 360, and other palettes stay as they are.
            if (palette == palettes->GetPalette(17, true)) palette = palettes->GetPalette(359, true);
            else if (palette == palettes->GetPalette(18, true)) palette = palettes->GetPalette(360, true);
        }
        m_anim->GetSprite().m_altPalette = palette;
    }
    // Step 5.
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                        qzRenderComponent::kSync_Scale);
    const int32_t r = int32_t(qzRandomInt() % uint32_t(kDepthDraws));
    SaveManager* saves = SaveManager::GetIfExists();
    const bool reaper = saves && saves->GetActiveRecord().uPlayerType == kReaperCampaign;
    // The draw r is 0 to 6, so walkers spread over depths 2.0 to 2.6, or 3.25 to 3.85 in the
    // reaper campaign, instead of sharing one plane.
    m_depth = (reaper ? kReaperDepthBase : kDepthBase) + kDepthStep * float(r);
    m_anim->m_localOffset.z = m_depth;
    // Step 6.
    m_anim->Play("walk", -1, row->animSpeed);
    m_anim->Update(0.0f);
    if (m_anim->HasProperty("sineY")) m_bobHeight = kBobHeight;
    // Step 7: only the deepest draw stands out.
    m_stereo = kStereoBase + kStereoSpan * float(r / (kDepthDraws - 1));
    m_anim->GetSprite().m_drawFactor = m_stereo;
    AddComponent(m_anim, true);
    // Steps 8 and 9.
    m_collisionHalfWidth = m_anim->GetPropertyRectSize("world_collision").x;
    // The sign comes from the facing set in the constructor; from here on the velocity decides the
    // facing.
    m_velocity = qzVec3(IsFacingLeft() ? -row->speed : row->speed, 0.0f, 0.0f);
    m_spearViking = m_anim->IsAnb(kVikingBank) ? 1 : 0;
    // Step 10.
    if (m_blastAway) AddComponent(new NPCBehaviorBlastAway(this, &m_talk, GetEnv(), m_anim, nullptr, false), true);
    // Step 11.
    m_startPosition = GetPosition();
    m_setUp = 1;
    return true;
}

void NPCPasserby::Update(float dt) {
    if (IsDead()) return;
    // The frame that completes the set-up does not move the walker; motion starts with the next
    // Update.
    if (!m_setUp) {
        Setup();
        return;
    }
    const PasserbyTable::Row* row = PasserbyTable::GetOrCreate()->GetRow(m_row);
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const Player* player0 = env ? env->m_pPlayer[0] : nullptr;
    // Step 2.
    if (m_reactionTimer > 0.0f) m_reactionTimer -= dt;
    // Step 3.
    const char* hold = nullptr;
    if (m_spearViking && !m_talk.m_talking && player0) {
        const qzVec3 d = player0->GetPosition() - GetPosition();
        // The timer restarts only after it has run out, so a player who stays close in that state
        // does not extend a running reaction. The pose is held while the timer is positive, even
        // if the player moves out of reach.
        if (std::fabs(d.x) <= kReactionReachX && std::fabs(d.y) <= kReactionReachY &&
            player0->GetState() == kReactionPlayerState && m_reactionTimer <= 0.0f) {
            m_reactionTimer = kReactionTime;
        }
        if (m_reactionTimer > 0.0f) {
            hold = "duh";
            FaceToward(this, player0);
        }
    }
    // Step 4: left of the marker the walker fades into the background.
    const bool hasMarker = m_depthMarker.x != 0.0f || m_depthMarker.y != 0.0f || m_depthMarker.z != 0.0f;
    if (hasMarker && m_anim) {
        const float x = GetPosition().x;
        if (x < m_depthMarker.x) {
            m_talk.m_enabled = false;
            // The blend t grows with the distance past the marker and stops at 1, so the depth
            // leaves m_depth without a jump: at half of kMarkerFade, t is 0.5 and half of the
            // marker's z is added. Talking is off on this side and comes back on the other if the
            // row has a line.
            const float t = std::fmin(1.0f, std::fabs(m_depthMarker.x - x) / kMarkerFade);
            m_anim->m_localOffset.z = m_depthMarker.z * t + m_depth;
            m_anim->GetSprite().m_drawFactor = t * m_depthMarker.z;
        } else {
            m_anim->m_localOffset.z = m_depth;
            m_anim->GetSprite().m_drawFactor = m_stereo;
            m_talk.m_enabled = m_hasLine != 0;
        }
    }
    // Step 5.
    if (m_state == kState_Blasted) {
        qzEntity::Update(dt);
        return;
    }
    if (m_state == kState_Startled) {
        // The startled walker stands until the idle sequence reaches kStartleHold. When that ends,
        // or another sequence has taken over, the code falls through and walks in this same frame
        // with the raised velocity that UpdateWatch stored.
        if (m_anim && m_anim->IsSequence("idle") && m_anim->GetSequenceTime() < kStartleHold) {
            qzEntity::Update(dt);
            return;
        }
        m_state = kState_RunOff;
    }
    qzVec3 at = GetPosition();
    if (m_talk.m_talking || hold) {
        // Step 6.
        if (m_anim) m_anim->Play(hold ? hold : "idle", -1, 1.0f);
        // A bobbing walker that stops is put back at its base height; otherwise it would hang at
        // whatever point of the wave it had reached.
        if (m_bobHeight > 0.0f) at.y = m_startPosition.y;
    } else {
        // Step 7.
        if (m_anim && row) m_anim->Play("walk", -1, row->animSpeed * m_speedScale);
        // Facing is taken from the velocity before UpdateEdges may reverse it, so a walker that
        // turns at an edge shows its new facing on the next walking frame.
        FaceDirection(m_velocity.x);
        at = at + m_velocity * dt;
        // Adding 1 to the sine keeps the offset between 0 and twice m_bobHeight, so the walker
        // rises from its base height and does not sink below it. The height is recomputed from
        // m_startPosition, so no error builds up.
        if (m_bobHeight > 0.0f) at.y = m_startPosition.y + (std::sin(6.0f * m_localTime) + 1.0f) * m_bobHeight;
        // Steps 8 and 9.
        UpdateEdges(at);
        if (m_state == kState_Watch) UpdateWatch(at);
    }
    // Step 10.
    SetPosition(at);
    qzEntity::Update(dt);
}

// Tests the side the walker is heading for and no other, so one entering from beyond an open edge
// is not removed on its way in. An open edge kills it once its whole width is past the margin; a
// closed one corrects the position through the reference and reverses the velocity. With a left
// edge of 10 and a half width of 1, x of 10.8 becomes 11.
void NPCPasserby::UpdateEdges(qzVec3& at) {
    if (!m_spawner) return;
    const float left = m_spawner->LeftEdge(), right = m_spawner->RightEdge(), w = m_collisionHalfWidth;
    if (m_velocity.x < 0.0f) {
        if (m_spawner->m_leftOpen) {
            if (at.x + w < left - kEdgeMargin) m_flags |= kEntityFlag_Dead;
        } else if (at.x - w < left) {
            at.x = left + w;
            m_velocity.x = -m_velocity.x;
        }
    } else if (m_velocity.x > 0.0f) {
        if (m_spawner->m_rightOpen) {
            if (at.x - w > right + kEdgeMargin) m_flags |= kEntityFlag_Dead;
        } else if (at.x + w + 0.1f > right) {
            // The right side turns 0.1 early and then snaps to the edge: with right at 20 and a
            // half width of 1, x of 18.95 already triggers and becomes 19.
            at.x = right - w;
            m_velocity.x = -m_velocity.x;
        }
    }
}

void NPCPasserby::UpdateWatch(const qzVec3& at) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (!env || !env->m_pPlayer[0]) return;
    const qzVec3 player = m_talk.GetPlayer0Position();
    const float dx = player.x - at.x, dy = player.y - at.y;
    const bool ahead = m_velocity.x > 0.0f ? dx > 0.0f : dx < 0.0f;
    // The player must be level with the walker or higher, within the radius and ahead of it.
    // Squared distances spare a square root, and a velocity of zero counts as heading left.
    if (dy < 0.0f || dx * dx + dy * dy > kStartleReach * kStartleReach || !ahead) return;
    if (m_anim) m_anim->Play("idle", -1, 1.0f);
    // Leaving the watch state makes this happen once, since Update calls this method in that state
    // alone. The velocity is scaled now but takes effect after the pause, and talking stays
    // disabled because the walker is about to run.
    m_state = kState_Startled;
    m_talk.m_interactionDisabled = 1;
    m_velocity = m_velocity * kRunFactor;
    m_speedScale = kRunAnimScale;
    // The effect becomes a child of the root entity rather than of the walker, and starts from the
    // position worked out for this frame, which SetPosition has not applied yet.
    qzEntity::AddChild(m_env->GetRootEntity(),
                       AnimEffect::AnimEffectOfKind(m_env, at + FacingVector(0.0f, 4.8f), kStartleEffectKind));
}
