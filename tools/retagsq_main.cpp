#include "retagsq.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunRetagsq(argc, argv);
}
