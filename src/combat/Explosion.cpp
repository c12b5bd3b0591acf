/*
 * Builds one-shot animated blasts and lays them out in rings, crosses, columns and grids. The
 * constructor picks the animation and, for a damaging blast, arms the combat core; Update then
 * counts the delay down, reveals the blast and kills it once its animation has no loops left. The
 * spawn functions create their blasts through Add and adjust the returned object afterwards, so
 * their changes to masks, flags and damage override what the constructor set. Blasts of one
 * pattern are tied together by writing the same attack id into their hit info.
 */
#include "combat/Explosion.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// The angle runs from +x towards +y. Unequal radii give an ellipse. With both radii 2.56 and 60
// degrees the point lies about (1.28, 2.22) from the centre.
qzVec3 OnCircle(const qzVec3& centre, float rx, float ry, float degrees) {
    const float a = degrees * kPi / 180.0f;
    return centre + qzVec3(rx * std::cos(a), ry * std::sin(a), 0.0f);
}
}  // namespace

const HitDesc Explosion::kAttack = {2.0f, 100.0f, qzVec3(0.25f, 0.75f, 0.0f), 0, 7, 0.0f, 1.0f, 0x2};
const HitDesc Explosion::kHalfAttack = {1.0f, 100.0f, qzVec3(0.25f, 0.75f, 0.0f), 0, 7, 0.0f, 1.0f, 0x2};

// The masks are bit sets: 30 is 0x1e, without bit 0x1 but with 0x10; 13 is 0xd, without 0x2; 15 is
// the four low bits. MakePlayerBomb turns 15 into 30, so kinds 9, 12 and 13 end with the same mask
// that 7, 8, 10 and 11 get here.
uint32_t Explosion::AttackMaskOfKind(int32_t kind) {
    switch (kind) {
        case 7: case 8: case 10: case 11: case 14: case 17: case 18: case 19: return 30;
        case 3: case 6: return 13;
        default: return 15;
    }
}

Explosion::Explosion(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging, float delay, bool halfDamage,
                     int32_t playerIndex)
    : qzEntity(env, nullptr), m_combat(this), m_delay(delay), m_kind(kind), m_bDamaging(damaging) {
    m_objectType = kObjectType;
    // Has to come before kKinds is indexed below. A rejected kind leaves m_pAnim null and adds no
    // components.
    if (kind < 0 || kind >= kKindCount) {
        Kill();
        QZ_ASSERT_TEXT(false, "Explosion type out of bound", "%d", kind);
        return;
    }
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // A blast whose look is missing from the data is left out, not fatal; the spawners still place its anim.
    if (!qzFileReader::IsInData(kKinds[kind].bank)) {
        qzLog("Explosion: no bank \"%s\"; the blast is left out\n", kKinds[kind].bank);
        AddComponent(m_pAnim, true);
        Kill();
        return;
    }
    m_pAnim->SetAnb(kKinds[kind].bank);
    if (kind == kPurpleKind) {
        // With no PaletteManager the blast is still drawn, just without the palette swap.
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPurplePalette, true);
        }
    }
    m_pAnim->Play(kKinds[kind].sequence, 1, 1.0f, true);
    // Scale is synced as well as position, which is how ScaleByNameCodes, changing only the
    // transform, reaches the picture.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kind == 5 || kind == 19 ? kDeepDepth : kDepth));
    m_pAnim->m_position = position;
    AddComponent(m_pAnim, true);

    if (damaging) {
        // Init and SetAttack come first; the source, player index and bomb changes are then
        // written onto the loaded attack.
        m_combat.Init(env, m_pAnim, 0.0f, 0, AttackMaskOfKind(kind));
        m_combat.SetAttack(halfDamage ? kHalfAttack : kAttack);
        m_combat.GetAttackHitInfo().desc.source = this;
        m_combat.SetAttackPlayerIndex(playerIndex);
        if (kind >= kFirstPlayerBombKind && kind <= kLastPlayerBombKind) {
            MakePlayerBomb();
            m_cullMode = 3;
            float& damage = m_combat.GetAttackHitInfo().desc.damage;
            // The two codes stack: with both on, the damage is multiplied by 8. SpawnPlayerBurst
            // sets its own damage afterwards, so the codes have no effect there.
            if (SessionManager::IsNameCodeOn(kNameCodeDoubleBomb)) damage *= 2.0f;
            if (SessionManager::IsNameCodeOn(kNameCodeQuadBomb)) damage *= 4.0f;
        }
        // Only a damaging blast gets its combat core initialised and added, so the spawn functions
        // must leave m_combat alone on harmless ones.
        AddComponent(&m_combat, false);
    }
    // Runs after the combat set-up so that it can switch the finished attack off. Speed 0 holds
    // the animation at its start until Update reveals it.
    if (delay > 0.0f) {
        if (damaging) m_combat.SetAttackActive(false);
        m_pAnim->SetVisible(false);
        m_pAnim->m_speed = 0.0f;
    }
    AddComponent(&m_sound, false);
}

void Explosion::MakePlayerBomb() {
    // Trades bit 0x1 for 0x2 and 0x10: 15 becomes 14, then 30. A mask that is already 30 is
    // unchanged.
    m_combat.RemoveAttackMask(0x1);
    m_combat.AddAttackMask(0x2 | 0x10);
    HitDesc& desc = m_combat.GetAttackHitInfo().desc;
    desc.flags |= 0x800;
    desc.attackKind = 20;
}

void Explosion::SetKnockback(float x) {
    // Replaces the whole direction, so the upward part of the default attack is lost and the push
    // is purely sideways.
    m_combat.GetAttackHitInfo().desc.direction = qzVec3(x, 0.0f, 0.0f);
    m_combat.m_bSyncFacing = false;
}

// Holds only while nothing shows the animation again: the end of a delay and each blink both
// change visibility in Update.
void Explosion::Hide() { m_pAnim->SetVisible(false); }

void Explosion::Update(float dt) {
    // The update that ends the delay only reveals the blast; blinking and the end check start with
    // the next one. Overshoot is dropped: a delay of 0.25 with steps of 0.1 ends on the third
    // update, and the spare 0.05 is not passed on. The sound is played only here, so a blast
    // without delay is silent.
    if (m_delay > 0.0f) {
        m_delay -= dt;
        if (m_delay <= 0.0f) {
            PlayCombatSound(&m_sound, m_soundEvent);
            if (m_bDamaging) m_combat.SetAttackActive(true);
            m_pAnim->SetVisible(true);
            m_pAnim->m_speed = 1.0f;
        }
    } else {
        if (m_blinkTimer > 0.0f) {
            m_blinkTimer -= dt;
            if (m_blinkTimer <= 0.0f) {
                // The timer restarts in full instead of carrying the remainder, so visibility
                // flips at most once per update, however long the step.
                m_blinkTimer = kBlinkInterval;
                m_pAnim->SetVisible(!m_pAnim->m_visible);
            }
        }
        if (m_pAnim->GetLoopsLeft() == 0) Kill();
    }
    qzEntity::Update(dt);
}

Explosion* Explosion::Add(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging, float delay,
                          bool halfDamage, int32_t playerIndex) {
    Explosion* explosion = new Explosion(env, position, kind, damaging, delay, halfDamage, playerIndex);
    qzEntity::AddChild(env->GetRootEntity(), explosion);
    return explosion;
}

// Explosions of one blast share the first one's attack, so a target is struck once between them.
void Explosion::ShareAttackId(const Explosion* first) {
    // Copies the id as it stands now, so the first blast must already have its final id.
    m_combat.GetAttackHitInfo().attackId = first->m_combat.GetAttackHitInfoConst().attackId;
}

// The followers of a cross strike a target once between them, apart from the first explosion's own hit.
void Explosion::JoinFollowers() { m_combat.GetAttackHitInfo().attackId = kFollowerAttackId; }

// Multiplies the current scale, so a second call would compound. Both codes together give a factor
// of 8; z is untouched.
void Explosion::ScaleByNameCodes() {
    float factor = 1.0f;
    if (SessionManager::IsNameCodeOn(kNameCodeBigBlast)) factor *= 2.0f;
    if (SessionManager::IsNameCodeOn(kNameCodeHugeBlast)) factor *= 4.0f;
    m_transform.m_scale.x *= factor;
    m_transform.m_scale.y *= factor;
}

void Explosion::SpawnBombCross(qzEnv* env, const qzVec3& position, bool damaging, bool halfDamage,
                               int32_t playerIndex, bool strikeEnemies) {
    const qzVec3 offsets[] = {qzVec3(2.0f, -2.0f, 0.0f), qzVec3(2.0f, 2.0f, 0.0f), qzVec3(-2.0f, -2.0f, 0.0f),
                              qzVec3(-2.0f, 2.0f, 0.0f), qzVec3()};
    // The arms appear two frames apart, after the undelayed centre, which is last in the arrays.
    const float delays[] = {2 * kFrame, 4 * kFrame, 6 * kFrame, 8 * kFrame, 0.0f};
    for (int i = 0; i < 5; ++i) {
        Explosion* e = Add(env, position + offsets[i], 0, damaging, delays[i], halfDamage, playerIndex);
        if (!damaging) continue;
        // Index 0, the arm at (2, -2), keeps its own id; the other three arms and the centre share
        // the follower id.
        if (i > 0) e->JoinFollowers();
        if (!strikeEnemies) e->m_combat.RemoveAttackMask(0x2);
    }
}

void Explosion::SpawnForAlchemist(qzEnv* env, const qzVec3& position, int32_t kind, const qzVec3& offset) {
    const float radius = kind == 7 || kind == 8 ? 1.6f : 2.56f;
    // The delays do not follow the angle: after the centre come the blasts at 90, 270, 180 and
    // finally 0 degrees.
    const float delays[] = {0.2333f, 1.0f / 30.0f, 1.0f / 6.0f, 1.0f / 10.0f};
    for (int i = 0; i < 5; ++i) {
        const qzVec3 at = i < 4 ? OnCircle(position, radius, radius, 90.0f * float(i)) : position;
        Explosion* e = Add(env, at, kind, false, i < 4 ? delays[i] : 0.0f, false, -1);
        e->m_pAnim->m_localOffset += offset;
    }
}

void Explosion::SpawnForFish(qzEnv* env, const qzVec3& position, int32_t count, int32_t playerIndex,
                             bool strikeEnemies, const qzVec3& offset) {
    Explosion* first = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // A count of 3 gives heights 0, 1.6 and 3.2 with delays of 0, 1 and 2 frames. A count of 0
        // or less spawns nothing.
        Explosion* e = Add(env, position + qzVec3(0.0f, 1.6f * float(i), 0.0f), 7, true, kFrame * float(i), false,
                           playerIndex);
        if (first) e->ShareAttackId(first);
        else first = e;
        e->m_combat.GetAttackHitInfo().desc.flags |= 0xc00;
        e->m_combat.AddAttackMask(0x10);
        if (!strikeEnemies) e->m_combat.RemoveAttackMask(0x2);
        e->ScaleByNameCodes();
        e->m_pAnim->m_localOffset += offset;
    }
}

void Explosion::SpawnBarrelExplosion(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging,
                                     int32_t playerIndex) {
    Explosion* first = nullptr;
    for (int i = 0; i < 7; ++i) {
        const bool ring = i < 6;
        const qzVec3 at = ring ? OnCircle(position, 2.56f, 2.56f, 60.0f * float(i)) : position;
        // Delays repeat every three steps, at about 0.033, 0.1 and 0.167 seconds, so blasts on
        // opposite sides of the ring go off together.
        const float delay = ring ? float(i % 3) * 4.0f * kFrame + 1.0f / 30.0f : 0.0f;
        Explosion* e = Add(env, at, kind, damaging, delay, false, playerIndex);
        e->m_blinkTimer = kBlinkInterval;
        if (!damaging) continue;
        if (first) e->ShareAttackId(first);
        else first = e;
    }
}

void Explosion::SpawnComponentRing(qzEnv* env, const qzVec3& position, uint32_t attackId) {
    Explosion* first = nullptr;
    for (int i = 0; i < 9; ++i) {
        const bool ring = i < 8;
        // Starts at the top, 90 degrees, and goes round in steps of 45, each blast one frame after
        // the last.
        const qzVec3 at = ring ? OnCircle(position, 2.4f, 2.24f, 90.0f + 45.0f * float(i)) : position;
        const float delay = ring ? float(i) * kFrame + 1.0f / 30.0f : 0.0f;
        Explosion* e = Add(env, at, 9, true, delay, false, -1);
        // A given id goes to all nine blasts; with 0, the other eight copy the one from the first.
        if (attackId != 0) e->m_combat.GetAttackHitInfo().attackId = attackId;
        else if (first) e->ShareAttackId(first);
        else first = e;
    }
}

void Explosion::SpawnPlayerBurst(qzEnv* env, const qzVec3& position, int32_t kind, int32_t playerIndex,
                                 float directionX, const qzVec3& offset) {
    // An index other than 0 or 1 adds no extra mask bit.
    const uint32_t playerMask = playerIndex == 1 ? 0x40u : playerIndex == 0 ? 0x80u : 0u;
    auto setup = [&](Explosion* e) {
        HitInfo& hit = e->m_combat.GetAttackHitInfo();
        hit.desc.damage = 1.0f;
        e->SetKnockback(directionX);
        hit.desc.flags |= 0x2000400;
        e->m_combat.AddAttackMask(playerMask);
        e->m_pAnim->m_localOffset += offset;
    };
    Explosion* centre[3];
    const float centreDelays[] = {0.0f, 0.25f, 0.5f};
    for (int k = 0; k < 3; ++k) {
        centre[k] = Add(env, position, kind, true, centreDelays[k], false, playerIndex);
        setup(centre[k]);
        // Only the three centre blasts lose bit 0x2; the rings keep it if their kind has it.
        centre[k]->m_combat.RemoveAttackMask(0x2);
    }
    const float ringDelays[3][6] = {
        {1.0f / 15, 0.0f, 1.0f / 30, 1.0f / 15, 0.0f, 1.0f / 30},
        {0.25f + 1.0f / 30, 0.25f, 0.25f + 1.0f / 15, 0.25f + 1.0f / 30, 0.25f, 0.25f + 1.0f / 15},
        {0.5f + 1.0f / 15, 0.5f, 0.5f + 1.0f / 30, 0.5f + 1.0f / 15, 0.5f, 0.5f + 1.0f / 30},
    };
    // The middle ring is turned by 30 degrees, so its blasts fall between those of the other two.
    const float ringStart[3] = {0.0f, 30.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 6; ++i) {
            const qzVec3 at = OnCircle(position, 1.95f, 1.95f, ringStart[k] + 60.0f * float(i));
            Explosion* e = Add(env, at, kind, true, ringDelays[k][i], false, playerIndex);
            setup(e);
            // Each ring takes the id of its own centre, giving three separate ids, one per wave at
            // 0, 0.25 and 0.5 seconds.
            e->ShareAttackId(centre[k]);
        }
    }
}

namespace {
const qzVec3 kMapCorners[] = {qzVec3(1.28f, -1.28f, 0.0f), qzVec3(1.28f, 1.28f, 0.0f), qzVec3(-1.28f, -1.28f, 0.0f),
                              qzVec3(-1.28f, 1.28f, 0.0f)};
constexpr float kMapDepthBias = 5.0f;
}  // namespace

void Explosion::SpawnMapBurst(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 5; ++i) {
        // The last follows the four at the same pace: without a delay its sound would never play.
        const qzVec3 at = i < 4 ? position + kMapCorners[i] : position;
        Explosion* e = Add(env, at, 0, false, 14.0f * float(i + 1) * kFrame, false, -1);
        e->m_soundEvent = i < 4 ? kSoundBurst : kSoundBurstLast;
        e->m_pAnim->m_sprite.m_depthBias = kMapDepthBias;
    }
}

void Explosion::SpawnMapBurstLarge(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 8; ++i) {
        const bool last = i == 7;
        // Seven corner blasts over four corners: the first three corners are used twice, the
        // fourth once.
        const qzVec3 at = last ? position : position + kMapCorners[i % 4];
        const float delay = last ? 0.9333f : 8.0f * float(i) * kFrame + 1.0f / 30.0f;
        Explosion* e = Add(env, at, 6, false, delay, false, -1);
        e->m_soundEvent = last ? kSoundBurstLast : kSoundBurst;
        e->m_pAnim->m_sprite.m_depthBias = kMapDepthBias;
    }
}

void Explosion::SpawnDelayed(qzEnv* env, const qzVec3& position, int32_t kind, uint32_t count, int32_t playerIndex) {
    // The count also carries this flag bit, so it must be tested before the value is used as a
    // loop limit.
    if (count & kNoDelayedCross) return;
    const qzVec3 arms[] = {qzVec3(1.0f, 0.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f),
                           qzVec3(0.0f, -1.0f, 0.0f)};
    bool first = true;
    auto setup = [&](Explosion* e, float side) {
        e->SetKnockback(side);
        e->m_combat.GetAttackHitInfo().desc.flags |= 0x400;
        // The first blast made keeps its own id and the rest share the follower id. With a count
        // of 0 the centre is the only blast, and so the first.
        if (!first) e->JoinFollowers();
        first = false;
        e->ScaleByNameCodes();
    };
    for (const qzVec3& arm : arms) {
        for (uint32_t f = 0; f < count; ++f) {
            // With a count of 2, each arm has blasts 2 and 4 units out, delayed 2 and 4 frames.
            const qzVec3 at = position + arm * (2.0f * float(f + 1));
            Explosion* e = Add(env, at, kind, true, float(2 * f + 2) * kFrame, true, playerIndex);
            // Only the left arm pushes left; the vertical arms and the centre count as right.
            setup(e, at.x < position.x ? -1.0f : 1.0f);
        }
    }
    setup(Add(env, position, kind, true, 0.0f, true, playerIndex), 1.0f);
}

void Explosion::SpawnCardBurst(qzEnv* env, const qzVec3& position, float w, float h, bool damaging, bool pierce) {
    int32_t order[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int s = 0; s < 18; ++s) {
        // Clearing the top bit keeps the index from 0 to 8. Swapping keeps order a permutation of
        // 1 to 9, so the nine delays are distinct, from 2 to 18 frames.
        const uint32_t a = (qzRandomInt() & 0x7fffffffu) % 9;
        const uint32_t b = (qzRandomInt() & 0x7fffffffu) % 9;
        if (a == b) continue;
        const int32_t t = order[a];
        order[a] = order[b];
        order[b] = t;
    }
    for (int i = 0; i < 9; ++i) {
        const int c = i % 3;
        const int r = i / 3;
        const float jx = qzRandomRange(-w / 3.0f, w / 3.0f);
        const float jy = qzRandomRange(-h / 3.0f, h / 3.0f);
        // Each blast is jittered within its own cell. For w = 3 the column centres are -2, 0 and 2
        // with up to 1 either way, which together span -3 to 3.
        const qzVec3 at = position + qzVec3(2.0f * w / 3.0f * float(c - 1) + jx, 2.0f * h / 3.0f * float(1 - r) + jy, 0.0f);
        Explosion* e = Add(env, at, damaging ? 23 : 22, damaging, 2.0f * float(order[i]) * kFrame, false, -1);
        if (damaging && pierce) e->m_combat.GetAttackHitInfo().desc.flags |= 0x10000000;
    }
}

ParticleAnimSetup::ParticleAnimSetup() {
    m_module.m_type = kParticleNode_AnimRenderer;
    m_module.m_mode = 0;
    m_module.m_framesPerSecond = 24.0f;
}
