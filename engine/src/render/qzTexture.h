#pragma once
// An RGBA image, or an 8-bit palette-index image built from RGBA pixels and a palette texture.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzGpuObject.h"

class qzTexture : public qzGpuObject {
public:
    enum Format : uint32_t {
        kFormat_RGBA = 0,       // GL_RGBA, 4 bytes per pixel
        kFormat_Luminance = 3,  // GL_LUMINANCE, 1 byte per pixel: palette indices
    };

    qzTexture();
    // A texture of that size without pixels, such as a render target's colour buffer.
    qzTexture(uint32_t width, uint32_t height);
    ~qzTexture() override;

    // With a palette the RGBA pixels become palette indices (format 3). sourceStride is the byte length of a
    // source row when it differs from the width. Without pixels the texture keeps no CPU copy.
    void Create(uint32_t format, const void* pixels, uint32_t width, uint32_t height, const qzTexture* palette = nullptr,
                uint32_t sourceStride = 0);
    static void LoadPng(qzTexture* texture, const char* path);

    // Index of the first palette pixel equal to colour (0xAABBGGRR), or 0 when there is none.
    uint32_t FindPaletteEntry(uint32_t colour) const;
    // Entries searched in a palette: the entry count when it is set and below the width, else the width.
    uint32_t GetPaletteEntries() const;
    // Sends the whole CPU copy to GL after its owner changed pixels in place.
    void UpdatePixels();

    void ReleaseGL() override;
    void DeleteGL() override;
    void RecreateGL() override;

    // Never 0; shared with the palette manager, which numbers its palettes from the same counter.
    static uint64_t NewUniqueId();
    // A fresh stamp after the pixels changed in place, so anything keyed on the stamp sees a new texture.
    void RenewId() { m_id = NewUniqueId(); }

    bool GetStoreTexture() const { return m_storeTexture; }
    GLuint GetGLTexture() const { return m_glTexture; }
    uint64_t GetId() const { return m_id; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetRowSize() const { return m_rowSize; }
    uint8_t* GetPixels() const { return m_devTexData; }
    // Every texel of the RGBA pixels last sent has alpha 255: drawn over anything, blending changes nothing.
    bool IsOpaque() const { return m_opaque; }

    // Set by the palette manager on palette textures; 0 means as many entries as the texture is wide.
    float m_paletteEntryCount = 0.0f;

private:
    void ExpandPalette(const uint8_t* pixels, const qzTexture* palette, uint32_t sourceStride);
    uint32_t FindPaletteEntryIn(uint32_t colour, uint32_t entryCount) const;
    void Upload(const void* pixels);
    void NoteOpacity(const void* pixels);

    GLuint m_glTexture = 0;
    uint8_t* m_devTexData = nullptr;
    uint64_t m_id = 0;
    uint32_t m_rowSize = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_format = kFormat_RGBA;
    bool m_storeTexture = false;
    bool m_opaque = false;
};
