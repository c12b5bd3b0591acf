/*
 * Builds the boss with its body, combat core, pillars and block ceiling, and holds the movement,
 * anim, guard and ceiling operations its states run on. The constructor needs the arena box before
 * the grid origin, and the origin before it can place blocks into m_blockRows. PlayAnim records
 * the plain anim name and VariantOf turns that into the sequence fitting the shields in hand,
 * which RefreshAnimVariant can work out again later in place. GetHitResponse decides whether the
 * guard stops a blow. LowerBlockRows shifts the grid down and calls BuildBlockRows, which derives
 * the new top row from the spans of the one before.
 */
#include "bosses/ShieldOstrelBoss.h"

#include <algorithm>
#include <cstdio>

#include "bosses/BossSpawn.h"
#include "bosses/ShieldOstrelBossBlock.h"
#include "bosses/ShieldOstrelShields.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "towns/LuanNPC.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace shield_ostrel_boss {
constexpr float kBodyDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(1.2f, 1.8f, 0.5f);
constexpr float kGuardTime = 0.5f;
constexpr float kTableLift = 1.6f, kTableDepth = 7.0f;
constexpr float kHitShake = 0.1f;
constexpr float kBehindReach = 0.8f, kBehindReachAbove = 1.6f;
// The highest column each span may reach. The last limit, 24, is also the last column of the grid.
constexpr int32_t kSpanLimit[3] = {8, 16, 24};
// Puts column 12 over the arena centre, since 12 cells of 1.6 make 19.2. Column 10 of row 2
// therefore hangs at x -3.2 and y 8.0 from the centre.
const qzVec3 kGridFromCentre(-19.2f, 11.2f, 0.0f);
constexpr int32_t kSoundBlockImpact = NamedSoundEvents::Id("VOROZER_SFX_SHIELDOSTREL_BLOCK_IMPACT");
static_assert(kSoundBlockImpact > 0, "the block impact is a named event");

// The lower rows the ceiling starts with: row, then its columns.
struct StartRow {
    int32_t row;
    std::initializer_list<int32_t> columns;
};
// Row 1 matches the initial m_spanStart and m_spanEnd: 1 to 4, 9 to 12, 23 to 24. Row 0 is left
// out because BuildBlockRows grows it from those spans, so the two tables must change together.
const StartRow kStartRows[] = {
    {3, {1, 10, 23}},
    {2, {1, 3, 4, 9, 10, 12, 23}},
    {1, {1, 2, 3, 4, 9, 10, 11, 12, 23, 24}},
};

// A random offset of 0, 1 or 2 columns, either way.
int32_t SpanShift() {
    // With even draws, 0 comes up a third of the time and -2, -1, 1 and 2 a sixth each, because
    // the sign has no effect on 0.
    const int32_t size = int32_t((qzRandomInt() & 0x7fffffffu) % 3u);
    return (qzRandomInt() & 1u) ? -size : size;
}
}  // namespace shield_ostrel_boss
namespace sob_core = shield_ostrel_boss;

const HitDesc ShieldOstrelBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc ShieldOstrelBoss::kFightContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc ShieldOstrelBoss::kDashHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

ShieldOstrelBoss::ShieldOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("ShieldOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_stateMachine.RequestState(kStateWaiting);
    m_palette = kPalette;
    m_cullMode = 0;
    m_dropsEssence = true;

    AddWorldAnimIfBanked(BodySwap::GetAnimBankPath(0, kBankRow), sob_core::kBodyDepth);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    PlayAnim("idle", -1, 1.0f, true);
    qzPhysicsCharacter* body;
    // Without a bank or a world_collision rectangle the body takes the fixed half size, 2.4 wide
    // by 3.6 tall, so the filter and listener below have a body either way.
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr,
                                                  sob_core::kBodyGravityScale, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, sob_core::kFallbackHalf, this,
                                               sob_core::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);
    if (IsFrozen()) CreateTableAnim(position);

    // Both pillars are created here but hidden. If the bank is not in the data, the component
    // still exists without an anim, so m_pillarAnims holds no null.
    for (int32_t i = 0; i < 2; ++i) {
        qzAnimComponent* pillar = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (qzFileReader::IsInData(kPillarBank)) {
            pillar->SetAnb(kPillarBank);
            pillar->Play("Default", -1, 1.0f);
        }
        pillar->SetVisible(false);
        AddComponent(pillar, true);
        m_pillarAnims[i] = pillar;
        m_pillarTweens[i].m_t = 1.0f;
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    Arm(kContactHit);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlags;
    m_spawnPos = position;
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_deathFlash.Attach(this, m_playerType);
    FaceLeft();

    // Both flags get the same value: set by a first spawn value of 1 or more, or by mode 3. A
    // missing spawn point counts as not set.
    m_bSkipIntro = m_bJumpedIn = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    // Without a camera the box keeps its default, and the fight centre and the grid origin follow
    // from that default.
    if (env->m_camera) m_arenaBox = env->m_camera->GetBoundsAt(position, true);
    m_fightCentre = m_arenaBox.m_centre;
    m_gridBase = m_arenaBox.m_centre + sob_core::kGridFromCentre;
    for (const sob_core::StartRow& start : sob_core::kStartRows) {
        for (int32_t column : start.columns) {
            auto* block = new ShieldOstrelBossBlock(
                env, m_gridBase + qzVec3(kCell * float(column), -kCell * float(start.row), 0.0f));
            // Runs the block once with no time passing, so its visibility is settled before it
            // joins the scene.
            block->Update(0.0f);
            qzEntity::AddChild(env->GetRootEntity(), block);
            m_blockRows[start.row][column] = block;
        }
    }
    BuildBlockRows();

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    ApplyChallengeHealth();
    s_pInstance = this;
    CreateCharacter();
}

ShieldOstrelBoss::~ShieldOstrelBoss() {
    // Cleared only if it still points here, so a boss created later keeps its own entry.
    if (s_pInstance == this) s_pInstance = nullptr;
    // The flag is static and blocks hide while it is set, so leaving it on would keep them
    // invisible after this boss is gone.
    if (m_deathFlash.m_on) BossDeathFlash::s_active = false;
    // These components are members of this class and are destroyed before the base destructor
    // runs, so they leave the entity's list first.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
}

// At the round table its seat shows its own look (the table's usual eating bank is another boss's), standing on
// the room's floor in front of the table.
void ShieldOstrelBoss::CreateTableAnim(const qzVec3& position) {
    m_pTableAnim = BossSpawn::NewSeatAnim(m_spawnPoint, "ShieldOstrelBoss", kBankRow);
    if (!m_pTableAnim) return;
    m_pTableAnim->Play("idle", -1, 1.0f);
    // Only the scale follows the boss, which is why the position is set by hand below.
    m_pTableAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
    const qzBox room = m_env->m_camera ? m_env->m_camera->GetBoundsAt(position, true) : qzBox();
    const float floor = m_env->m_camera ? room.GetMin().y : position.y;
    m_pTableAnim->m_position = qzVec3(position.x, floor + sob_core::kTableLift, sob_core::kTableDepth);
    AddComponent(m_pTableAnim, true);
}

// ---- Small operations ----

qzPhysicsCharacter* ShieldOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void ShieldOstrelBoss::SetGravity(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = y;
}

// Horizontal acceleration is kept in the x part of the body's gravity vector, so it goes on acting
// until it is set again. SetGravity writes only y, and neither disturbs the other.
void ShieldOstrelBoss::SetAccelerationX(float x) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.x = x;
}

float ShieldOstrelBoss::AccelerationX() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->m_gravity.x : 0.0f;
}

void ShieldOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

// Reads the current velocity first so that a change of running speed does not cancel a jump or a
// fall.
void ShieldOstrelBoss::SetVelocityX(float x) {
    const qzVec3 v = Velocity();
    SetVelocity(x, v.y);
}

qzVec3 ShieldOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool ShieldOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

// A missing bank counts as played, so a wait for the end of an anim cannot hang on absent data.
bool ShieldOstrelBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

void ShieldOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void ShieldOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

void ShieldOstrelBoss::Request(int32_t state) {
    if (GetState() != state) RequestState(state);
}

// The hit rows are shared constants, so the attacker is filled in on the combat core, after the
// row has been set.
void ShieldOstrelBoss::Arm(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.m_pHitSource = this;
    m_combat.GetAttackHitInfo().desc.source = this;
}

// ---- The shield variants ----

BigShield* ShieldOstrelBoss::BigShieldOut() const { return static_cast<BigShield*>(m_bigShield.Get()); }

SmallShield* ShieldOstrelBoss::SmallShieldOut() const { return static_cast<SmallShield*>(m_smallShield.Get()); }

LuanNPC* ShieldOstrelBoss::Companion() const { return static_cast<LuanNPC*>(m_companion.Get()); }

std::string ShieldOstrelBoss::VariantOf(const char* name) const {
    const char* suffix = nullptr;
    // The case with both shields out must come first, or it would be taken for the big shield
    // alone. With only the big one out, "idle" becomes "idleNoBig".
    if (BigShieldOut() && SmallShieldOut()) suffix = "NoShields";
    else if (BigShieldOut()) suffix = "NoBig";
    else if (SmallShieldOut()) suffix = "NoSmall";
    if (!suffix) return name;
    const std::string variant = std::string(name) + suffix;
    const qzAnbBank* bank = m_pAnim->GetBank();
    // Not every sequence needs a variant: if the bank lacks it, the plain name is used.
    return bank && bank->FindSequenceByName(variant.c_str()) ? variant : std::string(name);
}

void ShieldOstrelBoss::PlayAnim(const char* name, int32_t loops, float speed, bool restart) {
    // The name is stored without its suffix, and even without a bank, so the variant can be worked
    // out afresh when a shield leaves or returns.
    m_baseAnim = name;
    if (m_pAnim->GetBank()) m_pAnim->Play(VariantOf(name).c_str(), loops, speed, restart);
}

void ShieldOstrelBoss::RefreshAnimVariant(const std::string& base) {
    if (!m_pAnim->GetBank()) return;
    std::string name = base;
    // Guard poses are swapped before the shield suffix is added. For "runBlock" without the guard
    // and with the big shield out, the name becomes "run" and then "runNoBig" if the bank has it.
    if (!m_bGuard) {
        static const char* const kUnguarded[][2] = {
            {"block", "idle"}, {"jumpRiseBlock", "jumpRise"}, {"jumpFallShieldBlock", "jumpFall"}, {"runBlock", "run"}};
        for (const auto& pair : kUnguarded) {
            if (name == pair[0]) name = pair[1];
        }
    }
    const std::string variant = VariantOf(name.c_str());
    // Leaves a sequence that already fits alone, so calling this every frame does not disturb it.
    if (m_pAnim->IsSequence(variant.c_str())) return;
    m_pAnim->SetSequence(variant.c_str());
    if (variant != base) m_pAnim->Update(0.0f);
}

// ---- Combat ----

uint32_t ShieldOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (m_bInvulnerable) return 0;
    const uint32_t response = Enemy::GetHitResponse(hit);
    if (!m_bGuard || BigShieldOut()) return response;
    const int32_t state = GetState();
    // Hits with this flag pass the guard, except during the dash and the shoulder bash, where they
    // can still be blocked.
    if ((hit.desc.flags & 0x400u) && state != kStateDash && state != kStateShoulderBash) return response;
    // The hit's origin is moved forward before the facing test, so blows from slightly behind are
    // blocked too. Facing right at x 10, a level hit from 9.5 is tested at 10.3 and blocked, while
    // one from 9.0 is tested at 9.8 and gets through. Hits from above get the longer reach.
    const float reach = hit.origin.y > GetPosition().y ? sob_core::kBehindReachAbove : sob_core::kBehindReach;
    return IsFacingX(hit.origin.x + ApplyFacing(reach)) ? kBlockedResponse : response;
}

void ShieldOstrelBoss::OnDamaged(HitInfo& hit) {
    ++m_hitsInState;
    Enemy::OnDamaged(hit);
}

void ShieldOstrelBoss::OnBlocked(HitInfo&) {
    if (!m_bGuard) return;
    StartHitShake(sob_core::kHitShake);
    // Each blocked hit restarts the timer at 0.5 s instead of adding to it. Guarding() is true
    // while it runs and the guard is up.
    m_guardTimer = sob_core::kGuardTime;
    Sound(sob_core::kSoundBlockImpact);
}

// ---- The ceiling ----

void ShieldOstrelBoss::BuildBlockRows() {
    for (int32_t i = 0; i < kSpans; ++i) {
        const int32_t s = m_spanStart[i], e = m_spanEnd[i], limit = sob_core::kSpanLimit[i];
        // The first shift moves the whole span, the second only its end. From 1 to 4 with shifts
        // of -2 and 2, the start becomes 0 and the end 3, then 5, cut to 4. Ends are inclusive, so
        // that makes five blocks, the widest a span gets; the narrowest is two.
        int32_t start = std::min(std::max(s + sob_core::SpanShift(), 0), e - 1);
        int32_t end = e + (start - s);
        end += sob_core::SpanShift();
        end = std::max(end, start + 1);
        end = std::min(end, start + 4);
        // With the start held to e - 1 above, this makes the new span share at least two columns
        // with the old one, before the steps below move it.
        end = std::max(end, s + 1);
        // Slides the span back with its width kept. From 23 to 24 with two shifts of 2, it stands
        // at 23 to 26 and ends up at 21 to 24.
        if (end > limit) {
            start -= end - limit;
            end = limit;
        }
        // The previous span already holds its new values here, so the gap is measured within the
        // new row. At least two columns stay empty: after a span ending at 8, one at 8 to 10 moves
        // to 11 to 13.
        if (i > 0 && start < m_spanEnd[i - 1] + 3) {
            const int32_t push = m_spanEnd[i - 1] + 3 - start;
            start += push;
            end += push;
        }
        end = std::min(end, limit);
        m_spanStart[i] = start;
        m_spanEnd[i] = end;
    }
    for (int32_t i = 0; i < kSpans; ++i) {
        for (int32_t c = m_spanStart[i]; c <= m_spanEnd[i]; ++c) {
            if (c < 0 || c >= kColumns) continue;
            auto* block = new ShieldOstrelBossBlock(m_env, m_gridBase + qzVec3(kCell * float(c), 0.0f, 0.0f));
            block->Update(0.0f);
            qzEntity::AddChild(m_env->GetRootEntity(), block);
            m_blockRows[0][c] = block;
        }
    }
}

void ShieldOstrelBoss::LowerBlockRows() {
    // Goes from the bottom row up, so each slot is emptied before the block above moves into it.
    // The other way round, a moved block would be met again and pushed on down.
    for (int32_t r = kRows - 1; r >= 0; --r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            ShieldOstrelBossBlock* block = m_blockRows[r][c];
            if (!block) continue;
            if (r == kRows - 1) {
                block->m_fallDelay = 0.0f;
                block->Request(ShieldOstrelBossBlock::kStateFalling);
            } else {
                block->Request(ShieldOstrelBossBlock::kStatePushed);
                m_blockRows[r + 1][c] = block;
            }
            // Fallen blocks leave the grid here. They later remove themselves, so no pointer to
            // them may remain.
            m_blockRows[r][c] = nullptr;
        }
    }
    BuildBlockRows();
}
