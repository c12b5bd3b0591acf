// The README against the program: its controls table is the default input map, its switches are the ones the
// program reads, and the build commands the documents name are the ones build.sh and CI run.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "game/CommandLineSwitches.h"
#include "hud/HudTables.h"
#include "support/qzGoldenBytes.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"

namespace readme_test {

std::string Slurp(const std::string& path) { return golden::ReadCheckoutFile(path); }

// A final newline adds no extra entry, while blank lines are kept, so element n is line n + 1 of
// the file. The build command test picks README lines by that position.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines under the heading, up to the next heading of any level.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : Lines(text)) {
        // rfind with position 0 tests only the start of the line. The heading has to equal the
        // whole line, its hashes included, and reading stops at the next line that starts with
        // '#'.
        if (line.rfind('#', 0) == 0) {
            if (inside) break;
            inside = line == heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// Strips spaces only, so tabs and other white space stay. Text that is empty or all spaces gives
// "", which also keeps npos out of the substr arithmetic below.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The row must not be empty, because substr(1) would throw; the caller passes only lines that
// start with '|'. The closing '|' yields no extra cell, so "| Z | A |" gives "Z" and "A", while a
// blank cell between two bars is kept as "".
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row.substr(1));  // past the leading '|'
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(Trim(cell));
    return cells;
}

// A binding as the table writes it: a key by SDL's name of the engine's key, a pad button by its Xbox glyph.
std::string BindingName(const qzInputBinding& binding) {
    if (binding.m_type == kBinding_Key) {
        // The range check comes before the table lookup, so an unknown code shows up as "key 900"
        // in a failure message instead of reading past the table. The other branch being a
        // std::string makes the whole expression one, so SDL's name is copied at once and does not
        // depend on SDL's buffer.
        return binding.m_code < uint32_t(qzKeyboard::kNumKeys) ? SDL_GetKeyName(qzKeyboard::s_keyTable[binding.m_code])
                                                                : "key " + std::to_string(binding.m_code);
    }
    // Any type other than a key lands here, so callers have to drop kBinding_None first. A code
    // out of range and a code with a null glyph both fall back to the number.
    const char* glyph = binding.m_code < uint32_t(HudTables::kPadCodeCount) ? HudTables::kPadGlyphs[0][binding.m_code]
                                                                             : nullptr;
    return glyph ? glyph : "pad button " + std::to_string(binding.m_code);
}

// Both sides are compared as plain text, so the order of slots and of the keys within a chord
// counts: "Return, Z" differs from "Z, Return". An empty string means the device has no binding.
struct Bindings {
    std::string keyboard;  // the slots' chords, ", " between slots and "+" within a chord
    std::string pad;
};

bool operator==(const Bindings& a, const Bindings& b) { return a.keyboard == b.keyboard && a.pad == b.pad; }

std::ostream& operator<<(std::ostream& out, const Bindings& bindings) {
    return out << "keyboard \"" << bindings.keyboard << "\", pad \"" << bindings.pad << "\"";
}

// Each action of an input map image, read as the program reads "controls_default.imb".
std::map<std::string, Bindings> ReadMap(const fixture::Bytes& bytes) {
    // Whole 32-bit words give the image the alignment its fields need. The size rounds up, so 5
    // bytes take 2 words with the spare bytes zero, and FixUp is still told the true byte count.
    std::vector<uint32_t> image((bytes.size() + 3) / 4);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(image.data()));
    const qzInputMap* map = qzInputMap::FixUp(image.data(), bytes.size(), qzInputMap::kFileName);
    std::map<std::string, Bindings> actions;
    for (int32_t a = 0; a < map->m_count; ++a) {
        const qzInputAction& action = map->GetActions()[a];
        // The entry is created before any slot is read, so an action with no bindings is still in
        // the result and Compare expects a table row for it. Names and chords are copied into
        // strings, so the result does not refer to the image after it is gone.
        Bindings& out = actions[action.m_name];
        for (const auto& slot : action.m_slots) {
            std::string chord;
            uint32_t type = kBinding_None;
            for (const qzInputBinding& binding : slot) {
                if (binding.m_type == kBinding_None) continue;
                // This records a failure without stopping; the chord is then filed under the type
                // of its last binding.
                if (type != kBinding_None && type != binding.m_type) ADD_FAILURE() << action.m_name << ": a mixed chord";
                type = binding.m_type;
                chord += (chord.empty() ? "" : "+") + BindingName(binding);
            }
            // An unused slot must add nothing, or the list would gain a stray ", ".
            if (chord.empty()) continue;
            // Slots are sorted by device and keep their order within each. Slots of Return, Z and
            // pad start become keyboard "Return, Z" and pad "start", wherever the pad slot stands
            // among them.
            std::string& list = type == kBinding_Key ? out.keyboard : out.pad;
            list += (list.empty() ? "" : ", ") + chord;
        }
    }
    return actions;
}

// One row can name several actions, which then all have to carry exactly these bindings.
struct TableRow {
    std::vector<std::string> actions;
    Bindings bindings;
};

// Rows of "| Keyboard | Pad | In a stage | In menus and on the map | Actions |", the actions in backquotes.
std::vector<TableRow> ReadControlsTable(const std::string& readme) {
    std::vector<TableRow> rows;
    bool header = true;
    for (const std::string& line : Section(readme, "### Controls")) {
        if (line.rfind('|', 0) != 0) continue;
        // The first line starting with '|' is taken as the header whatever it says. The separator
        // is recognised by "|---", with no space after the bar.
        if (header || line.rfind("|---", 0) == 0) {
            header = false;
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        // Cells 0, 1 and 4 are indexed below, so a row of any other width is reported and skipped.
        // The two description columns are not compared with anything.
        if (cells.size() != 5) {
            ADD_FAILURE() << "a controls row of " << cells.size() << " cells: " << line;
            continue;
        }
        TableRow row{{}, {cells[0], cells[1]}};
        const std::regex quoted("`([^`]+)`");
        for (std::sregex_iterator it(cells[4].begin(), cells[4].end(), quoted), end; it != end; ++it) {
            row.actions.push_back((*it)[1]);
        }
        if (row.actions.empty()) ADD_FAILURE() << "a controls row without actions: " << line;
        rows.push_back(row);
    }
    return rows;
}

// What differs between the table and the map, one line each; empty when they agree.
std::vector<std::string> Compare(const std::vector<TableRow>& table, const std::map<std::string, Bindings>& map) {
    std::vector<std::string> faults;
    std::map<std::string, int> rowsNaming;
    for (const TableRow& row : table) {
        for (const std::string& action : row.actions) {
            // Counted before the lookup, so a row whose bindings are wrong still counts as naming
            // the action and is not also reported as missing.
            ++rowsNaming[action];
            const auto found = map.find(action);
            if (found == map.end()) {
                faults.push_back("`" + action + "`: not in the default input map");
            } else if (!(found->second == row.bindings)) {
                std::ostringstream line;
                line << "`" << action << "`: the table says " << row.bindings << ", the map binds " << found->second;
                faults.push_back(line.str());
            }
        }
    }
    // This pass finds what the table leaves out or repeats; an action no row names gets a count of
    // 0 from operator[]. The map iterates by name, so these faults follow the row faults in
    // alphabetical order, which the expected lists in the comparison test rely on.
    for (const auto& action : map) {
        const int rows = rowsNaming[action.first];
        if (rows != 1) faults.push_back("`" + action.first + "`: in " + std::to_string(rows) + " rows of the table");
    }
    return faults;
}

TEST(ReadmeTest, ControlsTableIsTheDefaultInputMap) {
    const std::vector<TableRow> table = ReadControlsTable(Slurp("README.md"));
    ASSERT_FALSE(table.empty()) << "no \"### Controls\" table in README.md";
    // Comparing with an empty vector rather than testing empty() makes a failure print every
    // difference.
    EXPECT_EQ(Compare(table, ReadMap(fixture::WriteInputMap(fixture::DefaultInputMapRecipe()))),
              std::vector<std::string>{});
}

// The comparison itself: a changed binding, a chord, an action the table lacks or names twice, and one the map
// lacks are each named.
TEST(ReadmeTest, ComparisonNamesEachDifference) {
    using fixture::kKey;
    using fixture::kPad;
    const std::map<std::string, Bindings> map = ReadMap(fixture::WriteInputMap({
        {"jump", {{{kPad, 5}}, {{kKey, 69}}}},                // A, Z
        {"fly", {{{kPad, 8}, {kPad, 11}}, {{kKey, 49}}}},    // LB+RB, F
        {"menu", {{{kKey, 3}}, {{kKey, 69}}, {{kPad, 14}}}},  // Return, Z, start
    }));
    const TableRow jump{{"jump"}, {"Z", "A"}};
    const TableRow fly{{"fly"}, {"F", "LB+RB"}};
    const TableRow menu{{"menu"}, {"Return, Z", "start"}};
    struct Case {
        const char* what;
        std::vector<TableRow> table;
        std::vector<std::string> faults;
    };
    // Expected faults are in the order Compare emits them. In "an action twice" the extra row
    // gives Z and A to both jump and menu: that is right for jump, so only menu gets a bindings
    // fault, and then both are reported as being in 2 rows.
    const Case cases[] = {
        {"agreeing", {jump, fly, menu}, {}},
        {"a key changed", {{{"jump"}, {"X", "A"}}, fly, menu},
         {"`jump`: the table says keyboard \"X\", pad \"A\", the map binds keyboard \"Z\", pad \"A\""}},
        {"a chord's half", {jump, {{"fly"}, {"F", "LB"}}, menu},
         {"`fly`: the table says keyboard \"F\", pad \"LB\", the map binds keyboard \"F\", pad \"LB+RB\""}},
        {"a slot missing", {jump, fly, {{"menu"}, {"Return", "start"}}},
         {"`menu`: the table says keyboard \"Return\", pad \"start\", the map binds keyboard \"Return, Z\", pad "
          "\"start\""}},
        {"an action left out", {jump, fly}, {"`menu`: in 0 rows of the table"}},
        {"an action twice", {jump, fly, menu, {{"jump", "menu"}, {"Z", "A"}}},
         {"`menu`: the table says keyboard \"Z\", pad \"A\", the map binds keyboard \"Return, Z\", pad \"start\"",
          "`jump`: in 2 rows of the table", "`menu`: in 2 rows of the table"}},
        {"an action the map lacks", {jump, fly, menu, {{"dash"}, {"D", ""}}},
         {"`dash`: not in the default input map"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Compare(c.table, map), c.faults) << c.what;
}

TEST(ReadmeTest, SwitchesAreTheOnesTheProgramReads) {
    const std::string readme = Slurp("README.md");
    std::set<std::string> listed;
    // Group 1 is the name without its dash and group 2 the optional argument with its leading
    // space and angle brackets. Joined, they have the same shape as the strings built from kAll
    // below, so the two sets compare directly.
    const std::regex item(R"(^- `-([a-z]+)( <[a-z]+>)?`: .+)");
    std::smatch match;
    for (const std::string& line : Section(readme, "## Command-line switches")) {
        if (line.rfind("- ", 0) != 0) continue;
        if (!std::regex_match(line, match, item)) {
            ADD_FAILURE() << "a switch line not of the form \"- `-name [<argument>]`: what it does\": " << line;
            continue;
        }
        listed.insert(match[1].str() + match[2].str());
    }
    std::set<std::string> read;
    for (const CommandLineSwitches::Entry& entry : CommandLineSwitches::kAll) {
        // A null argument marks a switch that takes none, and it must not reach the string
        // concatenation.
        read.insert(std::string(entry.name) + (entry.argument ? std::string(" ") + entry.argument : ""));
    }
    EXPECT_EQ(listed, read) << "README.md's \"Command-line switches\" against CommandLineSwitches::kAll";

    // A switch written on a command anywhere in the README is one of them too.
    const std::regex command(R"(`(?:\./build\.sh run|build/amberlattice)((?: [^`]+)?)`)");
    for (std::sregex_iterator it(readme.begin(), readme.end(), command), end; it != end; ++it) {
        std::istringstream words((*it)[1].str());
        for (std::string word; words >> word;) {
            if (word[0] != '-') continue;
            EXPECT_EQ(read.count(word.substr(1)), 1u) << (*it)[0] << ": " << word;
        }
    }
}

// Every "./build.sh <command>" the README and the developer guide name is a command build.sh takes, and the
// README's first two commands are the ones CI runs.
TEST(ReadmeTest, BuildCommandsAreTheOnesBuildShAndCiRun) {
    std::set<std::string> commands;
    // Matches only a label alone on its line, indented by exactly two spaces, such as "  run)".
    const std::regex label(R"(^  ([a-z]+)\)$)");
    std::smatch match;
    for (const std::string& line : Lines(Slurp("build.sh"))) {
        if (std::regex_match(line, match, label)) commands.insert(match[1]);
    }
    // If the layout of build.sh stops fitting the pattern, the test ends here instead of blaming
    // the documents for naming unknown commands.
    ASSERT_TRUE(commands.count("run") && commands.count("test")) << "build.sh's case labels unread";
    const std::regex named(R"(\./build\.sh ([a-z]+))");
    for (const char* document : {"README.md", "docs/DEVELOPING.md"}) {
        const std::string text = Slurp(document);
        // An empty document would name no commands and so pass the loop below unchecked.
        ASSERT_FALSE(text.empty()) << document;
        for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
            EXPECT_EQ(commands.count((*it)[1]), 1u) << document << " names " << (*it)[0];
        }
    }
    const std::vector<std::string> readme = Lines(Slurp("README.md"));
    // The loop below reads elements 2 and 3, the third and fourth lines of the README, so at least
    // four must exist.
    ASSERT_GE(readme.size(), 4u);
    const std::string ci = Slurp(".ci/run");
    for (size_t line = 2; line < 4; ++line) {
        // Cuts a trailing shell comment, so "./build.sh test  # all tests" becomes "./build.sh
        // test". Without a '#', find returns npos and the whole line is kept.
        const std::string run = Trim(readme[line].substr(0, readme[line].find('#')));
        EXPECT_EQ(run.rfind("./build.sh ", 0), 0u) << "README line " << line + 1 << ": " << readme[line];
        // A substring search, so the CI script may have other text around the command.
        EXPECT_NE(ci.find(run), std::string::npos) << "README line " << line + 1 << " is not run by .ci/run: " << run;
    }
}

}  // namespace readme_test
