#pragma once
// The flash every boss starts at its defeat: the world slows to 0.3, the music stops, every layer of the level
// vanishes and a screen-filling rectangle of flashing colour is drawn a little behind the boss, so that only
// the sprites stand out; the controllers' lights flash with it. The boss sets its mode from the campaign's
// hero: 0 random colours, 1 a colour cycle of the lights, 2 black silhouettes on white, 3 sweeping bars. The
// boss stops it itself; the flash keeps no time of its own.
//
// HurtFlashComponent: the short palette flash an ordinary enemy shows when hurt, for objects that are not
// enemies.
#include <cstdint>

#include "qzObject.h"

class SilhouetteComponent;
class qzAnimComponent;
class qzEntity;
class qzShapeDraw;

class BossDeathFlash : public qzComponent {
public:
    static constexpr int32_t kLayers_Max = 64;
    static constexpr int32_t kMaxAnimTiles = 128;
    // Colours in the engine's word order, 0xAABBGGRR.
    static constexpr uint32_t kBlack = 0xFF000000u;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr uint32_t kPaleBlue = 0xFFFCE0B4u;   // mode 2 under a palette override
    static constexpr uint32_t kLightBlue = 0xFFFCB800u;  // mode 3's steps 1 and 3 on
    static constexpr uint32_t kDarkBlue = 0xFFAA1000u;   // mode 3's step 2
    static constexpr float kInterval = 0.12f, kCycleInterval = 0.23f, kBarInterval = 0.2f;
    static constexpr float kSlowMotion = 0.3f;
    static constexpr float kDepthBehind = 4.0f;   // the rectangle lies this much behind the boss
    static constexpr float kViewMargin = 1.6f;    // the rectangle overlaps the view by this on each side
    static constexpr float kBackgroundDepth = 10.0f;  // mode 3's background behind its bars

    BossDeathFlash();
    // Leaves the time scale, the layers and the lights as they are: a stage being torn down is not touched.
    ~BossDeathFlash() override;
    BossDeathFlash(const BossDeathFlash&) = delete;
    BossDeathFlash& operator=(const BossDeathFlash&) = delete;

    void Update(float dt) override;
    // Starts or stops the flash; starting a running flash or stopping a stopped one changes nothing. Needs
    // the owner.
    void Start(bool on);
    // Joins the boss as its flash, in the campaign's mode (1 to 3; any other plays mode 0).
    void Attach(qzEntity* boss, int32_t campaign);
    // Mode 3's colour of step k: black first, dark blue third, light blue otherwise.
    static uint32_t StepColour(int32_t step);

    bool m_restoreAnimTiles = false;
    bool m_revivePlayers = true;
    bool m_colourPicked = false;
    int32_t m_mode = 0;
    bool m_on = false;
    float m_interval = kInterval;
    qzEntity* m_owner = nullptr;
    qzShapeDraw* m_shapeDraw;
    float m_timer = 0.0f;
    uint32_t m_colour = kBlack;
    float m_elapsed = 0.0f;
    bool m_hiddenLayers[kLayers_Max] = {};
    int32_t m_cycle = 0;

    // A flash is running; s_current is that flash.
    static bool s_active;
    static BossDeathFlash* s_current;

private:
    float OwnerDepth() const;
    void PlaceDrawer();
    void UpdateColour();
    void DrawScreen();
    void DrawBars();
    void RevivePlayers();
    void ShowAnimTiles();
};

// Mode 2 is running: the sprites and particles of the world passes draw opaque black (the render device's
// silhouette switch).
extern bool& g_deathFlashSilhouettes;

class HurtFlashComponent : public qzComponent {
public:
    static constexpr int32_t kHurtPalette = 9;
    static constexpr int32_t kNoPalette = 601;  // the object has no palette of its own
    static constexpr float kTime = 1.0f / 3.0f;
    static constexpr float kRowScale = 0.75f;

    void Update(float dt) override;
    void Start();

    qzAnimComponent* m_anim = nullptr;
    SilhouetteComponent* m_silhouette = nullptr;
    float m_time = 0.0f;
    int32_t m_palette = kNoPalette;
};

// Set by boss encounters to hold every enemy still; enemies only read it.
extern uint32_t s_enemyFreeze;
