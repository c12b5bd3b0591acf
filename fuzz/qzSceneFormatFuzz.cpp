/*
 * Runs the scene fix-up on a private copy of arbitrary bytes and checks what it accepts in two
 * ways. The nodes are walked from the header's root to see that their pointers land inside the
 * buffer. Then the same buffer goes through the fix-up again, which must answer the same header
 * and change no word. Either failure is reported through qzFuzzFail, while refused input just ends
 * the run.
 */
#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzSceneFormat.h"

namespace {
struct Walk {
    const uint8_t* base;
    size_t size;

    // The range is half-open: base itself passes, base + size does not.
    bool Inside(const qzSceneSlot& slot) const {
        const uint64_t address = slot.GetValue();
        return address >= reinterpret_cast<uintptr_t>(base) && address < reinterpret_cast<uintptr_t>(base) + size;
    }

    // Every fixed-up slot must lead into the buffer; answers the nodes seen.
    uint32_t Node(const qzSceneNode* node) const {
        const qzSceneFormat::NodeDesc& desc = qzSceneFormat::GetNodeDesc(node->m_type);
        for (uint32_t i = 0; i < desc.numPtrOffsets; ++i) {
            const qzSceneSlot& slot = node->GetSlot(desc.ptrOffsets[i]);
            if (!slot.IsNull() && !Inside(slot)) qzFuzzFail("SceneFormat", "pointer outside the file");
        }
        // The node counts itself, so a leaf answers 1 and a node with two leaves answers 3.
        uint32_t seen = 1;
        for (uint32_t i = 0; i < node->GetSize(); ++i) {
            const qzSceneSlot& element = node->m_children.Get<qzSceneSlot>()[i];
            // Unlike the slots above, a null child fails too, since address 0 is not in the
            // buffer.
            if (!Inside(element)) qzFuzzFail("SceneFormat", "child outside the file");
            seen += Node(node->GetChild(i));
        }
        return seen;
    }
};
}  // namespace

int qzFuzzSceneFormat(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    if (qzFuzzHasToolData(data, size)) return 0;

    // A whole-file read gives a 4-byte-aligned buffer of exactly the file's size.
    std::vector<uint32_t> words((size + 3) / 4);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(words.data());
    if (size) memcpy(buffer, data, size);
    qzSceneHeader* header = qzSceneFormat::FixupFile(buffer, static_cast<uint32_t>(size), "fuzz.scene");
    if (!header) return 0;
    Walk{buffer, size}.Node(&header->m_root);

    // Served again, the bytes are left as they are.
    const std::vector<uint32_t> once = words;
    if (qzSceneFormat::FixupFile(buffer, static_cast<uint32_t>(size), "fuzz.scene") != header || words != once) {
        qzFuzzFail("SceneFormat", "a second fix-up changed the file");
    }
    return 0;
}
