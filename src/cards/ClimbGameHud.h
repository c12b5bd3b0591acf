#pragma once
// The climbing game's tower progress bar on the left of the screen: the tower picture, the hero's marker that
// rises with the players' climb, and the host's marker on a rope below it. The host owns it, adds it to its own
// components (so its update draws the strip and steps the pieces) and feeds it both progress fractions.
#include <cstdint>

#include "qzObject.h"
#include "qzShapeDraw.h"

class qzAnimComponent;

class ClimbGameHud : public qzComponent, public qzObject {
public:
    static constexpr const char* kBank = "HUD/miniGameHUD.anb";
    static constexpr uint32_t kRopePieces = 36;
    static constexpr float kBarBottom = -9.8f;   // progress 0
    static constexpr float kBarHeight = 17.0f;   // progress 1 stands at the top marker's 7.2
    static constexpr float kRopeStep = 0.48f;
    static constexpr float kStripWidth = 3.2f;
    static constexpr uint32_t kStripColour = 0xff000000u;

    ClimbGameHud();
    ~ClimbGameHud() override;

    // Showing hides every rope piece too: the next progress update shows the right ones.
    void SetVisible(bool show);
    // Fractions of the climb: the hero's 0 to 1, the host's uncapped (above 1 hides the whole rope).
    void SetProgress(float heroProgress, float hostProgress);
    void Update(float dt) override;

    static float BarY(float progress) { return kBarBottom + kBarHeight * progress; }
    bool IsShown() const { return m_shown; }

    qzAnimComponent* m_pTower = nullptr;
    qzAnimComponent* m_pHeroIcon = nullptr;
    qzAnimComponent* m_pTopMarker = nullptr;
    qzAnimComponent* m_pRope[kRopePieces] = {};
    qzAnimComponent* m_pHostMarker = nullptr;
    qzShapeDraw* m_pStrip = nullptr;
    bool m_shown = false;

private:
    qzAnimComponent* AddPiece(const char* bank, const char* sequence, float x, float y, float depth);
};
