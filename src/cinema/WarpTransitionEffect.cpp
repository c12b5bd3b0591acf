/*
 * Moves a sprite in a straight line from a start point to a target or the player and sets off
 * poofs around it. The constructor builds the sprite and, in two of the three modes, bursts at
 * once; Update does the rest. Until m_arrived is set, each Update places and turns the sprite;
 * afterwards the sprite stays hidden and only the clock and the puffs go on. The puffs are
 * children of the effect, and Update frees them once dead.
 */
#include "cinema/WarpTransitionEffect.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "combat/AnimEffect.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {

// The test is exact, so the world origin itself cannot serve as an explicit target.
bool IsZero(const qzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The first row whose bound exceeds the angle wins. Travel up and to the right at 45 degrees is 2
// eighths of pi, which passes 1 and stops at 3: angleUp, unmirrored.
struct Sector {
    float below;  // upper bound of the angle, in eighths of pi
    const char* sequence;
    bool mirrored;
};
// By the angle of travel in [0, 2 pi), with bounds at the odd multiples of pi / 8.
constexpr Sector kSectors[] = {{1, "side", false},       {3, "angleUp", false},  {5, "up", false},
                               {7, "angleUp", true},     {9, "side", true},      {11, "angleDown", true},
                               {13, "down", false},      {15, "angleDown", false}, {16, "side", false}};
}  // namespace

WarpTransitionEffect::WarpTransitionEffect(qzEnv* env, Player* player, const qzVec3& start, const qzVec3& target,
                                           int32_t mode, float duration)
    : qzEntity(env, nullptr), m_player(player), m_mode(mode), m_start(start), m_target(target),
      m_duration(std::max(duration, 0.0f)) {
    m_cullMode = 0;
    SetPosition(start);
    m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const qzAnimComponent* owner = player ? player->GetAnim() : nullptr;
    m_sprite->SetAnb(kBank, owner ? owner->m_sprite.m_palette : nullptr);
    m_sprite->Play("side", -1, 1.0f, true);
    m_sprite->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_sprite, true);
    if (mode != kMode_BurstOnFirstUpdate) Burst();
    if (mode == kMode_BurstOnly) m_arrived = true;
    if (mode != kMode_Travel) m_sprite->SetVisible(false);
}

bool WarpTransitionEffect::IsVisible() const {
    return !m_arrived && m_mode == kMode_Travel && !IsDone() && m_sprite->m_visible != 0;
}

const char* WarpTransitionEffect::GetSequence() const {
    for (const Sector& sector : kSectors) {
        if (m_sprite->IsSequence(sector.sequence)) return sector.sequence;
    }
    return "";
}

void WarpTransitionEffect::Burst() {
    const qzVec3 corner = GetPosition() + qzVec3(-0.75f, -0.75f, 0.0f);
    for (int32_t i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row, so the puffs form a square reaching 0.75 to
        // each side of the effect's position.
        const qzVec3 at = corner + qzVec3(kPoofSpacing * float(i % 2), kPoofSpacing * float(i / 2), 0.0f);
        AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, at, kPoofKind);
        if (!puff) continue;
        qzEntity::AddChild(this, puff);
        puff->m_cullMode = 0;
        puff->Update(0.0f);
    }
}

void WarpTransitionEffect::Orient() {
    // Always from the start toward the player, even when an explicit target is given.
    const qzVec3 to = m_player ? m_player->GetPosition() : m_start;
    float angle = std::atan2(to.y - m_start.y, to.x - m_start.x);
    // atan2 gives negative angles for downward travel, while the table starts at 0. Straight down
    // is -pi/2, which becomes 3 pi/2 or 12 eighths and picks the row with bound 13.
    if (angle < 0.0f) angle += 2.0f * kPi;
    m_transform.m_scale = qzVec3(1.0f, 1.0f, 1.0f);
    m_sprite->m_rotation = 0.0f;
    const float eighths = angle / (kPi / 8.0f);
    for (const Sector& sector : kSectors) {
        // The last row also takes an angle that rounding has pushed up to 16 eighths.
        if (eighths < sector.below || &sector == &kSectors[std::size(kSectors) - 1]) {
            if (sector.mirrored) m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
            m_sprite->Play(sector.sequence, -1, 1.0f);
            break;
        }
    }
}

void WarpTransitionEffect::Update(float dt) {
    if (!m_arrived) {
        m_sprite->SetVisible(m_mode == kMode_Travel);
        if (IsDone() || m_mode == kMode_BurstOnFirstUpdate) {
            m_arrived = true;
            m_sprite->SetVisible(false);
            Burst();
        }
        // Read anew on each update, so without an explicit target the sprite homes in on a moving
        // player.
        const qzVec3 destination = !IsZero(m_target) ? m_target : m_player ? m_player->GetPosition() : m_start;
        const float t = m_duration > 0.0f ? std::clamp(m_time / m_duration, 0.0f, 1.0f) : 1.0f;
        SetPosition(qzVec3(m_start.x + (destination.x - m_start.x) * t, m_start.y + (destination.y - m_start.y) * t,
                           0.0f));
        Orient();
    } else {
        m_sprite->SetVisible(false);
    }
    // The clock runs on after arrival because GetTimePastEnd measures from it.
    m_time += dt;
    m_children.ForEach([](qzEntity* child) {
        if (child->IsDead()) delete child;
    });
    qzEntity::Update(dt);
}
