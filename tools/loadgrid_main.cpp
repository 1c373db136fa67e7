/*
 * Exits with RunLoadgrid's status, once OpenStandardFiles has run.
 */
#include "loadgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunLoadgrid(argc, argv);
}
