/*
 * Feeds arbitrary bytes to the bank opener and, when they are accepted, walks the images,
 * textures, sequences, frames and property lists as a user would, so that a bad count or offset
 * let through by Open can show up as a bad read. The values read are summed into one sink, and
 * broken rules that would not crash by themselves are reported through qzFuzzFail.
 */
#include <cstring>
#include <vector>

#include "qzAnbBank.h"
#include "qzFuzzTargets.h"
#include "qzWfLZ.h"

namespace {
// The final store is volatile, so the compiler cannot drop the sum and the reads behind it.
volatile float s_sink;

// Reads every value a user of the bank reads.
float Touch(const qzAnbPropertyList* list) {
    if (!list) return 0.0f;
    float total = 0.0f;
    for (uint32_t i = 0; i < list->m_node.GetSize(); ++i) {
        const qzAnbProperty* p = reinterpret_cast<const qzAnbProperty*>(list->m_node.GetChild(i));
        // The keys are made from the index, not taken from the list, so a hit and a miss are both
        // acceptable.
        if (qzAnbBank::FindProperty(list, i * 0x9E3779B9u) == nullptr) total += 1.0f;
        switch (p->GetType()) {
            case qzAnbBank::kProperty_Bool: total += p->GetBool() ? 1.0f : 0.0f; break;
            case qzAnbBank::kProperty_Point: total += p->m_x + p->m_y; break;
            case qzAnbBank::kProperty_PointValue: total += p->m_x + p->m_value; break;
            case qzAnbBank::kProperty_Rect: total += p->m_value + p->m_height + p->m_angle; break;
            // strlen stops only at a terminator, so a string accepted without one would be read
            // past its end.
            case qzAnbBank::kProperty_String: total += float(strlen(qzAnbBank::GetPropertyString(p))); break;
            default: break;
        }
    }
    return total;
}
}  // namespace

int qzFuzzAnbBank(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    if (qzFuzzHasToolData(data, size)) return 0;

    // Whole words give the copy 4-byte alignment; 5 bytes take 2 words, yet Open is still told the
    // true size of 5.
    std::vector<uint32_t> words((size + 3) / 4);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(words.data());
    if (size) memcpy(buffer, data, size);
    const char* error = nullptr;
    qzAnbHeaderNode* header = qzAnbBank::Open(buffer, uint32_t(size), "fuzz.anb", &error);
    if (!header) {
        if (!error) qzFuzzFail("AnbBank", "a refused bank without an error text");
        return 0;
    }
    const uint8_t* end = buffer + size;
    float total = 0.0f;
    // The header's children are the sequences, then the images, then an optional property list:
    // with 2 sequences and 3 images, the images are children 2 to 4 and the list is child 5.
    const uint32_t sequences = header->m_sequencesCount;
    uint64_t pieceTotal = 0;
    for (uint32_t i = 0; i < header->m_imageCount; ++i) {
        const auto* image = reinterpret_cast<const qzAnbImageNode*>(header->m_node.GetChild(sequences + i));
        total += image->m_left + image->m_bottom + Touch(qzAnbBank::GetImageProperties(image));
        const qzAnbPieceNode* pieces = qzAnbBank::GetPieceNode(image);
        const qzAnbPiece* records = qzAnbBank::GetPieces(pieces);
        for (uint32_t k = 0; k < pieces->m_count; ++k) total += records[k].m_x + float(records[k].m_height);
        pieceTotal += pieces->m_count;
        const qzAnbTextureNode* texture = qzAnbBank::GetTextureNode(image);
        if (i == 0 || !header->m_singleTexture) {
            const uint8_t* block = texture->m_pixels.Get<uint8_t>() + qzAnbBank::kBlockPrefix;
            const uint32_t bytes = texture->m_width * texture->m_height * 4;
            // A 512 x 512 texture at 4 bytes a pixel is exactly at this limit and is still
            // decoded.
            if (bytes > (1u << 20)) continue;  // decoding large textures only slows the run
            std::vector<uint8_t> pixels(bytes);
            qzWfLZ::Decompress(block, uint32_t(end - block), pixels.data(), bytes);
        }
    }
    if (pieceTotal > qzAnbBank::kMaxPieces) qzFuzzFail("AnbBank", "more pieces than one draw can index");
    for (uint32_t s = 0; s < sequences; ++s) {
        const auto* sequence = reinterpret_cast<const qzAnbSequenceNode*>(header->m_node.GetChild(s));
        total += Touch(qzAnbBank::GetSequenceProperties(sequence));
        for (uint32_t f = 0; f < sequence->m_frameCount; ++f) {
            const qzAnbFrameNode* frame = qzAnbBank::GetFrame(sequence, f);
            if (frame->m_imageIndex >= header->m_imageCount) qzFuzzFail("AnbBank", "frame image out of range");
            total += frame->m_duration + Touch(qzAnbBank::GetFrameProperties(frame));
        }
    }
    if (header->m_node.GetSize() > sequences + header->m_imageCount) {
        total += Touch(reinterpret_cast<const qzAnbPropertyList*>(header->m_node.GetChild(sequences + header->m_imageCount)));
    }
    // The second call gets the buffer as the first one left it and must answer with the same
    // header.
    if (qzAnbBank::Open(buffer, uint32_t(size), "fuzz.anb", &error) != header) {
        qzFuzzFail("AnbBank", "a bank accepted once is refused the second time");
    }
    s_sink = total;
    return 0;
}
