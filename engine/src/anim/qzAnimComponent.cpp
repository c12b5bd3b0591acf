/*
 * Plays the sequences of a sprite bank and keeps one render sprite in step with them. SetAnb takes
 * the bank and its sprite set and settles the palette; the play calls choose sequence, loops and
 * speed. Update then joins the render pass, builds the world matrix, advances the clocks, swaps
 * the shown image and steps the frame. The image in m_image holds one Show, which Release must pay
 * back before the set is replaced. Property lookups and frame prediction read this state without
 * changing it.
 */
#include "qzAnimComponent.h"

#include <algorithm>
#include <cmath>

#include "qzAssert.h"
#include "qzHashString.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTexture.h"

uint32_t qzAnimComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzAnimComponent::qzAnimComponent(qzRenderPass* pass) : m_pass(pass) { Reset(); }

qzAnimComponent::~qzAnimComponent() {
    DropPrivateTexture();
    if (m_set && m_image) m_image->Release();
    m_image = nullptr;
}

// Returns null while no image is shown or when the shared texture has no pixels to build from. The
// result lasts until the shown image changes, because Update drops it then.
qzTexture* qzAnimComponent::MakePrivateTexture() {
    if (m_privateTexture) return m_privateTexture;
    const qzTexture* shared = m_image ? m_image->GetTexture() : nullptr;
    if (!shared || !shared->GetPixels()) return nullptr;
    m_privateTexture = new qzTexture();
    m_privateTexture->Create(shared->GetFormat(), shared->GetPixels(), shared->GetWidth(), shared->GetHeight());
    m_privateTexture->m_paletteEntryCount = shared->m_paletteEntryCount;
    m_sprite.m_texture = m_privateTexture;
    return m_privateTexture;
}

// Has to run while m_image still points to a live image, because the sprite falls back to that
// image's texture.
void qzAnimComponent::DropPrivateTexture() {
    if (!m_privateTexture) return;
    // The sprite may still sit in a pass that draws before the next update.
    if (m_sprite.m_texture == m_privateTexture) m_sprite.m_texture = m_image ? m_image->GetTexture() : nullptr;
    if (qzRenderDevice::Exists()) {
        qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_privateTexture);
    } else {
        delete m_privateTexture;
    }
    m_privateTexture = nullptr;
}

// Leaves m_set, m_image and the sprite alone, so a shown image keeps its user until it is released
// elsewhere. With zero loops left, StepFrames does not advance.
void qzAnimComponent::Reset() {
    m_bank.Reset();
    m_pSequence = nullptr;
    m_frameIndex = 0;
    m_sequenceTime = m_loopTime = m_frameTime = 0.0f;
    m_loopsPlayed = 0;
    m_loopsLeft = 0;
    m_speed = 1.0f;
    m_visible = 1;
    m_newFrame = 0;
    m_stepAfterImage = 1;
    m_paletteParams[0] = m_paletteParams[1] = 0.0f;
    m_basePalette = nullptr;
    m_resetValue = 0.0f;
}

void qzAnimComponent::SetPaletteParams(const qzTexture* palette) {
    m_paletteParams[0] = 0.0f;
    m_paletteParams[1] = palette ? palette->m_paletteEntryCount : 0.0f;
}

// The old image is released while m_set still holds the set it lives in; replacing the set first
// could destroy it. Clearing m_image makes Update show an image afresh even for the same path.
// palette and deferred count only if this call creates the set.
void qzAnimComponent::SetAnb(const char* path, qzTexture* palette, bool deferred) {
    DropPrivateTexture();
    if (m_set && m_image) m_image->Release();
    m_image = nullptr;
    qzAnbBankRef bank = qzAnbBank::Acquire(path);
    // A sequence lives in its bank's memory, which may go with the bank: another bank starts with none.
    if (bank.Get() != m_bank.Get()) m_pSequence = nullptr;
    // The old bank is held up to this point, so equal addresses do mean the same bank, and its
    // sequence can be kept.
    m_bank = std::move(bank);
    qzAnbSpriteSet::PaletteRequest request{palette, deferred};
    m_set = qzAnbSpriteSet::Acquire(path, &request);

    qzTexture* imagePalette = m_set->GetImageCount() ? m_set->GetImage(0)->m_palette : nullptr;
    m_sprite.m_palette = m_basePalette = imagePalette;
    SetPaletteParams(imagePalette);
    if (qzAnbSpriteSet::s_paletteHooks.m_animPalette) {
        bool useAsBase = false;
        qzTexture* answer = qzAnbSpriteSet::s_paletteHooks.m_animPalette(qzAnbSpriteSetRef(m_set), m_bank->GetPaletteIndex(),
                                                                          imagePalette, &useAsBase);
        if (answer) {
            // An answer always reaches the sprite. It also becomes the base palette, with its
            // entry count, only if the images have none and the hook asks for it. Update uses
            // alternate images only when there is a base palette.
            if (!imagePalette && useAsBase) {
                m_sprite.m_palette = m_basePalette = answer;
                SetPaletteParams(answer);
            } else {
                m_sprite.m_palette = answer;
            }
        }
    }
}

// Only leaves the old pass; the next Update adds a visible sprite to the new one.
void qzAnimComponent::SetRenderPass(qzRenderPass* pass) {
    if (m_inPass) m_sprite.m_listNode.Unlink();
    m_inPass = 0;
    m_pass = pass;
}

// Hiding takes the sprite out of its pass but does not pause it: Update still moves and steps a
// hidden component.
void qzAnimComponent::SetVisible(bool visible) {
    if (visible == (m_visible != 0)) return;
    m_visible = visible ? 1 : 0;
    if (visible && !m_inPass && m_pass) {
        qzRenderPass::AddRenderObject(m_pass, &m_sprite);
        m_inPass = 1;
    } else if (!visible && m_inPass) {
        m_sprite.m_listNode.Unlink();
        m_inPass = 0;
    }
}

void qzAnimComponent::SetAlpha(float alpha) {
    const float clamped = std::min(std::max(alpha, 0.0f), 1.0f);
    m_sprite.m_colour[3] = uint8_t(clamped * 255.0f);
}

// A negative loops plays without end and 0 holds the first frame. A null sequence is accepted and
// stops playback, as Update then returns before the clocks.
void qzAnimComponent::StartSequence(qzAnbSequenceNode* sequence, int32_t loops, float speed) {
    m_pSequence = sequence;
    m_frameIndex = 0;
    m_sequenceTime = m_loopTime = m_frameTime = 0.0f;
    m_loopsPlayed = 0;
    m_loopsLeft = loops;
    m_speed = speed;
    m_newFrame = 1;
}

// If the sequence is already current and restart is false, the new loop count and speed are
// ignored too. An unknown name leaves the component without a sequence.
void qzAnimComponent::Play(const char* name, int32_t loops, float speed, bool restart) {
    qzAnbSequenceNode* sequence = m_bank ? m_bank->FindSequenceByName(name) : nullptr;
    if (!restart && m_pSequence && sequence == m_pSequence) return;
    StartSequence(sequence, loops, speed);
}

void qzAnimComponent::PlayHash(uint32_t hash, int32_t loops, float speed) {
    qzAnbSequenceNode* sequence = m_bank ? m_bank->FindSequence(hash) : nullptr;
    if (m_pSequence && sequence == m_pSequence) return;
    StartSequence(sequence, loops, speed);
}

void qzAnimComponent::PlayIndex(uint32_t index, float speed) {
    QZ_ASSERT_TEXT(m_bank, "index < m_header->m_sequencesCount");
    StartSequence(m_bank->GetSequence(index), -1, speed);
}

// Frame index, clocks, loops and speed carry over from the old sequence; Restart resets them and
// SetFrame positions the new one.
void qzAnimComponent::SetSequence(const char* name) { m_pSequence = m_bank ? m_bank->FindSequenceByName(name) : nullptr; }

void qzAnimComponent::Restart(int32_t loops, float speed) {
    m_frameIndex = 0;
    m_sequenceTime = m_loopTime = m_frameTime = 0.0f;
    m_loopsPlayed = 0;
    m_loopsLeft = loops;
    m_speed = speed;
}

// An index past the end lands on the last frame: 12 in an 8-frame sequence becomes 7. m_frameTime
// is kept, so time already spent counts towards the new frame.
void qzAnimComponent::SetFrame(uint32_t index) {
    if (m_pSequence && m_pSequence->m_frameCount > 0 && index >= m_pSequence->m_frameCount) {
        index = m_pSequence->m_frameCount - 1;
    }
    m_frameIndex = index;
    m_loopTime = 0.0f;
    m_newFrame = 1;
}

uint32_t qzAnimComponent::WrapFrameIndex(uint32_t counter) const {
    return m_pSequence && m_pSequence->m_frameCount ? counter % m_pSequence->m_frameCount : 0;
}

// Time left is stored as time spent: 0.1 seconds left of a 0.25 second frame sets m_frameTime to
// 0.15.
void qzAnimComponent::SetFrameTimeLeft(float seconds) { m_frameTime = FrameDuration(m_frameIndex) - seconds; }

float qzAnimComponent::FrameDuration(uint32_t index) const {
    if (!m_pSequence || index >= m_pSequence->m_frameCount) return 0.0f;
    return qzAnbBank::GetFrame(m_pSequence, index)->m_duration;
}

bool qzAnimComponent::IsSequence(const char* name) const { return IsSequenceHash(qzHashString(name)); }

bool qzAnimComponent::IsSequenceHash(uint32_t hash) const { return m_pSequence && m_pSequence->m_nameHash == hash; }

bool qzAnimComponent::HasSequence(const char* name) const { return m_bank && m_bank->FindSequenceByName(name); }

// A missing sequence also answers 0, the index of the first one; HasSequence tells the two apart.
uint32_t qzAnimComponent::GetSequenceIndex(const char* name) const {
    const int32_t index = m_bank ? m_bank->GetSequenceIndex(qzHashString(name)) : -1;
    return index < 0 ? 0 : uint32_t(index);
}

uint32_t qzAnimComponent::GetSequenceHash() const { return m_bank && m_pSequence ? m_pSequence->m_nameHash : 0; }

bool qzAnimComponent::IsAnb(const char* path) const { return m_set && m_set->m_nameHash == qzHashString(path); }

// Since Reset selects stepping at the end of Update, a step normally announces a frame whose image
// the next Update shows.
bool qzAnimComponent::IsNewFrame() const { return m_bank && m_pSequence && m_newFrame; }

uint32_t qzAnimComponent::GetFrameImageIndex() const {
    QZ_ASSERT_TEXT(m_pSequence, "m_pSequence");
    return qzAnbBank::GetFrame(m_pSequence, m_frameIndex)->m_imageIndex;
}

qzVec3 qzAnimComponent::GetImageSize() const {
    return m_image ? qzVec3(m_image->m_width, m_image->m_height, 0.0f) : qzVec3(0.0f, 0.0f, 0.0f);
}

qzVec3 qzAnimComponent::GetImageOffset() const {
    return m_image ? qzVec3(m_image->m_centreX, -m_image->m_centreY, 0.0f) : qzVec3(0.0f, 0.0f, 0.0f);
}

void qzAnimComponent::Update(float dt) {
    if (m_visible && !m_inPass && m_pass) {
        qzRenderPass::AddRenderObject(m_pass, &m_sprite);
        m_inPass = 1;
    }
    if (m_parent) SyncFromParent(m_syncFlags, m_parent);

    const float sx = m_scale.x, sy = m_scale.y, sz = m_scale.z;
    qzMatrix4& world = m_sprite.m_world;
    world.SetIdentity();
    // Each column holds a scaled axis, and column 3 the position. A quarter turn with x scale 2
    // puts 2 in m[1][0], so the sprite's x axis points along y at double length.
    if (m_rotation != 0.0f) {
        const float c = std::cos(m_rotation), s = std::sin(m_rotation);
        world.m[0][0] = sx * c;
        world.m[0][1] = -sy * s;
        world.m[1][0] = sx * s;
        world.m[1][1] = sy * c;
    } else {
        world.m[0][0] = sx;
        world.m[1][1] = sy;
    }
    world.m[2][2] = sz;
    // The yaw turns the scaled and rotated matrix about the y axis by mixing rows 0 and 2. Both
    // old values are saved because each new one needs both. The position is written afterwards so
    // that it is not turned as well.
    if (m_yaw != 0.0f) {
        const float c = std::cos(m_yaw), s = std::sin(m_yaw);
        for (int column = 0; column < 3; ++column) {
            const float x = world.m[0][column], z = world.m[2][column];
            world.m[0][column] = c * x + s * z;
            world.m[2][column] = c * z - s * x;
        }
    }
    world.m[0][3] = m_position.x;
    world.m[1][3] = m_position.y;
    world.m[2][3] = m_position.z;
    if (m_pass == qzRenderPass::Get(qzRenderPass::kPass_World)) world.m[2][3] += m_sprite.m_depthBias;
    if (sx < 0.0f) {
        m_sprite.m_flags |= qzRenderObjectSprite::kFlag_Mirrored;
    } else {
        m_sprite.m_flags &= ~qzRenderObjectSprite::kFlag_Mirrored;
    }

    if (!m_pSequence || m_pSequence->m_frameCount == 0) return;
    // StepFrames takes frame durations off m_frameTime and restarts m_loopTime at each wrap, while
    // m_sequenceTime runs on. A negative speed makes all three count down.
    m_frameTime += m_speed * dt;
    m_loopTime += m_speed * dt;
    m_sequenceTime += m_speed * dt;
    if (!m_stepAfterImage) StepFrames();

    qzAnbSpriteSet* set = m_set.Get();
    if (set && set->GetImageCount()) {
        const uint32_t index = GetFrameImageIndex();
        m_sprite.m_imageIndex = index;
        qzAnbSprite* image = set->HasAltImages() && m_basePalette ? set->GetAltImage(index) : set->GetImage(index);
        if (image != m_image) {
            DropPrivateTexture();
            if (m_image) m_image->Release();
            image->Show();
            m_image = image;
            // Extents drop the sign of the scale, offsets keep it. Width 40, centre x 30 and x
            // scale -0.5 give a half width of 10 and an offset of -15.
            m_sprite.m_halfWidth = image->m_width * 0.5f * std::fabs(sx);
            m_sprite.m_halfHeight = image->m_height * 0.5f * std::fabs(sy);
            m_sprite.m_centreOffsetX = image->m_centreX * sx;
            m_sprite.m_centreOffsetY = image->m_centreY * -sy;
            m_sprite.m_boundsHalfWidth = m_sprite.m_halfWidth;
            m_sprite.m_boundsHalfHeight = m_sprite.m_halfHeight;
            m_sprite.m_boundsOffsetX = m_sprite.m_centreOffsetX;
            m_sprite.m_boundsOffsetY = m_sprite.m_centreOffsetY;
        }
        // A texture released while shown (ReleaseTextures) is built again before it is drawn.
        if (!m_image->IsBuilt()) {
            // BuildTexture does nothing on a sharing image, so the call has to go to the owner.
            qzAnbSprite* owner = m_image->m_textureOwner ? m_image->m_textureOwner : m_image;
            owner->BuildTexture();
        }
        m_sprite.m_texture = m_privateTexture ? m_privateTexture : m_image->GetTexture();
        m_sprite.m_vertexBuffer = set->GetVertexBuffer();
        m_sprite.m_firstVertex = m_image->m_firstVertex;
        m_sprite.m_vertexCount = m_image->m_vertexCount;
    }
    if (m_stepAfterImage) StepFrames();
}

// Pays off m_frameTime frame by frame, so a long tick can pass several frames and the rest carries
// over. With three 0.25 second frames, index 2, 0.625 on the clock and endless loops, it wraps to
// frame 0 with 0.375 left and reaches frame 1 with 0.125 left. Backwards, a frame is left once the
// clock falls to minus its duration.
void qzAnimComponent::StepFrames() {
    m_newFrame = 0;
    if (m_loopsLeft == 0 || !m_pSequence || m_pSequence->m_frameCount == 0) return;
    const int32_t count = int32_t(m_pSequence->m_frameCount);
    const bool forward = m_speed >= 0.0f;
    int32_t index = int32_t(m_frameIndex);
    while (m_loopsLeft != 0) {
        const float duration = FrameDuration(uint32_t(index));
        if (forward && m_frameTime >= duration) {
            m_frameTime -= duration;
            ++index;
        } else if (!forward && m_frameTime <= -duration) {
            m_frameTime += duration;
            --index;
        } else {
            break;
        }
        m_newFrame = 1;
        if (index >= count || index < 0) {
            // With 2 loops the first end wraps and the second stops on the last frame, or on frame
            // 0 when playing backwards, so m_loopsPlayed ends at 1. An endless count is negative
            // and is not decremented.
            if (m_loopsLeft > 0) --m_loopsLeft;
            if (m_loopsLeft == 0) {
                index = forward ? count - 1 : 0;
                break;
            }
            index = forward ? 0 : count - 1;
            m_loopTime = m_frameTime;
            ++m_loopsPlayed;
        }
    }
    m_frameIndex = uint32_t(index);
}

uint32_t qzAnimComponent::PredictFrame(float dt) const {
    if (!m_pSequence || m_pSequence->m_frameCount == 0) return m_frameIndex;
    const uint32_t count = m_pSequence->m_frameCount;
    const float step = m_speed * dt;
    float time = m_frameTime + step;
    uint32_t index = m_frameIndex;
    int32_t loops = m_loopsLeft;
    if (step > 0.0f) {
        bool wrapped = false;
        // A finite count drops at each wrap and an endless one may wrap only once, so the loop
        // finishes even if frames have zero duration.
        while (loops != 0 && time >= FrameDuration(index)) {
            time -= FrameDuration(index);
            if (index + 1 < count) {
                ++index;
                continue;
            }
            // One loop left (or a second end of a forever loop) holds the last frame.
            if (loops == 1 || (loops < 0 && wrapped)) break;
            if (loops > 1) --loops;
            wrapped = true;
            index = 0;
        }
    } else {
        // The time owed is paid by the frame being left, not the one entered.
        while (loops != 0 && time < 0.0f && index > 0) {
            // Backwards prediction stops at frame 0 instead of wrapping. From frame 2 with a zero
            // clock, a step of -0.375 and 0.25 second frames leave -0.125 at frame 1 and 0.125 at
            // frame 0.
            time += FrameDuration(index);
            --index;
        }
    }
    return index;
}

// The most specific match wins: frame, sequence, the frame's image, then bank. A negative
// frameIndex means the current frame. Without a sequence only the bank is searched.
qzAnbProperty* qzAnimComponent::FindProperty(int32_t frameIndex, uint32_t hash) const {
    if (!m_bank) return nullptr;
    if (m_pSequence) {
        const int32_t frameIdx = frameIndex < 0 ? int32_t(m_frameIndex) : frameIndex;
        QZ_ASSERT_TEXT(frameIdx < (int)m_pSequence->m_frameCount, "frameIdx < (int)m_pSequence->m_frameCount");
        const qzAnbFrameNode* frame = qzAnbBank::GetFrame(m_pSequence, uint32_t(frameIdx));
        if (qzAnbProperty* p = qzAnbBank::FindProperty(qzAnbBank::GetFrameProperties(frame), hash)) return p;
        if (qzAnbProperty* p = qzAnbBank::FindProperty(qzAnbBank::GetSequenceProperties(m_pSequence), hash)) return p;
        const qzAnbImageNode* image = m_bank->GetImage(frame->m_imageIndex);
        if (qzAnbProperty* p = qzAnbBank::FindProperty(qzAnbBank::GetImageProperties(image), hash)) return p;
    }
    return qzAnbBank::FindProperty(m_bank->GetBankProperties(), hash);
}

qzAnbProperty* qzAnimComponent::FindPropertyByName(const char* name, int32_t frameIndex) const {
    return FindProperty(frameIndex, qzHashString(name));
}

bool qzAnimComponent::GetPropertyBool(const char* name, int32_t frameIndex) const {
    const qzAnbProperty* p = FindPropertyByName(name, frameIndex);
    return p && p->GetType() == qzAnbBank::kProperty_Bool && p->GetBool();
}

const char* qzAnimComponent::GetPropertyString(const char* name, int32_t frameIndex) const {
    return qzAnbBank::GetPropertyString(FindPropertyByName(name, frameIndex));
}

qzVec3 qzAnimComponent::GetPropertyPoint(const char* name, int32_t frameIndex) const {
    const qzAnbProperty* p = FindPropertyByName(name, frameIndex);
    if (!p || p->GetType() != qzAnbBank::kProperty_Point) return qzVec3(0.0f, 0.0f, 0.0f);
    return qzVec3(p->m_x * kPropertyScale * m_scale.x, p->m_y * kPropertyScale * m_scale.y, 0.0f);
}

// value is written only when a property of the right type is found, so callers should preset it.
qzVec3 qzAnimComponent::GetPropertyPointValue(const char* name, float* value) const {
    const qzAnbProperty* p = FindPropertyByName(name);
    if (!p || p->GetType() != qzAnbBank::kProperty_PointValue) return qzVec3(0.0f, 0.0f, 0.0f);
    if (value) *value = p->m_value;
    return qzVec3(p->m_x * kPropertyScale * m_scale.x, p->m_y * kPropertyScale * m_scale.y, 0.0f);
}

// The width is read from m_value. Absolute values keep the size positive under a mirroring scale,
// and z is 1 for a found rectangle but 0 for a missing one.
qzVec3 qzAnimComponent::GetPropertyRectSize(const char* name) const {
    const qzAnbProperty* pProperty = FindPropertyByName(name);
    if (!pProperty) return qzVec3(0.0f, 0.0f, 0.0f);
    QZ_ASSERT_TEXT(pProperty && pProperty->m_node.m_type == qzSceneFormat::kNodePropertyRect,
                   "pProperty && pProperty->m_type == qzSceneFormat::kNodePropertyRect");
    return qzVec3(std::fabs(pProperty->m_value * kPropertyScale * m_scale.x),
                  std::fabs(pProperty->m_height * kPropertyScale * m_scale.y), 1.0f);
}

qzVec3 qzAnimComponent::GetPropertyRectPosition(const char* name) const {
    const qzAnbProperty* pProperty = FindPropertyByName(name);
    if (!pProperty) return qzVec3(0.0f, 0.0f, 0.0f);
    QZ_ASSERT_TEXT(pProperty && pProperty->m_node.m_type == qzSceneFormat::kNodePropertyRect,
                   "pProperty && pProperty->m_type == qzSceneFormat::kNodePropertyRect");
    return qzVec3(pProperty->m_x * kPropertyScale * m_scale.x, pProperty->m_y * kPropertyScale * m_scale.y, 0.0f);
}

// Only the segment from a to b is clamped; c and d define an endless line. A denominator of 0, as
// for parallel lines, answers a. For a (0,0,0), b (4,0,0) and a line through (1,1,0) and (1,2,0),
// t is 4 / 16 = 0.25 and the point is (1,0,0).
qzVec3 qzClosestPointOnSegmentToLine(const qzVec3& a, const qzVec3& b, const qzVec3& c, const qzVec3& d) {
    const qzVec3 u = b - a, v = d - c, w = a - c;
    auto dot = [](const qzVec3& p, const qzVec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    const float uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), uw = dot(u, w), vw = dot(v, w);
    const float denominator = uu * vv - uv * uv;
    float t = denominator != 0.0f ? (uv * vw - vv * uw) / denominator : 0.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    return qzVec3Lerp(a, b, t);
}

qzVec3 qzRandomUnitVector2D() {
    // The mask keeps 31 bits, so u runs from 0 to 1 and the angle covers one full turn.
    const float u = float(qzRandomInt() & 0x7fffffffu) / 2147483647.0f;
    const float angle = u * 6.2831855f;
    return qzVec3(std::cos(angle), std::sin(angle), 0.0f);
}
