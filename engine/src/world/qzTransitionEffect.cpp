#include "qzTransitionEffect.h"

#include <cmath>
#include <cstdlib>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzCamera.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"

namespace {
constexpr float kBlock = 1.6f;  // 16 pixels: bars grow and blocks sit on this step
// The transitions draw in front of everything else of their pass.
constexpr float kDepthInFront = -5.0f;

// Blinds and the striped dissolve.
constexpr int kStripeCount = 33;
constexpr float kStripePitch = 0.8f;
constexpr float kStripeDelayShare = 0.3f;  // the largest delay as a share of the duration

// The block grid of the rotating wipe and the block dissolve: 26 x 16 blocks of 1.6 cover 400 x 240.
constexpr int kGridColumns = 26;
constexpr int kGridRows = 16;

constexpr uint32_t kStripeCells = 34;
constexpr uint32_t kBlockCells = kGridColumns * kGridRows;  // 416
// Random transpositions per shuffle: twice the table size (68 for the 34 stripe offsets). The same ratio
// is this system's rule for the 416 block thresholds: 832 transpositions.
constexpr uint32_t kSwapsPerCell = 2;

// Triangle capacity by type (a filled box takes two).
uint32_t TriangleCapacity(int32_t type) {
    if (type >= 22) return 832;
    if (type >= 18) return 68;
    if ((type >= 3 && type <= 8) || type == 17) return 8;
    return 2;
}

uint32_t ColourWord(const uint8_t rgba[4], uint8_t alpha) {
    return rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (static_cast<uint32_t>(alpha) << 24);
}

float T(float x) { return qzTruncateToMultiple(x, kBlock); }

// Row 0 is the bottom row, column 0 the left column; the grid is centred on the screen.
qzVec3 BlockCentre(int row, int column) {
    return qzVec3((column - kGridColumns / 2 + 0.5f) * kBlock, (row - kGridRows / 2 + 0.5f) * kBlock, 0.0f);
}
}  // namespace

qzTransitionEffect::qzTransitionEffect(int32_t type, float duration, float hold)
    : m_type(type), m_duration(duration), m_hold(hold) {
    QZ_ASSERT(type >= 0 && type < kTypeCount, "transition type %d", type);
    int width, height;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    m_halfWidth = width / 2.0f * qzCamera::kUnitsPerPixel;
    m_halfHeight = height / 2.0f * qzCamera::kUnitsPerPixel;
    m_shapes = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Transition), TriangleCapacity(type), 0);
    m_shapes->SetPosition(qzVec3(0.0f, 0.0f, kDepthInFront));
    if (type == 20 || type == 21) {
        BuildCellTable(kStripeCells);
        for (uint32_t i = 0; i < kStripeCells; ++i) m_cellTable[i] = m_cellTable[i] / kStripeCells - 0.5f;
    } else if (type >= 26) {
        BuildCellTable(kBlockCells);
        for (uint32_t i = 0; i < kBlockCells; ++i) m_cellTable[i] /= kBlockCells;
    }
}

qzTransitionEffect::~qzTransitionEffect() {
    free(m_buffer);
    delete m_shapes;
    delete[] m_cellTable;
}

void qzTransitionEffect::BuildCellTable(uint32_t count) {
    m_cellCount = count;
    m_cellTable = new float[count];
    for (uint32_t i = 0; i < count; ++i) m_cellTable[i] = static_cast<float>(i);
    for (uint32_t n = 0; n < kSwapsPerCell * count; ++n) {
        const uint32_t a = qzRandomInt() % count;
        const uint32_t b = qzRandomInt() % count;
        if (a == b) continue;
        const float keep = m_cellTable[a];
        m_cellTable[a] = m_cellTable[b];
        m_cellTable[b] = keep;
    }
}

bool qzTransitionEffect::IsClosingType() const {
    switch (m_type) {
        case 1: case 4: case 6: case 8: case 9: case 11: case 13: case 15:
        case 17: case 18: case 20: case 22: case 24: case 26:
            return true;
        default:
            return false;
    }
}

float qzTransitionEffect::GetProgress() const {
    // A zero duration is complete at once rather than 0/0.
    float p = m_duration > 0.0f ? m_time / m_duration : 1.0f;
    if (IsClosingType()) p = 1.0f - p;
    return qzClamp(p, 0.0f, 1.0f);
}

void qzTransitionEffect::Update(float dt) {
    m_time += dt;
    Draw(GetProgress());
    m_shapes->Update(dt);
}

void qzTransitionEffect::Box(float x0, float y0, float x1, float y1, uint32_t colour) {
    qzBox box;
    box.Set(qzVec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f), std::fabs(x1 - x0) * 0.5f, std::fabs(y1 - y0) * 0.5f,
            0.0f);
    m_shapes->DrawBox(box, colour, true);
}

void qzTransitionEffect::Draw(float p) {
    const float W = m_halfWidth, H = m_halfHeight;
    const uint32_t opaque = ColourWord(m_colour, m_colour[3]);
    switch (m_type) {
        case 0: case 1:
            Box(-W, -H, W, H, ColourWord(m_colour, static_cast<uint8_t>(p * 255.0f)));
            break;
        case 2:
            Box(-W, -H, W, H, opaque);
            break;
        case 3: case 4: {
            const float e = T(p * (qzMaxf(W, H) / kBlock + kBlock));
            Box(-W, -H, -W + e, H, opaque);
            Box(W - e, -H, W, H, opaque);
            Box(-W, H - e, W, H, opaque);
            Box(-W, -H, W, -H + e, opaque);
            break;
        }
        case 5: case 6: {
            const float e = T(p * (W * 1.7f / kBlock + kBlock));
            Box(-W, -H, -W + e, H, opaque);
            Box(W - e, -H, W, H, opaque);
            break;
        }
        case 7: case 8: {
            const float e = T(p * (W / kBlock + kBlock));
            Box(-W, H - e, W, H, opaque);
            Box(-W, -H, W, -H + e, opaque);
            break;
        }
        case 9: case 10:
            Box(-W, -H, -W + T(p * (W * 4.0f / kBlock + kBlock)), H, opaque);
            break;
        case 11: case 12:
            Box(W - T(p * (W * 4.0f / kBlock + kBlock)), -H, W, H, opaque);
            break;
        case 13: case 14:
            Box(-W, -H, W, -H + T(p * (W * 4.0f / kBlock + kBlock)), opaque);
            break;
        case 15: case 16:
            Box(-W, H - T(p * (W * 4.0f / kBlock + kBlock)), W, H, opaque);
            break;
        case 17:
            break;
        case 18: case 19: case 20: case 21:
            DrawStripes(p);
            break;
        case 22: case 23: case 24: case 25:
            DrawBlockWipe(p);
            break;
        default:
            DrawBlockDissolve(p);
            break;
    }
}

void qzTransitionEffect::Block(int row, int column, uint32_t colour) {
    const qzVec3 centre = BlockCentre(row, column);
    Box(centre.x - kBlock * 0.5f, centre.y - kBlock * 0.5f, centre.x + kBlock * 0.5f, centre.y + kBlock * 0.5f, colour);
}

void qzTransitionEffect::DrawStripes(float p) {
    const float W = m_halfWidth, H = m_halfHeight;
    const uint32_t opaque = ColourWord(m_colour, m_colour[3]);
    for (int i = 0; i < kStripeCount; ++i) {
        float progress = p;
        if (m_cellTable) {
            // Negative offsets start at once and end early, the others start late: all end at the duration.
            const float r = m_cellTable[i];
            const float delay = std::fabs(r) * m_duration * kStripeDelayShare;
            const float span = m_duration - delay;
            const float elapsed = r < 0.0f ? m_time : m_time - delay;
            progress = span > 0.0f ? elapsed / span : 1.0f;
            if (IsClosingType()) progress = 1.0f - progress;
            progress = qzClamp(progress, 0.0f, 1.0f);
        }
        const float top = H + kStripePitch - kStripePitch * (i + 1);
        Box(-W, top - kStripePitch * progress, W, top, opaque);
    }
}

void qzTransitionEffect::DrawBlockWipe(float p) {
    // The boundary is a line through the centre turned by p x pi; a block is covered once the line has
    // swept over it. Its angle is taken with x and y scaled by 2W and 2H, so the sweep spans the screen's
    // corners evenly. Types 22 and 23 sweep counter-clockwise from +x, 24 and 25 clockwise from -x.
    const uint32_t opaque = ColourWord(m_colour, m_colour[3]);
    const float sweep = p * static_cast<float>(M_PI);
    const bool clockwise = m_type >= 24;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            const qzVec3 centre = BlockCentre(row, column);
            float angle = std::atan2(centre.y / (2.0f * m_halfHeight), centre.x / (2.0f * m_halfWidth));
            if (angle < 0.0f) angle += static_cast<float>(M_PI);  // both halves of the line sweep at once
            const bool covered = clockwise ? angle >= static_cast<float>(M_PI) - sweep : angle < sweep;
            if (covered) Block(row, column, opaque);
        }
    }
}

void qzTransitionEffect::DrawBlockDissolve(float p) {
    const uint32_t opaque = ColourWord(m_colour, m_colour[3]);
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            if (m_cellTable[row * kGridColumns + column] < p) Block(row, column, opaque);
        }
    }
}
