#include "retagsq.h"

int main(int argc, char** argv) { return RunRetagsq(argc, argv); }
