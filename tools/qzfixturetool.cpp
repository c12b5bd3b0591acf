// Command line of the fixture kit: `qzfixturetool demo <dir>` writes the demo data directory.
#include <cstdio>
#include <cstring>

#include "fixture/qzFixtureKit.h"

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "demo") == 0) {
        if (!fixture::WriteDemoData(argv[2])) {
            fprintf(stderr, "qzfixturetool: cannot write demo data to %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "usage: qzfixturetool demo <directory>\n");
    return 2;
}
