#pragma once
// The alchemist's bomb. (Its behaviour comes with the campaign heroes; the sequence table is here.)
#include <cstdint>

#include "qzHashString.h"

class PlagueBomb {
public:
    // By the bomb's kind.
    static constexpr uint32_t s_sequenceHashes[6] = {qzHashStringConst("bounce"), qzHashStringConst("float"),
                                                     qzHashStringConst("lob"),    qzHashStringConst("orbit"),
                                                     qzHashStringConst("drop"),   qzHashStringConst("wire")};
};
