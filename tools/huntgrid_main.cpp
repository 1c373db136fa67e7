#include "huntgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunHuntgrid(argc, argv);
}
