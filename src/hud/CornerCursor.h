#pragma once
// The menu cursor: four corner marks around the selected item. It follows a menu as its listener, or is
// fitted by hand around a text (the dialogue's options).
#include <cstdint>

#include "qzMenuManager.h"
#include "qzRenderComponent.h"
#include "qzShapeDraw.h"
#include "qzSoundEmitter.h"

class qzRenderPass;
class qzTextComponent;

class CornerCursor : public qzRenderComponent, public qzMenuListener {
public:
    static constexpr int32_t kMoveSound = 82;
    static constexpr int32_t kSoundScene = 1;  // the interface scene
    static constexpr float kMargin = 0.4f;     // between the fitted box and the corners
    static constexpr float kArm = 0.6f;        // length of each corner's two strokes
    static constexpr uint32_t kColour = 0xFFFFFFFFu;

    explicit CornerCursor(qzRenderPass* pass);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void OnShow(bool visible) override;
    // Plays the move sound unless instant, then fits around the item's text, else its animation, else its place.
    void OnSelect(qzMenuItem* item, bool instant) override;
    void OnAccept(qzMenuItem*) override {}
    void OnBack(qzMenuItem*) override {}

    // Fits the corners around the text's laid-out box, by its alignment.
    void MeasureText(const qzTextComponent* text);
    // Fits around a box given in world units (min and max corners).
    void Fit(const qzVec3& min, const qzVec3& max);

    bool IsShown() const { return m_shown; }
    // The fitted box relative to the cursor's position.
    const qzVec3& GetMin() const { return m_min; }
    const qzVec3& GetMax() const { return m_max; }
    uint32_t GetMoveSoundsPlayed() const { return m_moveSounds; }

    qzRenderPass* m_pass;
    qzSoundEmitter m_emitter;

private:
    void Draw();

    bool m_shown = true;
    qzVec3 m_min, m_max;
    uint32_t m_moveSounds = 0;
    qzShapeDraw m_shape;
};
