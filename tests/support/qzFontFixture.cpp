/*
 * Writes bitmap fonts for tests: the recipe goes out as .fnt text, then each page it names gets a
 * picture in the same folder.
 */
#include "support/qzFontFixture.h"

void WriteTestFont(const std::string& path, const fixture::FontRecipe& recipe) {
    const std::string text = fixture::WriteFnt(recipe);
    fixture::WriteFile(path, fixture::Bytes(text.begin(), text.end()));
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Only the png is used below; this font's own recipe is dropped.
    const fixture::PixelFont pixel = fixture::MakePixelFont("unused.png", 1);
    for (const std::string& page : recipe.pages) fixture::WriteFile(folder + page, pixel.png);
}

fixture::FontRecipe WritePixelTestFont(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // For "fonts/pixel.fnt" slash is 5 and dot is 11, so this takes 5 characters from index 6:
    // "pixel".
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1,
                                         dot - (slash == std::string::npos ? 0 : slash + 1));
    fixture::FontRecipe recipe = fixture::MakePixelFont(name + "_0.png", 1).recipe;
    WriteTestFont(path, recipe);
    return recipe;
}
