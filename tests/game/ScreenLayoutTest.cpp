// The route's layout check on frames laid out by hand: what it reports as a reader's fault, and what it lets be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/qzScreenLayout.h"

namespace screen_layout_test {

using screen_layout::Frame;
using screen_layout::Item;
using screen_layout::Notice;

// The box runs left, top, right, bottom in the frame's own units, with y growing downward: a box
// ending at y 244 in a frame 240 high is cut by the bottom.
Item Text(const char* text, float x0, float y0, float x1, float y1) {
    Item item;
    item.kind = Item::kText;
    item.text = text;
    item.box = {x0, y0, x1, y1};
    return item;
}

// The item's text is left as Item sets it. The kind is a parameter so that the mask cases can pass
// kMask for the same sort of box.
Item Element(float x0, float y0, float x1, float y1, Item::Kind kind = Item::kElement) {
    Item item;
    item.kind = kind;
    item.box = {x0, y0, x1, y1};
    return item;
}

// The flag marks a square as one piece of a larger box. Three tiles side by side, 160 to 208, may
// cover START at 176 to 195, while one unflagged square over SWITCH is a fault.
Item Tile(float x0, float y0, float x1, float y1) {
    Item item = Element(x0, y0, x1, y1);
    item.tile = true;
    return item;
}

// The order of items is their drawing order: a panel listed before its words passes, while an
// element listed after a word and over it is reported.
struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<Notice> notices;
    const char* fault;  // the start of the one fault reported; null for none
};

TEST(ScreenLayoutTest, ReportsWhatAReaderMeetsAndLetsTheRestBe) {
    // Near pairs fix the limits. START ends at 195, so BACK from 194 overlaps it by 1 and passes,
    // but BACK from 180 overlaps it by 15 and is a fault. A mask from 224 hides the row at 230 to
    // 236 whole, which passes, but only 2 of the 6 units of the row at 220 to 226, which is
    // reported.
    const Case cases[] = {
        {"apart", {Text("START", 176, 135, 195, 140), Text("QUIT", 176, 150, 191, 156)}, {}, nullptr},
        {"text over text", {Text("START", 176, 135, 195, 140), Text("BACK", 180, 136, 195, 141)}, {}, "text over text"},
        {"touching by a sliver", {Text("START", 176, 135, 195, 140), Text("BACK", 194, 135, 210, 140)}, {}, nullptr},
        {"a shadow of the same words", {Text("500", 12, 12, 23, 17), Text("500", 13, 13, 24, 18)}, {}, nullptr},
        {"cut by the left edge", {Text("PLAY CO-OP", -8, 8, 31, 13)}, {}, "text off the screen"},
        {"cut by the bottom", {Text("QUIT", 176, 236, 191, 244)}, {}, "text off the screen"},
        {"a cursor over its word", {Text("START", 176, 135, 195, 140), Element(181, 133, 189, 141)}, {}, "text under an element"},
        {"a cursor beside its word", {Text("START", 176, 135, 195, 140), Element(169, 134, 175, 140)}, {}, nullptr},
        {"a panel drawn before its words", {Element(100, 100, 300, 200), Text("DEMO", 128, 120, 143, 126)}, {}, nullptr},
        {"a backdrop over the screen", {Text("DEMO", 128, 120, 143, 126), Element(0, 0, 400, 240)}, {}, nullptr},
        {"a row scrolled under its mask", {Text("6 - RELIC RUN", 42, 230, 105, 236), Element(-300, 224, 700, 272, Item::kMask)}, {}, nullptr},
        {"a row half under its mask", {Text("5 - GEM RUSH", 42, 220, 105, 226), Element(-300, 224, 700, 272, Item::kMask)}, {}, "text under an element"},
        {"a menu under a modal box", {Text("START", 176, 135, 195, 140), Tile(160, 128, 176, 144), Tile(176, 128, 192, 144), Tile(192, 128, 208, 144)}, {}, nullptr},
        {"a word under one square", {Text("SWITCH", 100, 20, 123, 25), Element(98, 18, 126, 28)}, {}, "text under an element"},
        {"a key with a number", {Text("2 - CHALLENGE 04", 42, 102, 105, 107)}, {}, "placeholder text"},
        {"a page by its number", {Text("LONG AGO, PAGE 3", 42, 102, 105, 107)}, {}, "placeholder text"},
        {"a description of its name", {Text("VICTORY", 40, 40, 70, 46), Text("EARN THE FEAT \"VICTORY\".", 40, 50, 130, 56)}, {}, "a description repeating its name"},
        {"a notice with words", {Text("No store client", 170, 79, 229, 85)}, {{"notice", {"No store client"}}}, nullptr},
        {"a notice without words", {}, {{"notice", {}}}, "a notice with no text"},
        {"a notice whose words do not show", {}, {{"notice", {"No store client"}}}, "a notice's text not shown"},
    };
    for (const Case& c : cases) {
        Frame frame;
        frame.width = 400.0f, frame.height = 240.0f;
        frame.items = c.items;
        const std::vector<std::string> faults = screen_layout::Faults(frame, c.notices);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.name << ": " << (faults.empty() ? "" : faults[0]);
            // A null fault must not reach the prefix check below, which reads it as a string.
            continue;
        }
        // Exactly one fault is required, so a second, unexpected one fails the case too. The
        // assert ends the whole test, which keeps the next line from indexing an empty list.
        ASSERT_EQ(faults.size(), 1u) << c.name << (faults.empty() ? "" : ": " + faults[0]);
        // Searching backwards from position 0 can match only at the start, so the rest of the
        // message is free to vary.
        EXPECT_EQ(faults[0].rfind(c.fault, 0), 0u) << c.name << ": " << faults[0];
    }
}

// A fault names the words and where they stand, so that the screen can be mended from the message alone.
TEST(ScreenLayoutTest, AFaultNamesTheWordsAndTheirRectangles) {
    Frame frame;
    frame.width = 400.0f, frame.height = 240.0f;
    // The boxes share their top left corner, and the message names the items in this order.
    frame.items = {Text("START A NEW GAME", 240, 224, 303, 230), Text("BACK", 240, 224, 255, 230)};
    const std::vector<std::string> faults = screen_layout::Faults(frame);
    ASSERT_EQ(faults.size(), 1u);
    // The whole message is compared, so the float coordinates must print without decimals.
    EXPECT_EQ(faults[0], "text over text: \"START A NEW GAME\" at (240,224)-(303,230) and \"BACK\" at (240,224)-(255,230)");
}

}  // namespace screen_layout_test
