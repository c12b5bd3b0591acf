#pragma once
// Names that switch on cheats and alternative modes when given to a save file. The table keeps, per code id,
// a category (which editions may find it by name) and the hash of its text; ids from kFirstBundle on bundle
// other codes.
#include <cstdint>

class NameCode {
public:
    static constexpr int32_t kCount = 395;
    static constexpr int32_t kFirstBundle = 246;

    // Categories: 0 always found by name, 3 only with the alchemist campaign, 6 only with the reaper
    // campaign; 1, 2, 4 and 5 never.
    enum Category : int32_t {
        kCategory_Always = 0,
        kCategory_Alchemist = 3,
        kCategory_Reaper = 6,
    };

    struct Row {
        int32_t category;
        uint32_t hash;
    };

    struct Members {
        uint32_t count;
        const int32_t* ids;
    };

    static const Row* GetTable();
    // The code's text; every row has one, found by name or not.
    static const char* GetText(int32_t code);
    // The codes a bundle switches on, in order (none for ids below kFirstBundle or out of range).
    static Members GetMembers(int32_t code);

    // -1 for a null or empty text, or one whose hash is 0.
    static int32_t FindByName(const char* text);
    // The first id in table order whose category the edition allows and whose non-zero hash equals hash.
    static int32_t FindByHash(uint32_t hash);
    // code is bundle itself or reached through its members, following member bundles.
    static bool Implies(int32_t bundle, int32_t code);
    static bool ImpliesAny(int32_t code, uint32_t count, const int32_t* members);
};
