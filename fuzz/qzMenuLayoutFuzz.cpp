#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzMenuLayout.h"

int qzFuzzMenuLayout(const uint8_t* data, size_t size) {
    // The loader reads a 4-byte-aligned whole-file buffer.
    std::vector<uint32_t> aligned((size + 3) / 4 + 1);
    if (size) memcpy(aligned.data(), data, size);
    if (qzMenuLayout::Check(aligned.data(), size)) return 0;
    qzMenuLayout layout(reinterpret_cast<const uint8_t*>(aligned.data()), size);
    for (uint32_t m = 0; m < layout.GetMenuCount(); ++m) {
        char name[qzMenuLayout::kNameSize + 1];
        layout.GetMenuName(m, name);
        if (strlen(name) > qzMenuLayout::kNameSize) qzFuzzFail("MenuLayout", "a menu name runs past its field");
        for (uint32_t i = 0; i < layout.GetItemCount(m); ++i) {
            qzMenuLayoutItem item;
            layout.GetItem(m, i, &item);
            if (strlen(item.text) > 64 || strlen(item.anim) > 64 || strlen(item.colour) > 8) {
                qzFuzzFail("MenuLayout", "an item text runs past its field");
            }
        }
    }
    return 0;
}
