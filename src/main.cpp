// The game's entry.
#include "qzAssert.h"

int main(int, char**) {
    qzLog("Amber Lattice\n");
    return 0;
}
