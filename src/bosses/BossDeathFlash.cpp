/*
 * Draws the full-screen flash behind a dying boss, and separately runs the short palette flash of
 * a hurt sprite. Attach has to come first, because it supplies the owner and the mode; Start(true)
 * then slows time, stops the music and hides the layers, Update redraws the flash each frame, and
 * Start(false) brings time and layers back. Mode 3 paints sliding bars, while the other modes fill
 * the view with one colour. The shared s_active and s_current are set by Update, so they stay
 * unset between Start and the first Update.
 */
#include "bosses/BossDeathFlash.h"

#include <cmath>

#include "frontend/ScreenEffectsReduced.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzEntity.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"

bool BossDeathFlash::s_active = false;
BossDeathFlash* BossDeathFlash::s_current = nullptr;
// This is a reference, not a copy: writing it flips the render device's own silhouette switch.
bool& g_deathFlashSilhouettes = qzRenderDevice::s_silhouettes;
uint32_t s_enemyFreeze = 0;

namespace {
constexpr uint32_t kBoxTriangles = 12;  // a frame draws at most five boxes (mode 3)
constexpr uint32_t kRampSteps = 18;
constexpr float kRampRate = 60.0f;  // steps per second
constexpr float kBandHeight = 0.7f;
constexpr float kWorldPerPixel = 0.1f;

tqEnv* EnvOf(const qzEntity* owner) { return owner ? static_cast<tqEnv*>(owner->m_env) : nullptr; }
}  // namespace

BossDeathFlash::BossDeathFlash()
    : m_shapeDraw(new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), kBoxTriangles, 0)) {}

BossDeathFlash::~BossDeathFlash() {
    delete m_shapeDraw;
    // The flags are shared by all flashes, so one that is destroyed while idle must leave them
    // alone; another boss's flash may be running.
    if (!m_on) return;
    s_active = false;
    s_current = nullptr;
    g_deathFlashSilhouettes = false;
}

uint32_t BossDeathFlash::StepColour(int32_t step) {
    if (step == 0) return kBlack;
    return step == 2 ? kDarkBlue : kLightBlue;
}

// An owner with a physics body is taken to stand at depth 0, whatever its transform says; others
// use their own z. The drawer is placed again on each draw, so it follows an owner that changes
// depth.
float BossDeathFlash::OwnerDepth() const { return m_owner->m_physics ? 0.0f : m_owner->m_transform.m_position.z; }

void BossDeathFlash::PlaceDrawer() { m_shapeDraw->SetPosition(qzVec3(0.0f, 0.0f, OwnerDepth() + kDepthBehind)); }

void BossDeathFlash::Start(bool on) {
    // Repeated calls with the same value do nothing. Otherwise a second Start(true) would find the
    // layers already hidden, record them as not visible, and Start(false) would never show them
    // again.
    if (on == m_on || !m_owner) return;
    tqEnv* env = EnvOf(m_owner);
    if (on) {
        m_colourPicked = false;
        m_interval = kInterval;
        PlaceDrawer();
        m_cycle = 0;
        if (m_mode == 1) m_interval = kCycleInterval;
        if (m_mode == 2) {
            g_deathFlashSilhouettes = true;
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                if (Player* player = PlayerUtil::GetPlayerActive(i)) player->ClearInvincibility();
            }
        }
        if (m_mode == 3) {
            m_interval = kBarInterval;
            m_colour = kBlack;
        }
        m_timer = 0.0f;
        if (env) env->m_timeScale = kSlowMotion;
        if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
        qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
        const int32_t count = layers ? layers->GetLayerCount() : 0;
        for (int32_t i = 0; i < count && i < kLayers_Max; ++i) {
            // Remembers which layers were visible, so that Start(false) shows only those and
            // leaves alone the ones that were hidden beforehand. Layers from kLayers_Max up are
            // neither hidden nor restored.
            m_hiddenLayers[i] = layers->IsLayerVisible(i);
            if (m_hiddenLayers[i]) layers->SetLayerVisible(i, false);
        }
        m_on = true;
        return;
    }
    ControllerLight::SetAll(ControllerLight::GetDefault());
    m_colourPicked = false;
    // The scale goes back to 1, not to whatever it was before the flash.
    if (env) env->m_timeScale = 1.0f;
    s_current = nullptr;
    s_active = false;
    qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
    const int32_t count = layers ? layers->GetLayerCount() : 0;
    for (int32_t i = 0; i < count && i < kLayers_Max; ++i) {
        if (m_hiddenLayers[i]) layers->SetLayerVisible(i, true);
    }
    if (m_restoreAnimTiles) ShowAnimTiles();
    if (m_mode == 2) g_deathFlashSilhouettes = false;
    m_shapeDraw->Update(0.0f);
    m_on = false;
}

void BossDeathFlash::ShowAnimTiles() {
    tqEnv* env = EnvOf(m_owner);
    if (!env || !env->GetRootEntity()) return;
    int32_t found = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // ForEach runs through all the children, so the limit works by ignoring the rest. A tile
        // counts towards it even if it has no animation component.
        if (found >= kMaxAnimTiles || child->m_objectType != OBJECTTYPE_ANIM_TILE) return;
        ++found;
        if (auto* anim = child->FindComponent<qzAnimComponent>()) anim->SetVisible(true);
    });
}

void BossDeathFlash::UpdateColour() {
    // Only the random colours below re-arm the timer. In modes 1 and 2 it stays at or below zero
    // after Start, so they refresh on every update.
    if (m_timer > 0.0f) return;
    if (m_mode == 2) {
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        m_colour = palettes && palettes->IsOverrideActive() ? kPaleBlue : kWhite;
        ControllerLight::SetAll(m_colour);
        return;
    }
    if (m_mode == 1) {
        // The ramp has 18 steps at 60 per second, so it repeats every 0.3 s. At step 9, f is 0.5,
        // giving green 32 + 103 = 135 and blue 33. Only the controller light changes; m_colour is
        // left as it is.
        const uint32_t step = static_cast<uint32_t>(std::trunc(m_elapsed * kRampRate)) % kRampSteps;
        const float f = float(step) / float(kRampSteps);
        const uint32_t green = 32u + static_cast<uint32_t>(std::trunc(207.0f * f));
        const uint32_t blue = static_cast<uint32_t>(std::trunc(66.0f * f));
        ControllerLight::SetAll(0xFF000000u | blue << 16 | green << 8);
        return;
    }
    m_timer = m_interval;
    // With reduced screen effects the first random colour is kept for the whole flash. Start
    // clears m_colourPicked, so each flash still picks one.
    if (ScreenEffectsReduced() && m_colourPicked) return;
    const uint32_t red = qzRandomInt() % 255u;
    const uint32_t green = qzRandomInt() % 255u;
    const uint32_t blue = qzRandomInt() % 255u;
    m_colour = 0xFF000000u | blue << 16 | green << 8 | red;
    ControllerLight::SetAll(m_colour);
    m_colourPicked = true;
}

void BossDeathFlash::DrawScreen() {
    const qzGameCamera* camera = EnvOf(m_owner)->m_camera;
    if (!camera) return;
    PlaceDrawer();
    const qzVec3 c = camera->GetTarget();
    const float hw = 0.5f * camera->GetViewWidth() + kViewMargin;
    const float hh = 0.5f * camera->GetViewHeight() + kViewMargin;
    qzBox box;
    box.FromCorners(qzVec3(c.x - hw, c.y - hh, c.z), qzVec3(c.x + hw, c.y + hh, c.z));
    m_shapeDraw->DrawBox(box, m_colour, true);
}

void BossDeathFlash::DrawBars() {
    if (m_timer <= 0.0f) {
        m_timer = m_interval;
        // The colour that has just finished sliding in becomes the background, and the next one
        // slides over it. The first pass puts light blue over black, the second dark blue over
        // light blue, the third light blue over dark blue; black does not return, since m_cycle
        // only grows.
        m_colour = StepColour(m_cycle);
        ++m_cycle;
    }
    const float p = std::fabs((m_interval - m_timer) / m_interval);
    PlaceDrawer();
    const qzGameCamera* camera = EnvOf(m_owner)->m_camera;
    if (!camera) return;
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    const float W = float(width / 2) * kWorldPerPixel, H = float(height / 2) * kWorldPerPixel;
    const bool odd = (m_cycle % 2) != 0;
    const float L = 4.0f * (odd ? W : H) / kViewMargin;
    // p runs from 0 to 1 over the interval, and truncating makes the bars advance in jumps of
    // kViewMargin instead of gliding.
    const float Q = qzTruncateToMultiple((L + kViewMargin) * p, kViewMargin);
    const qzVec3 c = camera->GetTarget();
    const uint32_t bar = StepColour(m_cycle);
    auto fill = [&](float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        qzBox box;
        box.FromCorners(qzVec3(x0, y0, z), qzVec3(x1, y1, z));
        m_shapeDraw->DrawBox(box, colour, true);
    };
    if (odd) {
        // Half a bar's height. With H = 10 it is 3.5, so the middle bar spans -3.5 to 3.5 and the
        // outer two reach 10.5, just past the view's edge. The middle bar grows from the left, the
        // outer ones from the right.
        const float band = 0.5f * kBandHeight * H;
        fill(c.x - W, c.y - band, c.x - W + Q, c.y + band, c.z, bar);
        fill(c.x + W - Q, c.y - 3.0f * band, c.x + W, c.y - band, c.z, bar);
        fill(c.x + W - Q, c.y + band, c.x + W, c.y + 3.0f * band, c.z, bar);
    } else {
        // Four columns, each half of W wide, cover the full width of 2W. Even ones grow from the
        // low y edge and odd ones from the high edge.
        for (int32_t i = 0; i < 4; ++i) {
            const float x0 = c.x - W + float(i) * 0.5f * W;
            if (i % 2 == 0) fill(x0, c.y - H, x0 + 0.5f * W, c.y - H + Q, c.z, bar);
            else fill(x0, c.y + H - Q, x0 + 0.5f * W, c.y + H, c.z, bar);
        }
    }
    fill(c.x - W, c.y - H, c.x + W, c.y + H, c.z + kBackgroundDepth, m_colour);
}

void BossDeathFlash::RevivePlayers() {
    bool revived = false;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        // Runs on each update while m_revivePlayers is set, so a player who falls to zero during
        // the flash is back at 1 health on the next update.
        if (!player || player->m_combat.m_health > 0.0f) continue;
        player->m_combat.m_health = 1.0f;
        revived = true;
    }
    tqWorld* world = tqWorld::TryGet();
    if (revived && world) world->m_bPlayerReady = 1;
}

void BossDeathFlash::Update(float dt) {
    if (!m_owner || !m_on) return;
    s_active = true;
    s_current = this;
    // Dividing cancels the owner's own slowdown: at scale 0.5 a dt of 0.01 takes 0.02 off the
    // timer, while m_elapsed grows by 0.01. A scale of 0 counts as 1 to avoid dividing by zero.
    const float ownerScale = m_owner->m_timeScale != 0.0f ? m_owner->m_timeScale : 1.0f;
    m_timer -= dt / ownerScale;
    m_elapsed += dt;
    if (m_mode == 3) {
        DrawBars();
    } else {
        UpdateColour();
        DrawScreen();
    }
    m_shapeDraw->Update(dt);
    if (m_revivePlayers) RevivePlayers();
}

// ---- HurtFlashComponent ----

void HurtFlashComponent::Start() {
    // A new hit during a flash simply restarts the time. The palette to return to is m_palette,
    // not one read from the sprite, so the hurt palette can't be mistaken for the normal one.
    m_time = kTime;
    if (m_palette == kNoPalette || !m_anim) return;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_anim->m_sprite.m_palette = palettes->GetPalette(kHurtPalette, true);
    }
    m_anim->m_sprite.m_paletteRow = 0.0f;
    if (!m_silhouette) return;
    m_silhouette->m_bEnabled = false;
    if (m_silhouette->m_bBlack) {
        m_silhouette->SetNormal();
        m_silhouette->m_bBlack = false;
        m_silhouette->m_bBlackThisFrame = false;
    }
}

void HurtFlashComponent::Update(float dt) {
    if (m_time <= 0.0f) return;
    m_time -= dt;
    // The row falls in proportion to the time left. The last step may overshoot below zero, so the
    // end of the flash sets time and row to exactly 0.
    if (m_anim) m_anim->m_sprite.m_paletteRow = kRowScale * m_time;
    if (m_time > 0.0f) return;
    m_time = 0.0f;
    if (m_anim) m_anim->m_sprite.m_paletteRow = 0.0f;
    if (m_palette == kNoPalette) return;
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && m_anim) {
        m_anim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    if (m_silhouette) {
        m_silhouette->m_bEnabled = true;
        // Steps the silhouette once straight away, so it doesn't have to wait for its next regular
        // update after being switched off.
        m_silhouette->Update(1.0f / 60.0f);
    }
}

void BossDeathFlash::Attach(qzEntity* boss, int32_t campaign) {
    m_owner = boss;
    // Campaigns 1 to 3 map straight to the mode of the same number; any other value, negative ones
    // included, gets mode 0 with its random colours.
    m_mode = campaign >= 1 && campaign <= 3 ? campaign : 0;
    boss->AddComponent(this, false);
}
