#include "mapshare.h"
#include "prnview.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return PrnviewMain(argc, argv);
}
