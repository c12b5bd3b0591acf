/*
 * Lays sprites at a fixed spacing from one point toward another and, in reveal mode, shows them
 * one at a time. Start only sets m_running; Update then spends m_pieceTimer and shows the first
 * piece that is still invisible, so the visibility of the pieces is itself the record of progress.
 * When none is left the mode falls back to kShown. The object owns its pieces and its emitter and
 * deletes both.
 */
#include "frontend/MapPathReveal.h"

#include <algorithm>
#include <cmath>

#include "frontend/LevelMapEnv.h"
#include "qzAnimComponent.h"
#include "qzSoundEmitter.h"

namespace {
constexpr int32_t kMapPathRevealSoundScene = 0;

// The z difference is dropped, so pieces are spaced in the map plane only.
qzVec3 Direction(const qzVec3& start, const qzVec3& end) {
    return qzVec3Normalize(qzVec3(end.x - start.x, end.y - start.y, 0.0f));
}
}  // namespace

uint32_t MapPathReveal::PieceCount(const qzVec3& start, const qzVec3& end) {
    const qzVec3 d = Direction(start, end);
    const float length = std::fabs(d.x) > std::fabs(d.y) ? std::fabs(end.x - start.x) : std::fabs(end.y - start.y);
    // A length of 7 gives floor(7 / 1.6) + 1 = 5 pieces. The cap is tested on the float, before
    // the cast, so a huge length cannot overflow the integer.
    const float count = std::floor(length / kPieceSpacing) + 1.0f;
    return count >= static_cast<float>(kMaxPieces) ? kMaxPieces : static_cast<uint32_t>(count);
}

float MapPathReveal::SortKey(const qzVec3& start, const qzVec3& end) {
    float key = std::min(start.x, end.x);
    // A vertical path at x = 5 gets 4.999 and so goes ahead of a path that starts at x = 5 and
    // runs right.
    if (start.x == end.x) key -= 0.001f;
    return key <= 0.0f ? 0.001f : key;
}

MapPathReveal::MapPathReveal(const qzVec3& start, const qzVec3& end, int32_t mode, qzRenderPass* pass)
    : m_emitter(new qzSoundEmitter()), m_position(start), m_mode(mode) {
    m_sequenceEntry.m_sortKey = SortKey(start, end);
    const qzVec3 d = Direction(start, end);
    const uint32_t count = PieceCount(start, end);
    m_pieces.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Pieces lie 1.25, 2.85, 4.45 and so on along the direction from the start.
        const float along = kFirstPieceOffset + kPieceSpacing * static_cast<float>(i);
        qzAnimComponent* piece = new qzAnimComponent(pass);
        piece->SetAnb(LevelMapEnv::kMapBank);
        piece->Play(kSequence);
        // Every piece but the last shows the path's middle look.
        piece->SetFrame(i + 1 < count ? 1 : 0);
        piece->m_position = qzVec3(start.x + d.x * along, start.y + d.y * along, kPieceZ);
        piece->GetSprite().m_sortValue = kPieceDepth;
        if (mode == kRevealing) piece->SetVisible(false);
        m_pieces.push_back(piece);
    }
}

MapPathReveal::~MapPathReveal() {
    for (qzAnimComponent* piece : m_pieces) delete piece;
    delete m_emitter;
}

void MapPathReveal::Update(float dt) {
    for (qzAnimComponent* piece : m_pieces) piece->Update(dt);
    if (m_mode != kRevealing || !m_running) return;
    m_pieceTimer -= dt;
    if (m_pieceTimer > 0.0f) return;
    auto hidden = std::find_if(m_pieces.begin(), m_pieces.end(), [](qzAnimComponent* p) { return !p->m_visible; });
    if (hidden != m_pieces.end()) {
        (*hidden)->SetVisible(true);
        m_emitter->Play(kMapPathRevealSoundScene, kPieceSound);
        ++hidden;
    }
    // The search goes on behind the piece just shown, since all pieces before it are already
    // visible.
    const bool remain = std::any_of(hidden, m_pieces.end(), [](qzAnimComponent* p) { return !p->m_visible; });
    if (remain) {
        m_pieceTimer = kPieceInterval;
    } else {
        m_mode = kShown;
        // Clearing m_running ends IsBusy at once, so no interval is waited out after the last
        // piece.
        m_running = 0;
    }
}

void MapPathReveal::Start() { m_running = 1; }

bool MapPathReveal::IsBusy() { return m_running && m_pieceTimer > 0.0f; }

qzVec3 MapPathReveal::GetFocusPosition() { return m_position; }
