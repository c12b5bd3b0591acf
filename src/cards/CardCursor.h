#pragma once
// The card screens' selection marker: four mirrored corner sprites around a box that glide to a new target along
// a short curve and breathe outward every 100 frames. The deck editor and the match drive it every frame.
#include <cstdint>

#include "qzBezier.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

class CardCursor : public qzComponent {
public:
    static constexpr const char* kBank = "cards/carder.anb";
    static constexpr const char* kSequence = "cursor";
    static constexpr const char* kCornerBank = "menus/cornerCursor.anb";
    static constexpr const char* kCornerSequence = "cursor_LL";
    static constexpr int32_t kCornerPalette = 158;
    static constexpr float kGlideSeconds = 0.1f;
    // A target (or an end point) further than this from the middle in y is a parking place: no glide there.
    static constexpr float kGlideReachY = 40.0f;
    static constexpr float kInset = 0.25f;
    static constexpr float kPulse = 0.1f;
    static constexpr float kLower = 0.1f;
    static constexpr int32_t kCorners = 4;

    // Null pass: the world pass, where the card screens draw.
    explicit CardCursor(qzRenderPass* pass = nullptr);
    ~CardCursor() override;

    // Places the corners around the shown position.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Shows the frame here; the end point stays, so the next glide starts from it.
    void SetPosition(const qzVec3& position);
    void MoveTo(const qzVec3& position, bool instant);
    // Moves along the glide; the shown position, or the end point when still.
    qzVec3 Advance(float dt);
    // Moves the whole glide with a scrolling list.
    void Shift(const qzVec3& delta);
    void SetCornerStyle(bool on);

    bool IsGliding() const { return m_glide >= 0.0f; }
    const qzVec3& GetShownPosition() const { return m_shown; }
    const qzVec3& GetEndPoint() const { return m_curve.m_p3; }
    const qzBezier& GetCurve() const { return m_curve; }
    qzAnimComponent* GetCorner(int32_t k) const { return m_corners[k]; }
    bool IsCornerStyle() const { return m_cornerStyle; }

    float m_scale = 1.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;

private:
    void PlayCorners();

    qzBezier m_curve{};
    float m_glide = -1.0f;
    qzVec3 m_shown{0.0f, 0.0f, 0.0f};
    float m_time = 0.0f;
    bool m_cornerStyle = false;
    qzAnimComponent* m_corners[kCorners] = {};
};
