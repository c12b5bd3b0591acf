/*
 * Checks which argument spellings qzCommandLine accepts as a switch. Each case hands an argument
 * array to Set and then asks HasSwitch for a name written without dashes. Set replaces what an
 * earlier call stored, so one case does not leak into the next.
 */
#include "qzCommandLine.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(qzCommandLine, HasSwitchTable) {
    struct Case {
        const char* arg;
        bool matches;
    };
    const Case cases[] = {
        {"-window", true}, {"--window", true}, {"-WINDOW", true}, {"--Window", true},
        {"window", false}, {"-", false},        {"--", false},    {"---window", false},
        {"-windows", false}, {"-win", false},
    };
    for (const Case& c : cases) {
        char program[] = "amberlattice";
        char arg[32];
        strcpy(arg, c.arg);
        char* args[] = {program, arg};
        qzCommandLine::Set(2, args);
        EXPECT_EQ(qzCommandLine::HasSwitch("window"), c.matches) << "argument \"" << c.arg << "\"";
    }
}

TEST(qzCommandLine, ArgumentZeroIsNeverASwitch) {
    char program[] = "-window";
    char other[] = "-lowres";
    char last[] = "--clearsave";
    char* args[] = {program, other, last};
    qzCommandLine::Set(3, args);
    EXPECT_FALSE(qzCommandLine::HasSwitch("window"));
    EXPECT_TRUE(qzCommandLine::HasSwitch("lowres"));
    EXPECT_TRUE(qzCommandLine::HasSwitch("clearsave"));
    // A count of zero with a null array is valid input: it drops the earlier arguments, so lowres
    // is no longer found.
    qzCommandLine::Set(0, nullptr);
    EXPECT_FALSE(qzCommandLine::HasSwitch("lowres"));
}
