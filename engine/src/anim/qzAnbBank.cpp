/*
 * Loads animation banks and answers lookups in them, reading nodes straight out of one file buffer
 * rather than building objects from it. Acquire looks up the path's hash in the shared cache and
 * otherwise constructs a bank, which reads the file and passes the buffer to Open. Open has the
 * scene format fix up the pointers, then BankChecker walks the nodes. The getters lean on what
 * that walk established, so a newly read field needs a matching check there. Node pointers handed
 * out lie in the bank's buffer and end with the bank.
 */
#include "qzAnbBank.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qzAssert.h"
#include "qzHashString.h"
#include "qzWfLZ.h"

// The structs are laid directly over file bytes, so a moved field would silently read other data.
// Here the 16-byte node head plus four 32-bit fields gives 0x20.
static_assert(offsetof(qzAnbHeaderNode, m_sequenceHashes) == 0x20, "bank header layout");
static_assert(offsetof(qzAnbTextureNode, m_pixels) == 0x20, "texture node layout");
static_assert(offsetof(qzAnbPieceNode, m_pieces) == 0x18, "piece node layout");
static_assert(offsetof(qzAnbPropertyList, m_hashes) == 0x10, "property list layout");
static_assert(offsetof(qzAnbProperty, m_angle) == 0x28, "rectangle property layout");
static_assert(sizeof(qzAnbPiece) == 16, "piece record");

namespace {
// Keyed by path hash; Find, Acquire and GetCachedCount all work on this one table.
qzList<qzResource> s_cache[kResourceBuckets];

// Node types whose descriptors relocate the pointer fields the bank reads.
constexpr uint32_t kTypeTexture = 1;
constexpr uint32_t kTypePieces = 8;
constexpr uint32_t kTypePropertyList = 9;

// Recognised by address, not by text: Open and the constructor compare pointers with it, so it has
// to be passed on uncopied.
const char kNoHeader[] = "no bank header under the root";

// A slot points at the block's prefix, not at its data. Skipping those 8 bytes puts element i of a
// uint32_t table at block + 8 + 4 * i.
template <typename T>
const T* BlockData(const qzSceneSlot& slot) {
    // An empty table may have no block at all: no arithmetic on its null pointer.
    const uint8_t* block = slot.Get<uint8_t>();
    return block ? reinterpret_cast<const T*>(block + qzAnbBank::kBlockPrefix) : nullptr;
}

// Checks a fixed-up bank: every node the bank reads holds its fields inside the buffer, every block its
// elements, every index lies in its table. Structural soundness of the tree itself is the scene format's.
class BankChecker {
public:
    BankChecker(const uint8_t* base, uint32_t size) : m_base(base), m_end(base + size) {}

    // Answers null for a sound bank, else the first fault met. Counts are checked before the
    // children they index, and a node's extent before its own fields. The header may already be in
    // out when a fault is returned, so the result decides, not out.
    const char* Check(const qzSceneHeader* header, qzAnbHeaderNode** out) {
        *out = nullptr;
        const qzSceneNode& root = header->m_root;
        for (uint32_t i = 0; i < root.GetSize() && !*out; ++i) {
            qzSceneNode* child = root.GetChild(i);
            if (child->m_type == qzSceneFormat::kNodeBankHeader) *out = reinterpret_cast<qzAnbHeaderNode*>(child);
        }
        if (!*out) return kNoHeader;
        const qzAnbHeaderNode* bank = *out;
        // Widened to 64 bits so that neither the sum nor the byte sizes below can wrap: in 32
        // bits, counts of 0xFFFFFFFF and 1 would add up to 0 and pass the child count test.
        const uint64_t sequences = bank->m_sequencesCount, images = bank->m_imageCount;
        if (bank->m_node.GetSize() < sequences + images) return "fewer children than sequences and images";
        if (sequences && !Block(bank->m_sequenceHashes, sequences * 4)) return "sequence hash block outside the file";
        // Children are ordered sequences, images, then an optional property list. With 3 sequences
        // and 5 images the list is child 8, present if there are at least 9 children.
        if (bank->m_node.GetSize() > sequences + images) {
            if (const char* fault = List(bank->m_node.GetChild(uint32_t(sequences + images)), "bank property list damaged")) {
                return fault;
            }
        }
        for (uint32_t s = 0; s < sequences; ++s) {
            const qzSceneNode* node = bank->m_node.GetChild(s);
            if (!Fits(node, sizeof(qzAnbSequenceNode))) return "sequence node past the end";
            const auto* sequence = reinterpret_cast<const qzAnbSequenceNode*>(node);
            if (node->GetSize() < sequence->m_frameCount) return "sequence with fewer children than frames";
            if (node->GetSize() > sequence->m_frameCount) {
                if (const char* fault = List(node->GetChild(sequence->m_frameCount), "sequence property list damaged")) {
                    return fault;
                }
            }
            // The duration test inside is a negated comparison so that NaN fails it along with
            // zero and negative values; infinity needs the separate finite test.
            for (uint32_t f = 0; f < sequence->m_frameCount; ++f) {
                const qzSceneNode* frameNode = node->GetChild(f);
                if (!Fits(frameNode, sizeof(qzAnbFrameNode))) return "frame node past the end";
                const auto* frame = reinterpret_cast<const qzAnbFrameNode*>(frameNode);
                if (frame->m_imageIndex >= images) return "frame shows an image the bank lacks";
                // Stepping ends only on positive durations.
                if (!(frame->m_duration > 0.0f) || !std::isfinite(frame->m_duration)) return "frame duration not positive";
                if (frameNode->GetSize() > 0) {
                    if (const char* fault = List(frameNode->GetChild(0), "frame property list damaged")) return fault;
                }
            }
        }
        // Summed over all images, in 64 bits so that large counts cannot wrap below the limit. The
        // limit is 65532 / 6 = 10922: that many pieces pass, 10923 are refused.
        uint64_t pieceTotal = 0;
        for (uint32_t i = 0; i < images; ++i) {
            const qzSceneNode* node = bank->m_node.GetChild(uint32_t(sequences) + i);
            if (!Fits(node, sizeof(qzAnbImageNode))) return "image node past the end";
            if (node->GetSize() < 2) return "image without texture and piece nodes";
            const qzSceneNode* textureNode = node->GetChild(0);
            const qzSceneNode* pieceNode = node->GetChild(1);
            if (textureNode->m_type != kTypeTexture || !Fits(textureNode, sizeof(qzAnbTextureNode))) {
                return "image texture node damaged";
            }
            if (pieceNode->m_type != kTypePieces || !Fits(pieceNode, sizeof(qzAnbPieceNode))) return "image piece node damaged";
            if (node->GetSize() > 2) {
                if (const char* fault = List(node->GetChild(2), "image property list damaged")) return fault;
            }
            // Images of a single-texture bank other than the first use the first one's texture; theirs is
            // never read (writers leave it 0 x 0).
            const auto* texture = reinterpret_cast<const qzAnbTextureNode*>(textureNode);
            if (i == 0 || !bank->m_singleTexture) {
                // The side limit also keeps the byte count in Pixels within 32 bits: 4096 * 4096 *
                // 4 is 67108864.
                if (texture->m_width == 0 || texture->m_height == 0 || texture->m_width > qzAnbBank::kMaxTextureSide ||
                    texture->m_height > qzAnbBank::kMaxTextureSide) {
                    return "texture size out of range";
                }
                if (!Pixels(*texture)) return "texture pixels damaged";
            }
            const auto* pieces = reinterpret_cast<const qzAnbPieceNode*>(pieceNode);
            // An image with no pieces may lack the block; GetPieces answers null for it. The cast
            // comes before the multiplication, since count * 16 would wrap in 32 bits from
            // 0x10000000 pieces on.
            if (pieces->m_count && !Block(pieces->m_pieces, uint64_t(pieces->m_count) * sizeof(qzAnbPiece))) {
                return "piece block outside the file";
            }
            pieceTotal += pieces->m_count;
        }
        if (pieceTotal > qzAnbBank::kMaxPieces) {
            // This text lives in the checker itself, so it has to be copied before the checker
            // goes out of scope.
            snprintf(m_message, sizeof(m_message), "%llu pieces, more than one draw can index (%u)",
                     static_cast<unsigned long long>(pieceTotal), qzAnbBank::kMaxPieces);
            return m_message;
        }
        return nullptr;
    }

private:
    // True if the bytes starting at the address lie inside the file and the address is 4-byte
    // aligned, as the 32-bit fields need. The size is compared with what remains, because adding a
    // huge size to the pointer could overflow.
    bool Fits(const void* at, uint64_t bytes) const {
        const uint8_t* p = static_cast<const uint8_t*>(at);
        return p >= m_base && p <= m_end && bytes <= uint64_t(m_end - p) && reinterpret_cast<uintptr_t>(p) % 4 == 0;
    }
    // Counts the prefix in: three hashes need 8 + 12 = 20 bytes from the slot's target. A size of
    // 0 still demands that the prefix fits.
    bool Block(const qzSceneSlot& slot, uint64_t bytes) const {
        return !slot.IsNull() && Fits(slot.Get<uint8_t>(), qzAnbBank::kBlockPrefix + bytes);
    }
    // Answers null for a sound list, else the fault: damaged for its structure.
    const char* List(const qzSceneNode* node, const char* damaged) const {
        if (node->m_type != kTypePropertyList || !Fits(node, sizeof(qzAnbPropertyList))) return damaged;
        const auto* list = reinterpret_cast<const qzAnbPropertyList*>(node);
        // An empty list passes without a hash block, which is why FindProperty returns before
        // touching the hashes when there are no children.
        if (node->GetSize() != 0 && !Block(list->m_hashes, uint64_t(node->GetSize()) * 4)) return damaged;
        for (uint32_t i = 0; i < node->GetSize(); ++i) {
            const qzSceneNode* property = node->GetChild(i);
            if (property->m_type == qzAnbBank::kProperty_String && !String(property->GetSlot(kAnbStringSlot))) {
                return "string property not ended inside the file";
            }
        }
        return nullptr;
    }
    // Readers take the characters as a C string: they must end inside the file.
    bool String(const qzSceneSlot& slot) const {
        const uint8_t* text = slot.Get<uint8_t>();
        // The search is bounded by the end of the file, and text starting exactly there is refused
        // because it has no room for even the terminator.
        return text && text >= m_base && text < m_end && memchr(text, 0, size_t(m_end - text)) != nullptr;
    }
    // Compares the size the block reports with width * height * 4, so a 512 x 512 texture must
    // report 1048576 bytes. Checking the prefix first keeps the block start at or before the end,
    // so the subtraction cannot go negative.
    bool Pixels(const qzAnbTextureNode& texture) const {
        if (!Block(texture.m_pixels, 0)) return false;
        const uint8_t* block = BlockData<uint8_t>(texture.m_pixels);
        const uint32_t available = uint32_t(m_end - block);
        return qzWfLZ::GetDecompressedSize(block, available) == texture.m_width * texture.m_height * 4;
    }

    const uint8_t* m_base;
    const uint8_t* m_end;
    char m_message[96] = {};
};
}  // namespace

// The answered node points into the caller's buffer, which must outlive it. A fault's text sits in
// a per-thread buffer that the next faulty Open on the same thread overwrites, so use or copy it
// before then.
qzAnbHeaderNode* qzAnbBank::Open(void* file, uint32_t size, const char* name, const char** error) {
    static thread_local char s_error[128];
    qzSceneHeader* header = qzSceneFormat::FixupFile(file, size, name);
    if (!header) {
        *error = "not a valid node tree";
        return nullptr;
    }
    qzAnbHeaderNode* bank = nullptr;
    BankChecker checker(static_cast<const uint8_t*>(file), size);
    const char* fault = checker.Check(header, &bank);
    if (!fault) {
        *error = nullptr;
        return bank;
    }
    // The checker's own text dies with it.
    snprintf(s_error, sizeof(s_error), "%s", fault);
    *error = fault == kNoHeader ? kNoHeader : s_error;
    return nullptr;
}

// Hands out a plain pointer without making a reference; Acquire is the way to hold a bank. The
// hash must be computed as in the constructor, or cached banks would not be found.
qzAnbBank* qzAnbBank::Find(const char* path) {
    return static_cast<qzAnbBank*>(qzResource::Find(s_cache, qzHashString(path)));
}

qzAnbBankRef qzAnbBank::Acquire(const char* path) {
    qzAnbBank* bank = Find(path);
    if (!bank) {
        bank = new qzAnbBank(path);
        bank->LinkInto(s_cache);
    }
    return qzAnbBankRef(bank);
}

// Walks every bucket on each call and adds up the list sizes.
uint32_t qzAnbBank::GetCachedCount() {
    uint32_t count = 0;
    for (const qzList<qzResource>& bucket : s_cache) count += bucket.GetSize();
    return count;
}

qzAnbBank::qzAnbBank(const char* path) : qzResource(qzHashString(path)) {
    void* contents = m_file.ReadAll(path);
    QZ_ASSERT(contents != nullptr, "Bank \"%s\" could not be read\n", path);
    // If execution goes on past the assert, both header pointers stay null: counts read 0,
    // searches answer -1 or null, and the destructor frees nothing.
    if (!contents) return;
    // Set before Open so that the destructor releases the buffer even when the bank turns out
    // damaged.
    m_header = static_cast<qzSceneHeader*>(contents);
    m_size = m_file.GetSize();
    const char* error = nullptr;
    m_anbHeader = Open(contents, m_size, path, &error);
    // At most one of these two asserts fires: the first for a missing bank header, the second for
    // any other fault.
    QZ_ASSERT_TEXT(error != kNoHeader, "m_header", "Bank \"%s\" has no bank header\n", path);
    QZ_ASSERT_TEXT(m_anbHeader || error == kNoHeader, "bank damaged", "Bank \"%s\" is damaged: %s\n", path, error);
}

qzAnbBank::~qzAnbBank() {
    if (m_header) m_file.FreeReadAll();
}

uint32_t qzAnbBank::GetBytesAfter(const void* p) const {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(m_header);
    const uint8_t* at = static_cast<const uint8_t*>(p);
    // The end itself is accepted and gives 0. In a 100-byte file, a pointer at offset 60 gives 40.
    if (!base || at < base || at > base + m_size) return 0;
    return uint32_t(base + m_size - at);
}

qzAnbSequenceNode* qzAnbBank::FindSequence(uint32_t nameHash) const {
    const int32_t index = GetSequenceIndex(nameHash);
    return index < 0 ? nullptr : GetSequence(uint32_t(index));
}

qzAnbSequenceNode* qzAnbBank::FindSequenceByName(const char* name) const { return FindSequence(qzHashString(name)); }

// Searches the sequence names, so the answer is an index for GetSequence, not for GetImage.
int32_t qzAnbBank::FindImageIndex(const char* name) const { return GetSequenceIndex(qzHashString(name)); }

// Linear scan in file order, so the lowest index wins among equal hashes. Without sequences the
// table pointer may be null, but then the loop never reads it.
int32_t qzAnbBank::GetSequenceIndex(uint32_t nameHash) const {
    if (!m_anbHeader) return -1;
    const uint32_t* hashes = BlockData<uint32_t>(m_anbHeader->m_sequenceHashes);
    for (uint32_t i = 0; i < m_anbHeader->m_sequencesCount; ++i) {
        if (hashes[i] == nameHash) return int32_t(i);
    }
    return -1;
}

qzAnbSequenceNode* qzAnbBank::GetSequence(uint32_t index) const {
    QZ_ASSERT_TEXT(m_anbHeader && index < m_anbHeader->m_sequencesCount, "index < m_header->m_sequencesCount");
    return reinterpret_cast<qzAnbSequenceNode*>(m_anbHeader->m_node.GetChild(index));
}

qzAnbImageNode* qzAnbBank::GetImage(uint32_t index) const {
    QZ_ASSERT_TEXT(m_anbHeader && index < m_anbHeader->m_imageCount, "index < m_header->m_imageCount");
    // Images follow the sequences among the children: with 3 sequences, image 2 is child 5.
    return reinterpret_cast<qzAnbImageNode*>(m_anbHeader->m_node.GetChild(m_anbHeader->m_sequencesCount + index));
}

qzAnbFrameNode* qzAnbBank::GetFrame(const qzAnbSequenceNode* sequence, uint32_t index) {
    QZ_ASSERT_TEXT(index < sequence->m_frameCount, "index < m_frameCount");
    return reinterpret_cast<qzAnbFrameNode*>(sequence->m_node.GetChild(index));
}

// Needs no size test here because the checker refuses images with fewer than two children, texture
// first and pieces second.
qzAnbTextureNode* qzAnbBank::GetTextureNode(const qzAnbImageNode* image) {
    return reinterpret_cast<qzAnbTextureNode*>(image->m_node.GetChild(0));
}

qzAnbPieceNode* qzAnbBank::GetPieceNode(const qzAnbImageNode* image) {
    return reinterpret_cast<qzAnbPieceNode*>(image->m_node.GetChild(1));
}

const qzAnbPiece* qzAnbBank::GetPieces(const qzAnbPieceNode* pieces) {
    return pieces->m_count ? BlockData<qzAnbPiece>(pieces->m_pieces) : nullptr;
}

qzAnbPropertyList* qzAnbBank::GetFrameProperties(const qzAnbFrameNode* frame) {
    return frame->m_node.GetSize() > 0 ? reinterpret_cast<qzAnbPropertyList*>(frame->m_node.GetChild(0)) : nullptr;
}

// The list comes right after the frames: with 4 frames it is child 4, and a sequence with exactly
// 4 children has none.
qzAnbPropertyList* qzAnbBank::GetSequenceProperties(const qzAnbSequenceNode* sequence) {
    return sequence->m_node.GetSize() > sequence->m_frameCount
               ? reinterpret_cast<qzAnbPropertyList*>(sequence->m_node.GetChild(sequence->m_frameCount))
               : nullptr;
}

// Children 0 and 1 are the texture and the pieces, so a list exists from the third child on.
qzAnbPropertyList* qzAnbBank::GetImageProperties(const qzAnbImageNode* image) {
    return image->m_node.GetSize() > 2 ? reinterpret_cast<qzAnbPropertyList*>(image->m_node.GetChild(2)) : nullptr;
}

qzAnbPropertyList* qzAnbBank::GetBankProperties() const {
    if (!m_anbHeader) return nullptr;
    const uint32_t index = m_anbHeader->m_sequencesCount + m_anbHeader->m_imageCount;
    return m_anbHeader->m_node.GetSize() > index ? reinterpret_cast<qzAnbPropertyList*>(m_anbHeader->m_node.GetChild(index))
                                                 : nullptr;
}

// The hash table runs parallel to the children: a match at hash i means child i. A null list is
// accepted, so the result of the list getters can be passed in directly.
qzAnbProperty* qzAnbBank::FindProperty(const qzAnbPropertyList* list, uint32_t nameHash) {
    if (!list) return nullptr;
    const uint32_t count = list->m_node.GetSize();
    if (count == 0) return nullptr;
    const uint32_t* hashes = BlockData<uint32_t>(list->m_hashes);
    for (uint32_t i = 0; i < count; ++i) {
        if (hashes[i] == nameHash) return reinterpret_cast<qzAnbProperty*>(list->m_node.GetChild(i));
    }
    return nullptr;
}

// Accepts null, so it can wrap FindProperty directly. The type is tested first because in other
// types these bytes are not a character pointer. The text stays in the bank's buffer and must not
// be used after the bank is gone.
const char* qzAnbBank::GetPropertyString(const qzAnbProperty* property) {
    if (!property || property->GetType() != kProperty_String) return nullptr;
    return property->m_node.GetSlot(kAnbStringSlot).Get<const char>();
}
