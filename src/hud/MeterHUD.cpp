/*
 * Builds a meter from sprites and keeps it in step with a maximum and a current value. The
 * constructor creates every sprite the kind can need, and later calls only show, move, scale or
 * recolour them, so nothing is allocated during play. SetFill decides how much of the frame and
 * fill is seen, SetLook picks the fill's sequence, and Update tints the frame while m_pulseTime
 * runs. The functions at the end work on the animation sprites of any object, not only a meter's.
 */
#include "hud/MeterHUD.h"

#include <algorithm>
#include <cmath>

#include "hud/HudTables.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"

namespace {
struct KindSize {
    int32_t cells;
    int32_t pieces;
};
// Cells and pieces span nearly the same width: 51 cells make 5.1 units against 5.2 for 4 pieces,
// 64 make 6.4 against 6.5, and 168 make 16.8 against 16.9. Changing one number calls for changing
// the other.
constexpr KindSize kKindSizes[3] = {{51, 4}, {64, 5}, {168, 13}};

// Fill sequences by look (0 normal, 1 danger, 2 overheat): the alchemist's, then the reaper's.
constexpr const char* kLooks[2][3] = {{"plagueMeter", "plagueMeterDanger", "plagueMeterOverheat"},
                                      {"vorozerMeter", "plagueMeterOverheat", "plagueMeterOverheat"}};
constexpr const char kFrameSequence[] = "plagueMeterFrame";
constexpr const char kOverheatIcon[] = "plagueOverheatIcon";

// Kinds 1 and 2 share the second row, and a look outside 0 to 2 falls back to the normal sequence.
const char* LookSequence(int32_t kind, int32_t look) {
    return kLooks[kind == 0 ? 0 : 1][look >= 0 && look <= 2 ? look : 0];
}

// Frame pieces by the thresholds of kind 1 (reaper) or kind 0.
int32_t PiecesByThreshold(bool reaper, float u) {
    // The limits are exclusive: a maximum of 80 gives the reaper 4 pieces and 81 gives 5. The
    // result is at least 2, enough for both ends of the frame.
    if (reaper) return u > 0.8f ? 5 : u > 0.6f ? 4 : u > 0.4f ? 3 : 2;
    return u > 0.75f ? 4 : u > 0.5f ? 3 : 2;
}

// Four pieces get frames 0, 1, 1, 2: a left end, middles and a right end.
uint32_t PieceFrame(int32_t i, int32_t pieces) { return i == 0 ? 0 : i == pieces - 1 ? 2 : 1; }
}  // namespace

uint32_t MeterHUD::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

MeterHUD::MeterHUD(int32_t kind, bool separateCells, qzAnimInstanced* anim, qzRenderPass* pass,
                   const qzVec3& position, const qzVec3& iconAnchor)
    : m_kind(kind), m_separateCells(separateCells), m_pAnim(anim), m_position(position) {
    // An unknown kind takes the sizes of kind 0, which keeps the piece count within m_frame.
    const KindSize& size = kKindSizes[kind >= 0 && kind <= 2 ? kind : 0];
    m_cellCount = size.cells;
    m_pieceCount = size.pieces;
    for (int32_t i = 0; i < m_pieceCount; ++i) {
        m_frame[i] = NewSprite(pass, kFrameSequence, position + qzVec3(kPieceWidth * float(i), 0.0f, -0.01f));
        m_frame[i]->SetFrame(PieceFrame(i, m_pieceCount));
    }
    const int32_t cells = separateCells ? m_cellCount : 1;
    // The array holds pointers only. The sprites belong to m_children, which is why the destructor
    // destroys them there and then frees just the array.
    m_cells = new qzAnimComponent*[size_t(cells)];
    for (int32_t i = 0; i < cells; ++i) {
        m_cells[i] = NewSprite(pass, LookSequence(kind, 0), position + qzVec3(kCellWidth * float(i) - 0.05f, 0.0f, 0.0f));
    }
    if (kind == kKind_Alchemist || kind == kKind_Reaper) {
        qzVec3 icon = iconAnchor + qzVec3(0.0f, 0.0f, -0.01f);
        if (kind == kKind_Reaper) icon.x += 0.8f;
        m_pOverheatIcon = NewSprite(pass, kOverheatIcon, icon);
        m_pOverheatIcon->SetVisible(false);
    }
}

MeterHUD::~MeterHUD() {
    m_children.DestroyComponents();
    delete[] m_cells;
}

qzAnimComponent* MeterHUD::NewSprite(qzRenderPass* pass, const char* sequence, const qzVec3& position) {
    qzAnimComponent* sprite = new qzAnimComponent(pass);
    // Without the bank the sprite is still created, so the piece and cell pointers are valid; it
    // merely has no sequence, which SetLook checks for through GetBank.
    if (qzFileReader::IsInData(HudTables::kHudBank)) {
        sprite->SetAnb(HudTables::kHudBank);
        sprite->SetSequence(sequence);
    }
    sprite->m_position = position;
    sprite->SetVisible(true);
    m_children.AddComponent(sprite, true);
    return sprite;
}

int32_t MeterHUD::FramePieces(uint8_t maximum) const {
    const float u = float(maximum) / 100.0f;
    // Kind 2 gets one piece for every 13 points, rounded down: 100 gives 7, while 221 would give
    // 17 and is cut to 13 below.
    int32_t pieces = m_kind == kKind_ReaperGamePlus ? maximum / 13 : PiecesByThreshold(m_kind == kKind_Reaper, u);
    // The reaper's health reaches 221 in new game plus: the frame has no more than its pieces.
    return std::min(pieces, m_pieceCount);
}

void MeterHUD::SetFill(uint8_t maximum, uint8_t current) {
    // A zero maximum would divide by zero further down; the meter keeps what it last showed.
    if (maximum == 0) return;
    const float u = float(maximum) / 100.0f;
    const float visibleCells = float(m_cellCount) * u;
    const int32_t pieces = FramePieces(maximum);
    for (int32_t i = 0; i < m_pieceCount; ++i) {
        const bool shown = i < pieces;
        m_frame[i]->SetVisible(shown);
        if (!shown) continue;
        // The right end moves with the maximum, so frames are chosen again by the number shown,
        // not the number built.
        m_frame[i]->SetFrame(PieceFrame(i, pieces));
        m_frame[i]->m_position = m_position + qzVec3(kPieceWidth * float(i), 0.0f, -0.01f);
    }
    // For kind 0 with a maximum of 60 and a current value of 30, 30.6 cells are available and half
    // of them, 15.3, becomes 15. Kind 2 takes one cell per point instead.
    const int32_t filled =
        m_kind == kKind_ReaperGamePlus ? current : int32_t(float(current) / float(maximum) * visibleCells);
    m_filledCells = filled;
    if (m_separateCells) {
        for (int32_t i = 0; i < m_cellCount; ++i) m_cells[i]->SetVisible(i < filled);
        return;
    }
    // Only the drawing is capped: 200 health in kind 2 stretches the fill to 168 cells while
    // GetFilledCells reports 200.
    const int32_t n = std::min(filled, m_cellCount);
    m_cells[0]->m_scale = qzVec3(float(n), 1.0f, 1.0f);
    m_cells[0]->m_position = m_position + qzVec3(-0.05f * float(n), 0.05f, 0.0f);
}

void MeterHUD::SetLook(int32_t look) {
    // An unchanged look returns early, so calling this on every update does not restart the
    // animation. m_look starts at -1, which lets the first call with 0 through.
    if (look == m_look) return;
    m_look = look;
    if (m_pOverheatIcon) m_pOverheatIcon->SetVisible(look == 2);
    if (m_cells[0]->GetBank()) m_cells[0]->Play(LookSequence(m_kind, look), -1, 1.0f);
}

// For kind 0 a maximum of 60 gives 3 pieces, so the marker stands 2.6 units right of the meter's
// position.
qzVec3 MeterHUD::GetMarkerPosition(uint8_t maximum) const {
    const int32_t pieces = PiecesByThreshold(m_kind == kKind_Reaper, float(maximum) / 100.0f);
    return m_position + qzVec3(kPieceWidth * float(pieces - 1), 0.0f, -0.01f);
}

void MeterHUD::SetDrawFactor(float value) {
    m_drawFactor = value;
    for (int32_t i = 0; i < m_pieceCount; ++i) m_frame[i]->m_sprite.m_drawFactor = value;
    if (m_separateCells) {
        for (int32_t i = 0; i < m_cellCount; ++i) m_cells[i]->m_sprite.m_drawFactor = value;
    }
}

void MeterHUD::Tint(uint32_t r, uint32_t g, uint32_t b) {
    for (int32_t i = 0; i < m_pieceCount; ++i) {
        if (!m_frame[i]->m_visible) continue;
        uint8_t* colour = m_frame[i]->m_sprite.m_colour;
        colour[0] = uint8_t(r), colour[1] = uint8_t(g), colour[2] = uint8_t(b), colour[3] = 255;
    }
}

void MeterHUD::Update(float dt) {
    if (m_pulseTime > 0.0f) {
        // One swing takes 0.4 seconds. With 0.1 seconds left the sine is 1 and p is 0; with 0.3
        // left it is -1 and p is 1.
        const float s = std::sin(m_pulseTime * 10.0f * float(M_PI) / 2.0f);
        const float p = (1.0f - s) / 2.0f;
        if (m_kind == kKind_Reaper) {
            // The reaper's frame swings between white and (220, 248, 120), the other kinds'
            // between green and white.
            Tint(255 - uint32_t(35.0f * p), 255 - uint32_t(7.0f * p), 255 - uint32_t(135.0f * p));
        } else {
            Tint(uint32_t(255.0f * p), 255, uint32_t(255.0f * p));
        }
        m_pulseTime -= dt;
        if (m_pulseTime <= 0.0f) {
            m_pulseTime = 0.0f;
            // The pulse can run out at any point of its swing, so the visible pieces are set back
            // to white.
            Tint(255, 255, 255);
        }
    }
    m_children.UpdateComponents(dt);
}

namespace {
template <typename Apply>
void ForEachSprite(qzObject* object, Apply apply) {
    if (!object) return;
    uint32_t taken = 0;
    object->GetComponents().ForEach([&](qzComponent* component) {
        // Other component types are skipped without using up the limit, and the type check is what
        // makes the cast below valid. Only the object's own components are visited, not their
        // children.
        if (taken >= kMaxObjectSprites || !component->IsType(qzAnimComponent::StaticTypeId())) return;
        ++taken;
        apply(static_cast<qzAnimComponent*>(component));
    });
}
}  // namespace

void SetAllSpritesVisible(qzObject* object, bool visible) {
    ForEachSprite(object, [visible](qzAnimComponent* sprite) { sprite->SetVisible(visible); });
}

void SetAllSpritesPalette(qzObject* object, qzTexture* palette) {
    ForEachSprite(object, [palette](qzAnimComponent* sprite) { sprite->m_sprite.m_palette = palette; });
}

// Sets the component's palette source and leaves the palette in its sprite alone, which is the one
// SetAllSpritesPalette replaces.
void SetAllSpritesColor(qzObject* object, qzTexture* source) {
    ForEachSprite(object, [source](qzAnimComponent* sprite) { sprite->m_basePalette = source; });
}
