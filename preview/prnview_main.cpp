#include "prnview.h"

int main(int argc, char** argv) { return PrnviewMain(argc, argv); }
