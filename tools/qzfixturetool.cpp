// Command line of the fixture kit:
//   qzfixturetool demo <dir>             writes the demo data directory
//   qzfixturetool input <dir>            writes the input map and the controller mappings
//   qzfixturetool seeds <target> <dir>   writes the seed corpus of a fuzz target, one file per seed
//   qzfixturetool sheet <out.png> [<dir>] draws the demo's sprite banks on one contact sheet (from the demo data
//                                        in dir, else from demo data it writes for the purpose)
#include <cstdio>
#include <cstring>
#include <string>

#include "fixture/qzContactSheet.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzFuzzSeeds.h"

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "demo") == 0) {
        if (!fixture::WriteDemoData(argv[2])) {
            fprintf(stderr, "qzfixturetool: cannot write demo data to %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "input") == 0) {
        if (!fixture::WriteInputData(argv[2])) {
            fprintf(stderr, "qzfixturetool: cannot write input files to %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "seeds") == 0) {
        const std::vector<fixture::Bytes> seeds = fixture::FuzzSeeds(argv[2]);
        if (seeds.empty()) fprintf(stderr, "qzfixturetool: no seeds for %s; the fuzzer starts from nothing\n", argv[2]);
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::string path = std::string(argv[3]) + "/seed" + std::to_string(i);
            if (!fixture::WriteFile(path, seeds[i])) {
                fprintf(stderr, "qzfixturetool: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "sheet") == 0) {
        if (!fixture::WriteContactSheet(argv[2], argc == 4 ? argv[3] : "")) {
            fprintf(stderr, "qzfixturetool: cannot write the contact sheet %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "usage: qzfixturetool demo <directory>\n       qzfixturetool input <directory>\n       qzfixturetool seeds <fuzz target> <directory>\n       qzfixturetool sheet <picture.png> [<demo directory>]\n");
    return 2;
}
