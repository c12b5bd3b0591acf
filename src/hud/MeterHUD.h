#pragma once
// A campaign's resource as a horizontal meter: a frame of 1.3-unit pieces whose number grows with the
// resource's maximum and a fill of 0.1-unit cells (one stretched sprite, or one sprite per cell). Kind 0 is the
// alchemist's magic, 1 the reaper's darkness, 2 the reaper's health in new game plus.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzAnimInstanced;
class qzRenderPass;
class qzTexture;

class MeterHUD : public qzComponent {
public:
    enum Kind : int32_t { kKind_Alchemist = 0, kKind_Reaper = 1, kKind_ReaperGamePlus = 2 };
    static constexpr int32_t kMaxPieces = 13;
    static constexpr float kPieceWidth = 1.3f;
    static constexpr float kCellWidth = 0.1f;

    MeterHUD(int32_t kind, bool separateCells, qzAnimInstanced* anim, qzRenderPass* pass, const qzVec3& position,
             const qzVec3& iconAnchor);
    ~MeterHUD() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetFill(uint8_t maximum, uint8_t current);
    void SetLook(int32_t look);
    // Where the frame's last piece sits for that maximum.
    qzVec3 GetMarkerPosition(uint8_t maximum) const;
    void SetDrawFactor(float value);

    // Frame pieces shown for a maximum, at most the kind's pieces.
    int32_t FramePieces(uint8_t maximum) const;
    qzAnimComponent* GetPiece(int32_t i) const { return i >= 0 && i < m_pieceCount ? m_frame[i] : nullptr; }
    // Without separate cells one sprite draws them all.
    qzAnimComponent* GetCell(int32_t i) const {
        return i >= 0 && i < (m_separateCells ? m_cellCount : 1) ? m_cells[i] : nullptr;
    }
    qzAnimComponent* GetOverheatIcon() const { return m_pOverheatIcon; }
    // Filled cells after the last SetFill.
    int32_t GetFilledCells() const { return m_filledCells; }

    int32_t m_kind;
    bool m_separateCells;
    float m_drawFactor = 0.0f;
    qzAnimInstanced* m_pAnim;
    float m_pulseTime = 0.0f;  // seconds; the heroes set it when the maximum grows
    qzAnimComponent** m_cells = nullptr;
    qzAnimComponent* m_frame[kMaxPieces] = {};
    qzAnimComponent* m_pOverheatIcon = nullptr;
    int32_t m_look = -1;
    qzVec3 m_position;
    int32_t m_cellCount;
    int32_t m_pieceCount;
    qzObject m_children;

private:
    qzAnimComponent* NewSprite(qzRenderPass* pass, const char* sequence, const qzVec3& position);
    void Tint(uint32_t r, uint32_t g, uint32_t b);
    int32_t m_filledCells = 0;
};

// Over the first 77 animation components of an object (a meter's are in its m_children): visibility, the
// palette texture, and the palette source that SetAnb sets.
constexpr uint32_t kMaxObjectSprites = 77;
void SetAllSpritesVisible(qzObject* object, bool visible);
void SetAllSpritesPalette(qzObject* object, qzTexture* palette);
void SetAllSpritesColor(qzObject* object, qzTexture* source);
