/*
 * Turns the images of a bank into drawable sprites: one vertex buffer holds the quads of all
 * images, and textures are decoded from the bank's compressed pixels at once or on first use.
 * Acquire finds a set by path hash or builds it; the constructor counts vertices, lets each sprite
 * write its slice of the buffer, then uploads. Show and Release count users, which decides how
 * long a deferred texture lives. Sprites that share a texture report their users to its owner.
 * Alternates reuse their source's vertices with another palette and texture.
 */
#include "qzAnbSpriteSet.h"

#include <vector>

#include "qzAssert.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "qzWfLZ.h"

qzAnbSpriteSet::PaletteHooks qzAnbSpriteSet::s_paletteHooks;

namespace {
qzList<qzResource> s_spriteSets[kResourceBuckets];

constexpr uint32_t kVerticesPerPiece = 4;
constexpr float kPixelsPerUnit = 10.0f;

// GPU objects go through the device's deferred delete; without a device nothing can still use them.
void ReleaseGpuObject(qzGpuObject* object) {
    if (!object) return;
    if (qzRenderDevice::Exists()) {
        qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, object);
    } else {
        delete object;
    }
}

// m_image is untyped: kFlag_Alternate tells whether it points to another sprite or to an image
// node. The walk ends at a sprite set up by Init, whose node leads to the pixels.
const qzAnbImageNode* SourceNode(const qzAnbSprite* sprite) {
    while (sprite->m_flags & qzAnbSprite::kFlag_Alternate) sprite = static_cast<const qzAnbSprite*>(sprite->m_image);
    return static_cast<const qzAnbImageNode*>(sprite->m_image);
}
}  // namespace

qzAnbSprite::~qzAnbSprite() {
    FreeDeviceObjects();
    if (OwnsTexture()) ReleaseTexture();
}

void qzAnbSprite::CopyPalette(qzTexture* palette) {
    m_palette = palette;
    m_paletteParams[0] = 0.0f;
    m_paletteParams[1] = palette ? palette->m_paletteEntryCount : 0.0f;
}

void qzAnbSprite::Init(const qzAnbImageNode* image, qzTexture* palette, qzAnbSprite* textureOwner, uint32_t firstVertex,
                       bool deferred, float* vertices) {
    m_image = image;
    CopyPalette(palette);
    m_textureOwner = textureOwner;
    m_flags = (textureOwner ? 0u : uint32_t(kFlag_OwnsTexture)) | (deferred ? uint32_t(kFlag_Deferred) : 0u);
    m_centreX = image->m_left + (image->m_right - image->m_left) * 0.5f;
    m_centreY = image->m_top + (image->m_bottom - image->m_top) * 0.5f;
    m_width = image->m_right - image->m_left;
    m_height = image->m_bottom - image->m_top;

    // UVs of a shared texture come from the owner's texture node: a deferred owner has no texture yet.
    const qzAnbTextureNode* textureNode = qzAnbBank::GetTextureNode(textureOwner ? SourceNode(textureOwner) : image);
    const float textureWidth = float(textureNode->m_width);
    const float textureHeight = float(textureNode->m_height);
    const qzAnbPieceNode* pieceNode = qzAnbBank::GetPieceNode(image);
    const qzAnbPiece* pieces = qzAnbBank::GetPieces(pieceNode);
    m_firstVertex = uint16_t(firstVertex);
    m_vertexCount = uint16_t(pieceNode->m_count * kVerticesPerPiece);
    for (uint32_t i = 0; i < pieceNode->m_count; ++i) {
        const qzAnbPiece& piece = pieces[i];
        // Pieces are in pixels with y running down, vertices in units with y running up. A piece
        // at x 20 and y 20, 30 wide and 30 high, spans 1.9999 to 5.0001 in x and -1.9999 down to
        // -5.0001 in y. The UVs below keep the exact pixel edges.
        const float left = (piece.m_x - kPieceEpsilon) / kPixelsPerUnit;
        const float right = (piece.m_x + piece.m_width + kPieceEpsilon) / kPixelsPerUnit;
        const float top = (kPieceEpsilon - piece.m_y) / kPixelsPerUnit;
        const float bottom = -(piece.m_y + piece.m_height + kPieceEpsilon) / kPixelsPerUnit;
        const float uL = piece.m_sourceX / textureWidth, uR = (piece.m_sourceX + piece.m_width) / textureWidth;
        const float vT = piece.m_sourceY / textureHeight, vB = (piece.m_sourceY + piece.m_height) / textureHeight;
        const float quad[kVerticesPerPiece][kPosTexFloats] = {
            {left, top, 0.0f, uL, vT}, {right, top, 0.0f, uR, vT}, {left, bottom, 0.0f, uL, vB}, {right, bottom, 0.0f, uR, vB}};
        for (uint32_t v = 0; v < kVerticesPerPiece; ++v) {
            for (uint32_t k = 0; k < kPosTexFloats; ++k) vertices[(i * kVerticesPerPiece + v) * kPosTexFloats + k] = quad[v][k];
        }
    }
    if (!deferred) BuildTexture();
}

// No vertices are written, as the alternate draws the same slice of the buffer as its source.
// source is kept as a raw pointer and read again whenever the texture is built, so it must outlive
// the alternate.
void qzAnbSprite::InitPaletteVariant(qzAnbSprite* source, qzTexture* palette, qzAnbSprite* textureOwner, bool deferred) {
    m_image = source;
    m_firstVertex = source->m_firstVertex;
    m_vertexCount = source->m_vertexCount;
    m_centreX = source->m_centreX;
    m_centreY = source->m_centreY;
    m_width = source->m_width;
    m_height = source->m_height;
    CopyPalette(palette);
    m_textureOwner = textureOwner;
    m_flags = kFlag_Alternate | (textureOwner ? 0u : uint32_t(kFlag_OwnsTexture)) | (deferred ? uint32_t(kFlag_Deferred) : 0u);
    if (!deferred) BuildTexture();
}

// When the pixels are damaged m_texture stays null, so IsBuilt keeps answering false and a later
// call tries again.
void qzAnbSprite::BuildTexture() {
    if (m_texture || !OwnsTexture()) return;
    // An alternate decodes its source image's pixels again, for its own palette.
    const qzAnbTextureNode* node = qzAnbBank::GetTextureNode(SourceNode(this));
    const uint8_t* block = node->m_pixels.Get<uint8_t>() + qzAnbBank::kBlockPrefix;
    const uint32_t available = m_bank ? m_bank->GetBytesAfter(block) : 0;
    const uint32_t size = qzWfLZ::GetDecompressedSize(block, available);
    std::vector<uint8_t> pixels(size);
    // Four bytes per pixel: a 64 x 32 image must unpack to exactly 8192 bytes. The size is
    // compared first, so a block of another size is not decompressed at all.
    if (size != node->m_width * node->m_height * 4 || !qzWfLZ::Decompress(block, available, pixels.data(), size)) {
        qzLog("qzAnbSprite: texture pixels of a %u x %u image are damaged\n", node->m_width, node->m_height);
        return;
    }
    m_texture = new qzTexture();
    m_texture->Create(qzTexture::kFormat_RGBA, pixels.data(), node->m_width, node->m_height, m_palette);
}

void qzAnbSprite::ReleaseTexture() {
    if (!OwnsTexture() || !m_texture) return;
    ReleaseGpuObject(m_texture);
    m_texture = nullptr;
    m_clearedWord = 0;
    m_paletteParams[0] = m_paletteParams[1] = 0.0f;
}

void qzAnbSprite::FreeDeviceObjects() {
    while (qzListNode<qzAnbSpriteDeviceObject>* node = m_deviceObjects.GetHead()) {
        qzAnbSpriteDeviceObject* entry = node->owner;
        node->Unlink();
        ReleaseGpuObject(entry->m_object);
        delete entry;
    }
}

// A sharing sprite is counted in its owner's m_sharedUsers, apart from the owner's own m_users.
// Either way the texture to build is the owner's.
void qzAnbSprite::AddTextureUser() {
    qzAnbSprite* owner = m_textureOwner ? m_textureOwner : this;
    if (m_textureOwner) ++owner->m_sharedUsers;
    if (!owner->m_texture) owner->BuildTexture();
}

void qzAnbSprite::DropTextureUser() {
    if (m_textureOwner) {
        // A sharing image never releases the texture: its owner does once nobody shows any of them.
        if (m_textureOwner->m_sharedUsers > 0) --m_textureOwner->m_sharedUsers;
        return;
    }
    // An owner gets here once its own users are gone. A texture that is not deferred stays loaded,
    // and a deferred one stays while sharing sprites are still shown.
    if ((m_flags & kFlag_Deferred) && m_sharedUsers == 0) ReleaseTexture();
}

void qzAnbSprite::Show() {
    AddTextureUser();
    ++m_users;
}

// Show adds each user of a sharing sprite to the owner's count, so each Release has to take one
// off. An owner lets its texture go only with its last user: two Shows and one Release leave
// m_users at 1 and the texture in place.
void qzAnbSprite::Release() {
    if (m_users > 0) --m_users;
    if (m_users < 1) FreeDeviceObjects();
    if (m_textureOwner) {
        DropTextureUser();
    } else if (m_users < 1) {
        DropTextureUser();
    }
}

qzAnbSpriteSetRef qzAnbSpriteSet::Acquire(const char* path, const PaletteRequest* request) {
    qzAnbSpriteSet* set = static_cast<qzAnbSpriteSet*>(qzResource::Find(s_spriteSets, qzHashString(path)));
    if (!set) {
        set = new qzAnbSpriteSet(path, request);
        set->LinkInto(s_spriteSets);
    }
    return qzAnbSpriteSetRef(set);
}

uint32_t qzAnbSpriteSet::GetCachedCount() {
    uint32_t count = 0;
    for (const qzList<qzResource>& bucket : s_spriteSets) count += bucket.GetSize();
    return count;
}

// A requested palette wins; the hook is asked only when there is none and the bank's palette index
// is not negative. A bank without images gets no vertex buffer and no sprites.
qzAnbSpriteSet::qzAnbSpriteSet(const char* path, const PaletteRequest* request)
    : qzResource(qzHashString(path)), m_bank(qzAnbBank::Acquire(path)) {
    const qzAnbBank* bank = m_bank.Get();
    qzTexture* palette = request ? request->palette : nullptr;
    if (!palette && s_paletteHooks.m_paletteTexture && bank->GetPaletteIndex() >= 0) {
        palette = s_paletteHooks.m_paletteTexture(bank->GetPaletteIndex());
    }
    m_deferred = request && request->deferred ? 1 : 0;
    m_imageCount = bank->GetImageCount();
    if (m_imageCount == 0) return;

    // The buffer is sized before any quad is written. Two images with 2 and 3 pieces need 8 + 12 =
    // 20 vertices, and the second starts at vertex 8.
    uint32_t vertexCount = 0;
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        vertexCount += qzAnbBank::GetPieceNode(bank->GetImage(i))->m_count * kVerticesPerPiece;
    }
    float* vertices = nullptr;
    if (vertexCount) {
        m_vertexBuffer = new qzVertexBuffer(kVertexLayout_PosTex, vertexCount, GL_STATIC_DRAW);
        vertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
    }
    m_images.reset(new qzAnbSprite[m_imageCount]);
    uint32_t firstVertex = 0;
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        qzAnbSprite& image = m_images[i];
        image.m_bank = bank;
        // Every image of a single-texture bank shares the first image's texture.
        qzAnbSprite* owner = i > 0 && bank->IsSingleTexture() ? &m_images[0] : nullptr;
        image.Init(bank->GetImage(i), palette, owner, firstVertex, m_deferred != 0,
                   vertices ? vertices + firstVertex * kPosTexFloats : nullptr);
        firstVertex += image.m_vertexCount;
    }
    if (m_vertexBuffer) m_vertexBuffer->Upload();
}

qzAnbSpriteSet::~qzAnbSpriteSet() {
    // Sharing images go before the owner of their texture.
    for (uint32_t i = m_imageCount; i-- > 0;) {
        if (m_altImages) m_altImages[i].FreeDeviceObjects();
        m_images[i].FreeDeviceObjects();
    }
    // Alternates point at sprites in m_images, so they go first. Each array destroys its elements
    // from last to first, which leaves the texture owner at index 0 until the end.
    m_altImages.reset();
    m_images.reset();
    ReleaseGpuObject(m_vertexBuffer);
    m_vertexBuffer = nullptr;
}

qzAnbSprite* qzAnbSpriteSet::GetImage(uint32_t index) const {
    QZ_ASSERT_TEXT(index < m_imageCount, "index < m_imageCount");
    return &m_images[index];
}

qzAnbSprite* qzAnbSpriteSet::GetAltImage(uint32_t index) const {
    QZ_ASSERT_TEXT(m_altImages && index < m_imageCount, "index < m_imageCount");
    return &m_altImages[index];
}

// Existing alternates are kept even if another palette is passed; DestroyAltImages has to come
// first to change it.
void qzAnbSpriteSet::CreateAltImages(qzTexture* palette) {
    if (m_altImages || m_imageCount == 0) return;
    m_altImages.reset(new qzAnbSprite[m_imageCount]);
    // Image 1 shows whether the set shares one texture, since image 0 is always an owner. In such
    // a set of three, alternates 1 and 2 use the texture of alternate 0.
    const bool shared = m_imageCount > 1 && !m_images[1].OwnsTexture();
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        m_altImages[i].m_bank = m_bank.Get();
        m_altImages[i].InitPaletteVariant(&m_images[i], palette, i > 0 && shared ? &m_altImages[0] : nullptr, m_deferred != 0);
    }
}

// Pointers from GetAltImage dangle after this, so users must have let go of the alternates before.
void qzAnbSpriteSet::DestroyAltImages() { m_altImages.reset(); }

void qzAnbSpriteSet::LoadDeferredTextures() {
    if (!m_deferred) return;
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        m_images[i].BuildTexture();
        // DropTextureUser releases deferred textures only, so with the flag cleared the texture
        // outlives its last user.
        m_images[i].m_flags &= ~uint32_t(qzAnbSprite::kFlag_Deferred);
    }
}

void qzAnbSpriteSet::UnloadIdleTextures() {
    if (!m_deferred) return;
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        qzAnbSprite& image = m_images[i];
        // m_sharedUsers keeps image 0's texture while a sprite that draws with it is shown, even
        // if image 0 itself is not.
        if (image.m_users > 0 || image.m_sharedUsers > 0) continue;
        image.ReleaseTexture();
        image.m_flags |= qzAnbSprite::kFlag_Deferred;
    }
}

// Works on any set, deferred or not. With the flag set, a texture built again later goes with its
// owner's last user once no sharing sprite is shown.
void qzAnbSpriteSet::ReleaseTextures() {
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        qzAnbSprite& image = m_images[i];
        if (!image.OwnsTexture()) continue;
        image.ReleaseTexture();
        image.m_flags |= qzAnbSprite::kFlag_Deferred;
    }
}

// Clears the flag even in a set created as deferred, so the textures then stay loaded without
// users.
void qzAnbSpriteSet::RestoreTextures() {
    for (uint32_t i = 0; i < m_imageCount; ++i) {
        qzAnbSprite& image = m_images[i];
        if (!image.OwnsTexture()) continue;
        image.BuildTexture();
        image.m_flags &= ~uint32_t(qzAnbSprite::kFlag_Deferred);
    }
}
