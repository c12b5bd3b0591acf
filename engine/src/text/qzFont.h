#pragma once
// Bitmap fonts loaded from ".fnt" files, kept in one list until shutdown.
#include <cstdint>

class qzFont {
public:
    // Removes and deletes every loaded font.
    static void DestroyAll();

    static uint32_t GetDestroyAllCount() { return s_destroyAllCount; }

private:
    static uint32_t s_destroyAllCount;
};
