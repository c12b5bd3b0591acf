/*
 * A lookup that ignores its hash and reports no match.
 */
#include "framework/NameCode.h"

int32_t NameCode::FindByHash(uint32_t hash) {
    (void)hash;
    return -1;
}
