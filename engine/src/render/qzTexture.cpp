/*
 * Creates GL textures from RGBA or one-byte luminance pixels and keeps a copy of the pixels in
 * memory. Given a palette, Create first turns RGBA pixels into one-byte palette coordinates, and
 * that result becomes the kept copy. DeleteGL drops only the GL texture, so RecreateGL can upload
 * the copy again, while ReleaseGL drops both. UpdatePixels sends the copy to the existing texture
 * after it has been changed. Everything that touches GL needs a current context.
 */
#include "qzTexture.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>

#include "qzFileReader.h"
#include "qzRenderDevice.h"

namespace {
uint64_t s_nextTextureId = 1;

struct qzTextureFormatInfo {
    GLenum glFormat;
    GLenum glType;
    uint32_t bytesPerPixel;
};

qzTextureFormatInfo GetFormatInfo(uint32_t format) {
    if (format == qzTexture::kFormat_Luminance) return {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
    QZ_ASSERT(format == qzTexture::kFormat_RGBA, "texture format %u", format);
    return {GL_RGBA, GL_UNSIGNED_BYTE, 4};
}
}  // namespace

uint64_t qzTexture::NewUniqueId() {
    // Id 0 is skipped if the counter ever wraps, so no texture gets it.
    if (s_nextTextureId == 0) ++s_nextTextureId;
    return s_nextTextureId++;
}

qzTexture::qzTexture() : m_id(NewUniqueId()) {}

qzTexture::qzTexture(uint32_t width, uint32_t height) : m_id(NewUniqueId()) {
    Create(kFormat_RGBA, nullptr, width, height);
}

qzTexture::~qzTexture() { ReleaseGL(); }

// Expects a texture without stored pixels, so one that is used again needs ReleaseGL first. With a
// palette the source pixels must be 4 bytes each. sourceStride counts only on that path; otherwise
// the rows must be tightly packed.
void qzTexture::Create(uint32_t format, const void* pixels, uint32_t width, uint32_t height, const qzTexture* palette,
                       uint32_t sourceStride) {
    if (!IsRegistered()) qzRenderDevice::Get()->RegisterGpuObject(this);
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowSize = GetFormatInfo(format).bytesPerPixel * width;
    // The indices take one byte per pixel: a row 64 pixels wide shrinks from 256 bytes to 64. Size
    // and format must be final here, since the expansion and the upload below read them.
    if (palette && format != kFormat_Luminance) {
        m_format = kFormat_Luminance;
        m_rowSize = width;
    }

    const void* upload = pixels;
    bool expanded = false;
    if (palette && pixels) {
        ExpandPalette(static_cast<const uint8_t*>(pixels), palette, sourceStride);
        upload = m_devTexData;
        expanded = true;
    }

    glGenTextures(1, &m_glTexture);
    Upload(upload);
    // Blending neighbouring palette coordinates would give the colour of an unrelated entry. GL's
    // default minifying filter also expects mipmaps, and only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (!pixels) return;
    m_storeTexture = true;
    // The expanded indices already are the kept copy.
    if (expanded) return;
    QZ_ASSERT(m_devTexData == NULL);
    size_t bytes = size_t(m_rowSize) * height;
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is asked for.
    m_devTexData = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (m_devTexData) memcpy(m_devTexData, pixels, bytes);
}

void qzTexture::ExpandPalette(const uint8_t* pixels, const qzTexture* defaultPalette, uint32_t sourceStride) {
    QZ_ASSERT(defaultPalette->GetStoreTexture());
    QZ_ASSERT(m_devTexData == NULL);
    m_devTexData = static_cast<uint8_t*>(std::malloc(size_t(m_width) * m_height + 1));
    if (!m_devTexData) return;

    // The stride is in bytes and 0 means tightly packed rows: 1024 gives 256 pixels per row.
    uint32_t sourceRowPixels = sourceStride ? sourceStride / 4 : m_width;
    uint32_t entries = defaultPalette->GetPaletteEntries();
    uint32_t paletteWidth = defaultPalette->m_width;
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = pixels + size_t(y) * sourceRowPixels * 4;
        uint8_t* out = m_devTexData + size_t(y) * m_width;
        for (uint32_t x = 0; x < m_width; ++x) {
            uint32_t colour;
            // Copied bytewise because the source rows need not be aligned for 32-bit reads.
            memcpy(&colour, row + x * 4, 4);
            // The top byte is alpha, as red sits in the lowest byte. Fully transparent pixels skip
            // the search whatever their colour.
            if ((colour >> 24) == 0 || paletteWidth == 0) {
                out[x] = 0;
                continue;
            }
            // Entry i lands inside texel i of a 256-wide palette; entry 0 stays transparent in the sprite shader.
            uint32_t i = defaultPalette->FindPaletteEntryIn(colour, entries);
            // In a palette 16 wide, entry 3 becomes 4 * 255 / 16 = 63. The shader reads that as 63
            // / 255 = 0.247, which is 3.95 texels in and so inside texel 3.
            out[x] = uint8_t(((i + 1) * 255) / paletteWidth);
        }
    }
}

uint32_t qzTexture::GetPaletteEntries() const {
    // The count is a float from a file: above the width (or NaN) it says no more than the width does.
    if (m_paletteEntryCount > 0.0f && m_paletteEntryCount < float(m_width)) return uint32_t(m_paletteEntryCount);
    return m_width;
}

uint32_t qzTexture::FindPaletteEntry(uint32_t colour) const { return FindPaletteEntryIn(colour, GetPaletteEntries()); }

// The first match wins when a colour occurs twice. 0 stands for the first entry as well as for a
// colour that was not found or a palette without stored RGBA pixels.
uint32_t qzTexture::FindPaletteEntryIn(uint32_t colour, uint32_t entryCount) const {
    if (!m_devTexData || m_format != kFormat_RGBA) return 0;
    // An entry count above the width would search past the stored pixels.
    uint64_t count = uint64_t(entryCount) * m_height;
    uint64_t stored = uint64_t(m_width) * m_height;
    if (count > stored) count = stored;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t texel;
        memcpy(&texel, m_devTexData + i * 4, 4);
        if (texel == colour) return uint32_t(i);
    }
    return 0;
}

// Runs before each upload, so m_opaque describes the pixels last sent. It stays false for null
// pixels, luminance and empty textures, and one alpha below 0xff is enough to end the scan.
void qzTexture::NoteOpacity(const void* pixels) {
    m_opaque = false;
    if (!pixels || m_format != kFormat_RGBA || m_width == 0 || m_height == 0) return;
    const uint8_t* texel = static_cast<const uint8_t*>(pixels);
    const size_t count = size_t(m_width) * m_height;
    for (size_t i = 0; i < count; ++i) {
        if (texel[i * 4 + 3] != 0xff) return;
    }
    m_opaque = true;
}

void qzTexture::Upload(const void* pixels) {
    qzTextureFormatInfo info = GetFormatInfo(m_format);
    NoteOpacity(pixels);
    // The bind below goes straight to GL, so bindings the device remembers would no longer be
    // true.
    qzRenderDevice::ForgetTextureBindings();
    glBindTexture(GL_TEXTURE_2D, m_glTexture);
    // Luminance rows are 1 byte per pixel and need not be 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL ES 2 wants the internal format equal to the pixel format, so glFormat is passed twice.
    // Null pixels reserve storage with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, info.glFormat, m_width, m_height, 0, info.glFormat, info.glType, pixels);
}

// Replaces the contents of storage that Upload has already made, so width, height and format must
// be unchanged since then.
void qzTexture::UpdatePixels() {
    if (!m_devTexData) return;
    qzTextureFormatInfo info = GetFormatInfo(m_format);
    NoteOpacity(m_devTexData);
    qzRenderDevice::ForgetTextureBindings();
    glBindTexture(GL_TEXTURE_2D, m_glTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, info.glFormat, info.glType, m_devTexData);
}

void qzTexture::ReleaseGL() {
    DeleteGL();
    std::free(m_devTexData);
    m_devTexData = nullptr;
}

void qzTexture::DeleteGL() {
    if (m_glTexture) glDeleteTextures(1, &m_glTexture);
    // The name may come back for another texture.
    if (m_glTexture) qzRenderDevice::ForgetTextureBindings();
    // A cleared name makes a second DeleteGL do nothing.
    m_glTexture = 0;
}

// Overwrites the old name, so DeleteGL must have run first. A texture with no kept copy gets
// storage only.
void qzTexture::RecreateGL() {
    glGenTextures(1, &m_glTexture);
    Upload(m_devTexData);
}

void qzTexture::LoadPng(qzTexture* texture, const char* path) {
    qzFileReader reader;
    const uint8_t* file = static_cast<const uint8_t*>(reader.ReadAll(path));
    unsigned char* pixels = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    // lodepng_decode32 delivers 8-bit RGBA whatever the PNG's own colour type, which matches
    // kFormat_RGBA. A file that could not be read is given error 1, so it ends in the same
    // assertion as a failed decode.
    unsigned ret = file ? lodepng_decode32(&pixels, &width, &height, file, reader.GetSize()) : 1;
    // The decoded pixels are a separate allocation, so the file's bytes can go now.
    reader.FreeReadAll();
    QZ_ASSERT(ret == 0, "\"%s\": %s", path, lodepng_error_text(ret));
    texture->Create(kFormat_RGBA, pixels, width, height);
    // Create has made its own copy by now. lodepng allocates with malloc by default, hence free.
    std::free(pixels);
    reader.Close();
}
