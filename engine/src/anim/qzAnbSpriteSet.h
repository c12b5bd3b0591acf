#pragma once
// The drawable side of a bank: one qzAnbSprite per image, with its texture and its slice of one static vertex
// buffer that holds the quads of every piece of every image. Shared through the sprite-set cache, keyed by the
// path alone.
#include <cstdint>
#include <memory>

#include "qzAnbBank.h"
#include "qzList.h"
#include "qzResource.h"

class qzAnbSpriteSet;
class qzGpuObject;
class qzTexture;
class qzVertexBuffer;
using qzAnbSpriteSetRef = qzResourceRef<qzAnbSpriteSet>;

// A device object a user of an image made for it; freed when the image's last user leaves.
struct qzAnbSpriteDeviceObject {
    qzListNode<qzAnbSpriteDeviceObject> m_node{this};
    qzGpuObject* m_object = nullptr;
};

// One image of a sprite set.
class qzAnbSprite {
public:
    enum Flags : uint32_t {
        kFlag_OwnsTexture = 1,  // the texture was built for this image
        kFlag_Deferred = 2,     // the texture is not built yet
        kFlag_Alternate = 8,    // built from a source image for another palette
    };
    // Half a thousandth of a pixel keeps neighbouring pieces from leaving seams.
    static constexpr float kPieceEpsilon = 0.001f;

    qzAnbSprite() = default;
    ~qzAnbSprite();
    qzAnbSprite(const qzAnbSprite&) = delete;
    qzAnbSprite& operator=(const qzAnbSprite&) = delete;

    // Writes the image's quads at vertices (four per piece) and, unless deferred, builds its texture.
    // textureOwner: the image whose texture this one shares (a single-texture bank), or null to own one.
    void Init(const qzAnbImageNode* image, qzTexture* palette, qzAnbSprite* textureOwner, uint32_t firstVertex,
              bool deferred, float* vertices);
    // An alternate of source for another palette; textureOwner as for Init.
    void InitPaletteVariant(qzAnbSprite* source, qzTexture* palette, qzAnbSprite* textureOwner, bool deferred);
    // Nothing happens when the image already has its texture or shares another's.
    void BuildTexture();
    // Adds a user, first building a texture that is not built (its own or the one it shares).
    void Show();
    // Removes a user; the last one frees the device objects and, for deferred images, the texture.
    void Release();
    // Hands an owned texture to the device's deferred delete; a shared one is never released from here.
    void ReleaseTexture();
    // Drops the device objects users made for the image.
    void FreeDeviceObjects();

    // The texture the image is drawn with: its own or the shared one.
    qzTexture* GetTexture() const { return m_textureOwner ? m_textureOwner->m_texture : m_texture; }
    bool OwnsTexture() const { return (m_flags & kFlag_OwnsTexture) != 0; }
    bool IsBuilt() const { return GetTexture() != nullptr; }

    const void* m_image = nullptr;  // the image node, or the source sprite of an alternate
    qzList<qzAnbSpriteDeviceObject> m_deviceObjects;
    qzTexture* m_texture = nullptr;
    uint16_t m_firstVertex = 0;
    uint16_t m_vertexCount = 0;
    float m_centreX = 0.0f, m_centreY = 0.0f;  // pixels
    float m_width = 0.0f, m_height = 0.0f;     // pixels
    float m_paletteParams[2] = {0.0f, 0.0f};   // palette start and entry count of the palette texture
    qzTexture* m_palette = nullptr;
    uint32_t m_clearedWord = 0;
    int32_t m_users = 0;
    uint32_t m_flags = 0;
    // Single-texture sets: the image that owns the shared texture, and on the owner the users of the images
    // sharing it, which keep the texture alive as its own users do.
    qzAnbSprite* m_textureOwner = nullptr;
    int32_t m_sharedUsers = 0;
    const qzAnbBank* m_bank = nullptr;  // whose file holds the pixels; kept alive by the set

private:
    void AddTextureUser();
    void DropTextureUser();
    void CopyPalette(qzTexture* palette);
};

class qzAnbSpriteSet : public qzResource {
public:
    struct PaletteRequest {
        qzTexture* palette = nullptr;
        bool deferred = false;
    };
    // Installed by the game's palette manager; without them sprites draw plain RGBA.
    struct PaletteHooks {
        // The palette texture of a bank palette index.
        qzTexture* (*m_paletteTexture)(int32_t paletteIndex) = nullptr;
        // Asked by every user that binds a set: the palette to draw with, or null; *useAsBase set when the
        // answer also becomes the user's base palette. The hook is handed one reference of the set and drops it.
        qzTexture* (*m_animPalette)(qzAnbSpriteSetRef set, int32_t paletteIndex, qzTexture* imagePalette,
                                     bool* useAsBase) = nullptr;
    };
    static PaletteHooks s_paletteHooks;

    // The cached set of the path, or a new one. A set already cached is answered whatever the request.
    static qzAnbSpriteSetRef Acquire(const char* path, const PaletteRequest* request = nullptr);
    static uint32_t GetCachedCount();

    qzAnbSpriteSet(const char* path, const PaletteRequest* request);
    ~qzAnbSpriteSet() override;

    void CreateAltImages(qzTexture* palette);
    void DestroyAltImages();
    // Deferred sets: builds every texture / releases the textures of images nobody shows.
    void LoadDeferredTextures();
    void UnloadIdleTextures();
    // Releases every owned texture whatever its users; a shown image builds it again when next drawn.
    void ReleaseTextures();
    void RestoreTextures();

    qzAnbSprite* GetImage(uint32_t index) const;
    qzAnbSprite* GetAltImage(uint32_t index) const;
    bool HasAltImages() const { return m_altImages != nullptr; }
    uint32_t GetImageCount() const { return m_imageCount; }
    bool IsDeferred() const { return m_deferred != 0; }
    qzVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    const qzAnbBank* GetBank() const { return m_bank.Get(); }
    int32_t GetRefCount() const { return m_refCount; }

private:
    std::unique_ptr<qzAnbSprite[]> m_images;
    std::unique_ptr<qzAnbSprite[]> m_altImages;
    qzVertexBuffer* m_vertexBuffer = nullptr;
    uint8_t m_deferred = 0;
    uint32_t m_imageCount = 0;
    // Deferred images read their pixels from the bank when first shown, so the set keeps it.
    qzAnbBankRef m_bank;
};
