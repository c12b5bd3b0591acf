#pragma once
// Fonts for text tests: the fixture kit's pixel font, or a recipe of one's own, written under the data folder.
#include <string>

#include "fixture/qzFontWriter.h"

// Writes path (e.g. "fonts/pixel.fnt") and its pages (a copy of the pixel font's atlas per page name).
void WriteTestFont(const std::string& path, const fixture::FontRecipe& recipe);
// The pixel font at path; its page is "<name>_0.png" beside it. Answers the recipe written.
fixture::FontRecipe WritePixelTestFont(const std::string& path);
