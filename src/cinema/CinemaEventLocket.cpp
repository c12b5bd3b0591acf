/*
 * Plays a closing scene as a chain of numbered phases that Update steps through. The first update
 * looks up the layers and the entity, parks the entity at its entry offset and builds the fade
 * palettes; the later phases rely on that. Phases 1 and 4 load m_from, m_to and the two tweens,
 * which the phase after each turns into positions. Sprite sequences, dialogue and the phase clock
 * decide when to move on. The fade palettes belong to this object and are released in its
 * destructor.
 */
#include "cinema/CinemaEventLocket.h"

#include <cstring>

#include "bosses/VorozerOstrelBoss.h"
#include "cinema/CameraController.h"
#include "cinema/CinemaActor.h"
#include "cinema/CinemaDialogue.h"
#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/AnimTile.h"
#include "objects/PathMotionComponent.h"
#include "objects/SilhouetteComponent.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzTexture.h"

namespace {
constexpr const char* kLocketVignette = "Locket scene";
constexpr int32_t kMusic = 13;
constexpr uint32_t kMaxTiles = 128;
const qzVec3 kEntryOffset(9.6f, 3.2f, 0.0f);
const qzVec3 kSitOffset(-4.0f, -1.28f, 0.0f);
constexpr float kHoldPanAfter = 7.0f;
constexpr float kTeleportAt = 0.1f;
constexpr float kGlideTime = 1.5f;
constexpr float kStormTime = 0.5f;
constexpr float kLocketAt = 0.6f;
constexpr float kFirstLineAfter = 2.1f;
constexpr float kSitTime = 1.0f;
constexpr float kSitAt = 0.8f;
constexpr float kSecondLineAfter = 2.8f;
constexpr float kFadeAfterLine = 1.0f;
constexpr float kSepiaInterval = 0.4f;
constexpr float kSepiaPhaseTime = 4.3f;
constexpr float kDepthOffset = -1.9f;
constexpr int32_t kTeleportSound = 410, kLocketSound = 146, kSitSound = 163;
constexpr const char* kFirstKey = "Ending_Last1_01";
constexpr const char* kSecondKey = "Ending_Last2_01";
// The sepia ramp of the global palette: steps 1 to 5, then full sepia; the key is the global palette itself.
constexpr int32_t kFadeTargets[CinemaEventLocket::kSepiaSteps] = {586, 587, 588, 589, 590, PaletteManager::kSepiaPalette};
constexpr int32_t kKeyPalette = 450;
constexpr const char* kRoomLayers[] = {"waterFG",  "PF",        "ladder",        "TORCH",     "vorozerRoom1",
                                       "vorozerRoom2", "vorozerRoomback", "PF_BG", "deepWater", "deepWaterBack",
                                       "fog",      "mg1",       "mg2",           "BG"};

uint32_t Texels(const qzTexture* texture) { return texture->GetWidth() * texture->GetHeight(); }

// The colours a palette may be read at: its CPU copy's texels, none without one.
uint32_t ReadableTexels(const qzTexture* texture) {
    // Null, a texture without a CPU copy and any format but RGBA all count as 0 texels, so loops
    // bounded by this result never touch the pixels.
    return texture && texture->GetPixels() && texture->GetFormat() == qzTexture::kFormat_RGBA ? Texels(texture) : 0;
}

uint32_t Colour(const qzTexture* texture, uint32_t index) {
    uint32_t colour;
    std::memcpy(&colour, texture->GetPixels() + index * 4u, sizeof colour);
    return colour;
}

qzTexture* Palette(int32_t id) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(id, true) : nullptr;
}

// A null palette leaves the sprite's current one in place, so a fade step that could not be built
// keeps the look of the step before it.
void SetPalette(qzAnimComponent* sprite, qzTexture* palette) {
    if (sprite && palette) sprite->m_sprite.m_palette = palette;
}
}  // namespace

CinemaEventLocket::CinemaEventLocket(CameraController* owner, tqEnv* env)
    : CinemaEvent(owner, env), m_moveX(FinishedCinemaTween()), m_moveY(FinishedCinemaTween()) {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(kMusic);
    }
}

CinemaEventLocket::~CinemaEventLocket() { ReleaseFadePalettes(); }

qzAnimComponent* CinemaEventLocket::Sprite() const {
    return m_vorozer ? m_vorozer->FindComponent<qzAnimComponent>() : nullptr;
}

void CinemaEventLocket::Place(const qzVec3& at) {
    if (m_vorozer) m_vorozer->SetPosition(at);
}

// m_prevTime is left alone because Update copies m_time into it first: the next update then spans
// 0 to dt, and a moment early in the new phase is not missed.
void CinemaEventLocket::Phase(int32_t phase) {
    m_phase = phase;
    m_time = 0.0f;
}

// The first key texel that matches decides, even when the target is too short to supply a colour.
// Without a readable key the inner loop has nothing to search and the result is a plain copy. The
// caller owns the new texture.
qzTexture* CinemaEventLocket::FadePalette(const qzTexture* p, const qzTexture* key, const qzTexture* target) {
    const uint32_t texels = ReadableTexels(p);
    if (texels == 0) return nullptr;
    // The buffer holds 256 colours: a wider palette keeps only those, and a float width past the texels reads
    // no further than them.
    const uint32_t count = texels < kMaxColours ? texels : kMaxColours;
    const uint32_t width = p->m_paletteEntryCount > 0.0f ? static_cast<uint32_t>(p->m_paletteEntryCount) : texels;
    // Example: 300 texels with an entry count of 20 give count 256 and mapped 20, so colours 1 to
    // 19 may change and 20 to 255 are copied as they are. With an entry count of 0 the width is
    // 300 and mapped becomes 256.
    const uint32_t mapped = width < count ? width : count;
    const uint32_t keyTexels = ReadableTexels(key);
    const uint32_t targetTexels = ReadableTexels(target);
    uint32_t buffer[kMaxColours] = {};
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t colour = Colour(p, j);
        if (j > 0 && j < mapped) {
            for (uint32_t k = 0; k < keyTexels; ++k) {
                if (Colour(key, k) != colour) continue;
                if (k < targetTexels) colour = Colour(target, k);
                break;
            }
        }
        buffer[j] = colour;
    }
    auto* texture = new qzTexture();
    texture->Create(qzTexture::kFormat_RGBA, buffer, count, 1);
    texture->m_paletteEntryCount = p->m_paletteEntryCount > 0.0f ? p->m_paletteEntryCount : static_cast<float>(count);
    return texture;
}

// Releasing first lets a repeated call free the earlier set. Slot i serves fade step i + 1.
// Without a hero palette the slots become null, and SetPalette skips them.
void CinemaEventLocket::BuildFadePalettes() {
    ReleaseFadePalettes();
    qzTexture* hero = CinemaActor::HeroPalette();
    SetPalette(Sprite(), hero);
    const qzTexture* key = Palette(kKeyPalette);
    for (int32_t i = 0; i < kSepiaSteps; ++i) m_fadePalettes[i] = hero ? FadePalette(hero, key, Palette(kFadeTargets[i])) : nullptr;
}

void CinemaEventLocket::ReleaseFadePalettes() {
    for (qzTexture*& palette : m_fadePalettes) PaletteManager::ReleaseTexture(palette);
}

void CinemaEventLocket::FindLayers() {
    // A layer the stage lacks is logged once here and skipped by every step.
    for (uint32_t i = 0; i < kRoomLayerCount; ++i) m_layers[i] = StageLayer::Find(m_pEnv, kRoomLayers[i], nullptr);
}

// The step must be 0 to 6. The layers take it unchanged as their palette swap, while the sprite
// takes slot step - 1: step 3 uses slot 2, built from palette 588. Step 0 has no slot and goes
// back to the hero's palette.
void CinemaEventLocket::SetSepiaStep(int32_t step) {
    for (const int32_t index : m_layers) StageLayer::SetPaletteSwap(m_pEnv, index, static_cast<uint32_t>(step));
    SetPalette(Sprite(), step == 0 ? CinemaActor::HeroPalette() : m_fadePalettes[step - 1]);
}

void CinemaEventLocket::SetStorm(bool on) {
    VignetteCast::SetFirstFlash();
    SetLightningStorm(on);
}

void CinemaEventLocket::Update(float dt) {
    m_prevTime = m_time;
    m_time += dt;
    m_moveX.Advance(dt);
    m_moveY.Advance(dt);
    if (!m_searched) {
        // Set before the search, so a missing entity is not looked for again.
        m_searched = true;
        FindLayers();
        m_vorozer = m_pEnv->FindEntityByName("vorozer");
        if (m_vorozer) {
            m_vorozer->m_cullMode = 0;
            if (qzAnimComponent* sprite = Sprite()) sprite->SetVisible(false);
            const qzVec3 at = m_vorozer->GetPosition();
            // An entity with physics gets its home at depth 0, another keeps its own depth. A home
            // of (50, 10) puts the entry at (59.6, 13.2).
            m_home = m_vorozer->m_physics ? qzVec3(at.x, at.y, 0.0f) : at;
            Place(m_home + kEntryOffset);
        } else {
            VignetteCast::LogMissing(m_loggedVorozer, kLocketVignette, "entity \"vorozer\"");
        }
        // Has to follow the entity search, because Sprite() finds nothing until m_vorozer is set.
        BuildFadePalettes();
        SetSepiaStep(0);
    }
    qzEntity* tiles[kMaxTiles];
    const uint32_t tileCount = m_pEnv->GetEntitiesByType(OBJECTTYPE_ANIM_TILE, tiles, kMaxTiles);
    // Repeated every update, so a tile that joins the stage later is marked too.
    for (uint32_t i = 0; i < tileCount; ++i) static_cast<AnimTile*>(tiles[i])->m_paletteFromLayer = true;

    qzAnimComponent* sprite = Sprite();
    DialogueManager& dialogue = DialogueManager::Get();
    switch (m_phase) {
    case 0:
        if (m_time > kHoldPanAfter) {
            Phase(1);
            if (m_pOwner) {
                if (m_pOwner->m_pPathMotion) m_pOwner->m_pPathMotion->m_paused = true;
                // Keeps the path marked as unfinished until phase 8 sets the flag.
                m_pOwner->m_pathDone = false;
            }
        }
        break;
    case 1:
        if (HasTimeCrossed(kTeleportAt)) {
            Phase(2);
            if (sprite) {
                sprite->SetVisible(true);
                sprite->Play("teleportIn", 1, 1.0f);
                sprite->Update(0.0f);
                // The depth goes on the sprite's own offset, so Place can rewrite the entity's
                // position without losing it.
                sprite->m_localOffset.z = kDepthOffset;
                auto* silhouette = new SilhouetteComponent();
                silhouette->m_pEntity = m_vorozer;
                silhouette->m_pAnim = sprite;
                m_vorozer->AddComponent(silhouette, true);
            }
            // The tween type is the curve family times 4 plus the direction. With x eased at both
            // ends and y only at the end, the glide bends instead of following a straight line.
            VignetteCast::InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kInOut, kGlideTime);
            VignetteCast::InitUnit(m_moveY, qzTween::kQuad * 4 + qzTween::kOut, kGlideTime);
            m_from = m_vorozer ? m_vorozer->GetPosition() : m_home;
            m_to = m_home;
            VignetteCast::PlaySound(kTeleportSound);
            SetStorm(true);
        }
        break;
    case 2:
        Place(qzVec3(m_from.x + (m_to.x - m_from.x) * m_moveX.m_value, m_from.y + (m_to.y - m_from.y) * m_moveY.m_value,
                     m_from.z + (m_to.z - m_from.z) * m_moveY.m_value));
        if (HasTimeCrossed(kStormTime)) SetStorm(false);
        // With a sprite this takes two steps: teleportIn runs once and hands over to the endless
        // idle, then the phase waits for the glide as well. It therefore lasts at least the 1.5 s
        // of the tweens, longer if teleportIn does.
        if (!sprite || sprite->GetLoopsLeft() == 0) {
            if (sprite) sprite->Play("idle", -1, 0.25f);
            // Without a reaper there is nothing to wait for.
            if (!sprite) Phase(3);
        } else if (sprite->IsSequence("idle") && m_moveY.IsDone()) {
            Phase(3);
        }
        break;
    case 3:
        if (HasTimeCrossed(kLocketAt)) {
            VignetteCast::PlaySound(kLocketSound, 0.5f);
            if (sprite) sprite->Play("locketIntro", 1, 1.0f);
        }
        // Idle was started with -1 loops and does not run out, so zero loops left here means
        // locketIntro has ended.
        if (sprite && sprite->GetLoopsLeft() == 0) sprite->Play("locketHold", -1, 0.5f);
        if (m_time > kFirstLineAfter) {
            Phase(4);
            CinemaDialogue::Start(kFirstKey);
        }
        break;
    case 4:
        if (dialogue.IsFinished()) {
            Phase(5);
            VignetteCast::InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kOut, kSitTime);
            VignetteCast::InitUnit(m_moveY, qzTween::kQuad * 4 + qzTween::kOut, kSitTime);
            m_from = m_home;
            m_to = m_home + kSitOffset;
        }
        break;
    case 5: {
        // The sitting animation starts at 0.8 s, while the 1.0 s slide is still finishing.
        if (HasTimeCrossed(kSitAt)) {
            if (m_vorozer) m_vorozer->FlipFacing();
            if (sprite) sprite->Play("locketSitIntro", 1, 0.75f);
            VignetteCast::PlaySound(kSitSound, 0.75f);
        }
        qzVec3 at = qzVec3Lerp(m_from, m_to, m_moveY.m_value);
        at.x = qzVec3Lerp(m_from, m_to, m_moveX.m_value).x;
        Place(at);
        if (sprite && sprite->GetLoopsLeft() == 0) sprite->Play("locketSit", -1, 1.0f);
        if (m_time > kSecondLineAfter) {
            Phase(6);
            CinemaDialogue::Start(kSecondKey);
        }
        break;
    }
    case 6:
        if (dialogue.IsFinished() && dialogue.GetFinishedTime() > kFadeAfterLine) {
            Phase(7);
            m_sepiaStep = 0;
            // Zero makes the first update of phase 7 take step 1 at once.
            m_sepiaTimer = 0.0f;
        }
        break;
    case 7:
        m_sepiaTimer -= dt;
        if (m_sepiaTimer <= 0.0f) {
            // Steps stop at 6: 4 becomes 5, 5 becomes 6 and 6 stays. With 0.4 s between them, step
            // 6 comes about 2.0 s into the phase and holds until 4.3 s.
            m_sepiaStep = m_sepiaStep + 1 < kSepiaSteps ? m_sepiaStep + 1 : kSepiaSteps;
            m_sepiaTimer = kSepiaInterval;
            SetSepiaStep(m_sepiaStep);
        }
        // Set directly rather than through Phase, as phase 8 does not use the clock.
        if (m_time > kSepiaPhaseTime) m_phase = 8;
        break;
    default:
        if (tqWorld* world = tqWorld::TryGet()) world->m_bTransitionFreeze = false;
        if (m_pOwner) m_pOwner->m_pathDone = true;
        break;
    }
}
