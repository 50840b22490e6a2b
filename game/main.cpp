// veer's entry: the whole program is veer_main.
#include "procs.h"

int main(int argc, char** argv) { return veer_main(argc, argv); }
