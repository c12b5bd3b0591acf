#pragma once
// A trail of three delayed copies of an animation behind its owner: dashing bosses, fast enemies and moving
// platforms. The owner's pose is sampled sixty times a second into a short history; each copy shows an entry
// a fixed number of samples back. StopAfter lets the trail run together onto the owner before it switches off.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzTexture;

class AfterImage : public qzComponent {
public:
    static constexpr int32_t kHistory = 18;
    static constexpr int32_t kCopies = 3;
    static constexpr float kSamplePeriod = 1.0f / 60.0f;
    static constexpr float kEntryDepthStep = 0.01f;  // z an entry gains each time the history moves
    static constexpr float kCopyDepth = 0.1f;

    // sequence may be null: the copies then show whatever the samples give them.
    AfterImage(qzAnimComponent* owner, const char* bankPath, const char* sequence);
    ~AfterImage() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    virtual void Enable(bool on);

    // Null gives the copies back the owner's palette at each sample.
    void SetPalette(qzTexture* palette);
    void SetSequence(const char* name);
    void SetPlaybackRate(float rate);
    // A stop already pending is kept.
    void StopAfter(float seconds);
    void SnapTo(const qzVec3& position);
    // One sample now, every entry taking the owner's present pose.
    void ForceSample();

    // The history entry copy i shows.
    int32_t EntryOfCopy(int32_t i) const;
    qzAnimComponent* GetCopy(int32_t i) const { return m_copies[i]; }

    qzVec3 m_positions[kHistory];
    float m_scaleX[kHistory] = {};
    uint32_t m_sequenceIds[kHistory] = {};
    int32_t m_frames[kHistory] = {};
    bool m_enabled = false;
    bool m_ownPalette = false;
    bool m_spread = false;
    bool m_onlyWhenMoved = false;
    bool m_livePose = false;
    bool m_blink = true;
    bool m_applyPose = true;
    bool m_deferCopyUpdate = false;
    bool m_keepScale = false;
    bool m_hideDuringFlash = false;
    bool m_hideWhenStill = false;
    float m_sampleTimer = 0.0f;
    float m_stopTimer = 0.0f;
    uint8_t m_copyCount = kCopies;

private:
    void Sample();
    void UpdateCopies(float dt);
    void ShowPose(qzAnimComponent* copy, uint32_t sequenceId, int32_t frame);

    qzAnimComponent* m_pOwnerAnim;
    qzAnimComponent* m_copies[kCopies] = {};
};
