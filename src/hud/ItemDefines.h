#pragma once
// The item definition table. (Its rows come with the HUD; the count bounds every item index until then.)
#include <cstdint>

struct ItemDefines {
    static constexpr int32_t kItemTypeCount = 204;
};
