#pragma once
// Plays the sequences of a bank on an entity: steps frames by their durations at a speed and loop count,
// shows the current frame's image through an embedded sprite in one render pass and answers the current
// frame's named properties (combat boxes, flags, points).
#include <cstdint>

#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzRenderComponent.h"
#include "qzRenderObjectSprite.h"
#include "qzVec3.h"

class qzRenderPass;
class qzTexture;

class qzAnimComponent : public qzRenderComponent {
public:
    static constexpr float kPropertyScale = 0.1f;  // pixels to world units

    explicit qzAnimComponent(qzRenderPass* pass);
    ~qzAnimComponent() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Drops the bank (the set and the image shown stay) and clears the playing state.
    void Reset();
    void SetAnb(const char* path, qzTexture* palette = nullptr, bool deferred = false);
    void SetRenderPass(qzRenderPass* pass);
    void SetVisible(bool visible);
    // Clamped to [0, 1]; stores trunc(a x 255).
    void SetAlpha(float alpha);

    // loops -1 plays forever. Without restart, playing the current sequence again changes nothing.
    void Play(const char* name, int32_t loops = -1, float speed = 1.0f, bool restart = false);
    void PlayHash(uint32_t hash, int32_t loops = -1, float speed = 1.0f);
    void PlayIndex(uint32_t index, float speed = 1.0f);
    void SetSequence(const char* name);
    void Restart(int32_t loops, float speed);
    // A frame past the sequence's end shows its last frame.
    void SetFrame(uint32_t index);
    // A frame number from a counter kept outside the sequence (pulses shared by a stage's objects), wrapped to the
    // sequence's frames: a bank with fewer frames than the counter counts stays within them. 0 without a sequence.
    uint32_t WrapFrameIndex(uint32_t counter) const;
    void SetFrameTimeLeft(float seconds);

    bool IsSequence(const char* name) const;
    bool IsSequenceHash(uint32_t hash) const;
    bool HasSequence(const char* name) const;
    bool HasSequenceName(const char* name) const { return HasSequence(name); }
    // 0 when the bank lacks it.
    uint32_t GetSequenceIndex(const char* name) const;
    uint32_t GetSequenceHash() const;
    bool IsAnb(const char* path) const;
    bool IsNewFrame() const;
    // A sequence is set and loops remain.
    bool IsPlaying() const { return m_pSequence && m_loopsLeft != 0; }
    uint32_t GetFrameImageIndex() const;
    uint32_t PredictFrame(float dt) const;
    qzVec3 GetImageSize() const;  // pixels
    qzVec3 GetImageWorldSize() const { return GetImageSize() * kPropertyScale; }
    qzVec3 GetImageOffset() const;

    // frameIndex -1: the current frame. Searches the frame, the sequence, the frame's image, then the bank.
    qzAnbProperty* FindProperty(int32_t frameIndex, uint32_t hash) const;
    qzAnbProperty* FindPropertyByName(const char* name, int32_t frameIndex = -1) const;
    bool HasProperty(const char* name) const { return FindPropertyByName(name) != nullptr; }
    bool GetPropertyBool(const char* name, int32_t frameIndex = -1) const;
    // Null when the property is missing or holds no string.
    const char* GetPropertyString(const char* name, int32_t frameIndex = -1) const;
    qzVec3 GetPropertyPoint(const char* name, int32_t frameIndex = -1) const;
    qzVec3 GetPropertyPointValue(const char* name, float* value) const;
    qzVec3 GetPropertyRectSize(const char* name) const;
    qzVec3 GetPropertyRectPosition(const char* name) const;

    // A copy of the shown image's texture that only this anim draws with, for an owner that changes its pixels
    // in place (then qzTexture::UpdatePixels): the set's texture is cached and shared by every user of the bank.
    // Dropped when another image is shown or the bank is set again. Null when no image is shown or its texture
    // keeps no pixels. Asking again answers the copy already made.
    qzTexture* MakePrivateTexture();
    qzTexture* GetPrivateTexture() const { return m_privateTexture; }
    void DropPrivateTexture();

    qzRenderObjectSprite& GetSprite() { return m_sprite; }
    const qzAnbBank* GetBank() const { return m_bank.Get(); }
    qzAnbSpriteSet* GetSpriteSet() const { return m_set.Get(); }
    qzAnbSprite* GetShownImage() const { return m_image; }
    uint32_t GetFrameIndex() const { return m_frameIndex; }
    int32_t GetLoopsLeft() const { return m_loopsLeft; }
    uint32_t GetLoopsPlayed() const { return m_loopsPlayed; }
    float GetFrameTime() const { return m_frameTime; }
    float GetLoopTime() const { return m_loopTime; }
    float GetSequenceTime() const { return m_sequenceTime; }
    float GetSpeed() const { return m_speed; }
    const qzAnbSequenceNode* GetSequence() const { return m_pSequence; }

    qzRenderObjectSprite m_sprite;
    qzRenderPass* m_pass;
    uint8_t m_inPass = 0;
    uint8_t m_visible = 1;
    uint32_t m_frameIndex = 0;
    float m_sequenceTime = 0.0f;
    float m_loopTime = 0.0f;
    float m_frameTime = 0.0f;
    uint32_t m_loopsPlayed = 0;
    int32_t m_loopsLeft = 0;
    uint8_t m_newFrame = 0;
    uint8_t m_stepAfterImage = 1;
    float m_speed = 1.0f;
    // A turn about the vertical axis (radians) on top of the flat rotation: a sprite in a perspective scene turned
    // to face a camera looking along that yaw. 0 leaves the sprite in its plane.
    float m_yaw = 0.0f;
    qzTexture* m_basePalette = nullptr;
    qzAnbBankRef m_bank;
    qzAnbSpriteSetRef m_set;
    qzAnbSequenceNode* m_pSequence = nullptr;
    float m_paletteParams[2] = {0.0f, 0.0f};
    float m_resetValue = 0.0f;
    qzAnbSprite* m_image = nullptr;

private:
    qzTexture* m_privateTexture = nullptr;  // a copy of m_image's texture; dropped when the image changes

    void StartSequence(qzAnbSequenceNode* sequence, int32_t loops, float speed);
    void StepFrames();
    void ShowImage(qzAnbSprite* image);
    void SetPaletteParams(const qzTexture* palette);
    float FrameDuration(uint32_t index) const;
};

// The point of segment a-b closest to the line through c and d.
qzVec3 qzClosestPointOnSegmentToLine(const qzVec3& a, const qzVec3& b, const qzVec3& c, const qzVec3& d);
// A unit vector in the xy plane from one step of the engine generator.
qzVec3 qzRandomUnitVector2D();
