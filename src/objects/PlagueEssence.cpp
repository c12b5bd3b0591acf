/*
 * Drives an orb through the scripted scenes around a boss and the essence machine: drawn out of
 * its source, presented to the hero, circling with others, led through pipes into a bottle. The
 * kStates table gives each state its exit rule and shared effects. OnStateEnter sets a state up
 * through Enter; OnStateUpdate applies the shared effects and the exit, then UpdateState adds what
 * is special to the state. Tweens, flights, hovers and orbits share m_from, m_to and m_base, so
 * starting one discards the last. Some states wait for outside code to request the next one or to
 * fill in those fields beforehand.
 */
#include "objects/PlagueEssence.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossDeathFlash.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/SparkleComponent.h"
#include "enemies/Enemy.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"
#include "qzSpawnManager.h"

namespace {
using Exit = PlagueEssence::Exit;
// Short names for the row flags. kDepth is the flag that tells a hover to use the row's own z; it
// is not a distance.
constexpr uint8_t kSparks = PlagueEssence::kSparks;
constexpr uint8_t kHover = PlagueEssence::kHover;
constexpr uint8_t kDepth = PlagueEssence::kHoverDepth;
constexpr uint8_t kCycle = PlagueEssence::kColourCycle;

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kCurveQuadIn = 0, kCurveQuadOut = 1, kCurveQuadInOut = 2, kCurveCubicOut = 5, kCurveCubicInOut = 6,
                   kCurveSineInOut = 18;
constexpr float kBobHeight = 0.3f;
constexpr float kBobHalfCycle = 2.0f;
constexpr float kSpriteDepth = -0.6f;
// The burst sits 12 units off the orb's z and the white box 10 units, in the same direction, so
// the burst stays on the nearer side of the box.
constexpr float kBurstDepth = 12.0f;
constexpr float kBurstSpeed = 8.0f;
constexpr float kBurstDrag = 0.04f;  // share of the speed lost per 1/60 s
constexpr float kOverlayMargin = 1.6f;
constexpr float kOverlayNearer = 10.0f;
constexpr int32_t kSourceFlashPalette = 29;
constexpr float kSourceFlashEnd = 0.0001f;
constexpr int32_t kSparkleKind = 20;
constexpr float kSparkleArea = 2.0f;
constexpr float kLabDepth = 13.0f;
constexpr float kAbsorbDepth = 11.0f;
constexpr float kStageAnimDx = -0.6f;

// Seconds in state -1 are entry sounds; a cue marked slot plays only while the orb's bottle is in view.
struct SoundCue {
    int8_t state;
    float at;
    int16_t eventId;
    float volume;
    bool slot;
};
constexpr SoundCue kCues[] = {
    {2, -1.0f, 97, 1.0f, false},   {2, -1.0f, 221, 1.0f, false},  {4, -1.0f, 725, 1.0f, false},
    {4, -1.0f, 201, 1.0f, false},  {5, -1.0f, 203, 1.0f, false},  {5, 0.25f, 247, 1.0f, false},
    {9, -1.0f, 124, 1.0f, false},  {9, -1.0f, 297, 1.0f, false},  {9, -1.0f, 203, 1.0f, false},
    {9, 0.25f, 232, 1.0f, false},  {10, 0.25f, 163, 1.0f, false}, {13, -1.0f, 399, 0.4f, false},
    {15, -1.0f, 399, 0.4f, false}, {19, -1.0f, 362, 1.0f, true},  {22, -1.0f, 373, 1.0f, true},
    {22, -1.0f, 249, 1.0f, true},  {22, 0.2f, 247, 1.0f, false},  {22, 0.2f, 321, 1.0f, false},
    {22, 1.9f, 157, 1.0f, false},  {22, 1.9f, 124, 1.0f, false},  {22, 1.9f, 297, 1.0f, false},
    {22, 1.9f, 321, 1.0f, false},  {23, 0.2f, 282, 1.0f, false},  {23, 0.8f, 437, 1.0f, false},
    {23, 1.7f, 447, 1.0f, false},  {23, 2.1f, 447, 1.0f, false},  {24, 0.2f, 433, 1.0f, false},
    {24, 1.1f, 433, 1.0f, false},  {24, 2.0f, 455, 1.0f, false},  {24, 2.5f, 455, 1.0f, false},
    {25, 0.2f, 281, 1.0f, false},  {25, 1.0f, 282, 1.0f, false},  {25, 2.2f, 438, 1.0f, false},
    {25, 3.0f, 134, 1.0f, false},  {27, 0.2f, 282, 1.0f, false},  {27, 0.2f, 437, 1.0f, false},
    {27, 1.4f, 438, 0.5f, false},  {30, 0.2f, 124, 1.0f, false},  {30, 0.2f, 297, 1.0f, false},
    {30, 0.2f, 321, 1.0f, false},  {30, 1.75f, 157, 1.0f, false}, {30, 1.75f, 247, 1.0f, false},
    {30, 1.75f, 321, 1.0f, false}, {31, -1.0f, 373, 1.0f, false}, {31, -1.0f, 249, 1.0f, false},
    {31, -1.0f, 173, 1.0f, false}, {32, -1.0f, 431, 1.0f, false}, {32, -1.0f, 172, 1.0f, false},
    {33, -1.0f, 186, 1.0f, false}, {33, -1.0f, 180, 1.0f, false},
};
constexpr int32_t kKingSound = 213;
constexpr int32_t kAbsorbLoop = 569;
constexpr int32_t kDepartSound = 321;
constexpr int32_t kArriveSound = 438;

// In the first eight rows slot equals the row index. CycleSerumColour goes by position in the
// table and the bottles go by slot, so reordering rows changes the colour cycle but not the bottle
// places. The ninth row repeats slot 0, so two types share one place.
struct BossRow {
    uint32_t type;
    uint32_t colour;
    int32_t essencePalette;
    int32_t bottlePalette;
    int32_t slot;
};
// The first eight rows are the slot order, which is also the serum colour cycle.
constexpr BossRow kBosses[] = {
    {OBJECTTYPE_KING_OSTREL_BOSS, 0xff003cc8u, 261, 271, 0},      {OBJECTTYPE_MOLE_OSTREL_BOSS, 0xff0010acu, 262, 272, 1},
    {OBJECTTYPE_TOLVIN_OSTREL_BOSS, 0xfffcc038u, 265, 275, 2},    {OBJECTTYPE_PROPELLER_OSTREL_BOSS, 0xff00c800u, 264, 274, 3},
    {OBJECTTYPE_VOROZER_OSTREL_BOSS, 0xff0000f8u, 266, 276, 4},   {OBJECTTYPE_TINKER_OSTREL_BOSS, 0xff142d2du, 267, 277, 5},
    {OBJECTTYPE_TREASURE_OSTREL_BOSS, 0xff00461eu, 268, 278, 6},  {OBJECTTYPE_POLAR_OSTREL_BOSS, 0xffa07328u, 263, 273, 7},
    {OBJECTTYPE_ENCHANTRESS_BOSS, 0xffd400dcu, 260, 270, 0},
};

// Null for a type that is not in the table; the lookups below turn that into white, palette -1
// (which SetPalette ignores) or slot 0.
const BossRow* FindBoss(uint32_t type) {
    for (const BossRow& row : kBosses) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

void SetLights(uint32_t colour) {
    if (qzInput::Exists()) ControllerLight::SetAll(colour);
}

qzAnimComponent* NewAnim(const char* bank) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    return anim;
}

qzVec3 Lerp(const qzVec3& a, const qzVec3& b, float t) { return a + (b - a) * t; }

// The tween carries only a weight from 0 to 1, and the callers blend positions with it. That lets
// UpdateOrbit move the target on every frame without restarting the tween.
void StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

// exit, next, seconds, flags, hover depth
const PlagueEssence::StateRow PlagueEssence::kStates[kStateCount] = {
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 0 plain orb
    {Exit::kCustom, 2, 0.0f, 0, 0.0f},                      // 1 held inside the boss
    {Exit::kTween, 3, 0.0f, 0, 0.0f},                       // 2 drawn out to the view's centre
    {Exit::kCustom, 4, 0.0f, kHover, 0.0f},                 // 3 hovers while the hero celebrates
    {Exit::kAfter, 5, 1.3f, kSparks, 0.0f},                 // 4 burst
    {Exit::kAfter, 6, 1.0f, kSparks, 0.0f},                 // 5 flash
    {Exit::kFlight, 3, 0.0f, kSparks, 0.0f},                // 6 flies over the hero
    {Exit::kTween, 8, 0.0f, 0, 0.0f},                       // 7 flies to a point
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 8 gone into a sparkle
    {Exit::kAfter, 10, 2.0f, 0, 0.0f},                      // 9 rises
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 10 rises above the hero
    {Exit::kTween, 12, 0.0f, 0, 0.0f},                      // 11 glides to its base
    {Exit::kOwner, -1, 0.0f, kHover, 0.0f},                 // 12 hovers there
    {Exit::kTween, 14, 0.0f, 0, 0.0f},                      // 13 hop
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 14 small orbit
    {Exit::kCustom, 16, 0.0f, 0, 0.0f},                     // 15 hop, then ring or large orbit
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 16 large orbit
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 17 ring
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 18 thrown away
    {Exit::kCustom, 20, 0.0f, kSparks, 0.0f},               // 19 to the machine's entrance
    {Exit::kAfter, 22, 0.6f, kSparks, 0.0f},                // 20 lifts into it
    {Exit::kOwner, -1, 0.0f, kSparks | kHover, 0.0f},       // 21 waits at the entrance
    {Exit::kCustom, 26, 0.0f, 0, 0.0f},                     // 22 absorption, first pipe
    {Exit::kCustom, 26, 0.0f, 0, 0.0f},                     // 23 second pipe
    {Exit::kCustom, 26, 0.0f, 0, 0.0f},                     // 24 second pipe, far side
    {Exit::kCustom, 26, 0.0f, 0, 0.0f},                     // 25 third pipe
    {Exit::kCustom, -1, 0.0f, 0, 0.0f},                     // 26 pause between pipes
    {Exit::kCustom, 28, 0.0f, 0, 0.0f},                     // 27 drops into its bottle
    {Exit::kOwner, -1, 0.0f, kHover | kDepth, kLabDepth},   // 28 bobs in its bottle
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 29 pours into the machine
    {Exit::kAfter, 31, 2.0f, 0, 0.0f},                      // 30 the machine expels
    {Exit::kFlight, 32, 0.0f, 0, 0.0f},                     // 31 bottled flame comes out
    {Exit::kFlight, 33, 0.0f, kCycle, 0.0f},                // 32 flies to the hero
    {Exit::kOwner, -1, 0.0f, kCycle | kHover | kDepth, 8.0f},  // 33 held by the hero
    {Exit::kOwner, -1, 0.0f, kCycle | kHover | kDepth, 8.0f},  // 34 held serum flask
    {Exit::kAfter, 36, 1.0f, kSparks | kHover | kDepth, kAbsorbDepth},  // 35 hovers
    {Exit::kFlight, 37, 0.0f, kSparks, 0.0f},               // 36 flies behind the hero
    {Exit::kOwner, -1, 0.0f, kSparks | kHover | kDepth, kAbsorbDepth},  // 37 hovers there
    {Exit::kOwner, -1, 0.0f, 0, 0.0f},                      // 38 ends
    {Exit::kOwner, -1, 0.0f, kSparks | kHover, 0.0f},       // 39 hovers by the camp fire
};

PlagueEssence::PlagueEssence(qzEnv* env, const qzVec3& position, qzEntity* source, uint32_t sourceType)
    : qzEntity(env, nullptr), m_sourceType(sourceType), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_PLAGUE_ESSENCE;
    m_transform.m_position = position;
    qzEntityRef::Set(&m_source, source);
    m_sprite = NewAnim(kBank);
    m_sprite->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_sprite->Play("essenceOrb", -1, 1.0f);
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_sprite, true);
    // These two are members of the orb, so they are added with false where the new sprite gets
    // true, and the destructor has to take them out by hand.
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
}

PlagueEssence::~PlagueEssence() {
    // A looping absorption sound would outlive the orb.
    if (m_absorbSound) m_absorbSound->Stop(false);
    // Members are destroyed before the base class destructor runs, so both must leave the
    // component list here or the base would be left with pointers to dead objects.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

uint32_t PlagueEssence::EssenceColour(uint32_t type) {
    const BossRow* row = FindBoss(type);
    return row ? row->colour : kWhite;
}
int32_t PlagueEssence::EssencePalette(uint32_t type) {
    const BossRow* row = FindBoss(type);
    return row ? row->essencePalette : -1;
}
int32_t PlagueEssence::BottlePalette(uint32_t type) {
    const BossRow* row = FindBoss(type);
    return row ? row->bottlePalette : -1;
}
int32_t PlagueEssence::EssenceSlotIndex(uint32_t type) {
    const BossRow* row = FindBoss(type);
    return row ? row->slot : 0;
}

qzVec3 PlagueEssence::NamedPoint(const char* name) const {
    qzVec3 point;
    const auto* env = static_cast<const tqEnv*>(m_env);
    if (env && env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(name, point);
    return point;
}
int32_t PlagueEssence::Layer(const char* name) const {
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    return layers ? layers->FindLayer(name) : -1;
}
// A negative layer gives no shift. Layer returns -1 when there is no layer manager, and state 27
// passes -1 to get a bottle's place without the shift.
qzVec3 PlagueEssence::LayerOffset(int32_t layer) const {
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    return layers && layer >= 0 ? layers->GetLayerOffset(layer) : qzVec3();
}

qzVec3 PlagueEssence::EssenceMachinePoint() const { return NamedPoint("essence_machine") + qzVec3(-25.8f, 23.0f, 0.0f); }

// Bottles stand four to a row, 2.5 apart across and 3 down. Slot 5 gives column 5 % 4 = 1 and row
// 5 / 4 = 1, so it is shifted by (2.5, -3).
qzVec3 PlagueEssence::EssenceSlotPoint(uint32_t type, int32_t layer) const {
    const int32_t slot = EssenceSlotIndex(type);
    return NamedPoint("essence_machine_idle") + qzVec3(-28.3f, 22.0f, 0.0f) + LayerOffset(layer) +
           qzVec3(static_cast<float>(slot % 4) * 2.5f, static_cast<float>(slot / 4) * -3.0f, 0.0f);
}

Player* PlagueEssence::Hero() const { return PlayerUtil::GetPlayerCount() > 0 ? PlayerUtil::GetPlayer(0) : nullptr; }

void PlagueEssence::SetPalette(int32_t palette) {
    if (palette < 0 || !m_sprite || !PaletteManager::Get()) return;
    m_sprite->m_sprite.m_palette = PaletteManager::Get()->GetPalette(palette, true);
}
void PlagueEssence::ApplyEssencePalette() { SetPalette(EssencePalette(m_sourceType)); }
void PlagueEssence::ApplyBottlePalette() { SetPalette(BottlePalette(m_sourceType)); }

// The bank is swapped before Play, since the sequence is to come from the serum bank. m_cycling
// makes Update turn the colours in any state, and m_serum keeps state 11 from asking for the orb's
// flameidle sequence.
void PlagueEssence::BecomeSerum(bool purified) {
    m_sprite->SetAnb(kSerumBank);
    m_sprite->Play(purified ? "purified" : "Default", -1, 1.0f, false);
    m_serum = 1;
    m_cycling = purified ? 0 : 1;
}

// Uses the frame time stored by Update, so it must run at most once a frame or the colours change
// too fast. The index moves on before the row is read and wraps at kSlotCount, which must not
// exceed the number of rows. However long the frame, one call makes at most one step.
void PlagueEssence::CycleSerumColour() {
    m_cycleTimer -= m_frameTime;
    if (m_cycleTimer > 0.0f) return;
    m_cycleTimer = m_cycleInterval;
    m_cycleIndex = (m_cycleIndex + 1) % kSlotCount;
    const BossRow& boss = kBosses[m_cycleIndex];
    SetPalette(boss.essencePalette);
    SetLights(boss.colour);
}

void PlagueEssence::Update(float dt) {
    m_frameTime = dt;
    if (m_cycling) CycleSerumColour();
    // Zero means no layer is followed. Only x and y are overwritten, because z of the local offset
    // holds the depth set by SetSpriteDepth. The entity's own position stays free of the layer
    // shift, so positions computed for it must not include the shift again.
    if (m_followLayer != 0) {
        const qzVec3 offset = LayerOffset(m_followLayer);
        for (qzAnimComponent* anim : {m_sprite, m_trail}) {
            if (!anim) continue;
            anim->m_localOffset.x = offset.x;
            anim->m_localOffset.y = offset.y;
        }
    }
    qzEntity::Update(dt);
}

void PlagueEssence::Play(int32_t eventId, float volume) {
    if (qzSoundManager::Get().GetSceneCount() <= 0) return;
    qzSoundEventHandle handle = m_sound.Play(0, eventId);
    if (handle && volume != 1.0f) handle->SetVolume(volume);
}

void PlagueEssence::PlayCues(int32_t state, bool entry) {
    for (const SoundCue& cue : kCues) {
        if (cue.state != state) continue;
        // Entry cues have a negative time and are played by OnStateEnter; the others are due in
        // the update in which the state time passes their mark. A slot cue that falls due while
        // the bottle is out of view is dropped, not postponed.
        const bool due = entry ? cue.at < 0.0f : cue.at >= 0.0f && m_stateMachine.HasStateTimeCrossed(cue.at);
        if (due && (!cue.slot || SlotInView())) Play(cue.eventId, cue.volume);
    }
}

void PlagueEssence::Shake(float intensity, float seconds) {
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(intensity, seconds);
}
void PlagueEssence::ShowSprite(bool shown) { m_sprite->SetVisible(shown); }
void PlagueEssence::SetSpriteDepth(float z) { m_sprite->m_localOffset.z = z; }

bool PlagueEssence::SlotInView() const {
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    return camera && camera->IsPointInView(EssenceSlotPoint(m_sourceType, Layer("bottleBack")), 0.0f);
}

// Ties the loop to the view for states 22 to 27. Resetting the handle after the stop is what
// allows a new start when the bottle comes back into view.
void PlagueEssence::UpdateAbsorbSound() {
    if (SlotInView()) {
        if (!m_absorbSound && qzSoundManager::Get().GetSceneCount() > 0) m_absorbSound = m_sound.Play(0, kAbsorbLoop);
    } else if (m_absorbSound) {
        m_absorbSound->Stop(true);
        m_absorbSound.Reset();
    }
}

// Turns the hero to the orb as the presenting pose wants it; a frog boss turns to the hero, who then turns away.
void PlagueEssence::PresentToHero(qzVec3* to, float dx, float dy) {
    Player* hero = Hero();
    if (!hero) return;
    // With a target asked for, the turn is needed only so that ApplyFacing mirrors dx for the
    // right side, and the old facing goes back at the end. With to null the hero stays turned. A
    // source turned along the way is not turned back here.
    const float facing = hero->m_transform.m_scale.x;
    hero->FaceTowardX(GetPosition().x);
    qzEntity* source = m_source.Get();
    if (m_sourceType == OBJECTTYPE_TOLVIN_OSTREL_BOSS && source) {
        source->FaceTowardX(hero->GetPosition().x);
        hero->FlipFacing();
    }
    if (!to) return;
    *to = hero->GetPosition() + qzVec3(hero->ApplyFacing(dx), dy, 0.0f);
    hero->m_transform.m_scale.x = facing;
}

void PlagueEssence::StartTweenTo(const qzVec3& to, uint32_t curve, float duration) {
    m_from = GetPosition();
    m_to = to;
    StartTween(m_tween, curve, duration);
}

void PlagueEssence::FollowTween(float dt) {
    m_tween.Advance(dt);
    SetPosition(Lerp(m_from, m_to, m_tween.m_value));
}

// Height has its own tween, which bends the path. In state 6 both last 3.3 s; with the usual
// quadratic curves the orb at half time has covered half the way across (in-out) but only a
// quarter of the height (in).
void PlagueEssence::StartFlight(const qzVec3& from, const qzVec3& to, uint32_t curveXZ, float xz, uint32_t curveY, float y) {
    m_from = from;
    m_to = to;
    StartTween(m_tweenXZ, curveXZ, xz);
    StartTween(m_tweenY, curveY, y);
}

// Only the x/z tween decides the end, so a height tween that lasts longer would be cut off.
// advanceXZ false lets the orb change height while it waits to move across, as state 27 does.
bool PlagueEssence::UpdateFlight(float dt, bool advanceXZ) {
    m_tweenY.Advance(dt);
    if (advanceXZ) m_tweenXZ.Advance(dt);
    qzVec3 p = Lerp(m_from, m_to, m_tweenXZ.m_value);
    p.y = m_from.y + (m_to.y - m_from.y) * m_tweenY.m_value;
    SetPosition(p);
    return m_tweenXZ.IsDone();
}

// From here m_from and m_to are offsets from m_base, no longer positions. That overwrites whatever
// Enter put there, so a state with the hover flag must not start a tween or flight of its own.
// m_base is overwritten too, and the orbits, the ring and state 11 read it.
void PlagueEssence::StartHover(float z, float firstHalf) {
    m_from = qzVec3();
    m_to = qzVec3(0.0f, kBobHeight, 0.0f);
    m_base = GetPosition();
    m_base.z = z;
    StartTween(m_tween, kCurveQuadInOut, firstHalf);
}

void PlagueEssence::UpdateHover(float dt) {
    m_tween.Advance(dt);
    SetPosition(m_base + Lerp(m_from, m_to, m_tween.m_value));
    if (!m_tween.IsDone()) return;
    // The first move runs from 0 to +0.3; each later one starts at the end of the last and takes 2
    // s. With m_bobUp 0 the orb sinks to -0.3, and the flag then flips so the next swing goes up
    // to +0.3.
    m_from = m_to;
    m_to.y = m_bobUp ? kBobHeight : -kBobHeight;
    StartTween(m_tween, kCurveSineInOut, kBobHalfCycle);
    m_bobUp = m_bobUp ? 0 : 1;
}

// m_base must already hold the centre. The tween blends from where the orb was to the moving point
// on the circle over rampIn seconds. The spin grows by 0.5 a second from 1 and so meets its limit
// of 4 after 6 s.
void PlagueEssence::StartOrbit(float radius, float rampIn) {
    m_from = GetPosition();
    m_radius = radius;
    m_orbitTime = 0.0f;
    m_orbitRamp = 0.01f;
    m_spin = 1.0f;
    m_spinAccel = 0.5f;
    m_spinMax = 4.0f;
    ApplyEssencePalette();
    StartTween(m_tween, kCurveQuadIn, rampIn);
}

void PlagueEssence::UpdateOrbit(float dt) {
    const float ramp = std::min(std::max(std::min(m_orbitTime / m_orbitRamp, 1.0f), 0.0f), 1.0f);
    m_spin = std::min(m_spin + m_spinAccel * dt, m_spinMax);
    float r = ramp * m_radius;
    // Opening widens the circle from one to two times the radius and closing shrinks it from two
    // to nothing: 3.5 goes to 7, then to 0. Closing waits for opening to finish, so with both
    // timers armed the two join at double size without a jump.
    if (m_openTimer > 0.0f) {
        r *= 2.0f - m_openTimer / m_openTime;
        m_openTimer -= dt;
    } else if (m_closeTimer > 0.0f) {
        r *= 2.0f * m_closeTimer / m_closeTime;
        m_closeTimer -= dt;
    }
    const PlagueEssence* leader = GetRingLeader();
    // A follower copies the leader's phase, so the orbs keep their spacing even if they joined at
    // different times. Without a leader the phase is 1.5 * spin * time once the ramp is 1: after 2
    // s the spin is 2 and the phase about 6 radians.
    m_ringPhase = leader ? leader->m_ringPhase : (ramp * m_spin * 0.5f + m_spin) * m_orbitTime;
    const float angle = static_cast<float>(m_ringSlot) / m_slotCount * 2.0f * kPi + m_ringPhase;
    m_to = m_base + qzVec3(std::sin(angle) * r, std::cos(angle) * r, 0.0f);
    m_orbitTime += dt;
    m_tween.Advance(dt);
    SetPosition(Lerp(m_from, m_to, m_tween.m_value));
}

// In state 17 the radius is 5. As the open timer falls from 1.5 to 0.4 the ring grows from 0 to
// about 58.7, since (1 - 0.4 / 1.5) * 16 * 5 = 58.7. The close timer then brings it from 27.5 down
// to its resting size of 1, which the max keeps as the lower limit.
void PlagueEssence::UpdateRing(float dt) {
    m_spin = std::min(m_spin + m_spinAccel * dt, m_spinMax);
    float r = 0.2f * m_radius;
    if (m_openTimer > 0.4f) {
        r = (1.0f - m_openTimer / 1.5f) * 16.0f * m_radius;
        m_openTimer -= dt;
    } else if (m_closeTimer > 0.0f) {
        r = std::max(m_radius * (m_closeTimer / 0.4f) * 5.5f, 0.2f * m_radius);
        m_closeTimer -= dt;
    }
    const PlagueEssence* leader = GetRingLeader();
    m_ringPhase = leader ? leader->m_ringPhase : 1.5f * m_spin * m_orbitTime * 3.0f;
    const float angle = static_cast<float>(m_ringSlot) / 9.0f * 2.0f * kPi + m_ringPhase;
    SetPosition(m_base + qzVec3(std::sin(angle) * r, std::cos(angle) * r, 0.0f));
    m_orbitTime += dt;
}

void PlagueEssence::StartBurst() {
    // The overlay and the burst sprites are made on the first burst and reused by later ones, so
    // entering state 4 again adds no more components.
    if (!m_overlay) {
        m_overlay = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0);
        AddComponent(m_overlay, true);
    }
    // Even sprites use the straight picture and odd ones the diagonal picture. The angles fit
    // pictures that face right and up-right when unrotated: sprite 0 flies up and is turned by a
    // quarter circle, sprite 2 flies right and is not turned.
    static constexpr float kRotation[kBurstCount] = {kPi / 2, 0.0f, 0.0f, -kPi / 2, -kPi / 2, kPi, kPi, kPi / 2};
    const qzVec3 at = GetPosition() - qzVec3(0.0f, 0.0f, kBurstDepth);
    for (int32_t i = 0; i < kBurstCount; ++i) {
        if (!m_burstSprites[i]) {
            m_burstSprites[i] = NewAnim(kBank);
            AddComponent(m_burstSprites[i], true);
        }
        qzAnimComponent* sprite = m_burstSprites[i];
        const float a = static_cast<float>(i) * kPi / 4.0f;
        sprite->m_position = at;
        sprite->m_rotation = kRotation[i];
        sprite->SetVisible(true);
        sprite->Play(i % 2 == 0 ? "projectile" : "projectileAngle", -1, 1.0f, true);
        m_burstVelocity[i] = qzVec3(std::sin(a) * kBurstSpeed, std::cos(a) * kBurstSpeed, 0.0f);
    }
}

void PlagueEssence::UpdateBurst(float dt) {
    for (int32_t i = 0; i < kBurstCount; ++i) {
        if (!m_burstSprites[i]) continue;
        m_burstSprites[i]->m_position = m_burstSprites[i]->m_position + m_burstVelocity[i] * dt;
        // The loss is scaled to the frame: at 1/60 s it is 4 percent, so 8 becomes 7.68.
        if (dt != 0.0f) m_burstVelocity[i] = m_burstVelocity[i] - m_burstVelocity[i] * (kBurstDrag * 60.0f * dt);
    }
}

void PlagueEssence::DrawWhite() {
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    if (m_overlay && camera) {
        // The box comes from the camera's current view, with 1.6 units to spare on each side, so
        // it has to be worked out again on each frame of white.
        qzBox box = camera->GetViewRect();
        box.m_halfExtents.x += kOverlayMargin;
        box.m_halfExtents.y += kOverlayMargin;
        box.m_centre.z = GetPosition().z - kOverlayNearer;
        m_overlay->DrawBox(box, kWhite, true);
    }
    SetLights(kWhite);
}

// Toggles until the count reaches kFlashToggles, after which m_flashOn keeps its last value. Each
// second toggle makes the interval half as long again, so the flicker slows: toggles 2 and 4 raise
// it to 1.5 and 2.25 times kFlashFirst.
void PlagueEssence::UpdateFlash(float dt) {
    if (m_flashTimer <= 0.0f) {
        ++m_flashCount;
        if (m_flashCount % 2 == 0) m_flashInterval *= 1.5f;
        m_flashTimer = m_flashInterval;
        if (m_flashCount < kFlashToggles) {
            // m_bossFlash is a plain pointer, so it is used only while the reference to its owner
            // still resolves. A live flash is read and then set to the opposite, which keeps the
            // boss and the screen in step; otherwise the orb flips its own flag.
            const bool live = m_bossFlash && m_bossFlashOwner.Get();
            m_flashOn = (live ? m_bossFlash->m_on : m_flashOn != 0) ? 0 : 1;
            if (live) m_bossFlash->Start(m_flashOn != 0);
        }
    } else {
        m_flashTimer -= dt;
    }
    if (m_flashOn) DrawWhite();
    else if (m_sprite->m_sprite.m_palette) SetLights(EssenceColour(m_sourceType));
}

void PlagueEssence::EmitSparks(float dt) {
    if (m_sparkTimer <= 0.0f) {
        Debris::SpawnEssenceSpark(m_env, GetPosition(), m_sprite->m_sprite.m_palette);
        m_sparkTimer = qzRandomRange(0.035f, 0.065f);
    } else {
        m_sparkTimer -= dt;
    }
}

void PlagueEssence::EmitDrawSparks(float dt) {
    if (m_sparkTimer > 0.0f) {
        m_sparkTimer -= dt;
        return;
    }
    qzVec3 half;
    // Sparks start around m_from, where state 2 put the source's spawn point, and are given this
    // orb as their target. If the source is gone, half keeps its default value and sparks still
    // come.
    if (qzEntity* source = m_source.Get()) {
        if (const auto* anim = source->FindComponent<qzAnimComponent>()) half = anim->GetImageWorldSize() * 0.5f;
    }
    Debris::SpawnEssenceHoming(m_env, m_from, half, this);
    m_sparkTimer = qzRandomRange(0.045f, 0.075f);
}

// A null bank or layer keeps the one from the call before, so states 23 to 25 depend on state 22
// having loaded the bank. The sequence plays once, and UpdateState takes its end as the sign to
// move on. The anchor is stored without the layer shift, which PlaceStageAnim adds on each call.
void PlagueEssence::PlayStageAnim(const char* bank, const char* sequence, const char* point, float dy, const char* layer) {
    if (!m_stageAnim) {
        m_stageAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        AddComponent(m_stageAnim, true);
    }
    if (bank) m_stageAnim->SetAnb(bank);
    m_stageAnchor = NamedPoint(point) + qzVec3(kStageAnimDx, dy, 0.0f);
    if (layer) m_stageLayer = Layer(layer);
    m_stageAnim->SetVisible(true);
    m_stageAnim->Play(sequence, 1, 1.0f, true);
    PlaceStageAnim();
}

void PlagueEssence::PlaceStageAnim() {
    if (m_stageAnim) m_stageAnim->m_position = m_stageAnchor + LayerOffset(m_stageLayer);
}

void PlagueEssence::HideStageAnim() {
    if (m_stageAnim) m_stageAnim->SetVisible(false);
}

void PlagueEssence::OnStateEnter() {
    const int32_t state = m_stateMachine.GetState();
    if (state < 0 || state >= kStateCount) return;
    const StateRow& row = kStates[state];
    // Enter goes first because it may move the orb: StartHover takes its base from the position
    // that Enter leaves.
    Enter(state);
    if (row.flags & kHover) StartHover(row.flags & kHoverDepth ? row.hoverDepth : GetPosition().z, state == 28 ? kBobHalfCycle : 0.5f);
    if (state == 28 && m_bobOffset != 0.0f) {
        float offset = m_bobOffset;
        // m_bobOffset, in seconds, starts the bob of state 28 part way through. With 3.0 the first
        // rise of 2 s is skipped, and the next swing is set up and started at 1.0 / 2 = 0.5 of its
        // length. Offsets of 4 or more land at the end of that second swing.
        if (offset > kBobHalfCycle) {
            offset -= kBobHalfCycle;
            m_from = m_to;
            m_to.y = m_bobUp ? kBobHeight : -kBobHeight;
            StartTween(m_tween, kCurveSineInOut, kBobHalfCycle);
            m_bobUp = m_bobUp ? 0 : 1;
        }
        m_tween.m_t = std::min(offset / m_tween.m_duration, 1.0f);
        m_tween.m_value = m_tween.m_previous = m_tween.Evaluate(m_tween.m_t);
    }
    PlayCues(state, true);
}

void PlagueEssence::Enter(int32_t state) {
    const qzVec3 at = GetPosition();
    Player* hero = Hero();
    switch (state) {
        case 0: m_sprite->Play("essenceOrb", -1, 1.0f); break;
        case 1:
            ShowSprite(false);
            // The orb waits hidden until m_released is set. The delay is cleared here, so whoever
            // releases the orb has to set m_releaseTimer after this entry.
            m_releaseTimer = 0.0f;
            break;
        case 2: {
            SetSpriteDepth(-2.6f);
            ShowSprite(true);
            m_sprite->Play("flameidle", -1, 1.0f);
            m_from = at;
            if (qzEntity* source = m_source.Get()) {
                m_from = source->GetPosition();
                if (auto* anim = source->FindComponent<qzAnimComponent>()) {
                    m_from = m_from + anim->m_localOffset + anim->GetPropertyPoint("essence_spawn");
                }
            }
            // Without a camera the orb ends where it stood; with one, 1.6 above the camera's
            // target. z stays the orb's own in both cases.
            m_to = at;
            if (m_env && m_env->m_camera) m_to = m_env->m_camera->GetTarget() + qzVec3(0.0f, 1.6f, 0.0f);
            m_to.z = at.z;
            SetPosition(m_from);
            StartTween(m_tween, kCurveQuadInOut, 3.0f);
            Shake(5.0f, 0.3f);
            Shake(2.0f, 3.0f);
            break;
        }
        case 4:
            m_sprite->Play("essenceOrb", -1, 1.0f);
            StartBurst();
            m_sparkTimer = 0.0f;
            break;
        case 5:
            if (auto* enemy = dynamic_cast<Enemy*>(m_source.Get())) enemy->StartHurtFlash(kSourceFlashPalette, kSourceFlashEnd);
            m_flashInterval = m_flashTimer = kFlashFirst;
            m_flashCount = 0;
            ApplyEssencePalette();
            // The owner reference is stored beside the pointer because UpdateFlash uses it to tell
            // whether the flash still exists. Taking m_flashOn from the boss's current phase keeps
            // the first toggle in step.
            m_bossFlash = BossDeathFlash::s_current;
            qzEntityRef::Set(&m_bossFlashOwner, m_bossFlash ? m_bossFlash->m_owner : nullptr);
            m_flashOn = m_bossFlash && m_bossFlash->m_on ? 1 : 0;
            for (int32_t i = 0; i < kBurstCount; ++i) {
                // The burst stops moving in this state, since only state 4 calls UpdateBurst;
                // UpdateState hides each sprite when its sequence ends.
                if (m_burstSprites[i]) m_burstSprites[i]->Play(i % 2 == 0 ? "projectileDissipate" : "projectileAngleDissipate", 1, 1.0f, true);
            }
            if (hero) hero->PlayAnim("presentItem", 1, 1.0f, true);
            PresentToHero(nullptr, 0.0f, 0.0f);
            break;
        case 6:
            SetSpriteDepth(-3.0f);
            // Set first because PresentToHero leaves the target untouched without a hero; the
            // flight then goes nowhere but still ends after 3.3 s.
            m_to = at;
            PresentToHero(&m_to, 0.8f, 3.52f);
            StartFlight(at, m_to, kCurveQuadInOut, 3.3f, kCurveQuadIn, 3.3f);
            break;
        // The target is whatever m_to holds, so it has to be filled in before this state is
        // entered.
        case 7: StartTweenTo(m_to, kCurveQuadIn, 0.75f); break;
        case 8:
            ShowSprite(false);
            AddComponent(new SparkleComponent(kSparkleKind, m_env, at.x, at.y, at.z, kSparkleArea, kSparkleArea, 0.0f, -1.0f), true);
            break;
        case 9:
            m_sprite->Play("essenceOrb", -1, 1.0f);
            // The rise takes 0.6 s but the state lasts 2 s, so the orb hangs for about 1.4 s
            // before state 10 takes it on.
            StartTweenTo(at + qzVec3(0.0f, 6.4f, 0.0f), kCurveQuadInOut, 0.6f);
            ApplyEssencePalette();
            break;
        case 10: {
            m_sprite->Play("essenceOrb", -1, 1.0f);
            qzVec3 to = at;
            if (hero) to = qzVec3(at.x, hero->GetPosition().y + 10.4f, hero->GetPosition().z);
            StartTweenTo(to, kCurveQuadInOut, 5.0f);
            break;
        }
        case 11:
            if (!m_serum) m_sprite->Play("flameidle", -1, 1.0f);
            StartTweenTo(m_base, kCurveQuadInOut, 3.5f);
            break;
        case 13:
        case 15:
            // Both hops aim 0.64 higher, and an orbit then blends from where the hop ended. They
            // differ in the exit: 13 leads to the small orbit, 15 to the large orbit or the ring.
            StartTweenTo(at + qzVec3(0.0f, 0.64f, 0.0f), kCurveQuadInOut, 0.15f);
            ApplyEssencePalette();
            if (m_sourceType == OBJECTTYPE_KING_OSTREL_BOSS) Play(kKingSound);
            break;
        case 14: StartOrbit(3.5f, 1.0f); break;
        case 16: StartOrbit(5.5f, m_stateMachine.GetPreviousState() == 15 ? 1.0f : 0.0f); break;
        case 17:
            // The bank is set again because BecomeSerum may have replaced it. Both timers are
            // armed together; UpdateRing plays the opening first and then the closing.
            m_sprite->SetAnb(kBank);
            m_sprite->Play("essenceOrb", -1, 1.0f, true);
            ApplyEssencePalette();
            m_radius = 5.0f;
            m_spinMax = 5.0f;
            m_spin = 1.0f;
            m_spinAccel = 0.5f;
            m_openTime = m_openTimer = 1.5f;
            m_closeTimer = m_closeTime = 0.4f;
            m_orbitTime = 0.0f;
            break;
        case 18: {
            qzVec3 direction;
            if (m_randomDrift) {
                direction = qzRandomUnitVector2D();
            } else {
                // The direction points from the orb to m_base and on beyond it. z is dropped
                // before the length is taken, and an orb exactly on m_base keeps a zero direction,
                // which avoids a division by zero and leaves it in place.
                direction = m_base - at;
                direction.z = 0.0f;
                const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
                if (length > 0.0f) direction = direction * (1.0f / length);
            }
            ShowSprite(true);
            StartTweenTo(at + direction * 30.0f, kCurveQuadInOut, qzRandomRange(0.4f, 0.6f));
            break;
        }
        case 19: {
            m_sprite->Play("essenceOrb", -1, 1.0f);
            qzVec3 to = NamedPoint("essence_enter") + qzVec3(0.8f, 0.5f, 0.0f);
            to.z = at.z;
            StartTweenTo(to, kCurveQuadIn, 2.5f);
            ApplyEssencePalette();
            break;
        }
        case 20:
            m_sprite->Play("essenceOrb", -1, 1.0f);
            // The lift does not finish here: UpdateState starts it after 0.2 s and the state ends
            // after 0.6 s, so only about 0.4 s of the tween have run. State 22 goes on with the
            // same tween.
            StartTweenTo(at + qzVec3(0.0f, 0.8f, 0.0f), kCurveCubicInOut, 0.6f);
            break;
        case 22:
            m_pause = 0.5f;
            Shake(2.0f, 0.2f);
            // m_from and m_to still belong to the tween of the state before, which UpdateState
            // keeps following. Both ends get the new depth, or the next blend would pull the orb
            // back to its old z.
            m_from.z = m_to.z = kAbsorbDepth;
            SetPosition(qzVec3(at.x, at.y, kAbsorbDepth));
            ApplyEssencePalette();
            PlayStageAnim(kAbsorbBank, "stage1", "stage_1", 0.8f, "monaPotionarium1");
            if (SlotInView() && qzSoundManager::Get().GetSceneCount() > 0) m_absorbSound = m_sound.Play(0, kAbsorbLoop);
            break;
        case 23: PlayStageAnim(nullptr, "stage2", "stage_2a", 0.8f, nullptr); break;
        case 24: PlayStageAnim(nullptr, "stage2B", "stage_2b", 0.0f, "monaPotionarium2"); break;
        case 25:
            ApplyBottlePalette();
            PlayStageAnim(nullptr, "stage3", "stage_3", 0.8f, "monaPotionarium1");
            break;
        case 26: HideStageAnim(); break;
        case 27: {
            m_followLayer = Layer("bottleBack");
            HideStageAnim();
            if (!m_trail) {
                m_trail = NewAnim(kTrailBank);
                m_trail->SetParent(&m_transform, qzRenderComponent::kSync_Position);
                AddComponent(m_trail, true);
            }
            m_trail->m_localOffset.z = -0.8f;
            m_trail->SetVisible(true);
            m_trail->Play("trails", -1, 1.0f, true);
            ApplyBottlePalette();
            m_sprite->Play("essenceOrb", -1, 1.0f);
            ShowSprite(true);
            qzVec3 from = EssenceMachinePoint();
            // The slot is taken without the layer shift, because Update adds the shift to the
            // sprite and trail through m_followLayer; adding it here as well would count it twice.
            qzVec3 to = EssenceSlotPoint(m_sourceType, -1);
            from.z = to.z = kLabDepth;
            SetPosition(from);
            // k splits the time between height and crossing. m_speed 1 gives k 0: 2 s across and
            // no time for the height. 1.5 gives 1.5 s and 0.5 s; 2 or more gives 1 s each.
            const float k = std::min(std::max(m_speed - 1.0f, 0.0f), 1.0f);
            StartFlight(from, to, kCurveQuadInOut, 2.0f - k, kCurveCubicOut, k);
            break;
        }
        case 28:
            m_followLayer = Layer("bottleBack");
            ApplyBottlePalette();
            m_cullMode = 0;
            break;
        case 29: {
            m_sprite->Play("essenceOrb", -1, 1.0f);
            ShowSprite(true);
            qzVec3 to = EssenceMachinePoint();
            to.z = kLabDepth;
            // Only set up here. UpdateState holds the flight back until the orb's slot has had its
            // wait.
            StartFlight(qzVec3(at.x, at.y, kLabDepth), to, kCurveCubicOut, 1.25f, kCurveQuadIn, 1.25f);
            break;
        }
        case 30:
            ShowSprite(false);
            PlayStageAnim(kExpelBank, "expell", "stage_1", 0.8f, "monaPotionarium1");
            break;
        case 31: {
            Shake(5.0f, 0.25f);
            m_sprite->SetAnb(kBottleBank);
            m_sprite->Play("Default", -1, 1.0f);
            ShowSprite(true);
            const qzVec3 enter = NamedPoint("essence_enter");
            qzVec3 from = enter + qzVec3(0.0f, 1.5f, 0.0f);
            qzVec3 to = enter + qzVec3(0.8f, -2.0f, 0.0f);
            from.z = to.z = 8.0f;
            if (hero) hero->FaceTowardX(from.x);
            StartFlight(from, to, kCurveQuadOut, 2.0f, qzTween::kLinear, 2.0f);
            break;
        }
        case 32:
            m_sprite->SetAnb(kBottleBank);
            m_sprite->Play("Default", -1, 1.0f);
            SetSpriteDepth(-1.0f);
            m_to = at;
            PresentToHero(&m_to, 0.8f, 2.88f);
            StartFlight(qzVec3(at.x, at.y, 0.0f), m_to, kCurveQuadInOut, 2.5f, kCurveQuadIn, 2.5f);
            break;
        case 34:
            m_sprite->SetAnb(kBottleBank);
            m_sprite->Play("Default", -1, 1.0f);
            m_cullMode = 0;
            break;
        case 35: SetSpriteDepth(-1.0f); break;
        case 36: {
            qzVec3 to = at;
            if (hero) to = hero->GetPosition() + qzVec3(-0.8f, 3.52f, 0.0f);
            StartFlight(at, to, kCurveQuadInOut, 3.3f, kCurveQuadIn, 3.3f);
            break;
        }
        case 38:
            ShowSprite(false);
            if (hero) {
                const qzVec3 p = hero->GetPosition();
                // The sparkle goes to the hero, not the orb, because the orb is marked dead just
                // after.
                hero->AddComponent(new SparkleComponent(kSparkleKind, m_env, p.x, p.y, p.z, kSparkleArea, kSparkleArea, 0.0f, -1.0f), true);
            }
            m_flags |= kEntityFlag_Dead;
            break;
        case 39: SetSpriteDepth(-3.0f); break;
        default: break;
    }
}

void PlagueEssence::OnStateUpdate() {
    const int32_t state = m_stateMachine.GetState();
    if (state < 0 || state >= kStateCount) return;
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    const StateRow& row = kStates[state];
    if (row.flags & kSparks) EmitSparks(dt);
    if (row.flags & kHover) UpdateHover(dt);
    // Update already cycles when m_cycling is set; a second call in the same frame would take the
    // frame time off twice.
    if ((row.flags & kColourCycle) && !m_cycling) CycleSerumColour();
    if (state >= 22 && state <= 27) UpdateAbsorbSound();
    PlayCues(state, false);
    switch (row.exit) {
        case Exit::kAfter:
            if (t > row.seconds) RequestState(row.next);
            break;
        // The motion is advanced here, so UpdateState must not call FollowTween for a kTween row,
        // nor UpdateFlight for a kFlight row, or it would run at double speed.
        case Exit::kTween:
            FollowTween(dt);
            if (m_tween.IsDone()) RequestState(row.next);
            break;
        case Exit::kFlight:
            if (UpdateFlight(dt)) RequestState(row.next);
            break;
        // kCustom rows leave through UpdateState. kOwner rows stay until outside code requests
        // something else.
        default: break;
    }
    UpdateState(state, t, dt);
}

void PlagueEssence::UpdateState(int32_t state, float t, float dt) {
    Player* hero = Hero();
    switch (state) {
        case 1:
            if (!m_released) break;
            // In the last 0.25 s before the orb appears, the time scale goes back to 1 and the
            // hero's input is switched off. A delay of 0 does all of this and leaves in one
            // update.
            if (m_releaseTimer <= 0.25f) {
                static_cast<tqEnv*>(m_env)->m_timeScale = 1.0f;
                if (hero && hero->InputOn()) hero->SetInputEnabled(false);
            }
            m_releaseTimer -= dt;
            if (m_releaseTimer <= 0.0f) RequestState(2);
            break;
        case 2:
            EmitDrawSparks(dt);
            if (hero) hero->StartVictory(false, 0.0f, 1);
            break;
        case 3:
            if (m_stateMachine.GetPreviousState() == 6) EmitSparks(dt);
            // This branch serves only the visit that comes from state 2, and leaves once the hero
            // has been in the victory state for over 2.5 s; without a hero it does not end by
            // itself. After state 6 nothing here requests a state, so the orb hovers until its
            // owner moves it on.
            if (m_stateMachine.GetPreviousState() == 2 && t > 1.0f && hero) {
                hero->StartVictory(false, 0.0f, 1);
                if (hero->GetState() == Player::kStateVictory && hero->GetTimeInState() > 2.5f) RequestState(4);
            }
            break;
        case 4:
            UpdateBurst(dt);
            DrawWhite();
            break;
        case 5:
            for (qzAnimComponent* sprite : m_burstSprites) {
                if (sprite && !sprite->IsPlaying()) sprite->SetVisible(false);
            }
            UpdateFlash(dt);
            if (m_stateMachine.HasStateTimeCrossed(0.25f) && hero) hero->PlayFanfare();
            break;
        case 6:
            if (m_stateMachine.HasStateTimeCrossed(1.0f) && hero) hero->ProcessPendingStageEvent();
            if (m_stateMachine.HasStateTimeCrossed(0.1f) && hero) {
                hero->PlayAnim("presentItem", 1, 1.0f, true);
                // Enter turned the hero only to work out the target and turned him back; this call
                // with null makes the turn last.
                PresentToHero(nullptr, 0.0f, 0.0f);
            }
            if (m_tweenXZ.IsDone() && hero) {
                const qzVec3 p = hero->GetPosition();
                AddComponent(new SparkleComponent(kSparkleKind, m_env, p.x, p.y, p.z, kSparkleArea, kSparkleArea, 0.0f, -1.0f), true);
            }
            break;
        case 9:
        case 10: FollowTween(dt); break;
        case 14:
        case 16: UpdateOrbit(dt); break;
        case 15:
            FollowTween(dt);
            if (m_tween.IsDone()) RequestState(m_joinRing ? 17 : 16);
            break;
        case 17: UpdateRing(dt); break;
        case 18:
            FollowTween(dt);
            if (m_tween.IsDone()) ShowSprite(false);
            break;
        case 19:
            FollowTween(dt);
            if (m_tween.IsDone()) RequestState(m_waitAtEntrance ? 21 : 20);
            break;
        case 20:
            if (t > 0.2f) FollowTween(dt);
            break;
        case 22:
            // Carries on the lift begun in state 20 until the sprite is hidden at 0.2 s.
            FollowTween(dt);
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) {
                Shake(9.0f, 0.3f);
                ShowSprite(false);
            }
            [[fallthrough]];
        case 23:
        case 24:
        case 25:
            PlaceStageAnim();
            if (m_stageAnim && !m_stageAnim->IsPlaying()) {
                const bool fast = m_speed > 1.0f;
                // Indexed by state - 22. At normal speed the pipes run 22, 23, 24, 25 and then the
                // drop, 27. Above speed 1, state 22 goes straight to 27, and 23 or 24 go to 25.
                // State 26 comes in between each time and reads m_nextState.
                static constexpr int32_t kNext[] = {23, 24, 25, 27};
                static constexpr int32_t kFastNext[] = {27, 25, 25, 27};
                m_nextState = fast ? kFastNext[state - 22] : kNext[state - 22];
                RequestState(26);
            }
            break;
        case 26:
            if (t > (m_speed > 1.0f ? m_pause * 0.5f : m_pause)) RequestState(m_nextState);
            break;
        case 27:
            // The second argument is worked out before the call, so the crossing waits until the
            // height weight has passed 0.9 in an earlier update. The trail loops until 1.4 s and
            // then plays dissipate once, so the state cannot end before the trail has faded, even
            // if the flight is over sooner.
            if (UpdateFlight(dt, m_tweenY.m_value > 0.9f || m_tweenY.IsDone()) && m_trail && !m_trail->IsPlaying()) {
                RequestState(28);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.4f) && m_trail) m_trail->Play("dissipate", 1, 1.0f, true);
            if (t > 1.4f && m_trail && !m_trail->IsPlaying()) m_trail->SetVisible(false);
            break;
        case 29: {
            // Slots leave one after another: slot 0 waits 1 s, slot 7 waits 1 + 7 * 0.25 = 2.75 s.
            const float wait = 1.0f + 0.25f * static_cast<float>(EssenceSlotIndex(m_sourceType));
            if (m_stateMachine.HasStateTimeCrossed(wait)) {
                Shake(5.0f, 0.3f);
                Play(kDepartSound);
            }
            // IsDone is tested before the flight is advanced, so the arrival sound and shake come
            // once, in the update where UpdateFlight finishes.
            if (t > wait && !m_tweenXZ.IsDone() && UpdateFlight(dt)) {
                Play(kArriveSound, 0.5f);
                Shake(5.0f, 0.3f);
            }
            break;
        }
        case 30:
            PlaceStageAnim();
            if (m_stateMachine.HasStateTimeCrossed(1.75f)) Shake(9.0f, 0.3f);
            break;
        case 31:
            if (m_stageAnim && !m_stageAnim->IsPlaying()) HideStageAnim();
            // This state's row has no cycle flag, so the colour change is started here after 0.5
            // s; state 32 carries it on by its flag.
            if (t > 0.5f && !m_cycling) CycleSerumColour();
            break;
        default: break;
    }
}
